/*
 * Prints the help and version texts of the fxhost command line. RunEffectHelp describes one effect
 * from two sources, the texts table and the module's own parameter set, while PrintParameterTexts
 * needs just the descriptions its caller already has. Both send their prose through Wrapped, so
 * line breaks are decided in one place. RunVersion stands apart: it opens the module and reports
 * what its exports answer beside the build facts fixed at compile time.
 */
#include "tools/host/commands/HelpCommand.h"

#include "tools/host/engine/ChoiceWords.h"
#include "tools/host/engine/HostKit.h"
#include "tools/texts/EffectTexts.h"

#include <cstdio>
#include <memory>
#include <sstream>

namespace {

std::string Real(double v, const char* format) {
    char text[48];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Text already at or over the width comes back whole, so a long id pushes its line to the right
// rather than being cut.
std::string Padded(std::string text, size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

}   // namespace

std::string Wrapped(const std::string& lead, const std::string& text, size_t indent) {
    constexpr size_t kWidth = 79;
    std::string result;
    std::string line = lead;
    bool fresh = true;   // nothing of `text` on this line yet
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        // The +1 is the space before the word. The first word on a line skips this test, so a word
        // too wide for any line still gets printed, and the lead is never left alone on a line by
        // it.
        if (!fresh && line.size() + 1 + word.size() > kWidth) {
            result += line + "\n";
            line = std::string(indent, ' ');
            fresh = true;
        }
        line += (fresh ? "" : " ") + word;
        fresh = false;
    }
    return result + line + "\n";
}

std::string ParameterText(const std::string& effect, const std::string& id) {
    const char* text = FindParameterHelp(effect, id);
    return text != nullptr ? text : "(no description)";
}

void PrintParameterTexts(const std::string& effect,
                         const std::vector<ParameterDescription>& parameters, std::ostream& out) {
    // Each lead below is 2 spaces, an id padded to 9 and 1 space, 12 columns in all, which is why
    // the wrapped lines indent by 12.
    out << "what they do (fxhost help " << effect << " adds the signal flow):\n";
    for (const ParameterDescription& p : parameters)
        out << Wrapped("  " + Padded(p.shortId, 9) + " ", ParameterText(effect, p.shortId), 12);
}

namespace {

// A parameter's range and default in the units --set takes.
std::string RangeText(const ParameterDescription& p, int32_t rate) {
    auto number = [&](double v) { return Real(ToDisplay(p, v, rate), "%.6g"); };
    if (!p.words.empty()) {
        std::string words;
        // The plain number stays as the default when no listed word has exactly the parameter's
        // value.
        std::string fallback = number(p.value);
        for (size_t i = 0; i < p.words.size(); ++i) {
            // Three words a, b, c give "a, b or c"; two give "a or b".
            words += (i == 0 ? "" : i + 1 == p.words.size() ? " or " : ", ") + p.words[i].first;
            if (p.words[i].second == p.value)
                fallback = p.words[i].first;
        }
        return words + ", default " + fallback;
    }
    if (IsSwitch(p))
        return std::string("on or off, default ") + (p.value >= 0.5f ? "on" : "off");
    const std::string unit = TrimSpaces(p.unit).empty() ? "" : " " + TrimSpaces(p.unit);
    return number(p.minimum) + " to " + number(p.maximum) + unit + ", default " + number(p.value) +
           unit;
}

}   // namespace

int RunEffectHelp(const PlugInRow& row, std::ostream& out) {
    constexpr int32_t kRate = 44100;
    OwnedSet set(row.parameterFactory ? row.parameterFactory() : nullptr);
    if (set.Get() == nullptr)
        throw HostError("effect " + row.name + " has no parameter set in this module build");
    // The rate here and the one RangeText gets must agree, because the conversion to display units
    // takes it too.
    std::vector<ParameterDescription> list = DescribeParameters(set.Get(), kRate);
    // This has to come before the printing loop: RangeText picks the list of words over a numeric
    // range just by finding `words` filled.
    AddChoiceWords(row.name, set.Get(), &list);
    const EffectHelp* help = FindEffectHelp(row.name);
    out << Wrapped(row.name + ": ", help ? help->summary : "(no description)", 2);
    if (help != nullptr)
        out << "\nsignal flow:\n" << Wrapped("  ", help->signalFlow, 2);
    out << "\nparameters (--set ID=VALUE in these units; fxhost params " << row.name
        << " shows the table):\n";
    for (const ParameterDescription& p : list) {
        out << "  " << p.shortId << " (" << TrimSpaces(p.name) << "): " << RangeText(p, kRate)
            << (p.user ? "" : "; not shown in the editor") << "\n";
        out << Wrapped("      ", ParameterText(row.name, p.shortId), 6);
    }
    return 0;
}

namespace {

// The build this fxhost is, for --version.
std::string BuildText() {
    std::string text;
#if defined(_WIN32)
    text = "win32 build (i686)";
#elif defined(__x86_64__)
    text = "native build (x86-64)";
#else
    text = "native build";
#endif
#if defined(__clang__)
    // Clang defines __GNUC__ as well, so it must be tested first or it would be reported as GCC.
    text += ", clang " __clang_version__;
#elif defined(__GNUC__)
    text += ", GCC " __VERSION__;
#endif
#if defined(__SANITIZE_ADDRESS__)
    text += ", AddressSanitizer";
#endif
#if defined(__SANITIZE_THREAD__)
    text += ", ThreadSanitizer";
#endif
    return text;
}

}   // namespace

int RunVersion(const std::string& modulePath, std::ostream& out) {
    out << "fxhost, " << BuildText() << "\n";
    std::unique_ptr<ModuleLoader> module = ModuleLoader::Open(modulePath);
    const ModuleExports& e = module->Exports();
    int32_t version = 0;
    char creator[64] = {};
    e.isAdditional(&version, creator);
    // The last byte is set to zero so that printing stops inside the array even if the module
    // filled all 64 bytes.
    creator[sizeof creator - 1] = '\0';
    // Without std::dec the effect count would come out in hexadecimal, and so would later integers
    // the caller writes to the stream.
    out << "module " << module->Path() << ": version 0x" << std::hex << version << std::dec
        << ", creator " << creator << ", " << e.numberOfPlugIns() << " effects\n";
    return 0;
}
