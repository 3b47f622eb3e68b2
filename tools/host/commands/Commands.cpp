/*
 * Turns the words of an fxhost command line into a finished command and an exit code. RunFxhost
 * hands them to Dispatch, which strips a leading --module, checks the options against the sets the
 * command accepts, answers help without loading anything where it can, then opens the module and
 * calls the command's function. process and render share one path: SplitCommand separates files,
 * options and effects, PlanChain resolves the effects, ReadProcessOptions turns options into
 * settings, and RunAndWrite streams blocks from a reader through the chain into a writer. Failures
 * travel as exceptions: UsageError becomes 2, the others RunFxhost catches become 1. Status text
 * goes to the error stream on that path, because standard output may hold the audio.
 */
#include "tools/host/commands/Commands.h"

#include "tools/host/audio/AudioStream.h"
#include "tools/host/commands/Batch.h"
#include "tools/host/bench/Bench.h"
#include "tools/host/engine/Chain.h"
#include "tools/host/commands/ChainCommandLine.h"
#include "tools/host/commands/CommandLine.h"
#include "tools/host/commands/EditorCommand.h"
#include "tools/host/engine/EngineSession.h"
#include "tools/host/commands/HelpCommand.h"
#include "tools/host/engine/HostKit.h"
#include "tools/host/audio/Levels.h"
#include "tools/host/audio/OutputFile.h"
#include "tools/host/commands/Preset.h"
#include "tools/host/platform/Platform.h"
#include "tools/host/audio/ProgressBar.h"
#include "tools/host/audio/Signals.h"
#include "tools/host/validate/Validate.h"
#include "tools/host/audio/WavFile.h"
#include "tools/texts/EffectTexts.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

namespace {

// Dispatch prints this in three cases: no command at all (exit code 2), --help or -h in place of a
// command, and help without a topic (both 0). The exit codes it promises come from the catch
// blocks of RunFxhost and ProcessMany, so they have to change together.
const char kOverview[] =
    "usage: fxhost [--module PATH] COMMAND [ARGS]\n"
    "       fxhost [--module PATH] --version\n"
    "Runs the effects of the CommonCorvandelworks module from the command line.\n"
    "\n"
    "commands:\n"
    "  list                         the effects the module offers\n"
    "  params EFFECT [--json]       an effect's parameters and what each one does\n"
    "  preset EFFECT FILE.json      writes the effect's settings to a preset file\n"
    "  process EFFECT IN.wav OUT.wav [OPTIONS]   runs a file through an effect\n"
    "  process IN.wav OUT.wav EFFECT [OPTIONS] : EFFECT [OPTIONS] ...\n"
    "                               runs a file through a chain of effects\n"
    "  render EFFECT OUT.wav --signal SIGNAL [OPTIONS]   runs a synthesised signal\n"
    "  demo [DIR]                   runs a short program through all seven effects\n"
    "  editor EFFECT [OPTIONS]      opens the effect's editor (win32 build)\n"
    "  compare A.wav B.wav          the largest sample difference of two files\n"
    "  validate [EFFECT|all]        attacks the effects the way strict validators do\n"
    "  bench EFFECT|all             times the effects' processing\n"
    "  help [COMMAND|EFFECT]        this text, a command's, or what an effect does\n"
    "\n"
    "--module PATH loads another module; by default the one built beside fxhost.\n"
    "--version shows the module's version and this build.\n"
    "Every command takes --help. Exit codes: 0 done, 1 a failure while running\n"
    "(a file that cannot be read or written, a module that does not load, an\n"
    "engine that refuses the format), 2 a mistake in the command line (an unknown\n"
    "command, option, effect, parameter or signal, a value out of range or in the\n"
    "wrong unit, a preset that does not fit, the input named as the output).\n";

// Shared by the help of process and render, so one edit changes both texts.
const char kSetHelp[] =
    "  --set ID=VALUE   sets a parameter of the effect it follows (repeatable, after\n"
    "                   --preset). ID is the short id or the name; where a key is\n"
    "                   one parameter's id and another's name (the Reverb's width\n"
    "                   is Size, its Width is spread) write id:width or name:Width.\n"
    "                   VALUE is in the units fxhost params shows: \"50%\" or \"50\"\n"
    "                   for 50 %, \"-6dB\", on/off, yes/no or 1/0 for switches, a\n"
    "                   word for a choice (the AutoPanner's type=sine, pulse or\n"
    "                   triangle). Values outside the range are refused, and so is\n"
    "                   a bare 0 < VALUE <= 1 for a % parameter (\"0.5\" would be\n"
    "                   0.5 %, not 50 %: write \"50\", or \"0.5%\" for 0.5 %).\n"
    "  --preset FILE    loads the values of a preset file (fxhost help preset) into\n"
    "                   the effect it follows\n";

// Also shared by process and render. The defaults it quotes are not tied to the code: the 1024 of
// --block, for one, is a separate literal in ReadProcessOptions.
const char kProcessOptions[] =
    "  --block N        samples per block (1 to 65536, default 1024)\n"
    "  --separate       separate, zeroed output buffers instead of in-place blocks\n"
    "  --tail           answers the mode query with 2 and appends the tail the\n"
    "                   engine delivers when it stops\n"
    "  --policy N       format policy word 1, 2 or 4 before negotiating\n"
    "  --meters         switches the engine's meters on; prints peaks and clips\n"
    "  --format F       output samples: f32, s16, s24 or s32; by default the\n"
    "                   input's (24-bit in, 24-bit out; render: f32). Until this\n"
    "                   release process always wrote f32 by default\n"
    "  --dither         TPDF dither (one LSB) before an integer --format; the same\n"
    "                   fixed-seed noise every run, so outputs are reproducible\n"
    "  --type T         the container: wav, rf64, and natively w64, aiff, flac,\n"
    "                   ogg; by default OUT's extension (.wav, .rf64, .w64, .aif,\n"
    "                   .aiff, .flac, .ogg, .oga), WAV for a name without one, a\n"
    "                   pipe or a device. Other extensions are refused\n"
    "  --quiet          no status line and no progress line (notes and errors stay)\n";

// Spliced into the process entry of CommandHelp. That entry starts with a std::string because two
// character arrays cannot be joined with +.
const char kChainHelp[] =
    "A chain runs the effects in order in one pass: every block an effect puts\n"
    "out is the next one's input, and no file lies in between. A ':' on its own\n"
    "separates the effects; --set and --preset belong to the effect they follow,\n"
    "every other option holds for the whole chain. Each effect is prepared for\n"
    "the channels the one before it puts out (a mono file through the AutoPanner\n"
    "gives the effects after it stereo); an effect that refuses them is named\n"
    "with the counts it takes. With --tail each effect's tail runs through the\n"
    "effects after it, so the output is what running the effects one after the\n"
    "other on each other's files gives. For example:\n"
    "  fxhost process in.wav out.wav Leveler --set left=-3dB : Chorus --set mix=50 \\\n"
    "      : Reverb --set feed=0.7 --tail\n";

// The map is more than help text: Dispatch looks the command up here first and refuses one that
// has no entry. A new command therefore needs an entry here and a branch in Dispatch; with the
// entry alone it would fall through to the demo, which is Dispatch's last return. Being a local
// static, the map is built on the first call, so the help functions of the other commands are not
// called during static initialisation.
const std::map<std::string, std::string>& CommandHelp() {
    static const std::map<std::string, std::string> help = {
        {"list", "usage: fxhost list\n"
                 "One row per effect as the module registers it: index, name, kind, the\n"
                 "engine's kind word and the parameter count (\"-\" where this module build has\n"
                 "no engine or parameter set for the effect).\n"},
        {"params",
         "usage: fxhost params EFFECT [--json]\n"
         "One row per parameter with its factory default: index, short id, name, kind\n"
         "(its number and in words), minimum, maximum, step and default in the units\n"
         "--set takes, the unit, and the value text the editor shows. '*' marks user\n"
         "parameters. --json prints the same as JSON, with the values the parameter\n"
         "set stores (\"stored\": what presets hold) beside the --set units (\"set\").\n"
         "Kinds: 2 (and 1) a number whose text the host formats; 5 a value whose text\n"
         "the module writes: a switch (0 or 1), a choice (a few steps) or a number.\n"
         "\"%\" values are stored as fractions (0.5 is 50 %); \"Hz\" and \"kHz\" ones as\n"
         "shares of the sample rate (shown here at 44100 Hz). Below the table, one line\n"
         "per parameter says what it does (\"help\" in the JSON); fxhost help EFFECT\n"
         "adds the effect's signal flow.\n"},
        {"preset", "usage: fxhost preset EFFECT FILE.json [--preset FILE] [--set ID=VALUE]...\n"
                   "Writes a preset: the effect's factory defaults, then the values of --preset\n"
                   "and of each --set (as for process), one entry per parameter with its stored\n"
                   "value. process, render, bench and editor load it with --preset FILE.json,\n"
                   "and apply their --set values after it. The format:\n"
                   "  {\"effect\": \"Echo\", \"parameters\": [\n"
                   "    {\"id\": \"dly1\", \"name\": \"Delay 1\", \"value\": 500}, ...]}\n"
                   "\"name\" may be left out, and so may parameters (they keep their defaults).\n"
                   "A preset of another effect, an unknown or repeated id, a value outside the\n"
                   "stored range or broken JSON (a key given twice, a number JSON does not\n"
                   "have, such as 0x100 or 375.) is refused with the line and the reason.\n"},
        {"process",
         std::string(
             "usage: fxhost process EFFECT IN.wav OUT.wav [OPTIONS]\n"
             "       fxhost process IN.wav OUT.wav EFFECT [OPTIONS] [: EFFECT [OPTIONS]]...\n"
             "       fxhost process IN.wav... -o DIR EFFECT [OPTIONS] [: EFFECT [OPTIONS]]...\n"
             "Prepares the effect for the file's rate and channels, applies the --set\n"
             "values, runs the file through it block by block and writes the engine's\n"
             "output channels, in the input's sample format unless --format says.\n"
             "Reads PCM 16/24/32-bit and float 32-bit WAV (also extensible) and RF64,\n"
             "1 to 8 channels; the native fxhost also reads and writes AIFF, FLAC,\n"
             "Ogg Vorbis and W64 (fxhost.exe refuses them). The file is read, run and\n"
             "written in blocks: memory stays the same however long it is, and a WAV\n"
             "output past 4 GB becomes RF64. OUT.wav must not be IN.wav (under any\n"
             "name or link): the output is written beside it and then replaces\n"
             "OUT.wav. A link is followed (its target is replaced), a device or FIFO\n"
             "is written directly, and - is standard output; status lines go to\n"
             "standard error. - as IN.wav reads a WAV stream from standard input; a\n"
             "stream whose header gives no length (0xFFFFFFFF) is read to its end,\n"
             "and the WAV fxhost streams to standard output gives none where it\n"
             "cannot know it (with --tail):\n"
             "  sox in.flac -t wav - | fxhost process - - Echo | sox -t wav - out.flac\n") +
             kChainHelp +
             "With -o DIR every IN.wav is written into DIR under its own name (DIR is\n"
             "made when missing), several files at a time; each file's result is\n"
             "reported in the order given, a file that fails leaves the others done, and\n"
             "the exit code is the worst of them.\n"
             "options:\n" +
             kSetHelp + kProcessOptions +
             "  -o DIR           the output folder for one or more input files\n"
             "  -j N             files processed at a time with -o (default: one per core)\n"},
        {"render",
         std::string(
             "usage: fxhost render EFFECT OUT.wav --signal SIGNAL [OPTIONS]\n"
             "       fxhost render OUT.wav EFFECT [OPTIONS] [: EFFECT [OPTIONS]]... --signal SIGNAL\n"
             "Like process (also with a chain), with an input the host synthesises:\n"
             "  --signal S       impulse, noise, sweep, tone:HZ or pluck\n"
             "  --seconds S      length of the audio (default 2, at most 600)\n"
             "  --rate R         sample rate (default 44100)\n"
             "  --channels C     1 to 8 (default 2)\n"
             "options of process:\n") +
             kSetHelp + kProcessOptions},
        {"demo", "usage: fxhost demo [DIR]\n"
                 "Synthesises a short program (plucked notes, clicks, a sweep; mono and\n"
                 "stereo), runs it through every effect with its defaults and its tail, writes\n"
                 "DIR/<effect>.wav (f32) and, where sox is on PATH, DIR/<effect>.png with the\n"
                 "dry (top) and wet (bottom) spectrograms, and prints a table of the results.\n"
                 "DIR defaults to fxhost-demo.\n"},
        {"compare", "usage: fxhost compare A.wav B.wav [--max-db D]\n"
                    "Prints the largest sample difference of two files of the same rate,\n"
                    "channels and length, in dB relative to full scale. With --max-db the exit\n"
                    "code is 1 when the difference is above D dB. Either file may be any\n"
                    "format process reads, or - for a WAV stream on standard input.\n"},
        {"editor", EditorCommandHelp()},
        {"validate", ValidateCommandHelp()},
        {"bench", BenchCommandHelp()},
        {"help", "usage: fxhost help [COMMAND|EFFECT]\n"
                 "The overview, a command's usage, or an effect's help: what it does, its\n"
                 "signal flow, and every parameter with its range, default and what it does\n"
                 "to the sound.\n"},
    };
    return help;
}

// Creates an engine only to look at it; mode 2 keeps it from touching the
// module's default settings when it is closed.
struct EngineProbe {
    // Stays false both when the row has no engine factory and when the factory returns null.
    bool exists = false;
    // Means something only when `exists` is true; CommandList prints "-" otherwise.
    int32_t kindWord = 0;
};

// Makes an engine, copies its kind word and lets it go again. The word is read before the release
// and close calls, so nothing looks into the engine after it has been closed.
EngineProbe ProbeEngine(const PlugInRow& row) {
    EngineProbe probe;
    if (row.engineFactory == nullptr)
        return probe;
    // The engine is given the address of this local, so it has to stay alive through the factory
    // call and the two dispatch calls below.
    HostAnswers host;
    host.modeAnswer = VC_HOST_MODE_2;
    EngineInterface* engine = row.engineFactory(&hostkit::AnswerHostRequest, &host, nullptr);
    if (engine == nullptr)
        return probe;
    probe.exists = true;
    probe.kindWord = engine->kindWord;
    // An engine without a dispatch function has no way to take the release and close calls, but it
    // still counts as existing.
    if (engine->dispatch != nullptr) {
        engine->dispatch(engine, VC_OP_RELEASE, 0, 0);
        engine->dispatch(engine, VC_OP_CLOSE, 0, 0);
    }
    return probe;
}

// Turns a missing engine into a HostError, exit code 1: the effect's name was right, so it is not
// a mistake in the command line. PlanChain calls it for each stage, which is before process or
// render opens a file.
void RequireEngine(const PlugInRow& row) {
    if (!ProbeEngine(row).exists)
        throw HostError("effect " + row.name + " has no engine in this module build");
}

// A row without a parameter factory and a factory that returns null end in the same error. The set
// is held only while the descriptions are made; the caller gets the list and has nothing to free.
// The sample rate is needed for parameters in Hz and kHz, which are stored as shares of it.
std::vector<ParameterDescription> FactoryParameters(const PlugInRow& row, int32_t sampleRate) {
    OwnedSet set(row.parameterFactory ? row.parameterFactory() : nullptr);
    if (set.Get() == nullptr)
        throw HostError("effect " + row.name + " has no parameter set in this module build");
    return DescribeParameters(set.Get(), sampleRate);
}

// Fills up with spaces but never cuts: "Echo" at width 7 gets three spaces, while a text of 7 or
// more characters comes back as it is and pushes the following columns to the right.
std::string Padded(std::string text, size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

// `format` must hold exactly one conversion for a double. snprintf stops at 47 characters plus the
// terminator, so a longer result is cut rather than written past the buffer.
std::string Real(double v, const char* format = "%g") {
    char text[48];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// JSON has no infinity and no NaN, so such values become null. Nine significant digits are enough
// to get the same 32-bit float back from the text, which matters for the stored values.
std::string JsonNumber(double v, const char* format = "%.9g") {
    return std::isfinite(v) ? Real(v, format) : "null";
}

// 22050 frames at 44100 Hz give "0.500 s". A rate of 0 gives "0.000 s" instead of a division by
// zero.
std::string Seconds(int64_t frames, int32_t rate) {
    return Real(rate > 0 ? static_cast<double>(frames) / rate : 0.0, "%.3f") + " s";
}

// Unlike the commands that run an effect, the list does not stop at an incomplete one: a row
// lacking an engine or a parameter set is still printed, with "-" in that column.
int CommandList(ModuleLoader& module, std::ostream& out) {
    const ModuleExports& e = module.Exports();
    int32_t version = 0;
    char creator[64] = {};
    e.isAdditional(&version, creator);
    // Ends the text even if the module filled the whole buffer. Together with the zero fill above,
    // printing it as a C string stays inside the 64 bytes.
    creator[sizeof creator - 1] = '\0';
    // std::hex stays set on a stream until it is changed, so std::dec has to follow the version;
    // without it the effect count would be printed in hexadecimal too.
    out << "module " << module.Path() << " (creator " << creator << ", version 0x" << std::hex
        << version << std::dec << ", " << e.numberOfPlugIns() << " effects)\n";
    out << "index  name              kind  engine kind  parameters\n";
    for (size_t i = 0; i < module.Rows().size(); ++i) {
        const PlugInRow& row = module.Rows()[i];
        const EngineProbe probe = ProbeEngine(row);
        // Made anew for each row and released at the end of the turn, so no more than one of these
        // sets is held at a time.
        OwnedSet set(row.parameterFactory ? row.parameterFactory() : nullptr);
        std::string engineText = probe.exists ? std::to_string(probe.kindWord) : "-";
        std::string countText = set.Get() ? std::to_string(set.Get()->parameterCount) : "-";
        // The widths 7, 18, 6 and 13 repeat the column starts of the heading printed above the
        // loop; change them together.
        out << Padded(std::to_string(i), 7) << Padded(row.name, 18)
            << Padded(std::to_string(row.kind), 6) << Padded(engineText, 13) << countText;
        if (!probe.exists)
            out << "  (no engine in this module build)";
        out << "\n";
    }
    return 0;
}

// Prints one list of descriptions in one of two forms. The JSON form shows each value twice, as
// stored and in --set units, while the table shows the --set units only. Every conversion goes
// through `display`, so both forms agree.
int CommandParams(ModuleLoader& module, const CommandLine& line, std::ostream& out) {
    if (line.Positional().size() != 1)
        throw UsageError("params takes one effect name");
    const PlugInRow& row = module.FindEffect(line.Positional()[0]);
    constexpr int32_t kRate = 44100;   // for the "Hz" and "kHz" units
    const std::vector<ParameterDescription> list = FactoryParameters(row, kRate);
    auto display = [&](const ParameterDescription& p, double v) { return ToDisplay(p, v, kRate); };
    // May be null for an effect without a help entry; the JSON then has no "summary" key.
    const EffectHelp* help = FindEffectHelp(row.name);
    // In --set units six digits, as the table shows them: 0.00999999978 x 100 is 1.
    auto setNumber = [&](const ParameterDescription& p, double v) {
        return JsonNumber(display(p, v), "%.6g");
    };
    // This branch returns on its own, so the table, its heading and the legend never mix with the
    // JSON.
    if (line.Flag("--json")) {
        out << "{\"effect\": " << JsonString(row.name);
        if (help != nullptr)
            out << ", \"summary\": " << JsonString(help->summary);
        out << ", \"parameters\": [";
        for (size_t i = 0; i < list.size(); ++i) {
            const ParameterDescription& p = list[i];
            // The comma goes in front of every entry but the first. That leaves none after the
            // last one, which JSON would not accept, and an empty list still closes properly.
            out << (i ? "," : "") << "\n  {\"index\": " << p.index
                << ", \"id\": " << JsonString(p.shortId) << ", \"name\": " << JsonString(p.name)
                << ", \"kind\": " << p.kind << ", \"kindName\": " << JsonString(KindName(p))
                << ", \"unit\": " << JsonString(p.unit)
                << ", \"stored\": {\"minimum\": " << JsonNumber(p.minimum)
                << ", \"maximum\": " << JsonNumber(p.maximum)
                << ", \"step\": " << JsonNumber(p.step) << ", \"default\": " << JsonNumber(p.value)
                << "}"
                << ", \"set\": {\"minimum\": " << setNumber(p, p.minimum)
                << ", \"maximum\": " << setNumber(p, p.maximum)
                << ", \"step\": " << setNumber(p, p.step)
                << ", \"default\": " << setNumber(p, p.value) << "}"
                << ", \"valueText\": " << JsonString(p.valueText)
                << ", \"user\": " << (p.user ? "true" : "false") << ", \"flags\": " << p.flags
                << ", \"help\": " << JsonString(ParameterText(row.name, p.shortId)) << "}";
        }
        out << "\n]}\n";
        return 0;
    }
    out << row.name << ": " << list.size()
        << " parameters ('*' user parameter; minimum, maximum, step and default in the units --set "
           "takes)\n";
    // The spacing matches the padding in the loop: 2 for the star, then 7, 10, 19, 10, three times
    // 10, 12 and 10. A changed width there needs the same change here.
    out << "  index  id        name               kind      minimum   maximum   step      unit        "
           "default   value text\n";
    for (const ParameterDescription& p : list) {
        out << (p.user ? "* " : "  ") << Padded(std::to_string(p.index), 7) << Padded(p.shortId, 10)
            << Padded("\"" + p.name + "\"", 19)
            << Padded(std::to_string(p.kind) + " " + KindName(p), 10)
            << Padded(Real(display(p, p.minimum), "%.6g"), 10)
            << Padded(Real(display(p, p.maximum), "%.6g"), 10)
            << Padded(Real(display(p, p.step), "%.6g"), 10) << Padded("\"" + p.unit + "\"", 12)
            << Padded(Real(display(p, p.value), "%.6g"), 10) << "\"" << p.valueText << "\"\n";
    }
    out << "kinds: 2 a number the host formats; 5 a switch, choice or number whose text the module "
           "writes. '%' values are stored as fractions (--json shows both).\n";
    PrintParameterTexts(row.name, list, out);
    return 0;
}

// Options that take the next word as their value. The set is used twice, by SplitCommand to cut
// the words into stages and by CommandLine to parse what is left, and both must agree on which
// words are values. --module is in it because Dispatch puts a leading one back in front of the
// command's arguments.
const std::set<std::string> kProcessValues = {"--set",    "--preset", "--block",
                                              "--policy", "--format", "--type",
                                              "--module", "-o",       "-j"};
// --help and -h are listed here because Dispatch replaces its own flag set with this one for
// process and render instead of adding to it.
const std::set<std::string> kProcessFlags = {"--separate", "--tail", "--meters", "--quiet",
                                             "--dither",   "--help", "-h"};
// What render accepts beyond process. Dispatch names the same four options again when it builds
// the set for its first parse, so a new one has to be added in both places.
const std::set<std::string> kRenderValues = {"--signal", "--seconds", "--rate", "--channels"};

// The effects of a process or render command line, found in the module.
struct ChainPlan {
    std::string name;   // "Echo", or "Leveler > Chorus > Reverb"
    // Borrowed from the module, not owned: the plan must not outlive the ModuleLoader it was made
    // from.
    std::vector<const PlugInRow*> rows;
    // Runs parallel to `rows`: entry k holds the --preset and --set words that followed the effect
    // of row k.
    std::vector<StageArguments> stages;
};

// Uses the UsageError of FindEffect as the answer "no"; an exception of another kind is passed on.
// SplitCommand needs this test to tell an effect's name from a file name, since process takes them
// in either order.
bool NamesEffect(const ModuleLoader& module, const std::string& text) {
    try {
        module.FindEffect(text);
        return true;
    } catch (const UsageError&) {
        return false;
    }
}

// `values` holds the options the command has beyond those of process: none for process itself,
// kRenderValues for render. It is taken by value because the common ones are added to it.
ChainArguments SplitCommand(const ModuleLoader& module, const std::vector<std::string>& args,
                            std::set<std::string> values) {
    values.insert(kProcessValues.begin(), kProcessValues.end());
    return SplitChain(args, values, kProcessFlags,
                      [&](const std::string& text) { return NamesEffect(module, text); });
}

// Resolves each stage to its row and checks that it has an engine, so an unknown or missing effect
// anywhere in the chain stops the command before audio is touched. The plan's name is built from
// the names in the rows, not from what the user typed.
ChainPlan PlanChain(const ModuleLoader& module, const ChainArguments& chain) {
    ChainPlan plan;
    for (const StageArguments& stage : chain.stages) {
        const PlugInRow& row = module.FindEffect(stage.effect);
        RequireEngine(row);
        // Has to come before the push_back: `rows` is still empty for the first effect, which
        // therefore gets no " > " in front.
        plan.name += (plan.rows.empty() ? "" : " > ") + row.name;
        plan.rows.push_back(&row);
        plan.stages.push_back(stage);
    }
    return plan;
}

// The options of process and render as checked values. ReadProcessOptions fills it; ProcessOne and
// CommandRender then adjust single fields before RunAndWrite uses it.
struct ProcessSettings {
    SessionOptions session;
    // The starting value counts for render, which sets formatGiven without needing --format and so
    // gets f32.
    SampleFormat format = SampleFormat::Float32;
    bool formatGiven = false;   // --format; else the input's
    std::string type;           // --type; else OUT's extension
    bool dither = false;
    bool quiet = false;
    bool progress = true;   // a progress line while a long run goes
    // One entry per effect in the order they run, each with its factories and the parameter values
    // to apply.
    std::vector<ChainStage> stages;
};

// Checks the options and converts the effect values for one sample rate. The rate matters because
// Hz and kHz values are stored as shares of it: 4410 Hz is 0.1 at 44100 Hz but 0.091875 at 48000
// Hz. The result is thus right for that rate only, and ProcessOne calls this a second time once
// the file's rate is known.
ProcessSettings ReadProcessOptions(const CommandLine& line, const ChainPlan& plan,
                                   int32_t sampleRate) {
    ProcessSettings settings;
    settings.session.blockSize = line.Int("--block", 1024, 1, kMaxBlockSize);
    settings.session.separateOutputs = line.Flag("--separate");
    settings.session.collectTail = line.Flag("--tail");
    settings.session.meters = line.Flag("--meters");
    settings.quiet = line.Flag("--quiet");
    if (line.Has("--policy")) {
        // The range alone would let 3 through, so the number is also compared with the three
        // policy words. Without --policy the session keeps the default it was made with.
        const int32_t policy = line.Int("--policy", 1, 0, 4);
        if (policy != VC_POLICY_DEFAULT && policy != VC_POLICY_REFUSE &&
            policy != VC_POLICY_REPREPARE)
            throw UsageError("--policy takes 1, 2 or 4, not " + std::to_string(policy));
        settings.session.formatPolicy = policy;
    }
    if (line.Has("--format") && !ParseSampleFormat(line.Value("--format"), &settings.format))
        throw UsageError("--format takes f32, s16, s24 or s32, not '" + line.Value("--format") +
                         "'");
    settings.formatGiven = line.Has("--format");
    settings.dither = line.Flag("--dither");
    if (line.Has("--type")) {
        settings.type = line.Value("--type");
        // As the extensions are: --type FLAC is flac.
        std::transform(settings.type.begin(), settings.type.end(), settings.type.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The list depends on the build, so the error message is put together from it rather than
        // written out.
        const std::vector<std::string> types = WritableTypes();
        if (std::find(types.begin(), types.end(), settings.type) == types.end()) {
            std::string list;
            for (const std::string& t : types)
                list += (list.empty() ? "" : ", ") + t;
            // Adds a hint for types that are real but need libsndfile. In a build that writes only
            // wav and rf64, --type flac is told that it needs the native fxhost, while --type mp3
            // just gets the list.
            const bool library = settings.type == "w64" || settings.type == "aiff" ||
                                 settings.type == "flac" || settings.type == "ogg";
            throw UsageError(
                "--type takes " + list + ", not '" + settings.type + "'" +
                (library ? " (" + settings.type + " needs the native fxhost, libsndfile)" : ""));
        }
    }

    // `rows` and `stages` are walked with the same index, which keeps each effect's preset and
    // --set values with that effect.
    for (size_t k = 0; k < plan.rows.size(); ++k) {
        const PlugInRow& row = *plan.rows[k];
        settings.stages.push_back(
            ChainStage{EffectFactories{row.name, row.engineFactory, row.parameterFactory},
                       CommandLineSettings(row, plan.stages[k].preset, plan.stages[k].sets,
                                           sampleRate)});
    }
    return settings;
}

// One line per channel, counted from 1. The loop stops at kMaxChannels even if a reading claims
// more channels, because the channel is used as an index into its peaks and clips.
void PrintMeters(const MeterReading& in, const MeterReading& outMeters, std::ostream& out) {
    auto side = [&](const char* label, const MeterReading& m) {
        for (int32_t c = 0; c < m.channels && c < kMaxChannels; ++c)
            out << "  " << label << " ch" << (c + 1) << ": peak " << DbText(ToDbfs(m.peaks[c]))
                << " dBFS, " << m.clips[c] << " clipped samples\n";
    };
    side("in ", in);
    side("out", outMeters);
}

// A single effect gets one block of meters for the whole run. In a chain each stage is shown on
// its own, so one can see at which effect a level rises or clipping begins.
void PrintMeters(const SessionResult& result, std::ostream& out) {
    if (result.stages.size() <= 1) {
        out << "meters:\n";
        PrintMeters(result.inputMeters, result.outputMeters, out);
        return;
    }
    for (size_t k = 0; k < result.stages.size(); ++k) {
        out << "meters of stage " << (k + 1) << ", " << result.stages[k].name << ":\n";
        PrintMeters(result.stages[k].inputMeters, result.stages[k].outputMeters, out);
    }
}

// The container and sample format of an output: --type or OUT's extension
// (WAV where it has none), --format or the input's where the container holds it.
WriterSettings OutputSettings(const ProcessSettings& settings, const OutputFile& output,
                              SampleFormat inputFormat, int64_t expectedFrames, std::ostream& err) {
    const std::string& outName = output.Name();
    WriterSettings writer;
    // The order is --type, then the extension of the name. For a seekable output an extension that
    // TypeOfName refuses goes up to the user as a UsageError; only for a stream is it caught and
    // replaced by WAV.
    if (!settings.type.empty()) {
        writer.type = settings.type;
    } else if (output.Seekable()) {
        writer.type = TypeOfName(output.Name());
    } else {
        // A pipe, device or socket is named for what it is, not for a container.
        try {
            writer.type = TypeOfName(output.Name());
        } catch (const UsageError&) {
            writer.type = "wav";
        }
    }
    if (writer.type.empty())
        writer.type = "wav";
    // Must hold at least one format, since its first entry is the fallback below.
    const std::vector<SampleFormat> held = FormatsOfType(writer.type);
    writer.format = settings.formatGiven ? settings.format : inputFormat;
    // Two cases when the container cannot hold the wanted format. One asked for with --format is
    // refused with a list of those it holds; one merely taken over from the input is replaced by
    // the container's first, with a note, because the user did not ask for it.
    if (std::find(held.begin(), held.end(), writer.format) == held.end()) {
        if (settings.formatGiven) {
            std::string list;
            for (SampleFormat f : held)
                list += (list.empty() ? "" : ", ") + std::string(SampleFormatName(f));
            throw UsageError(outName + ": " + writer.type + " holds " + list + ", not " +
                             SampleFormatName(writer.format) + " (--format)");
        }
        // ogg gets no note: its result is reported as "vorbis", whatever sample format stands in
        // the settings.
        if (!settings.quiet && writer.type != "ogg")
            err << "fxhost: note: " << writer.type << " holds no "
                << SampleFormatName(writer.format) << "; writing " << SampleFormatName(held.front())
                << "\n";
        writer.format = held.front();
    }
    writer.dither = settings.dither;
    writer.expectedFrames = expectedFrames;
    return writer;
}

// Runs the chain from `reader` block by block into the output; memory does
// not grow with the input. Status lines go to `err`: standard output may be
// carrying the audio.
int RunAndWrite(const ChainPlan& plan, AudioReader& reader, const ProcessSettings& settings,
                OutputFile& output, std::ostream& err) {
    const StreamFormat& in = reader.Format();
    WriterSettings writerSettings = OutputSettings(settings, output, in.format, in.frames, err);
    // Without a tail the chain puts out as many frames as it takes.
    if (!settings.session.collectTail)
        writerSettings.exactFrames = in.frames;
    SessionOptions session = settings.session;
    // The session is told the sample size of the output, not of the input. The sample format does
    // not describe an ogg file, so 32 is given there.
    session.bitsPerSample = writerSettings.type == "ogg" ? 32 : BitsOf(writerSettings.format);
    // Only runs long enough to wait for get a bar.
    ProgressBar bar(plan.name, settings.progress && !settings.quiet &&
                                   platform::StderrIsTerminal() &&
                                   in.frames >= static_cast<int64_t>(in.sampleRate) * 10);
    // A total of 0 or less gives no share to show, so the bar is left alone. The lambda keeps a
    // reference to `bar`, which lives until this function returns.
    session.progress = [&bar](int64_t done, int64_t total) {
        if (total > 0)
            bar.Update(done, total);
    };
    ChainSource source;
    source.format = StageFormat{in.sampleRate, in.channels};
    source.frames = in.frames;
    // Declared outside the lambda so that the buffer is kept from one block to the next instead of
    // being allocated for each.
    std::vector<float> interleaved;
    // The chain pulls its input through this. The reader delivers frames with their channels side
    // by side, the chain wants one array per channel: in stereo, frame 3 of channel 1 is taken
    // from position 3 * 2 + 1 = 7. Only the n frames really read are copied, and n is returned so
    // that the chain sees a short read.
    source.read = [&](float* const* channels, int64_t frames) {
        interleaved.resize(static_cast<size_t>(frames * in.channels));
        const int64_t n = reader.Read(interleaved.data(), frames);
        for (int64_t f = 0; f < n; ++f)
            for (int32_t c = 0; c < in.channels; ++c)
                channels[c][f] = interleaved[static_cast<size_t>(f * in.channels + c)];
        return n;
    };
    // Empty until the chain reports its output format: an effect may change the channel count, so
    // the header cannot be written from the input's format.
    std::unique_ptr<AudioWriter> writer;
    int32_t outRate = 0;
    int64_t frames = 0;
    double peak = 0.0;
    double sum = 0.0;
    // StreamChain calls the outer lambda with the output format and sends its blocks to the sink
    // that lambda returns. Both refer to the locals declared above, which outlive the call. The
    // sink must not use `format`: it is a parameter of the outer lambda and is gone by the time
    // blocks arrive.
    const SessionResult result =
        StreamChain(settings.stages, source, session, [&](StageFormat format) -> StageSink {
            outRate = format.sampleRate;
            writer = OpenAudioWriter(output, format.sampleRate, format.channels, writerSettings);
            return [&](const float* const* channels, int32_t count, int64_t n) {
                for (int32_t c = 0; c < count; ++c)
                    for (int64_t i = 0; i < n; ++i) {
                        const double v = channels[c][i];
                        // std::fmax returns the other argument when one is NaN, so a NaN sample
                        // does not replace the peak found so far.
                        peak = std::fmax(peak, std::fabs(v));
                        sum += v * v;
                    }
                frames += n;
                writer->Write(channels, n);
            };
        });
    // Ends the progress line before the status lines go to the same terminal.
    bar.Finish();
    // Reached only when the whole chain has run; an exception from StreamChain skips it. The clip
    // count is read afterwards, when no more samples can be added to it.
    writer->Finish();
    const int64_t clipped = writer->Clipped();
    const SampleFormat written = writerSettings.format;

    // `frames` counts everything that reached the sink, tail included. With 99225 frames written
    // and a tail of 11025, the line reads 88200 frames + tail 11025.
    const int64_t processed = frames - result.tailFrames;
    if (!settings.quiet) {
        // Samples over all channels, the divisor of the RMS. One stereo frame of 0.5 and -0.5
        // gives a sum of 0.5 over 2 samples, so an RMS of 0.5. An empty run has a count of 0 and
        // takes the level of silence instead of dividing by it.
        const double count = static_cast<double>(frames) * result.outChannels;
        err << plan.name << ": " << result.inChannels << " -> " << result.outChannels
            << " channels at " << outRate << " Hz, " << processed << " frames";
        if (settings.session.collectTail)
            err << " + tail " << result.tailFrames << " (" << Seconds(result.tailFrames, outRate)
                << ")";
        err << ", peak " << DbText(ToDbfs(peak)) << " dBFS, RMS "
            << DbText(count > 0 ? ToDbfs(std::sqrt(sum / count)) : ToDbfs(0.0)) << " dBFS -> "
            << output.Name() << " ("
            << (writerSettings.type == "wav" ? "" : writerSettings.type + " ")
            << (writerSettings.type == "ogg" ? "vorbis" : SampleFormatName(written)) << ")\n";
        if (result.renegotiations > 0)
            err << "format negotiated again " << result.renegotiations
                << " time(s) after the engine's request\n";
        if (settings.session.meters)
            PrintMeters(result, err);
    }
    // Outside the --quiet test on purpose: --quiet drops the status lines, but notes and the clip
    // count are still printed.
    for (const std::string& note : result.notes)
        err << "fxhost: note: " << note << "\n";
    if (clipped > 0)
        err << "fxhost: note: " << clipped << " samples clipped in the "
            << SampleFormatName(written) << " output\n";
    return 0;
}

// A synthesised signal as a stream.
class MemoryReader : public AudioReader {
public:
    // Keeps a reference to the audio, so `a` has to outlive the reader and must not be a
    // temporary. CommandRender therefore holds the audio in a local of its own, declared before
    // the reader.
    explicit MemoryReader(const AudioData& a) : audio(a) {
        format.sampleRate = audio.sampleRate;
        format.channels = audio.ChannelCount();
        format.frames = audio.Frames();
        format.format = SampleFormat::Float32;
    }
    // Delivers what is left when fewer frames remain than asked for, and 0 at the end. A signal of
    // 2500 frames read in blocks of 1024 comes as 1024, 1024, 452 and then 0.
    int64_t Read(float* samples, int64_t frames) override {
        const int64_t n = std::min<int64_t>(frames, audio.Frames() - at);
        for (int64_t f = 0; f < n; ++f)
            for (int32_t c = 0; c < format.channels; ++c)
                samples[f * format.channels + c] =
                    audio.channels[static_cast<size_t>(c)][static_cast<size_t>(at + f)];
        at += n;
        return n;
    }

private:
    const AudioData& audio;
    // The next frame to deliver, counted per channel; it runs from 0 to audio.Frames() and never
    // goes back, so a reader serves one run.
    int64_t at = 0;
};

// The containers libsndfile writes need a file to seek in; a FIFO, device,
// socket or - named for one is refused before it is opened (opening a FIFO
// waits for its reader).
void RefuseContainerOnStream(const std::string& outPath, const std::string& givenType) {
    platform::FileTarget target;
    std::string why;
    // A missing path is no stream, since a regular file will be made there. A directory and a path
    // FindTarget cannot resolve are let through as well; this check is about streams only.
    const bool stream = outPath == "-" || (platform::FindTarget(outPath, &target, &why) &&
                                           target.kind != platform::FileKind::Missing &&
                                           target.kind != platform::FileKind::Regular &&
                                           target.kind != platform::FileKind::Directory);
    if (!stream)
        return;
    std::string type = givenType;
    if (type.empty()) {
        try {
            type = TypeOfName(outPath);
        } catch (const UsageError&) {
            return;   // a stream named for a container this build lacks gets WAV
        }
    }
    // An empty type is a name without an extension, which OutputSettings turns into WAV, so it
    // passes too.
    if (!type.empty() && type != "wav" && type != "rf64")
        throw HostError(outPath + ": " + type +
                        " is written to files only; a pipe or device gets WAV (--type wav)");
}

void RefuseSameFile(const std::string& in, const std::string& outPath) {
    // The output is renamed over OUT.wav at the end; were it the input, the
    // input would be gone.
    if (platform::SameFile(in, outPath))
        throw UsageError(outPath + " is the input file " + in + ": give another output name");
}

// Runs one file. The checks that need no audio come first, then the output is opened, then the
// input. The options are read twice: at 44100 Hz just to find mistakes early, and again at the
// file's own rate for the values that are really used. Exceptions are left to the caller, which is
// RunFxhost for a single file and the job in ProcessMany for a batch.
int ProcessOne(const ChainPlan& plan, const CommandLine& line, const std::string& in,
               const std::string& outPath, bool progress, std::istream* standardInput,
               std::ostream& out, std::ostream& err) {
    // Standard input has no path to compare. Without a stream, "-" is treated like any other name.
    if (in != "-" || standardInput == nullptr)
        RefuseSameFile(in, outPath);
    // A command-line mistake and a missing input are refused before OUT.wav
    // is opened: opening a FIFO waits for its reader.
    RefuseContainerOnStream(outPath, ReadProcessOptions(line, plan, 44100).type);
    platform::FileTarget target;
    std::string why;
    if (in != "-" && platform::FindTarget(in, &target, &why) &&
        target.kind == platform::FileKind::Missing)
        throw HostError(in + ": cannot open (" + std::strerror(ENOENT) + ")");
    // Opened before the input is read: a name that cannot be written fails
    // before the work, and the temporary is there (and removed on an
    // interrupt) for the whole run, a stalled input included.
    OutputFile output(outPath, &out);
    const std::unique_ptr<AudioReader> reader = OpenAudioReader(in, standardInput);
    ProcessSettings settings = ReadProcessOptions(line, plan, reader->Format().sampleRate);
    settings.progress = progress;
    return RunAndWrite(plan, *reader, settings, output, err);
}

// "a/b.wav" gives "b.wav", and a path ending in a slash gives an empty name, which ProcessMany
// refuses. On Windows the backslash and the drive colon also end the folder part, so "C:in.wav"
// gives "in.wav".
std::string BaseName(const std::string& path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\:");
#else
    const size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// process IN.wav... -o DIR: each file on its own, several at a time.
int ProcessMany(const ChainPlan& plan, const CommandLine& line,
                const std::vector<std::string>& inputs, std::ostream& out, std::ostream& err) {
    const std::string directory = line.Value("-o");
    const int32_t jobs = line.Int("-j", static_cast<int32_t>(DefaultThreadCount()), 1, 1024);
    // Parallel to `inputs`: the job for file i writes to outputs[i].
    std::vector<std::string> outputs;
    // Output name to the input that claimed it first. The names drop their folders, so a/x.wav and
    // b/x.wav would end up as one file. emplace leaves the first entry in place, which lets the
    // message name both inputs.
    std::map<std::string, std::string> taken;
    for (const std::string& in : inputs) {
        if (in == "-")
            throw UsageError("- (standard input) has no name to keep in " + directory +
                             "; give a stream as IN.wav with OUT.wav, without -o");
        const std::string name = BaseName(in);
        if (name.empty() || name == "." || name == "..")
            throw UsageError("'" + in + "' names no file to keep the name of in " + directory);
        const auto found = taken.emplace(name, in);
        if (!found.second)
            throw UsageError(found.first->second + " and " + in + " would both be written to " +
                             platform::JoinPath(directory, name));
        outputs.push_back(platform::JoinPath(directory, name));
    }
    // A command-line mistake is refused before any file is touched.
    ReadProcessOptions(line, plan, 44100);
    std::string why;
    // Comes after the checks of names and options, so a command with such a mistake does not leave
    // an empty folder behind.
    if (!platform::MakeDirectories(directory, &why))
        throw HostError(directory + ": cannot make the output folder (" + why + ")");

    // Several files run at once, and their progress lines would overwrite each other on the
    // terminal.
    const bool progress = inputs.size() == 1;
    // One slot per input, made before the jobs start. Each job writes only its own slot, so no
    // lock is needed, and the vector must not change size while they run. An empty string means
    // success; that is unambiguous because an empty input name was refused above.
    std::vector<std::string> failed(inputs.size());
    const int code = RunBatch(
        inputs.size(), static_cast<unsigned>(jobs),
        [&](size_t i, std::ostream& o, std::ostream& e) {
            // One line naming the file, whether or not the reason names it already.
            auto fail = [&](const std::string& why, int exitCode) {
                // A reason such as "in.wav: cannot open" already starts with the file's name and
                // is printed as it is, while "out of memory" becomes "in.wav: out of memory".
                const std::string named = inputs[i] + ": ";
                e << "fxhost: " << (why.compare(0, named.size(), named) == 0 ? "" : named) << why
                  << "\n";
                failed[i] = inputs[i];
                return exitCode;
            };
            // Caught inside the job, so that one bad file does not end the others. The codes are
            // those RunFxhost gives the same exceptions.
            try {
                return ProcessOne(plan, line, inputs[i], outputs[i], progress, nullptr, o, e);
            } catch (const UsageError& x) {
                return fail(x.what(), 2);
            } catch (const HostError& x) {
                return fail(x.what(), 1);
            } catch (const std::bad_alloc&) {
                return fail("out of memory", 1);
            }
        },
        out, err);
    // The summary names the failed files in the order they were given. With two failures among
    // five files it ends in "3 written".
    if (code != 0) {
        std::string names;
        size_t count = 0;
        for (const std::string& f : failed)
            if (!f.empty()) {
                // The counter is tested before it goes up, so the first name gets no comma.
                names += (count++ ? ", " : "") + f;
            }
        err << "fxhost: " << count << " of " << inputs.size() << " files failed (" << names << "); "
            << inputs.size() - count << " written\n";
    }
    return code;
}

const char kProcessForms[] =
    "process takes EFFECT IN.wav OUT.wav, IN.wav OUT.wav EFFECT [: EFFECT]... or "
    "IN.wav... -o DIR EFFECT [: EFFECT]... (fxhost help process)";

// Works on the words themselves, not on the line Dispatch has parsed, because the place of each
// --set and --preset decides which effect it belongs to. Only the options for the whole chain
// reach the CommandLine here.
int CommandProcess(ModuleLoader& module, const std::vector<std::string>& args, std::istream& in,
                   std::ostream& out, std::ostream& err) {
    const ChainArguments chain = SplitCommand(module, args, {});
    const CommandLine line(chain.options, kProcessValues, kProcessFlags);
    const bool many = line.Has("-o");
    // With -o one or more inputs will do, and a single one is still written into the folder.
    // Without it there must be exactly two files, the input and then the output.
    if (chain.stages.empty() || (many ? chain.files.empty() : chain.files.size() != 2))
        throw UsageError(kProcessForms);
    const ChainPlan plan = PlanChain(module, chain);
    if (many)
        return ProcessMany(plan, line, chain.files, out, err);
    return ProcessOne(plan, line, chain.files[0], chain.files[1], true, &in, out, err);
}

// Differs from process only in where the audio comes from: the signal is synthesised whole in
// memory and then read through MemoryReader, so RunAndWrite treats it like a file.
int CommandRender(ModuleLoader& module, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err) {
    const ChainArguments chain = SplitCommand(module, args, kRenderValues);
    std::set<std::string> values = kProcessValues;
    values.insert(kRenderValues.begin(), kRenderValues.end());
    const CommandLine line(chain.options, values, kProcessFlags);
    if (chain.stages.empty() || chain.files.size() != 1)
        throw UsageError("render takes EFFECT OUT.wav, or OUT.wav EFFECT [: EFFECT]...");
    // Both are in kProcessValues, so the parser lets them pass; they have to be refused here.
    if (line.Has("-o") || line.Has("-j"))
        throw UsageError("render writes one file: -o and -j are for process");
    if (!line.Has("--signal"))
        throw UsageError("render needs --signal impulse|noise|sweep|tone:HZ|pluck");
    const ChainPlan plan = PlanChain(module, chain);
    const SignalSpec signal = ParseSignal(line.Value("--signal"));
    const int32_t rate = line.Int("--rate", 44100, kMinSampleRate, kMaxSampleRate);
    const int32_t channels = line.Int("--channels", 2, 1, kMaxChannels);
    const double seconds = line.Real("--seconds", 2.0, 0.0, 600.0);
    // The rate is known from the command line, so one call is enough, unlike in ProcessOne.
    ProcessSettings settings = ReadProcessOptions(line, plan, rate);
    // A synthesised signal has no format of its own: f32 unless --format says.
    settings.formatGiven = true;
    RefuseContainerOnStream(chain.files[0], settings.type);
    // Opened before the signal is made, so a name that cannot be written fails before that work is
    // done.
    OutputFile output(chain.files[0], &out);
    const AudioData input = Synthesise(signal, rate, channels, seconds);
    MemoryReader reader(input);
    return RunAndWrite(plan, reader, settings, output, err);
}

// Builds the values in layers: the factory defaults, then what CommandLineSettings makes of
// --preset and --set. The output is opened only when the text is complete, so a wrong setting is
// refused before FILE.json is touched.
int CommandPreset(ModuleLoader& module, const CommandLine& line, std::ostream& out,
                  std::ostream& err) {
    if (line.Positional().size() != 2)
        throw UsageError("preset takes EFFECT FILE.json");
    const PlugInRow& row = module.FindEffect(line.Positional()[0]);
    const std::string& path = line.Positional()[1];
    constexpr int32_t kRate = 44100;
    OwnedSet set(row.parameterFactory ? row.parameterFactory() : nullptr);
    if (set.Get() == nullptr)
        throw HostError("effect " + row.name + " has no parameter set in this module build");
    const std::vector<ParameterDescription> list = DescribeParameters(set.Get(), kRate);
    std::vector<float> values;
    for (const ParameterDescription& p : list)
        values.push_back(p.value);
    // The setting's index is used as a position in `values`, which relies on the descriptions
    // being listed in index order. Defaults of 500 and 0.3 with a setting of 0.5 for index 1
    // become 500 and 0.5.
    for (const ParameterSetting& s :
         CommandLineSettings(row, line.Value("--preset"), line.All("--set"), kRate))
        values[static_cast<size_t>(s.index)] = s.value;

    const std::string text = PresetText(row.name, list, values);
    OutputFile output(path, &out);
    output.Write(text.data(), text.size());
    // Has to follow the complete write; an exception before this point skips it.
    output.Commit();
    // Goes to the error stream because the path may be "-", in which case the preset itself is on
    // standard output.
    err << row.name << ": " << list.size() << " values -> " << path << "\n";
    return 0;
}

// Reads both files whole and reports the largest difference. It needs no effect, so Dispatch calls
// it without opening the module.
int CommandCompare(const CommandLine& line, std::istream& in, std::ostream& out) {
    if (line.Positional().size() != 2)
        throw UsageError("compare takes A.wav B.wav");
    // Standard input can be read only once, so the second file would find nothing left in it.
    if (line.Positional()[0] == "-" && line.Positional()[1] == "-")
        throw UsageError("compare reads standard input for one of the two files only");
    auto read = [&](const std::string& name) {
        const std::unique_ptr<AudioReader> reader = OpenAudioReader(name, &in);
        return ReadWhole(*reader, name);
    };
    const WavContents a = read(line.Positional()[0]);
    const WavContents b = read(line.Positional()[1]);
    Difference d;
    try {
        // The error from Compare does not know the file names, so it is thrown again with both in
        // front.
        d = Compare(a.audio, b.audio);
    } catch (const HostError& e) {
        throw HostError(line.Positional()[0] + " and " + line.Positional()[1] + ": " + e.what());
    }
    const double db = ToDbfs(d.largest);
    if (d.largest == 0.0)
        out << "identical: " << a.audio.Frames() << " frames, " << a.audio.ChannelCount()
            << (a.audio.ChannelCount() == 1 ? " channel\n" : " channels\n");
    else
        out << "largest difference " << DbText(db) << " dB (" << Real(d.largest, "%.3g")
            << ") at frame " << d.frame << ", channel " << (d.channel + 1) << "\n";
    // Tested after the result has been printed, so the difference is shown even when the limit is
    // exceeded. A largest difference of 0.01 is -40 dB: --max-db -60 fails with exit code 1,
    // --max-db -30 passes, and a difference exactly at the limit passes too.
    if (line.Has("--max-db")) {
        const double limit = line.Real("--max-db", 0.0, -1000.0, 1000.0);
        if (db > limit)
            throw HostError("the files differ by " + DbText(db) + " dB, more than " +
                            DbText(limit) + " dB");
    }
    return 0;
}

// Value returns the last one given. A --module after the command therefore wins over one before
// it, which Dispatch has put at the front.
std::string ModulePathOf(const CommandLine& line) {
    return line.Has("--module") ? line.Value("--module") : platform::DefaultModulePath();
}

// Takes the words in a fixed order: a leading --module, then --help or --version, the command, its
// options, and at last the module. What can be refused or answered without the module comes before
// it is opened, so a typing mistake is reported even when the module does not load.
int Dispatch(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err) {
    // --module may stand before the command.
    std::vector<std::string> rest;
    std::string modulePath;
    size_t i = 0;
    // "--module=" has 9 characters, hence the 9 here and in the substr below. The loop accepts the
    // option several times; the last one counts.
    while (i < args.size() && (args[i] == "--module" || args[i].compare(0, 9, "--module=") == 0)) {
        if (args[i] == "--module") {
            if (i + 1 >= args.size())
                throw UsageError("option --module needs a value");
            modulePath = args[i + 1];
            i += 2;
        } else {
            modulePath = args[i].substr(9);
            ++i;
        }
    }
    // The same text serves both cases, but a line without a command is a mistake and returns 2,
    // while asking for help returns 0.
    if (i >= args.size() || args[i] == "--help" || args[i] == "-h") {
        out << kOverview;
        return i >= args.size() ? 2 : 0;
    }
    if (args[i] == "--version") {
        if (i + 1 < args.size())
            throw UsageError("--version takes nothing after it");
        return RunVersion(modulePath.empty() ? platform::DefaultModulePath() : modulePath, out);
    }
    const std::string command = args[i];
    // Everything after the command: for --module m.dll list, `i` is 2 and `rest` is empty.
    rest.assign(args.begin() + static_cast<long>(i) + 1, args.end());
    // Put back as two words, so that the parsers below see the option just as if it had been typed
    // after the command.
    if (!modulePath.empty())
        rest.insert(rest.begin(), {"--module", modulePath});

    const auto& help = CommandHelp();
    const auto found = help.find(command);
    if (found == help.end())
        throw UsageError("no command '" + command + "' (try fxhost --help)");

    // The sets every command starts with. Some branches below add to them and others replace them;
    // a replacing set has to bring --module, --help and -h itself if the command is to accept
    // them.
    std::set<std::string> valueOptions = {"--module"};
    std::set<std::string> flagOptions = {"--help", "-h"};
    if (command == "params")
        flagOptions.insert("--json");
    if (command == "preset")
        valueOptions.insert({"--set", "--preset"});
    if (command == "process" || command == "render") {
        valueOptions = kProcessValues;
        flagOptions = kProcessFlags;
    }
    if (command == "render")
        valueOptions.insert({"--signal", "--seconds", "--rate", "--channels"});
    if (command == "compare")
        valueOptions.insert("--max-db");
    if (command == "editor")
        valueOptions = EditorCommandValues();
    if (command == "validate") {
        valueOptions = ValidateCommandValues();
        flagOptions = ValidateCommandFlags();
    }
    if (command == "bench") {
        valueOptions = BenchCommandValues();
        flagOptions = BenchCommandFlags();
    }
    // Throws for an option the command does not know, before the module is opened.
    const CommandLine line(rest, valueOptions, flagOptions);
    // Stands before the checks on the number of arguments, so fxhost process --help works without
    // naming files.
    if (line.Flag("--help") || line.Flag("-h")) {
        out << found->second;
        return 0;
    }
    if (command == "help") {
        if (line.Positional().empty()) {
            out << kOverview;
            return 0;
        }
        if (line.Positional().size() > 1)
            throw UsageError("help takes one command or effect");
        // Commands are looked up before effects, so an effect that shared a command's name would
        // be hidden by it. The module is opened only when the topic is not a command.
        const auto topic = help.find(line.Positional()[0]);
        if (topic != help.end()) {
            out << topic->second;
            return 0;
        }
        std::unique_ptr<ModuleLoader> module = ModuleLoader::Open(ModulePathOf(line));
        if (!NamesEffect(*module, line.Positional()[0]))
            throw UsageError("no command or effect '" + line.Positional()[0] +
                             "' (try fxhost --help or fxhost list)");
        return RunEffectHelp(module->FindEffect(line.Positional()[0]), out);
    }
    if (command == "compare")
        return CommandCompare(line, in, out);
    // Checked here and not beside the call at the end, so the mistake is found before the module
    // is opened.
    if (command == "demo" && line.Positional().size() > 1)
        throw UsageError("demo takes at most one directory");

    std::unique_ptr<ModuleLoader> module = ModuleLoader::Open(ModulePathOf(line));
    if (command == "list") {
        if (!line.Positional().empty())
            throw UsageError("list takes no arguments");
        return CommandList(*module, out);
    }
    if (command == "params")
        return CommandParams(*module, line, out);
    if (command == "preset")
        return CommandPreset(*module, line, out, err);
    // process and render get `rest` and split it themselves; for them `line` served only to check
    // the options and to find --help and --module.
    if (command == "process")
        return CommandProcess(*module, rest, in, out, err);
    if (command == "render")
        return CommandRender(*module, rest, out, err);
    if (command == "editor")
        return RunEditorCommand(*module, line, out, err);
    if (command == "validate")
        return RunValidateCommand(*module, line, out, err);
    if (command == "bench")
        return RunBenchCommand(*module, line, in, out, err);
    // Only demo is left here: the command was found in the help map, and every other name in it
    // has returned above.
    return RunDemo(*module, line.Positional().empty() ? "fxhost-demo" : line.Positional()[0], out,
                   err);
}

}   // namespace

// The one place where exceptions become exit codes, so the commands can simply throw. The handler
// for std::exception stands last because std::bad_alloc derives from it and would otherwise never
// reach its own message.
int RunFxhost(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
              std::ostream& err) {
    try {
        return Dispatch(args, in, out, err);
    } catch (const UsageError& e) {
        err << "fxhost: " << e.what() << "\n";
        return 2;
    } catch (const HostError& e) {
        err << "fxhost: " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        err << "fxhost: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        err << "fxhost: " << e.what() << "\n";
        return 1;
    }
}

// For callers without an input stream of their own: "-" as an input then means the standard input
// of the process.
int RunFxhost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunFxhost(args, std::cin, out, err);
}
