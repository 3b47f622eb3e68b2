/*
 * Measures what an effect engine's process call costs per sample frame and prints it as a table,
 * as CSV, or one figure per line read. RunBenchCommand turns the command line into a
 * BenchSettings, picks the rows and hands each to TimeEffect, which takes the median over several
 * calls of TimeRepetition. Each repetition builds its own BenchEngine, so no engine state carries
 * over from one timing to the next. A refused channel count travels back as a flag in EffectRun
 * and becomes a row of the output, while other failures are thrown as HostError and end the
 * command.
 */
#include "tools/host/bench/Bench.h"

#include "tools/host/bench/BenchLoop.h"
#include "tools/host/commands/CommandLine.h"
#include "tools/host/engine/EngineSession.h"
#include "tools/host/bench/ForcedState.h"
#include "tools/host/engine/HostKit.h"
#include "tools/host/commands/Preset.h"
#include "tools/host/audio/WavFile.h"

#include <cstdio>
#include <memory>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#include <xmmintrin.h>
// Defined only where <xmmintrin.h> is included. Without it HostFloatMode compiles to nothing and
// --host-ftz leaves the processor's mode as it is.
#define FXHOST_HAS_MXCSR 1
#endif

namespace {

// Odd, so the median is one measured run: for 10, 10, 11, 12 and 40 ns it is 11, and up to two
// disturbed runs cannot drag it to their own value.
constexpr int32_t kRepetitions = 5;
constexpr double kBurstSeconds = 0.1;

// RunBenchCommand sets every field from the command line and checks the ranges there, so the code
// below uses rate, channels and block without checking them again. The initial values here
// therefore don't reach a run started from the command line.
struct BenchSettings {
    int32_t rate = 48000;
    int32_t channels = 2;
    int32_t block = 512;
    double seconds = 10.0;
    bool meters = false;
    bool hostFtz = false;
    bool separate = false;    // outputs in buffers of their own, as plug-in hosts hand them over
    bool soleOwner = false;   // opcode 80 before prepare, as the LV2 and LADSPA wrappers send it
    ForcedState forced = ForcedState::AsFound;
    std::vector<std::string> sets;
    std::string preset;
};

// One engine from its factory to opcode 2, prepared, started and set.
class BenchEngine {
public:
    // Throws for an engine that is missing or misbehaves, but a refused format only sets `refused`
    // and returns, since that is a result to be listed. The caller has to ask Refused() before
    // Process, because a refused engine was never started.
    BenchEngine(const PlugInRow& row, const BenchSettings& s,
                const std::vector<ParameterSetting>& settings) {
        host.info.sampleRate = s.rate;
        host.info.channelCount = s.channels;
        host.info.blockSize = s.block;
        if (row.engineFactory != nullptr)
            engine = row.engineFactory(&hostkit::AnswerHostRequest, &host, nullptr);
        // Checked once here; Process, Negotiate and the destructor call through these pointers
        // without looking again.
        if (engine == nullptr || engine->dispatch == nullptr || engine->process == nullptr)
            throw HostError("effect " + row.name + " has no engine in this module build");
        if (s.soleOwner && engine->dispatch(engine, VC_OP_SOLE_OWNER, 0, VC_SOLE_OWNER_KEY) != 1)
            throw HostError(row.name + " refused opcode 80 before its prepare");
        // Both opcodes must accept the format. Returning here leaves `started` false, so the
        // destructor skips the stop and sends only release and close.
        if (Negotiate(VC_OP_PREPARE, s) != VC_STATUS_OK ||
            Negotiate(VC_OP_FORMAT_CHANGE, s) != VC_STATUS_OK) {
            refused = true;
            return;
        }
        prepared = true;
        if (!settings.empty()) {
            OpcodesInterface* set = row.parameterFactory ? row.parameterFactory() : nullptr;
            if (set == nullptr)
                throw HostError("effect " + row.name +
                                " has no parameter set in this module build");
            // Each value is put into the parameter set and then applied to the engine by its
            // index. The set is needed only for this handover and is released before the engine
            // starts.
            for (const ParameterSetting& p : settings) {
                set->setValue(set, p.index, p.value);
                engine->apply(engine, set, p.index);
            }
            set->release(set);
            // A parameter can make the engine ask for a new format, for instance with another
            // output channel count, which Negotiate then records. The flag is cleared before the
            // call so that a request raised during the negotiation is seen by the next round.
            // Eight rounds bound the loop for an engine that keeps asking.
            for (int32_t round = 0; host.formatChangePending && round < 8; ++round) {
                host.formatChangePending = false;
                if (Negotiate(VC_OP_FORMAT_CHANGE, s) != VC_STATUS_OK)
                    throw HostError(row.name + " refused its format after a parameter change");
            }
        }
        if (s.meters) {
            for (int32_t op :
                 {VC_OP_IN_PEAK_ON, VC_OP_IN_CLIP_ON, VC_OP_OUT_PEAK_ON, VC_OP_OUT_CLIP_ON})
                engine->dispatch(engine, op, 0, 0);
        }
        if (engine->dispatch(engine, VC_OP_START, reinterpret_cast<intptr_t>(&host.info), 0) !=
            VC_STATUS_OK)
            throw HostError(row.name + " failed to start");
        started = true;
    }
    // Undoes the constructor in reverse: stop if it was started, then release, then close. After
    // the close the engine pointer must not be used.
    ~BenchEngine() {
        if (engine == nullptr)
            return;
        if (started)
            engine->dispatch(engine, VC_OP_STOP, 0, 0);
        engine->dispatch(engine, VC_OP_RELEASE, 0, 0);
        engine->dispatch(engine, VC_OP_CLOSE, 0, 0);
    }
    // A copy would close the same engine twice, and the factory was given the address of this
    // object's own `host`, which a copy would not have.
    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

    bool Refused() const { return refused; }
    // In place the same buffers carry input and output, so there must be enough for the larger
    // side: 2 in and 6 out need 6.
    int32_t Buffers() const { return std::max(inChannels, outChannels); }
    int32_t InChannels() const { return inChannels; }
    int32_t OutChannels() const { return outChannels; }

    // In place, as a host hands its buffers over; with `outputs`, into those.
    void Process(float* const* channels, int32_t count, float* const* outputs = nullptr) {
        // Zeroed first, so fields not set here are 0. The casts only fit the pointer arrays to the
        // block's non-const members.
        AudioBlock block{};
        block.inputs = const_cast<float**>(channels);
        block.outputs = const_cast<float**>(outputs);
        block.sampleCount = count;
        block.inPlace = outputs == nullptr ? 1 : 0;
        // A short count is only noted, and the flag stays set for the engine's life.
        // TimeRepetition turns it into an error after the timed run, which keeps the throw out of
        // the loop.
        if (engine->process(engine, &block) != count)
            failed = true;
    }
    bool Failed() const { return failed; }

private:
    // Offers the format to the engine, which may change the channel count in place; what it leaves
    // there becomes the output count. Offering 2 and finding 6 gives inChannels 2 and outChannels
    // 6. The two counts change only on success.
    int32_t Negotiate(int32_t opcode, const BenchSettings& s) {
        AudioFormat format{s.rate, s.channels, 0, 32};
        const int32_t status = static_cast<int32_t>(
            engine->dispatch(engine, opcode, reinterpret_cast<intptr_t>(&format), 0));
        // An OK status alone is not enough: an engine that went into bypass, or left a channel
        // count outside 1 to kMaxChannels, counts as refusing too and is reported as -1.
        if (status != VC_STATUS_OK || engine->bypassed != 0 || format.channelCount < 1 ||
            format.channelCount > kMaxChannels)
            return status != VC_STATUS_OK ? status : -1;
        inChannels = s.channels;
        outChannels = format.channelCount;
        return VC_STATUS_OK;
    }

    HostAnswers host;   // before the engine: it calls back until closed
    EngineInterface* engine = nullptr;
    bool refused = false;
    bool prepared = false;
    bool started = false;
    bool failed = false;
    // Both stay 0 until a Negotiate succeeds, so they mean nothing for a refused engine.
    int32_t inChannels = 0;
    int32_t outChannels = 0;
};

// The host's floating-point mode around the timed runs: its own, or flush to
// zero and denormals as zero.
class HostFloatMode {
public:
    // The mask 0x8040 is bit 15 (flush to zero) and bit 6 (denormals are zero) of MXCSR. They are
    // added to the mode found, so rounding and exception masks stay as they were.
    explicit HostFloatMode(bool ftz) {
#if defined(FXHOST_HAS_MXCSR)
        saved = _mm_getcsr();
        if (ftz)
            _mm_setcsr(saved | 0x8040u);
#else
        (void)ftz;
#endif
    }
    // Puts the saved register back even when `ftz` was false, and also when an exception leaves
    // the scope. The register belongs to the thread, so the object must end on the thread that
    // made it.
    ~HostFloatMode() {
#if defined(FXHOST_HAS_MXCSR)
        _mm_setcsr(saved);
#endif
    }
    HostFloatMode(const HostFloatMode&) = delete;
    HostFloatMode& operator=(const HostFloatMode&) = delete;

private:
    unsigned saved = 0;
};

std::vector<ParameterSetting> ReadSettings(const PlugInRow& row, const BenchSettings& s) {
    return CommandLineSettings(row, s.preset, s.sets, s.rate);
}

// `figure` and the channel counts hold a result only while `refused` is false.
struct EffectRun {
    bool refused = false;
    int32_t inChannels = 0;
    int32_t outChannels = 0;
    bench::Figure figure;
};

// `format` must take exactly one double. Text beyond 47 characters is cut off.
std::string Number(double v, const char* format) {
    char text[48];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// One repetition: a fresh engine, the forced state, `frames` of the program.
// Answers the seconds spent, or a negative number when the engine refuses
// the channel count.
double TimeRepetition(const PlugInRow& row, const BenchSettings& s,
                      const std::vector<ParameterSetting>& settings, const bench::Program& program,
                      int64_t frames, EffectRun& run) {
    // Built before the float mode and the forced state are entered, so preparing, setting and
    // starting the engine run in the process's own mode.
    BenchEngine engine(row, s, settings);
    if (engine.Refused()) {
        run.refused = true;
        return -1.0;
    }
    run.inChannels = engine.InChannels();
    run.outChannels = engine.OutChannels();
    // With separate outputs the ring needs only the input channels; in place it also has to hold
    // the outputs. The second ring has no channels unless --separate asks for it.
    bench::Ring ring(s.separate ? engine.InChannels() : engine.Buffers(), engine.InChannels(),
                     s.block);
    bench::Ring outputs(s.separate ? engine.OutChannels() : 0, 0, s.block);
    double spent = 0.0;
    {
        // The inner scope ends the float mode right after the timed run, before the check for
        // failure and before the engine is closed.
        HostFloatMode mode(s.hostFtz);
        EnterForcedState(s.forced);
        // The other states are entered once per repetition; only avx-dirty is renewed before every
        // block, since what an engine does in one block can clear it for the next.
        const bool dirtyEachBlock = s.forced == ForcedState::AvxDirty;
        spent = bench::TimeProgram(ring, program, frames, s.block, [&](float* const* x, int32_t n) {
            if (dirtyEachBlock)
                RefreshForcedState(s.forced);
            if (!s.separate)
                return engine.Process(x, n);
            // How many samples into the ring this block starts. The outputs are taken at the same
            // place, so both rings advance together: a block 1024 samples in writes 1024 samples
            // into the output ring.
            const auto offset = static_cast<int32_t>(x[0] - ring.Channel(0));
            engine.Process(x, n, outputs.At(offset));
        });
    }
    if (engine.Failed())
        throw HostError(row.name + " did not process every sample of a block");
    return spent;
}

// Median of the repetitions, a fresh engine for each.
EffectRun TimeEffect(const PlugInRow& row, const BenchSettings& s,
                     const std::vector<ParameterSetting>& settings, const bench::Program& program,
                     int64_t frames) {
    EffectRun run;
    std::vector<double> seconds;
    for (int32_t r = 0; r < kRepetitions; ++r) {
        const double spent = TimeRepetition(row, s, settings, program, frames, run);
        // One refusal settles it, as every repetition offers the same format. The run goes back
        // without a figure.
        if (run.refused)
            return run;
        seconds.push_back(spent);
    }
    run.figure = bench::FigureOf(bench::Median(seconds), frames, s.rate);
    return run;
}

// --take-turns: a repetition per line read, its ns/frame on a line at once
// (flushed: the other side waits for it); "refused" when the engine refuses.
int TakeTurns(const PlugInRow& row, const BenchSettings& s,
              const std::vector<ParameterSetting>& settings, int64_t frames, std::istream& in,
              std::ostream& out) {
    std::string request;
    // What the line says is ignored, so an empty one also triggers a repetition. The settings were
    // read once by the caller, but the engine is new each time.
    while (std::getline(in, request)) {
        EffectRun run;
        const double spent = TimeRepetition(row, s, settings, bench::Program{}, frames, run);
        if (run.refused) {
            out << "refused" << std::endl;
            return 1;
        }
        out << Number(bench::FigureOf(spent, frames, s.rate).nsPerFrame, "%.4f") << std::endl;
    }
    return 0;
}

// Uses the same channels, frames, block size and repetitions as the effects, so the figures can be
// set side by side. No engine is involved, and neither the host's float mode nor the forced state
// is applied.
bench::Figure TimeLimit(bool copy, const BenchSettings& s, int64_t frames) {
    std::vector<double> seconds;
    for (int32_t r = 0; r < kRepetitions; ++r)
        seconds.push_back(copy ? bench::TimeMemcpy(s.channels, frames, s.block)
                               : bench::TimeScalarGain(s.channels, frames, s.block));
    return bench::FigureOf(bench::Median(seconds), frames, s.rate);
}

// Text already as wide as the column is returned uncut and without a space after it.
std::string Padded(std::string text, size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string ChannelsText(const EffectRun& run) {
    return std::to_string(run.inChannels) + "->" + std::to_string(run.outChannels);
}

}   // namespace

// The defaults, the 5 repetitions and the 0.1 s burst are written out by hand here. A change to
// kRepetitions, kBurstSeconds or the defaults in RunBenchCommand has to be made in this text too.
const char* BenchCommandHelp() {
    return "usage: fxhost bench EFFECT|all [OPTIONS]\n"
           "Times the effect's process entry in this process on white noise (in place,\n"
           "a fresh engine per repetition): the median of 5 repetitions in ns per sample\n"
           "frame and as a multiple of real time, beside a memcpy of the same buffers and\n"
           "a scalar gain loop. Effects that refuse the channel count are listed as such.\n"
           "options:\n"
           "  --rate R         sample rate (default 48000)\n"
           "  --channels C     1 to 8 (default 2)\n"
           "  --block B        samples per block (default 512)\n"
           "  --seconds S      seconds of audio per repetition at the rate, not of wall\n"
           "                   time (default 5; 30 with --denormal)\n"
           "  --set ID=VALUE   a parameter, as for process (one effect only; repeatable)\n"
           "  --preset FILE    the values of a preset file, before --set (one effect only)\n"
           "  --meters         peak and clip meters on, both sides\n"
           "  --denormal       0.1 s of noise then S seconds of silence, against S seconds\n"
           "                   of noise; prints both and their ratio\n"
           "  --host-ftz       runs with flush-to-zero and denormals-are-zero set, as some\n"
           "                   hosts do (default: the process's own mode)\n"
           "  --separate       outputs into buffers of their own instead of in place, as\n"
           "                   LV2 and LADSPA hosts hand them over\n"
           "  --sole-owner     tells each engine it has one caller at a time (opcode 80,\n"
           "                   as the LV2 and LADSPA wrappers do): no engine lock\n"
           "  --forced-state S none (default), slow or avx-dirty: before every repetition\n"
           "                   the bench loads the system libraries a host has loaded\n"
           "                   and reads a file (slow); avx-dirty also writes all wide\n"
           "                   AVX registers without vzeroupper before every block, as\n"
           "                   a host mixing with AVX may (only where the processor has AVX)\n"
           "  --csv            comma-separated rows, for scripts\n"
           "  --take-turns     one effect, no limits: for every line read on standard input\n"
           "                   one repetition, its ns/frame printed on a line at once;\n"
           "                   ends at the end of input. Two benches (two builds) fed\n"
           "                   lines in turn time the same moments of the machine\n";
}

// The options that are followed by a value; those in BenchCommandFlags stand alone.
// RunBenchCommand does not read --module itself, as it is given a ModuleLoader.
const std::set<std::string>& BenchCommandValues() {
    static const std::set<std::string> values = {"--rate",    "--channels",    "--block",
                                                 "--seconds", "--set",         "--preset",
                                                 "--module",  "--forced-state"};
    return values;
}

const std::set<std::string>& BenchCommandFlags() {
    static const std::set<std::string> flags = {"--meters",     "--denormal",   "--host-ftz",
                                                "--separate",   "--sole-owner", "--csv",
                                                "--take-turns", "--help",       "-h"};
    return flags;
}

// Answers 0 when at least one effect was timed and 1 when all refused the channel count. Misuse of
// the options is thrown as UsageError before anything is printed.
int RunBenchCommand(ModuleLoader& module, const CommandLine& line, std::istream& in,
                    std::ostream& out, std::ostream& err) {
    if (line.Positional().size() != 1)
        throw UsageError("bench takes one effect name or all");
    BenchSettings s;
    const bool denormal = line.Flag("--denormal");
    const bool csv = line.Flag("--csv");
    s.rate = line.Int("--rate", 48000, kMinSampleRate, kMaxSampleRate);
    s.channels = line.Int("--channels", 2, 1, kMaxChannels);
    s.block = line.Int("--block", 512, 1, kMaxBlockSize);
    s.seconds = line.Real("--seconds", denormal ? 30.0 : 5.0, 0.001, 600.0);
    s.meters = line.Flag("--meters");
    s.hostFtz = line.Flag("--host-ftz");
    s.separate = line.Flag("--separate");
    s.soleOwner = line.Flag("--sole-owner");
    s.sets = line.All("--set");
    s.preset = line.Value("--preset");
    s.forced = ParseForcedState(line.Value("--forced-state", "none"));
    if (!ForcedStateAvailable(s.forced))
        throw HostError("--forced-state avx-dirty needs a processor with AVX");

    std::vector<PlugInRow> rows;
    // A --set or --preset belongs to one effect's parameters, so neither goes with all. The
    // message names --set when both were given.
    if (line.Positional()[0] == "all") {
        if (!s.sets.empty() || !s.preset.empty())
            throw UsageError(std::string(s.sets.empty() ? "--preset" : "--set") +
                             " needs one effect, not all");
        rows = module.Rows();
    } else {
        rows.push_back(module.FindEffect(line.Positional()[0]));
    }
    // Rounded to the nearest frame. The smallest values allowed, 0.001 s at 1000 Hz, still give 1
    // frame, so the division per frame has something to divide by.
    const int64_t frames = static_cast<int64_t>(s.seconds * s.rate + 0.5);
    // Handled before any heading or limit is written, because the reader at the other end expects
    // nothing but one line per request.
    if (line.Flag("--take-turns")) {
        if (rows.size() != 1 || denormal)
            throw UsageError(denormal ? "--take-turns times noise, not --denormal"
                                      : "--take-turns needs one effect, not all");
        return TakeTurns(rows[0], s, ReadSettings(rows[0], s), frames, in, out);
    }
    const bench::Program noise;
    bench::Program burst;
    // At 48000 Hz this is 4800 frames of noise. `noise` keeps the default program, which is noise
    // throughout.
    burst.burstFrames = static_cast<int64_t>(kBurstSeconds * s.rate + 0.5);

    if (csv)
        out << (denormal ? "effect,channels,noise_ns_per_frame,burst_ns_per_frame,ratio\n"
                         : "effect,channels,ns_per_frame,real_time\n");
    else
        out << "fxhost bench: " << s.rate << " Hz, " << s.channels
            << (s.channels == 1 ? " channel, " : " channels, ") << s.block << "-sample blocks, "
            << Number(s.seconds, "%g") << " s per repetition, median of " << kRepetitions
            << ", meters " << (s.meters ? "on" : "off") << ", host "
            << (s.hostFtz ? "FTZ/DAZ" : "floating-point mode as found") << ", "
            << (s.separate ? "separate outputs" : "in place") << (s.soleOwner ? ", sole owner" : "")
            << ", processor state " << ForcedStateName(s.forced) << "\n";

    // The memcpy and gain rows are left out with --denormal, where each effect is compared with
    // its own noise run instead.
    if (!denormal) {
        const bench::Figure copy = TimeLimit(true, s, frames);
        const bench::Figure gain = TimeLimit(false, s, frames);
        if (csv) {
            out << "memcpy," << s.channels << "," << Number(copy.nsPerFrame, "%.4f") << ","
                << Number(copy.realTime, "%.1f") << "\n";
            out << "scalar gain," << s.channels << "," << Number(gain.nsPerFrame, "%.4f") << ","
                << Number(gain.realTime, "%.1f") << "\n";
        } else {
            out << "effect            channels  ns/frame   x real time\n";
            out << Padded("memcpy", 18) << Padded(std::to_string(s.channels), 10)
                << Padded(Number(copy.nsPerFrame, "%.3f"), 11) << Number(copy.realTime, "%.0f")
                << "\n";
            out << Padded("scalar gain", 18) << Padded(std::to_string(s.channels), 10)
                << Padded(Number(gain.nsPerFrame, "%.3f"), 11) << Number(gain.realTime, "%.0f")
                << "\n";
        }
    } else if (!csv) {
        out << "effect            channels  noise ns/frame  burst+silence ns/frame  ratio\n";
    }

    int refusedCount = 0;
    for (const PlugInRow& row : rows) {
        // Read anew for each row, since the parameters are looked up in that effect's own row.
        const std::vector<ParameterSetting> settings = ReadSettings(row, s);
        const EffectRun run = TimeEffect(row, s, settings, noise, frames);
        if (run.refused) {
            ++refusedCount;
            if (csv)
                out << row.name << ",refused,,\n";
            else
                out << Padded(row.name, 18) << "refuses " << s.channels
                    << (s.channels == 1 ? " channel\n" : " channels\n");
            continue;
        }
        if (!denormal) {
            if (csv)
                out << row.name << "," << ChannelsText(run) << ","
                    << Number(run.figure.nsPerFrame, "%.4f") << ","
                    << Number(run.figure.realTime, "%.1f") << "\n";
            else
                out << Padded(row.name, 18) << Padded(ChannelsText(run), 10)
                    << Padded(Number(run.figure.nsPerFrame, "%.3f"), 11)
                    << Number(run.figure.realTime, "%.0f") << "\n";
            continue;
        }
        // Reached only when the noise run was accepted; this one has the same settings and length
        // and differs only in the program.
        const EffectRun quiet = TimeEffect(row, s, settings, burst, frames);
        // Above 1 the effect is slower on the decaying silence than on noise: 12 ns against 30 ns
        // gives 2.5. A noise figure of 0 gives a ratio of 0 instead of a division by zero.
        const double ratio =
            run.figure.nsPerFrame > 0.0 ? quiet.figure.nsPerFrame / run.figure.nsPerFrame : 0.0;
        if (csv)
            out << row.name << "," << ChannelsText(run) << ","
                << Number(run.figure.nsPerFrame, "%.4f") << ","
                << Number(quiet.figure.nsPerFrame, "%.4f") << "," << Number(ratio, "%.3f") << "\n";
        else
            out << Padded(row.name, 18) << Padded(ChannelsText(run), 10)
                << Padded(Number(run.figure.nsPerFrame, "%.3f"), 16)
                << Padded(Number(quiet.figure.nsPerFrame, "%.3f"), 24) << Number(ratio, "%.3f")
                << "\n";
    }
    // Some refusals among several effects are normal and still end in 0. An empty list of rows
    // also counts as all refused, as 0 equals 0.
    if (refusedCount == static_cast<int>(rows.size()))
        err << "fxhost: note: no effect took " << s.channels << " channels\n";
    return refusedCount == static_cast<int>(rows.size()) ? 1 : 0;
}
