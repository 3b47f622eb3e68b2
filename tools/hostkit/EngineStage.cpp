/*
 * Runs one effect engine over a stream of audio, from format negotiation to tail and meters. Both
 * constructors end in Begin, which negotiates and applies the settings; then come Start, any
 * number of Push calls and one Finish, because Start creates the buffers Push fills and Finish
 * closes the engine. Push cuts the input into blocks and RunBlock passes each result to the sink.
 * The engine answers back through the shared `host`, whose format request is looked at after each
 * setting and each block. Refusals and failures are thrown as HostError.
 */
#include "tools/hostkit/EngineStage.h"

#include "tools/hostkit/HostError.h"
#include "tools/hostkit/OwnedSet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace hostkit {

namespace {

// An engine that asks again after every negotiation would hold the host forever.
constexpr int32_t kMaxRenegotiations = 8;

intptr_t Dispatch(EngineInterface* engine, int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
    return engine->dispatch(engine, opcode, a, b);
}

std::string FormatText(int32_t channels, int32_t rate) {
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels") + " at " +
           std::to_string(rate) + " Hz";
}

// Opcode 3 or 5 with the input format; answers the output channel count.
int32_t NegotiateFormat(EngineInterface* engine, int32_t opcode, const EffectFactories& effect,
                        StageFormat input, int32_t bits, int32_t* outRate) {
    const std::string& name = effect.name;
    // This struct works in both directions: it goes in with the input format, and after success
    // its rate and channel count are read as the output format.
    AudioFormat format{input.sampleRate, input.channels, 0, bits};
    const int32_t status =
        static_cast<int32_t>(Dispatch(engine, opcode, reinterpret_cast<intptr_t>(&format)));
    const char* step = opcode == VC_OP_PREPARE ? "prepare" : "format change";
    if (status != VC_STATUS_OK) {
        std::string takes;
        // Only a refused channel count is worth the search for counts that work, since that search
        // creates up to eight more engines.
        if (status == VC_STATUS_CHANNELS_REFUSED || status == VC_STATUS_CHANNELS_REFUSED_PS) {
            const std::vector<int32_t> counts = AcceptedChannelCounts(effect, input.sampleRate);
            takes = counts.empty() ? "; it took no channel count from 1 to 8 at this rate"
                                   : "; it takes " + ChannelCountsText(counts) + " channels";
        }
        throw HostError(name + " refused " + FormatText(input.channels, input.sampleRate) + " (" +
                        step + "): status " + StatusText(status) + takes);
    }
    // A success status is not enough: the engine can accept the call and still switch itself to
    // bypass.
    if (engine->bypassed != 0)
        throw HostError(name + " bypassed itself after the " + step + " to " +
                        FormatText(input.channels, input.sampleRate));
    // Later code relies on this range when it sizes the output buffers and reads meter arrays of
    // kMaxChannels entries.
    if (format.channelCount < 1 || format.channelCount > kMaxChannels)
        throw HostError(name + " answered " + std::to_string(format.channelCount) +
                        " output channels (1 to 8 supported)");
    // `outRate` is written only after the last check, so a throw leaves the caller's rate
    // unchanged.
    if (format.sampleRate <= 0)
        throw HostError(name + " answered an output sample rate of " +
                        std::to_string(format.sampleRate) + " Hz");
    *outRate = format.sampleRate;
    return format.channelCount;
}

// The engine is told the capacity of the arrays, kMaxChannels, while `channels` records how many
// channels the reading is for.
void ReadMeters(EngineInterface* engine, int32_t peaksOpcode, int32_t clipsOpcode, int32_t channels,
                MeterReading* reading) {
    reading->channels = channels;
    Dispatch(engine, peaksOpcode, reinterpret_cast<intptr_t>(reading->peaks), kMaxChannels);
    Dispatch(engine, clipsOpcode, reinterpret_cast<intptr_t>(reading->clips), kMaxChannels);
}

}   // namespace

intptr_t VC_CDECL EventLog::Notify(EngineObserver* observer, int32_t event, intptr_t, intptr_t) {
    // The cast from the observer to its log works only while `observer` is at the very start of
    // EventLog; a member placed before it would make this pointer wrong.
    auto* log = reinterpret_cast<EventLog*>(observer);
    if (log != nullptr)
        log->events.push_back(event);
    return 1;   // event 4's answer, as an engine without observer gives
}

// Tries each count from 1 to 8 on a new engine, so a refusal cannot influence the next attempt.
// The result is in ascending order, which ChannelCountsText depends on.
std::vector<int32_t> AcceptedChannelCounts(const EffectFactories& effect, int32_t sampleRate) {
    std::vector<int32_t> counts;
    if (effect.engine == nullptr)
        return counts;
    for (int32_t channels = 1; channels <= kMaxChannels; ++channels) {
        // Declared before the handle so that it is destroyed after it; the engine holds a pointer
        // to these answers.
        HostAnswers host;
        host.modeAnswer = VC_HOST_MODE_2;
        EngineHandle handle(effect, &host);
        EngineInterface* engine = handle.get();
        // Without an engine no other count can succeed, so the search ends instead of going on.
        if (engine == nullptr || engine->dispatch == nullptr)
            break;
        AudioFormat format{sampleRate, channels, 0, 16};
        if (Dispatch(engine, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format)) == VC_STATUS_OK &&
            engine->bypassed == 0)
            counts.push_back(channels);
    }
    return counts;
}

std::string ChannelCountsText(const std::vector<int32_t>& counts) {
    if (counts.empty())
        return "none";
    // Ascending, distinct counts have no gap when last - first + 1 equals their number. 1 to 8
    // gives 8 for eight counts and prints "1 to 8"; 1, 2, 6 gives 6 for three and prints "1, 2 or
    // 6". A run of two stays "1 or 2".
    const bool runs = counts.back() - counts.front() + 1 == static_cast<int32_t>(counts.size());
    if (runs && counts.size() > 2)
        return std::to_string(counts.front()) + " to " + std::to_string(counts.back());
    std::string text;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (i > 0)
            text += i + 1 == counts.size() ? " or " : ", ";
        text += std::to_string(counts[i]);
    }
    return text;
}

std::string StatusText(int32_t status) {
    // Ten characters and the zero fit easily. The unsigned cast shows a negative status as its
    // eight hex digits, -1 as 0xFFFFFFFF.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
    const char* meaning = nullptr;
    switch (status) {
    case VC_STATUS_OK: meaning = "success"; break;
    case VC_STATUS_CHANNELS_REFUSED: meaning = "channel count not accepted"; break;
    case VC_STATUS_CHANNELS_REFUSED_PS: meaning = "channel count not accepted"; break;
    case VC_STATUS_TAIL_STOPPED: meaning = "tail delivery stopped by the host"; break;
    case VC_STATUS_PREPARE_EXCEPTION: meaning = "prepare failed by an exception"; break;
    case VC_STATUS_METER_ALLOC_FAILED: meaning = "meter allocation failed"; break;
    case VC_STATUS_ADDING_UNSUPPORTED: meaning = "adding process not supported"; break;
    default: break;
    }
    return meaning ? std::string(code) + " (" + meaning + ")" : std::string(code);
}

// One lock for the whole process, created on first use. It covers the creation and closing of
// engines, not their processing. It is not recursive, so a thread that holds it must not call
// Close or the EngineHandle constructor that takes factories.
std::mutex& EngineLifetimeLock() {
    static std::mutex lock;
    return lock;
}

EngineHandle::EngineHandle(const EffectFactories& effect, HostAnswers* host) {
    if (effect.engine == nullptr)
        return;
    std::lock_guard<std::mutex> hold(EngineLifetimeLock());
    // Declared after the lock, so the initial set is created and destroyed while the lock is held.
    // It lasts only until the end of this constructor.
    OwnedSet initial(effect.parameters != nullptr ? effect.parameters() : nullptr);
    engine = effect.engine(&AnswerHostRequest, host, initial.Get());
}

// Stops, releases and closes, in that order. The cleared pointer makes a second call return at
// once, and `started` prevents a second stop when CollectTail has already done it.
void EngineHandle::Close() {
    if (engine == nullptr || engine->dispatch == nullptr)
        return;
    if (started)
        Dispatch(engine, VC_OP_STOP);
    Dispatch(engine, VC_OP_RELEASE);   // answers 0 when not prepared
    {
        std::lock_guard<std::mutex> hold(EngineLifetimeLock());
        Dispatch(engine, VC_OP_CLOSE);
    }
    engine = nullptr;
    started = false;
}

EngineStage::EngineStage(const EffectFactories& e, const std::vector<ParameterSetting>& settings,
                         StageFormat input, const SessionOptions& o)
    : effect(e), name(e.name), options(o), in(input), inChannels(input.channels) {
    // Must come before the engine is made, because the engine receives `host` and can ask it
    // questions from then on.
    SetUpAnswers();
    if (!settings.empty() && effect.parameters == nullptr)
        throw HostError("effect " + name + " has no parameter set in this module build");
    handle = std::make_unique<EngineHandle>(effect, &host);
    Begin(settings);
}

EngineStage::EngineStage(const EngineMaker& make, const EffectFactories& e,
                         const std::vector<ParameterSetting>& settings, StageFormat input,
                         const SessionOptions& o)
    : effect(e), name(e.name), options(o), in(input), inChannels(input.channels) {
    SetUpAnswers();
    if (!settings.empty() && effect.parameters == nullptr)
        throw HostError("effect " + name + " has no parameter set to apply settings with");
    {
        // The lock is taken here because `make` creates the engine itself. The other constructor
        // leaves that to EngineHandle, which locks on its own, so locking there too would
        // deadlock. An empty `make` gives a null engine, which Begin rejects.
        std::lock_guard<std::mutex> hold(EngineLifetimeLock());
        handle = std::make_unique<EngineHandle>(make ? make(&AnswerHostRequest, &host) : nullptr);
    }
    Begin(settings);
}

void EngineStage::SetUpAnswers() {
    outRate = in.sampleRate;
    host.modeAnswer = options.collectTail ? VC_HOST_MODE_2 : 0;
    host.info.sampleRate = in.sampleRate;
    host.info.channelCount = inChannels;
    host.info.blockSize = options.blockSize;
    // The limit is counted in frames at the input rate: 2.5 s at 44100 Hz is 110250.
    host.tailLimitFrames = static_cast<int64_t>(options.maxTailSeconds * in.sampleRate);
}

void EngineStage::Begin(const std::vector<ParameterSetting>& settings) {
    engine = handle->get();
    if (engine == nullptr)
        throw HostError("effect " + name + " has no engine in this module build");
    if (engine->dispatch == nullptr || engine->process == nullptr || engine->apply == nullptr)
        throw HostError("effect " + name + " answered an engine without its entries");
    // The observer is set before the negotiation, so events raised during prepare reach the log as
    // well.
    Dispatch(engine, VC_OP_SET_OBSERVER, reinterpret_cast<intptr_t>(&log.observer));
    // 0 keeps the engine's own policy. Any other value has to be in place before the negotiation
    // below.
    if (options.formatPolicy != 0)
        engine->formatPolicy = options.formatPolicy;
    Negotiate(settings);
    report.name = name;
    report.inChannels = inChannels;
}

EngineStage::~EngineStage() = default;

// Opcodes 3 and 5, the meters on, then the settings, each followed by the
// format change it may ask for.
void EngineStage::Negotiate(const std::vector<ParameterSetting>& settings) {
    // The channel count answered by prepare is dropped; the one from the format change that
    // follows is used.
    NegotiateFormat(engine, VC_OP_PREPARE, effect, in, options.bitsPerSample, &outRate);
    outChannels =
        NegotiateFormat(engine, VC_OP_FORMAT_CHANGE, effect, in, options.bitsPerSample, &outRate);
    if (options.meters) {
        Dispatch(engine, VC_OP_IN_PEAK_ON);
        Dispatch(engine, VC_OP_IN_CLIP_ON);
        Dispatch(engine, VC_OP_OUT_PEAK_ON);
        Dispatch(engine, VC_OP_OUT_CLIP_ON);
    }
    if (settings.empty())
        return;
    OwnedSet hostSet(effect.parameters());
    if (hostSet.Get() == nullptr)
        throw HostError("effect " + name + " has no parameter set in this module build");
    // One host set collects the settings, so each apply also sees the earlier ones. Nothing has
    // been written yet, so a setting may still change the output channel count.
    for (const ParameterSetting& setting : settings) {
        OpcodesInterface* set = hostSet.Get();
        set->setValue(set, setting.index, setting.value);
        engine->apply(engine, set, setting.index);
        FollowFormatChange();
    }
}

// After request 3: opcode 5 again; the output may change its channel count
// only while nothing has been written for the old one.
void EngineStage::FollowFormatChange() {
    for (int32_t round = 0; host.formatChangePending; ++round) {
        // Reached when the request is still pending after eight negotiations.
        if (round == kMaxRenegotiations)
            throw HostError(name + " keeps asking for a new format (" +
                            std::to_string(kMaxRenegotiations) + " negotiations in a row)");
        // Cleared before the negotiation, not after it, so that a request made during the call is
        // seen by the next round.
        host.formatChangePending = false;
        const int32_t count = NegotiateFormat(engine, VC_OP_FORMAT_CHANGE, effect, in,
                                              options.bitsPerSample, &outRate);
        ++report.renegotiations;
        // The sink already holds frames with the old channel count and cannot continue with
        // another.
        if (count != outChannels && written > 0)
            throw HostError(name + " changed its output from " + std::to_string(outChannels) +
                            " to " + std::to_string(count) +
                            " channels in the middle of the audio");
        outChannels = count;
    }
}

void EngineStage::Start() {
    const int32_t startStatus = static_cast<int32_t>(
        Dispatch(engine, VC_OP_START, reinterpret_cast<intptr_t>(&host.info), 0));
    if (startStatus != VC_STATUS_OK)
        throw HostError(name + " failed to start: status " + StatusText(startStatus));
    // Set only after success, so that Close does not stop an engine that never started.
    handle->started = true;
    pending.assign(static_cast<size_t>(inChannels),
                   std::vector<float>(static_cast<size_t>(options.blockSize)));
    // The pointers stay valid because `pending` keeps its size from here on.
    pendingPointers.clear();
    for (const auto& p : pending)
        pendingPointers.push_back(p.data());
}

// The block buffers for the current output count: in place, every channel in
// one set; separate, the inputs and the outputs apart.
void EngineStage::LayOutBuffers() {
    layoutOut = outChannels;
    const int32_t block = options.blockSize;
    const int32_t count = options.separateOutputs ? inChannels : std::max(inChannels, outChannels);
    buffers.assign(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(block)));
    separate.assign(options.separateOutputs ? static_cast<size_t>(outChannels) : 0,
                    std::vector<float>(static_cast<size_t>(block)));
    // Taken again on every layout, since `assign` may have moved the samples.
    inputPointers.clear();
    for (auto& b : buffers)
        inputPointers.push_back(b.data());
    outputPointers.clear();
    for (auto& b : separate)
        outputPointers.push_back(b.data());
}

// Delivers full blocks whatever the caller's portions are. With blocks of 512, a push of 300 only
// waits; a push of 1000 then adds 212 to complete a block, runs 512 straight from the input and
// keeps 276.
void EngineStage::Push(const float* const* input, int64_t frames, const StageSink& sink) {
    const int32_t block = options.blockSize;
    for (int64_t used = 0; used < frames;) {
        // The direct path is open only when nothing is waiting, or newer samples would overtake
        // older ones.
        if (pendingFrames == 0 && frames - used >= block) {
            RunBlock(input, used, block, sink);
            used += block;
            continue;
        }
        const int32_t take =
            static_cast<int32_t>(std::min<int64_t>(block - pendingFrames, frames - used));
        for (int32_t c = 0; c < inChannels; ++c)
            std::memcpy(pending[static_cast<size_t>(c)].data() + pendingFrames, input[c] + used,
                        sizeof(float) * static_cast<size_t>(take));
        pendingFrames += take;
        used += take;
        if (pendingFrames == block) {
            // Reset before the call, so a block that throws is not run again by Finish. The
            // samples themselves stay in place until RunBlock has copied them.
            pendingFrames = 0;
            RunBlock(pendingPointers.data(), 0, block, sink);
        }
    }
}

void EngineStage::RunBlock(const float* const* input, int64_t offset, int32_t n,
                           const StageSink& sink) {
    // A format change after the previous block may have altered the output count; the buffers are
    // rebuilt only when that happened.
    if (layoutOut != outChannels)
        LayOutBuffers();
    for (size_t c = 0; c < buffers.size(); ++c) {
        float* b = buffers[c].data();
        // The input is copied because the engine may write in place, and the caller's samples are
        // const.
        if (static_cast<int32_t>(c) < inChannels)
            std::memcpy(b, input[c] + offset, sizeof(float) * static_cast<size_t>(n));
        else
            std::fill(b, b + n, 0.0f);   // extra in-place outputs start silent
    }
    // Clears the previous block, so an output the engine leaves untouched is silent instead of
    // repeating old sound.
    for (auto& s : separate)
        std::fill(s.begin(), s.begin() + n, 0.0f);

    AudioBlock audio{};
    audio.inputs = inputPointers.data();
    audio.outputs = options.separateOutputs ? outputPointers.data() : nullptr;
    audio.sampleCount = n;
    audio.inPlace = options.separateOutputs ? 0 : 1;
    // A negative answer is a status code; otherwise it is the number of samples processed, and
    // anything but `n` is an error.
    const int32_t answered = engine->process(engine, &audio);
    if (answered < 0)
        throw HostError(name + " failed to process a block at frame " + std::to_string(written) +
                        ": status " + StatusText(answered));
    if (answered != n)
        throw HostError(name + " processed " + std::to_string(answered) + " of " +
                        std::to_string(n) + " samples at frame " + std::to_string(written));
    // Order matters here: the frames are counted and handed over with the old channel count before
    // a format request is followed, so a change of channels now counts as one in the middle of the
    // audio. The sink's pointers refer to buffers that the next block overwrites.
    written += n;
    sink(options.separateOutputs ? outputPointers.data() : inputPointers.data(), outChannels, n);
    FollowFormatChange();
}

// The last partial block runs at its real length, without padding. The tail is collected and the
// meters are read while the engine is still open; the tail reaches the sink after closing, from
// the samples kept in `host`.
void EngineStage::Finish(const StageSink& sink) {
    if (pendingFrames > 0) {
        const int32_t n = pendingFrames;
        pendingFrames = 0;
        RunBlock(pendingPointers.data(), 0, n, sink);
    }
    CollectTail();
    ReadAllMeters();
    handle->Close();
    report.outChannels = outChannels;
    if (!host.tail.empty()) {
        report.tailFrames = static_cast<int64_t>(host.tail[0].size());
        std::vector<const float*> tail;
        // The tail was requested with `outChannels` channels, so each index here has its entry.
        for (int32_t c = 0; c < outChannels; ++c)
            tail.push_back(host.tail[static_cast<size_t>(c)].data());
        if (report.tailFrames > 0)
            sink(tail.data(), outChannels, report.tailFrames);
        host.tail.clear();
    }
}

// Opcode 4: in host mode 2 the engine delivers its tail through request 1.
void EngineStage::CollectTail() {
    // Tails are accepted only during this one stop and refused again afterwards.
    host.tails = HostAnswers::Tails::Collect;
    host.tailChannels = outChannels;
    const int32_t stopStatus = static_cast<int32_t>(Dispatch(engine, VC_OP_STOP));
    // Cleared before the status is examined, so Close does not stop the engine again even if this
    // throws.
    handle->started = false;
    // A stopped tail is forgiven only if the host cut it at its own limit; the same status without
    // a cut is a failure.
    if (stopStatus == VC_STATUS_TAIL_STOPPED && host.tailCut)
        notes.push_back("tail cut at " + std::to_string(options.maxTailSeconds) + " s");
    else if (stopStatus != VC_STATUS_OK)
        throw HostError(name + " failed to stop: status " + StatusText(stopStatus));
    host.tails = HostAnswers::Tails::Refuse;
    host.tailChannels = 0;
    // Blocks of the wrong shape lead to a note in the results, not to an exception.
    const int32_t unmatched = host.malformedTailBlocks + host.mismatchedTailBlocks;
    if (unmatched > 0)
        notes.push_back(std::to_string(unmatched) + " tail blocks did not match the output format");
}

void EngineStage::ReadAllMeters() {
    if (!options.meters)
        return;
    ReadMeters(engine, VC_OP_READ_IN_PEAKS, VC_OP_READ_IN_CLIPS, inChannels, &report.inputMeters);
    ReadMeters(engine, VC_OP_READ_OUT_PEAKS, VC_OP_READ_OUT_CLIPS, outChannels,
               &report.outputMeters);
}

}   // namespace hostkit
