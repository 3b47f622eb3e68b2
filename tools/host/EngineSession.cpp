/*
 * Runs audio through one effect engine and gathers the output, tail, meters and events into a
 * SessionResult. RunEffect checks the input, then an EffectRun negotiates the format, starts the
 * engine, feeds it blocks, stops it and reads the meters before closing it. The engine calls back
 * during those steps: HostRequestData::Answer stores requests and tail blocks, and
 * EventLog::Notify stores events. EffectRun acts on what they stored once the engine's call has
 * returned. Both objects must therefore outlive the engine. EngineHandle closes the engine when a
 * step throws, and failures are reported as HostError.
 */
#include "tools/host/EngineSession.h"

#include "tools/host/HostError.h"
#include "tools/host/OwnedSet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// An engine that asks again after every negotiation would hold the host forever.
constexpr int32_t kMaxRenegotiations = 8;

intptr_t Dispatch(EngineInterface* engine, int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
    return engine->dispatch(engine, opcode, a, b);
}

// Owns the engine from the factory to opcode 2, on every path out.
class EngineHandle {
public:
    explicit EngineHandle(EngineInterface* e) : engine(e) {}
    ~EngineHandle() { Close(); }
    EngineHandle(const EngineHandle&) = delete;
    EngineHandle& operator=(const EngineHandle&) = delete;

    EngineInterface* get() const { return engine; }
    // True between a successful start and the stop that answers it; Close uses it to decide
    // whether a stop is still due.
    bool started = false;

    // Stops a running engine, releases what prepare took and closes it, in that order. Clearing
    // the pointer makes a second call harmless, which matters because Run calls this explicitly
    // and the destructor calls it again. After an exception between start and stop, the stop is
    // sent from here.
    void Close() {
        if (engine == nullptr || engine->dispatch == nullptr)
            return;
        if (started)
            Dispatch(engine, VC_OP_STOP);
        Dispatch(engine, VC_OP_RELEASE);  // answers 0 when not prepared
        Dispatch(engine, VC_OP_CLOSE);
        engine = nullptr;
    }

private:
    EngineInterface* engine;
};

std::string FormatText(int32_t channels, int32_t rate) {
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels") + " at " +
           std::to_string(rate) + " Hz";
}

// Opcode 3 or 5 with the input format; answers the output channel count.
int32_t Negotiate(EngineInterface* engine, int32_t opcode, const EffectFactories& effect,
                  const AudioData& input, int32_t bits, int32_t* outRate) {
    const std::string& name = effect.name;
    // The engine gets the input format and writes its output format into the same struct: 2
    // channels may go in and 6 come back. The checks below therefore read the answer, not the
    // request.
    AudioFormat format{input.sampleRate, input.ChannelCount(), 0, bits};
    const int32_t status = static_cast<int32_t>(Dispatch(engine, opcode, reinterpret_cast<intptr_t>(&format)));
    const char* step = opcode == VC_OP_PREPARE ? "prepare" : "format change";
    if (status != VC_STATUS_OK) {
        std::string takes;
        if (status == VC_STATUS_CHANNELS_REFUSED || status == VC_STATUS_CHANNELS_REFUSED_PS) {
            // Only a refused channel count leads to this probing. It uses fresh engines of its
            // own, so the one that refused is not touched, and the message can tell the user which
            // counts would work.
            const std::vector<int32_t> counts = AcceptedChannelCounts(effect, input.sampleRate);
            takes = counts.empty() ? "; it took no channel count from 1 to 8 at this rate"
                                   : "; it takes " + ChannelCountsText(counts) + " channels";
        }
        throw HostError(name + " refused " + FormatText(input.ChannelCount(), input.sampleRate) +
                        " (" + step + "): status " + StatusText(status) + takes);
    }
    // An OK status is not enough: an engine can accept the format and still set its bypass flag,
    // and that is treated as a refusal too.
    if (engine->bypassed != 0)
        throw HostError(name + " bypassed itself after the " + step + " to " +
                        FormatText(input.ChannelCount(), input.sampleRate));
    if (format.channelCount < 1 || format.channelCount > kMaxChannels)
        throw HostError(name + " answered " + std::to_string(format.channelCount) +
                        " output channels (1 to 8 supported)");
    if (format.sampleRate <= 0)
        throw HostError(name + " answered an output sample rate of " +
                        std::to_string(format.sampleRate) + " Hz");
    *outRate = format.sampleRate;
    return format.channelCount;
}

void ReadMeters(EngineInterface* engine, int32_t peaksOpcode, int32_t clipsOpcode,
                int32_t channels, MeterReading* reading) {
    reading->channels = channels;
    // The engine is given kMaxChannels as the count, whatever the format, while reading->channels
    // keeps how many entries belong to the run.
    Dispatch(engine, peaksOpcode, reinterpret_cast<intptr_t>(reading->peaks), kMaxChannels);
    Dispatch(engine, clipsOpcode, reinterpret_cast<intptr_t>(reading->clips), kMaxChannels);
}

}  // namespace

// Runs inside the engine's own calls, so it only stores data and counters in the host object and
// never calls the engine back. A result of 0 means the request was not served.
int32_t VC_CDECL HostRequestData::Answer(void* hostData, EngineInterface*, int32_t request,
                                         intptr_t value, intptr_t) {
    auto* self = static_cast<HostRequestData*>(hostData);
    if (self == nullptr)
        return 0;
    switch (request) {
    case VC_REQUEST_MODE:
        return self->modeAnswer;
    case VC_REQUEST_FORMAT_CHANGED:
        // Renegotiated by the host between calls: never from inside the engine's call.
        self->formatChangePending = true;
        ++self->formatChangeRequests;
        return 1;
    case VC_REQUEST_TAIL: {
        const auto* block = reinterpret_cast<const TailBlock*>(value);
        // A block of zero samples may come without buffers; one with samples may not. Malformed
        // blocks are counted even while no tail is being collected.
        if (block == nullptr || block->sampleCount < 0 || block->channelCount < 1 ||
            (block->sampleCount > 0 && block->buffers == nullptr)) {
            ++self->malformedTailBlocks;
            return 0;
        }
        if (self->tailChannels < 1)
            return 0;  // not collecting
        const int64_t have = self->tail.empty() ? 0 : static_cast<int64_t>(self->tail[0].size());
        // A block that would pass the limit is refused whole, not trimmed. With a limit of 88200
        // frames and 88000 held, a block of 512 is dropped and the tail stays at 88000. The flag
        // lets CollectTail tell this stop from a failure.
        if (have + block->sampleCount > self->tailLimitFrames) {
            self->tailCut = true;
            return 0;
        }
        if (static_cast<int32_t>(self->tail.size()) != self->tailChannels)
            self->tail.resize(static_cast<size_t>(self->tailChannels));
        // A block with the wrong channel count is counted but still used: missing channels are
        // filled with zeros and extra ones ignored. Each tail channel so grows by the same number
        // of samples, which AppendTail relies on when it takes the length from channel 0.
        if (block->channelCount != self->tailChannels)
            ++self->malformedTailBlocks;
        for (int32_t c = 0; c < self->tailChannels; ++c) {
            std::vector<float>& channel = self->tail[static_cast<size_t>(c)];
            const float* source = c < block->channelCount ? block->buffers[c] : nullptr;
            if (source == nullptr)
                channel.insert(channel.end(), static_cast<size_t>(block->sampleCount), 0.0f);
            else
                channel.insert(channel.end(), source, source + block->sampleCount);
        }
        ++self->tailBlocks;
        return 1;
    }
    case VC_REQUEST_INFO: {
        // The engine receives a pointer to the host's own info, not a copy, so the host object has
        // to stay in place while the engine lives.
        auto** slot = reinterpret_cast<void**>(value);
        if (slot == nullptr)
            return 0;
        *slot = &self->info;
        return 1;
    }
    default:
        ++self->otherRequests;
        return 0;
    }
}

intptr_t VC_CDECL EventLog::Notify(EngineObserver* observer, int32_t event, intptr_t, intptr_t) {
    // The engine knows just the observer's address, so this cast holds only while the observer
    // sits at the very start of EventLog. Moving another member in front of it would break it.
    auto* log = reinterpret_cast<EventLog*>(observer);
    if (log != nullptr)
        log->events.push_back(event);
    return 1;  // event 4's answer, as an engine without observer gives
}

std::vector<int32_t> AcceptedChannelCounts(const EffectFactories& effect, int32_t sampleRate) {
    std::vector<int32_t> counts;
    if (effect.engine == nullptr)
        return counts;
    // Tries each count on a new engine, so a refusal cannot colour the next attempt. The host is
    // declared before the handle and is thus destroyed after it, which keeps the callback data
    // valid while the engine closes. A factory that yields no usable engine ends the search with
    // the counts found so far.
    for (int32_t channels = 1; channels <= kMaxChannels; ++channels) {
        HostRequestData host;
        host.modeAnswer = VC_HOST_MODE_2;
        EngineHandle handle(effect.engine(&HostRequestData::Answer, &host, nullptr));
        EngineInterface* engine = handle.get();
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
    // Expects ascending counts without duplicates, as AcceptedChannelCounts builds them. For 1, 2,
    // 3 the span 3 - 1 + 1 equals the size, giving "1 to 3". For 1, 2, 6 the span is 6 against a
    // size of 3, giving "1, 2 or 6". A pair such as 1, 2 stays "1 or 2".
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
    char code[16];
    // The text takes ten characters and a terminator, which fits the buffer. The cast prints
    // negative statuses as their bit pattern, so -1 shows as 0xFFFFFFFF. A status without a known
    // meaning is returned as the number alone.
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

namespace {

// Runs before any engine exists, so a bad input costs no cleanup. Zero frames are allowed;
// RunBlocks then processes nothing.
void CheckSessionInput(const EffectFactories& effect, const AudioData& input, const SessionOptions& options) {
    const int32_t inChannels = input.ChannelCount();
    if (inChannels < 1 || inChannels > kMaxChannels)
        throw HostError("input has " + std::to_string(inChannels) + " channels (1 to 8 supported)");
    // RunBlock copies the same range from every channel, so a shorter one would be read past its
    // end.
    for (const auto& channel : input.channels)
        if (static_cast<int64_t>(channel.size()) != input.Frames())
            throw HostError("input channels differ in length");
    if (input.sampleRate <= 0)
        throw HostError("input sample rate " + std::to_string(input.sampleRate) + " Hz");
    if (options.blockSize < 1 || options.blockSize > kMaxBlockSize)
        throw HostError("block size " + std::to_string(options.blockSize) + " (1 to " +
                        std::to_string(kMaxBlockSize) + ")");
    if (effect.engine == nullptr)
        throw HostError("effect " + effect.name + " has no engine factory");
}

// One pass of an input through a fresh engine, in the order a host drives it:
// negotiate, lay out the buffers, run the blocks, collect the tail on stop,
// read the meters. Each step is a method; the members are what they share.
class EffectRun {
public:
    EffectRun(const EffectFactories& e, const AudioData& in, const SessionOptions& o)
        : effect(e), name(e.name), input(in), options(o), inChannels(in.ChannelCount()),
          hostSet(o.settings.empty() || e.parameters == nullptr ? nullptr : e.parameters()) {
        outRate = input.sampleRate;
        // The tail is delivered only in host mode 2, so this answer must be set before the factory
        // runs, as the engine may ask for it at any time from then on.
        host.modeAnswer = options.collectTail ? VC_HOST_MODE_2 : 0;
        host.info.sampleRate = input.sampleRate;
        host.info.channelCount = inChannels;
        host.info.blockSize = options.blockSize;
        // The limit is in frames at the input rate: 2 seconds at 44100 Hz allow 88200, with
        // fractions cut off.
        host.tailLimitFrames = static_cast<int64_t>(options.maxTailSeconds * input.sampleRate);
        if (!options.settings.empty() && hostSet.Get() == nullptr)
            throw HostError("effect " + name + " has no parameter set in this module build");
        // Once the handle is stored, a throw from a check below still closes the engine, because
        // members already built are destroyed. The factory gets no set; settings are applied one
        // by one in Negotiate.
        handle = std::make_unique<EngineHandle>(effect.engine(&HostRequestData::Answer, &host, nullptr));
        engine = handle->get();
        if (engine == nullptr)
            throw HostError("effect " + name + " has no engine in this module build");
        if (engine->dispatch == nullptr || engine->process == nullptr || engine->apply == nullptr)
            throw HostError("effect " + name + " answered an engine without its entries");
        Dispatch(engine, VC_OP_SET_OBSERVER, reinterpret_cast<intptr_t>(&log.observer));
        // Zero means no choice was made and keeps the policy the engine came with.
        if (options.formatPolicy != 0)
            engine->formatPolicy = options.formatPolicy;
        result.inChannels = inChannels;
    }

    // The meters are read after the stop but before Close, which releases the engine. The tail can
    // wait until after Close because it lies in the host object, and copying the events last
    // includes those raised while closing.
    SessionResult Run() {
        Negotiate();
        Start();
        RunBlocks();
        CollectTail();
        ReadAllMeters();
        handle->Close();
        AppendTail();
        result.outChannels = outChannels;
        result.output = std::move(output);
        result.events = log.events;
        return std::move(result);
    }

private:
    // Opcodes 3 and 5, the meters on, then the settings, each followed by the
    // format change it may ask for.
    void Negotiate() {
        ::Negotiate(engine, VC_OP_PREPARE, effect, input, options.bitsPerSample, &outRate);
        // The count and rate of this second answer are the ones kept; the count from prepare is
        // discarded.
        outChannels = ::Negotiate(engine, VC_OP_FORMAT_CHANGE, effect, input, options.bitsPerSample, &outRate);
        if (options.meters) {
            Dispatch(engine, VC_OP_IN_PEAK_ON);
            Dispatch(engine, VC_OP_IN_CLIP_ON);
            Dispatch(engine, VC_OP_OUT_PEAK_ON);
            Dispatch(engine, VC_OP_OUT_CLIP_ON);
        }
        // One setting at a time goes into the set and then to the engine by its index. Nothing has
        // been written yet, so a setting that changes the output channel count is accepted here.
        for (const ParameterSetting& setting : options.settings) {
            OpcodesInterface* set = hostSet.Get();
            set->setValue(set, setting.index, setting.value);
            engine->apply(engine, set, setting.index);
            FollowFormatChange();
        }
    }

    // After request 3: opcode 5 again; the output may change its channel count
    // only while nothing has been written for the old one.
    void FollowFormatChange() {
        // Repeats while the engine keeps asking, up to 8 negotiations in one call; a further
        // request after the eighth throws.
        for (int32_t round = 0; host.formatChangePending; ++round) {
            if (round == kMaxRenegotiations)
                throw HostError(name + " keeps asking for a new format (" +
                                std::to_string(kMaxRenegotiations) + " negotiations in a row)");
            // Cleared before the negotiation, because the engine may ask again from inside it.
            // Clearing afterwards would lose that request.
            host.formatChangePending = false;
            const int32_t count = ::Negotiate(engine, VC_OP_FORMAT_CHANGE, effect, input,
                                              options.bitsPerSample, &outRate);
            ++result.renegotiations;
            // Going from 2 to 6 channels is fine before the first block. After 512 written frames
            // it throws, since the earlier frames have no data for the new channels. A change of
            // rate alone is let through.
            if (count != outChannels && written > 0)
                throw HostError(name + " changed its output from " + std::to_string(outChannels) +
                                " to " + std::to_string(count) +
                                " channels in the middle of the audio");
            outChannels = count;
        }
    }

    void Start() {
        const int32_t startStatus =
            static_cast<int32_t>(Dispatch(engine, VC_OP_START, reinterpret_cast<intptr_t>(&host.info), 0));
        if (startStatus != VC_STATUS_OK)
            throw HostError(name + " failed to start: status " + StatusText(startStatus));
        // Set only after a successful start, so that Close sends no stop to an engine that refused
        // to start.
        handle->started = true;
        output = AudioData::Silence(outRate, outChannels, 0);
        for (auto& channel : output.channels)
            channel.reserve(static_cast<size_t>(input.Frames()));
    }

    // The block buffers for the current output count: in place, every channel
    // in one set; separate, the inputs and the outputs apart. The output
    // written so far starts again (only possible before the first block).
    void LayOutBuffers() {
        layoutOut = outChannels;
        const int32_t block = options.blockSize;
        // In place, the buffers must hold whichever side is wider: 2 inputs and 6 outputs need 6,
        // and so do 6 inputs and 2 outputs. With separate outputs the same 2 and 6 give 2 input
        // buffers and 6 output buffers.
        const int32_t count = options.separateOutputs ? inChannels : std::max(inChannels, outChannels);
        buffers.assign(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(block)));
        separate.assign(options.separateOutputs ? static_cast<size_t>(outChannels) : 0,
                        std::vector<float>(static_cast<size_t>(block)));
        // The pointer lists are rebuilt with the buffers, since the assignments above may have
        // moved the samples. Nothing may resize the buffers after this without laying them out
        // again.
        inputPointers.clear();
        for (auto& b : buffers)
            inputPointers.push_back(b.data());
        outputPointers.clear();
        for (auto& b : separate)
            outputPointers.push_back(b.data());
        for (auto& channel : output.channels)
            channel.clear();
        output.channels.resize(static_cast<size_t>(outChannels));
    }

    void RunBlocks() {
        const int64_t frames = input.Frames();
        for (int64_t done = 0; done < frames;) {
            // The layout count starts at -1, so the first pass always lays out the buffers. Later
            // passes skip this, because a changed count after written audio has already thrown.
            if (layoutOut != outChannels)
                LayOutBuffers();
            // The last block may be short: 1000 frames at a block size of 512 run as 512 and 488.
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(options.blockSize, frames - done));
            RunBlock(done, n);
            done += n;
            // Updated before the format change is followed, so that a request raised during the
            // first block already counts as being in the middle of the audio.
            written = done;
            if (options.progress)
                options.progress(done, frames);
            FollowFormatChange();
        }
        // An input of no frames still gets the format the engine settled on.
        if (static_cast<int32_t>(output.channels.size()) != outChannels)
            output.channels.assign(static_cast<size_t>(outChannels), {});
        // The rate is taken at the end because a renegotiation after a block may have changed it
        // since Start.
        output.sampleRate = outRate;
    }

    void RunBlock(int64_t done, int32_t n) {
        // Only the first n samples are filled. In a short last block the rest keeps older data,
        // which the engine is told to ignore through sampleCount and which is not copied out.
        for (size_t c = 0; c < buffers.size(); ++c) {
            float* b = buffers[c].data();
            if (static_cast<int32_t>(c) < inChannels)
                std::memcpy(b, input.channels[c].data() + done, sizeof(float) * static_cast<size_t>(n));
            else
                std::fill(b, b + n, 0.0f);  // extra in-place outputs start silent
        }
        for (auto& s : separate)
            std::fill(s.begin(), s.begin() + n, 0.0f);

        AudioBlock audio{};
        audio.inputs = inputPointers.data();
        audio.outputs = options.separateOutputs ? outputPointers.data() : nullptr;
        audio.sampleCount = n;
        audio.inPlace = options.separateOutputs ? 0 : 1;
        // The answer is either a negative status or the number of samples processed. The two
        // checks keep a refusal apart from a partial block, which is not retried.
        const int32_t answered = engine->process(engine, &audio);
        if (answered < 0)
            throw HostError(name + " failed to process a block at frame " + std::to_string(done) +
                            ": status " + StatusText(answered));
        if (answered != n)
            throw HostError(name + " processed " + std::to_string(answered) + " of " +
                            std::to_string(n) + " samples at frame " + std::to_string(done));
        // In place, the results have replaced the inputs in buffers. That list has at least
        // outChannels entries, so an effect with more outputs than inputs is read within range.
        const std::vector<std::vector<float>>& produced = options.separateOutputs ? separate : buffers;
        for (int32_t c = 0; c < outChannels; ++c)
            output.channels[static_cast<size_t>(c)].insert(
                output.channels[static_cast<size_t>(c)].end(), produced[static_cast<size_t>(c)].begin(),
                produced[static_cast<size_t>(c)].begin() + n);
    }

    // Opcode 4: in host mode 2 the engine delivers its tail through request 1.
    void CollectTail() {
        // A positive channel count opens the collection in Answer for the length of the stop call.
        // It is set back to 0 below, so tail requests made while closing are not added.
        host.tailChannels = outChannels;
        const int32_t stopStatus = static_cast<int32_t>(Dispatch(engine, VC_OP_STOP));
        // Cleared before the status is checked, so a stop that failed is not sent a second time by
        // Close.
        handle->started = false;
        // This status is accepted only if the host itself refused a block over the limit; the part
        // collected so far is kept and a note is added. The same status without a cut counts as a
        // failed stop.
        if (stopStatus == VC_STATUS_TAIL_STOPPED && host.tailCut)
            result.notes.push_back("tail cut at " + std::to_string(options.maxTailSeconds) + " s");
        else if (stopStatus != VC_STATUS_OK)
            throw HostError(name + " failed to stop: status " + StatusText(stopStatus));
        host.tailChannels = 0;
        if (host.malformedTailBlocks > 0)
            result.notes.push_back(std::to_string(host.malformedTailBlocks) +
                                   " tail blocks did not match the output format");
    }

    void ReadAllMeters() {
        if (!options.meters)
            return;
        ReadMeters(engine, VC_OP_READ_IN_PEAKS, VC_OP_READ_IN_CLIPS, inChannels, &result.inputMeters);
        ReadMeters(engine, VC_OP_READ_OUT_PEAKS, VC_OP_READ_OUT_CLIPS, outChannels, &result.outputMeters);
    }

    void AppendTail() {
        if (host.tail.empty())
            return;
        // Counts just the frames added after the input's own length, so a caller can find where
        // the tail begins in the output.
        result.tailFrames = static_cast<int64_t>(host.tail[0].size());
        for (int32_t c = 0; c < outChannels; ++c) {
            auto& channel = output.channels[static_cast<size_t>(c)];
            channel.insert(channel.end(), host.tail[static_cast<size_t>(c)].begin(),
                           host.tail[static_cast<size_t>(c)].end());
        }
    }

    // These refer to the caller's objects and are not copied, so an EffectRun must not outlive the
    // arguments of RunEffect.
    const EffectFactories& effect;
    const std::string& name;
    const AudioData& input;
    const SessionOptions& options;
    const int32_t inChannels;
    // Declared before the engine: the engine calls back into both until it is closed.
    HostRequestData host;
    EventLog log;
    OwnedSet hostSet;
    std::unique_ptr<EngineHandle> handle;
    EngineInterface* engine = nullptr;

    SessionResult result;
    int32_t outRate = 0;
    int32_t outChannels = 0;
    // Frames processed so far; above 0 the output channel count is fixed.
    int64_t written = 0;
    AudioData output;
    std::vector<std::vector<float>> buffers;
    std::vector<std::vector<float>> separate;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    int32_t layoutOut = -1;
};

}  // namespace

SessionResult RunEffect(const EffectFactories& effect, const AudioData& input,
                        const SessionOptions& options) {
    // Must come first: the run's constructor calls the engine factory without testing it for null.
    CheckSessionInput(effect, input, options);
    return EffectRun(effect, input, options).Run();
}
