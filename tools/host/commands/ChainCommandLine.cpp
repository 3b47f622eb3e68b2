/*
 * Cuts the argument list at each lone ':' and parses each piece with its own CommandLine. From the
 * first piece come the files and the first effect, from each later piece one effect, and options
 * that are not tied to a stage are gathered into one flat list that can be parsed again. Later
 * effect names are stored without asking isEffect, so the caller still has to look them up.
 */
#include "tools/host/commands/ChainCommandLine.h"

#include "tools/host/commands/CommandLine.h"
#include "tools/host/engine/HostKit.h"
#include "tools/host/platform/Platform.h"

namespace {

const char kSeparator[] = ":";

// Tells whether the next argument belongs to this option. "--rate=48000" already carries its
// value, so nothing after it is swallowed; "--rate" alone claims the next argument. This has to
// agree with how CommandLine consumes values, or the pieces would be cut in the wrong place.
bool TakesValue(const std::string& arg, const std::set<std::string>& valueOptions) {
    return arg.compare(0, 2, "--") == 0
               ? arg.find('=') == std::string::npos && valueOptions.count(arg) != 0
               : valueOptions.count(arg) != 0;
}

// The arguments between the separators; an option's value is never one.
std::vector<std::vector<std::string>> Segments(const std::vector<std::string>& args,
                                               const std::set<std::string>& valueOptions) {
    // Starting with one piece means that an empty argument list still yields a piece, and a ':' at
    // either end yields an empty one, which SplitChain rejects.
    std::vector<std::vector<std::string>> segments(1);
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == kSeparator) {
            segments.emplace_back();
            continue;
        }
        segments.back().push_back(args[i]);
        // The value is copied without being compared with the separator, so a ':' after a value
        // option stays its value. An option at the very end is left without one, and CommandLine
        // throws for it.
        if (TakesValue(args[i], valueOptions) && i + 1 < args.size())
            segments.back().push_back(args[++i]);
    }
    return segments;
}

// "-" counts as input without touching the file system; other text has to resolve to something
// that exists.
bool NamesInput(const std::string& text) {
    platform::FileTarget target;
    std::string why;
    return text == "-" || (platform::FindTarget(text, &target, &why) &&
                           target.kind != platform::FileKind::Missing);
}

}   // namespace

ChainArguments SplitChain(const std::vector<std::string>& args,
                          const std::set<std::string>& valueOptions,
                          const std::set<std::string>& flagOptions,
                          const std::function<bool(const std::string&)>& isEffect) {
    ChainArguments chain;
    const std::vector<std::vector<std::string>> segments = Segments(args, valueOptions);
    for (size_t k = 0; k < segments.size(); ++k) {
        const CommandLine line(segments[k], valueOptions, flagOptions);
        for (const std::string& name : valueOptions) {
            if (name == "--set" || name == "--preset")
                continue;
            // Name and value go in as two elements, whichever way they were typed. Pieces are
            // visited in order, so when two stages give the same option the later stage's value
            // stands last, and CommandLine::Value picks that one.
            for (const std::string& value : line.All(name))
                chain.options.insert(chain.options.end(), {name, value});
        }
        for (const std::string& name : flagOptions)
            if (line.Flag(name))
                chain.options.push_back(name);

        StageArguments stage;
        stage.sets = line.All("--set");
        stage.preset = line.Value("--preset");
        const std::vector<std::string>& positional = line.Positional();
        const std::string which = "stage " + std::to_string(k + 1) + " of the chain";
        // A single piece without positional arguments is let through; it ends with an empty stage
        // list for the caller to handle.
        if (positional.empty() && segments.size() > 1)
            throw UsageError(which + " names no effect");
        if (k > 0) {
            if (positional.size() != 1) {
                std::string got;
                for (const std::string& p : positional)
                    got += (got.empty() ? "" : ", ") + p;
                throw UsageError(which + " takes one effect name, not " + got +
                                 " (a ':' on its own separates the stages)");
            }
            stage.effect = positional[0];
        } else if (!positional.empty()) {
            // EFFECT first names one effect; otherwise the files come first and
            // the effect closes them. Where neither end names an effect, the
            // unknown one is the end that is no input: a file or - first means
            // the files came first.
            if (segments.size() == 1 && positional.size() > 1 && isEffect(positional.front()) &&
                isEffect(positional.back()))
                throw UsageError("'" + positional.front() + "' and '" + positional.back() +
                                 "' both name effects: give the effect first or last, not both "
                                 "(a file of that name: write ./" +
                                 positional.front() + " or ./" + positional.back() + ")");
            // This catches "gain in.wav out.wav : echo", where gain and echo are effects. If the
            // last name is an effect too, the first is taken as a file.
            if (segments.size() > 1 && positional.size() > 1 && isEffect(positional.front()) &&
                !isEffect(positional.back()))
                throw UsageError("a chain names the files first: IN.wav OUT.wav " +
                                 positional.front() +
                                 " [OPTIONS] : EFFECT ... (fxhost help process)");
            // With gain an effect, "gain a.wav b.wav" is effect first and "a.wav b.wav gain" is
            // effect last. For a misspelt "gian a.wav b.wav", neither end is an effect and gian is
            // no existing input, so gian becomes the effect name and not a file. A lone argument
            // ends up as the effect on either branch.
            const bool effectFirst = segments.size() == 1 && (isEffect(positional.front()) ||
                                                              (!isEffect(positional.back()) &&
                                                               !NamesInput(positional.front())));
            if (effectFirst) {
                stage.effect = positional.front();
                chain.files.assign(positional.begin() + 1, positional.end());
            } else {
                stage.effect = positional.back();
                chain.files.assign(positional.begin(), positional.end() - 1);
            }
        }
        // Without an effect the stage is dropped together with its --set and --preset values;
        // chain-wide options were already collected above.
        if (!stage.effect.empty())
            chain.stages.push_back(stage);
    }
    return chain;
}
