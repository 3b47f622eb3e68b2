/*
 * Turns preset files and --set arguments into parameter settings, and parameter values back into
 * preset text. CommandLineSettings gets the effect's parameter descriptions from the module, then
 * hands them to ReadPreset, which loads the file, parses it into a JsonValue tree and checks that
 * tree against the descriptions. The tree keeps line numbers because most of those checks run
 * after parsing has ended, when the reader's own position no longer helps. PresetText writes the
 * same format, with JsonString and FloatText choosing forms that the reader takes back.
 */
#include "tools/host/commands/Preset.h"

#include "tools/host/engine/ChoiceWords.h"
#include "tools/host/engine/HostKit.h"
#include "tools/host/platform/Platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// The part of JSON a preset uses, each value with the line it starts on.
struct JsonValue {
    // The type decides which of the fields below mean anything; the others keep their defaults.
    enum class Type { Null, Boolean, Number, String, Array, Object };
    Type type = Type::Null;
    int line = 0;
    // Stays 0 for array items and for the document itself, which have no key.
    int keyLine = 0;   // a member's: the line of its key
    // A Boolean uses it too, as 1 or 0. Null also leaves 0, so test the type before reading it.
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;                             // Array
    std::vector<std::pair<std::string, JsonValue>> members;   // Object, in file order

    // A linear search is enough for objects this small, and the parser refuses repeated keys, so
    // there is at most one match. The pointer leads into this value and lasts only as long as
    // `members` is left unchanged.
    const JsonValue* Member(const std::string& key) const {
        for (const auto& member : members)
            if (member.first == key)
                return &member.second;
        return nullptr;
    }
};

// Bounds the recursion of ReadValue, so that a file full of opening brackets ends in an error and
// not in an exhausted stack. The document is depth 0, its parameter list 1, an entry 2 and the
// entry's values 3.
constexpr int kMaxDepth = 16;
// Far above any preset; keeps a device or a huge file named by mistake from filling memory.
constexpr size_t kMaxPresetBytes = size_t(1) << 20;

// JSON's number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(const std::string& word) {
    size_t i = 0;
    auto digits = [&]() {
        const size_t start = i;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < word.size() && word[i] == '-')
        ++i;
    const size_t intStart = i;
    const size_t intDigits = digits();
    // A lone 0 is a number, but 01 has two digits starting with 0 and is refused.
    if (intDigits == 0 || (intDigits > 1 && word[intStart] == '0'))
        return false;
    if (i < word.size() && word[i] == '.') {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    // Anything left over makes the word invalid: for 0x100 the scan stops at the x, with i at 1 of
    // 5.
    return i == word.size();
}

// A recursive-descent parser over one text. `at` and `line` move forward together, and the first
// error throws, so there is no recovery and no partial result.
class JsonReader {
public:
    JsonReader(const std::string& source, const std::string& file) : text(source), path(file) {}

    JsonValue ReadDocument() {
        // Windows editors may start a UTF-8 file with a byte-order mark; JSON lets a reader skip it.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            at = 3;
        JsonValue value = ReadValue(0);
        // Only white space may follow the value; a second value or a stray bracket is an error.
        SkipSpace();
        if (at < text.size())
            Fail("text after the end of the preset");
        return value;
    }

    // Reports the line the reader has reached, which suits syntax errors. Checks made once the
    // document is read must use FailAt with a line from the tree, since `line` then stands at the
    // end of the file.
    [[noreturn]] void Fail(const std::string& reason) const { FailAt(line, reason); }
    [[noreturn]] void FailAt(int where, const std::string& reason) const {
        throw UsageError(path + " line " + std::to_string(where) + ": " + reason);
    }

private:
    // The only place that counts lines. That is sufficient because ReadString refuses a raw line
    // break, so no accepted text passes one elsewhere.
    void SkipSpace() {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) {
            if (text[at] == '\n')
                ++line;
            ++at;
        }
    }

    void Expect(char c, const char* what) {
        SkipSpace();
        if (at >= text.size() || text[at] != c)
            Fail(std::string("expected ") + what);
        ++at;
    }

    // Reads one value and leaves `at` just behind it. What may follow depends on the surroundings,
    // so the caller checks that.
    JsonValue ReadValue(int depth) {
        if (depth > kMaxDepth)
            Fail("nested too deeply");
        SkipSpace();
        JsonValue value;
        // Taken after the white space is skipped, so it is the line of the value itself and not of
        // the colon or comma before it.
        value.line = line;
        if (at >= text.size())
            Fail("the preset ends where a value should be");
        const char c = text[at];
        if (c == '{') {
            value.type = JsonValue::Type::Object;
            ++at;
            SkipSpace();
            // The empty object is settled before the loop, because the loop insists on a key. For
            // the same reason {"a": 1,} fails: after the comma comes a brace, not a quote.
            if (at < text.size() && text[at] == '}') {
                ++at;
                return value;
            }
            for (;;) {
                SkipSpace();
                if (at >= text.size() || text[at] != '"')
                    Fail("expected a key in double quotes");
                // Saved now because the value may start on a later line or run over several.
                const int keyLine = line;
                std::string key = ReadString();
                // Readers differ on which of two equal keys wins: take neither.
                for (const auto& member : value.members)
                    if (member.first == key)
                        FailAt(keyLine, "key \"" + key +
                                            "\" given twice in one object (first on line " +
                                            std::to_string(member.second.keyLine) + ")");
                Expect(':', "':' after a key");
                value.members.emplace_back(std::move(key), ReadValue(depth + 1));
                // ReadValue knows nothing of the key, so its line is added afterwards; the message
                // about a repeated key needs it.
                value.members.back().second.keyLine = keyLine;
                SkipSpace();
                if (at < text.size() && text[at] == ',') {
                    ++at;
                    continue;
                }
                Expect('}', "',' or '}'");
                return value;
            }
        }
        if (c == '[') {
            value.type = JsonValue::Type::Array;
            ++at;
            SkipSpace();
            // As with objects, the empty list is handled here, and [1,] fails because ReadValue
            // finds a bracket where a value should be.
            if (at < text.size() && text[at] == ']') {
                ++at;
                return value;
            }
            for (;;) {
                value.items.push_back(ReadValue(depth + 1));
                SkipSpace();
                if (at < text.size() && text[at] == ',') {
                    ++at;
                    continue;
                }
                Expect(']', "',' or ']'");
                return value;
            }
        }
        if (c == '"') {
            value.type = JsonValue::Type::String;
            value.text = ReadString();
            return value;
        }
        for (const char* word : {"true", "false", "null"}) {
            const std::string w = word;
            // This compares only the word's own length, so "trueish" matches as true. The rest,
            // "ish", is then refused by the caller, which wants a comma, a closing bracket or the
            // end of the text.
            if (text.compare(at, w.size(), w) == 0) {
                at += w.size();
                value.type = w == "null" ? JsonValue::Type::Null : JsonValue::Type::Boolean;
                value.number = w == "true" ? 1.0 : 0.0;
                return value;
            }
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            // The whole word, so that 0x100 or 375. is refused as one, not read in part.
            size_t end = at;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                         text[end] == '.' || text[end] == '+' || text[end] == '-'))
                ++end;
            const std::string word = text.substr(at, end - at);
            if (!IsJsonNumber(word))
                Fail("'" + word + "' is not a JSON number");
            value.number = std::strtod(word.c_str(), nullptr);
            // A word can fit the grammar and still overflow a double: 1e999 becomes infinity and
            // is refused here.
            if (!std::isfinite(value.number))
                Fail("'" + word + "' is too large for a number");
            at = end;
            value.type = JsonValue::Type::Number;
            return value;
        }
        // The casts matter where char is signed: a byte such as 0xC3 would otherwise be negative
        // and print with extra digits.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(c));
            Fail(std::string("unexpected byte ") + byte + " (outside strings a preset is ASCII)");
        }
        Fail(std::string("unexpected '") + c + "'");
    }

    // At the opening quote; answers the text with its escapes resolved.
    std::string ReadString() {
        // Steps over the opening quote, which the callers have already seen.
        ++at;
        std::string out;
        while (at < text.size() && text[at] != '"') {
            const char c = text[at++];
            if (c == '\n')
                Fail("a line break inside a string");
            if (static_cast<unsigned char>(c) < 0x20)
                Fail("a control character inside a string (write it as a \\u escape)");
            if (c != '\\') {
                // Bytes from 0x80 up are copied as they are, so UTF-8 text written directly in a
                // string is kept, although escapes for such characters are refused below.
                out += c;
                continue;
            }
            // A backslash as the very last byte leaves the loop and is reported as an unclosed
            // string.
            if (at >= text.size())
                break;
            const char e = text[at++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (at + 4 > text.size() ||
                    !std::all_of(text.begin() + static_cast<long>(at),
                                 text.begin() + static_cast<long>(at) + 4, [](char h) {
                                     return std::isxdigit(static_cast<unsigned char>(h)) != 0;
                                 }))
                    Fail("a \\u escape takes four hexadecimal digits");
                const unsigned long code = std::strtoul(text.substr(at, 4).c_str(), nullptr, 16);
                at += 4;
                if (code >= 0x80)
                    Fail("only \\u escapes below 0080 are taken");   // names and ids are ASCII
                if (code == 0)
                    Fail(
                        "a \\u0000 inside a string");   // it would cut the name short in every message
                out += static_cast<char>(code);
                break;
            }
            default: Fail(std::string("unknown escape '\\") + e + "'");
            }
        }
        // The loop ends at the closing quote or at the end of the text; this tells the two apart.
        if (at >= text.size())
            Fail("a string without its closing quote");
        ++at;
        return out;
    }

    // Both are references, so the source and the path must outlive the reader, including later
    // FailAt calls.
    const std::string& text;
    const std::string& path;
    // The index of the next unread byte.
    size_t at = 0;
    int line = 1;
};

// The fewest digits that read back as the same float (0.4, not 0.400000006);
// nine always do.
std::string FloatText(float value) {
    char text[32];
    // 0.4f is done at six digits. A third needs eight: 0.333333 and 0.3333333 read back as other
    // floats, 0.33333334 as the same one.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

// A failure to read is the machine's, not the command line's: HostError with
// the system's reason (a folder, no permission).
std::string ReadPresetFile(const std::string& path) {
    // Windows answers a folder with "Permission denied": name it in both builds.
    platform::FileTarget target;
    // Not reported: if the target cannot be found, the fopen below fails and gives the reason.
    std::string why;
    if (platform::FindTarget(path, &target, &why) && target.kind == platform::FileKind::Directory)
        throw HostError(path + ": is a folder, not a preset");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw HostError(path + ": cannot open the preset (" + std::strerror(errno) + ")");
    std::string source;
    char chunk[4096];
    size_t got = 0;
    // Reading stops soon after the limit is passed, so `source` holds at most the limit plus one
    // chunk. Letting it go over is what allows the size check below to notice.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && source.size() <= kMaxPresetBytes)
        source.append(chunk, got);
    // errno is kept before fclose, which may change it. The file is closed before either throw, so
    // no failure leaves it open.
    const int readError = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (readError != 0)
        throw HostError(path + ": cannot read the preset (" + std::strerror(readError) + ")");
    if (source.size() > kMaxPresetBytes)
        throw HostError(path + ": larger than " + std::to_string(kMaxPresetBytes >> 20) +
                        " MiB, not a preset");
    return source;
}

}   // namespace

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    // Unsigned, so that bytes from 0x80 up do not count as negative and fall into the control
    // character branch.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            json += escape;
        } else {
            json += static_cast<char>(c);
        }
    }
    return json + "\"";
}

std::vector<ParameterSetting> ReadPreset(const std::string& path, const std::string& effect,
                                         const std::vector<ParameterDescription>& parameters) {
    const std::string source = ReadPresetFile(path);
    // The reader stays in use after parsing, as it supplies the path for each message below.
    JsonReader reader(source, path);
    const JsonValue document = reader.ReadDocument();
    if (document.type != JsonValue::Type::Object)
        reader.FailAt(document.line,
                      "a preset is an object {\"effect\": ..., \"parameters\": [...]}");

    const JsonValue* name = document.Member("effect");
    if (name == nullptr || name->type != JsonValue::Type::String)
        reader.FailAt(document.line, "no \"effect\" with the effect's name");
    // Checked before any parameter, so a preset for another effect is named as such and does not
    // show up as a list of unknown ids.
    if (name->text != effect)
        reader.FailAt(name->line, "the preset is for " + name->text + ", not " + effect);
    const JsonValue* list = document.Member("parameters");
    if (list == nullptr || list->type != JsonValue::Type::Array)
        reader.FailAt(document.line, "no \"parameters\" list");
    // Unknown keys are errors, so a misspelt one is not silently ignored.
    for (const auto& member : document.members)
        if (member.first != "effect" && member.first != "parameters")
            reader.FailAt(member.second.line, "unknown key \"" + member.first + "\"");

    // Keyed by parameter index: this exposes an id given twice and puts the result in index order
    // whatever the order in the file.
    std::map<int32_t, float> values;
    for (const JsonValue& item : list->items) {
        if (item.type != JsonValue::Type::Object)
            reader.FailAt(item.line, "each parameter is an object {\"id\": ..., \"value\": ...}");
        const JsonValue* id = item.Member("id");
        const JsonValue* value = item.Member("value");
        // The id comes first because the message about a missing value quotes it.
        if (id == nullptr || id->type != JsonValue::Type::String)
            reader.FailAt(item.line, "a parameter without its \"id\"");
        if (value == nullptr || value->type != JsonValue::Type::Number)
            reader.FailAt(item.line,
                          "parameter " + id->text + " without a number as its \"value\"");
        for (const auto& member : item.members)
            if (member.first != "id" && member.first != "name" && member.first != "value")
                reader.FailAt(member.second.line, "unknown key \"" + member.first + "\"");
        const ParameterDescription* found = nullptr;
        for (const ParameterDescription& p : parameters)
            if (p.shortId == id->text)
                found = &p;
        if (found == nullptr) {
            std::string ids;
            for (const ParameterDescription& p : parameters)
                ids += (ids.empty() ? "" : ", ") + p.shortId;
            reader.FailAt(id->line, "unknown parameter id '" + id->text + "' for " + effect +
                                        " (its ids: " + ids + ")");
        }
        const std::string label =
            "parameter " + found->shortId + " (" + TrimSpaces(found->name) + ")";
        // The name is optional and serves as a cross-check on the id. Both sides are trimmed, so
        // padding around a name does not count as a difference.
        const JsonValue* given = item.Member("name");
        if (given != nullptr && (given->type != JsonValue::Type::String ||
                                 TrimSpaces(given->text) != TrimSpaces(found->name)))
            reader.FailAt(given->line, label + ": the name in the preset is not the parameter's");
        if (values.count(found->index))
            reader.FailAt(id->line, label + " is given twice");
        // Narrowed before comparing, since the limits are floats. With a minimum of 0.4f, about
        // 0.400000006, the double 0.4 from the file would be just below it; as a float it is equal
        // and passes.
        const float stored = static_cast<float>(value->number);
        bool listedChoice = false;   // the triangle lies beyond the described range
        for (const auto& word : found->words)
            listedChoice = listedChoice || word.second == stored;
        // Both ends of the range are allowed, and a listed word's value is taken even outside
        // them.
        if (!listedChoice && !(stored >= found->minimum && stored <= found->maximum))
            reader.FailAt(value->line,
                          label + " takes stored values from " + FloatText(found->minimum) +
                              " to " + FloatText(found->maximum) + ", not " + FloatText(stored));
        values[found->index] = stored;
    }
    std::vector<ParameterSetting> settings;
    for (const auto& entry : values)
        settings.push_back(ParameterSetting{entry.first, entry.second});
    return settings;
}

std::string PresetText(const std::string& effect,
                       const std::vector<ParameterDescription>& parameters,
                       const std::vector<float>& values) {
    std::string text = "{\"effect\": " + JsonString(effect) + ", \"parameters\": [";
    // Stops at the shorter of the two lists. Values are matched to descriptions by position, so
    // both must be in the same order.
    for (size_t i = 0; i < parameters.size() && i < values.size(); ++i) {
        const ParameterDescription& p = parameters[i];
        // The comma goes before each entry but the first, so none trails the last one, which
        // ReadPreset would refuse.
        text += std::string(i ? "," : "") + "\n  {\"id\": " + JsonString(p.shortId) +
                ", \"name\": " + JsonString(p.name) + ", \"value\": " + FloatText(values[i]) + "}";
    }
    return text + "\n]}\n";
}

std::vector<ParameterSetting> CommandLineSettings(const PlugInRow& row,
                                                  const std::string& presetPath,
                                                  const std::vector<std::string>& sets,
                                                  int32_t sampleRate) {
    std::vector<ParameterSetting> settings;
    // With nothing asked for, the parameter set is not even created, so an effect without one
    // causes no error here.
    if (presetPath.empty() && sets.empty())
        return settings;
    OpcodesInterface* set = row.parameterFactory ? row.parameterFactory() : nullptr;
    if (set == nullptr)
        throw HostError("effect " + row.name + " has no parameter set in this module build");
    std::vector<ParameterDescription> list = DescribeParameters(set, sampleRate);
    AddChoiceWords(row.name, set, &list);
    // Released only after AddChoiceWords, which still takes the set. From here on just the
    // descriptions in `list` are used.
    set->release(set);
    // The preset's values go in first and the --set values after them, so an index can appear
    // twice, with the command line's value later in the list.
    if (!presetPath.empty())
        settings = ReadPreset(presetPath, row.name, list);
    for (const std::string& text : sets) {
        // Only the first equals sign splits the text: "dly1=500" gives the id dly1 and the value
        // 500. A text starting with the sign has no id and is refused; an empty value is left to
        // ParseParameterValue.
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0)
            throw UsageError("--set takes ID=VALUE, not '" + text + "'");
        const ParameterDescription& p = FindParameter(list, text.substr(0, equals), row.name);
        settings.push_back(
            ParameterSetting{p.index, ParseParameterValue(p, text.substr(equals + 1), sampleRate)});
    }
    return settings;
}
