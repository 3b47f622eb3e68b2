/*
 * Drives an engine through its entries and judges what it leaves behind. Each wrapper reads the
 * MXCSR mode, stores it in host.callerMode for callbacks made during the call, enters the engine,
 * then hands the earlier mode to Check. Prepare comes before Process, and the calls through the
 * interface need an engine that is Valid and not yet closed. Block checks build on
 * GuardedChannels: fill the buffers, run the engine, then ask GuardFault and OutputFault, which
 * answer an empty string when nothing is wrong.
 */
#include "tools/host/validate/ValidateHarness.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define FXHOST_HAS_MXCSR 1
#endif

namespace validate {

namespace {

constexpr uint32_t kGuardBits = 0xC2F5A5A5u;    // -122.8..., finite and unlikely as audio
constexpr uint32_t kCanaryBits = 0x7FC0CA11u;   // a quiet NaN with a payload of its own
constexpr uint32_t kMxcsrFlags = 0x3Fu;         // sticky exception flags

float FromBits(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

uint32_t BitsOf(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

}   // namespace

uint64_t Random::Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The n <= 0 case returns before Next, so it consumes no number from the sequence.
int32_t Random::Below(int32_t n) {
    return n <= 0 ? 0 : static_cast<int32_t>(Next() % static_cast<uint64_t>(n));
}

float Random::Between(float low, float high) {
    // The shift keeps 53 bits, as many as a double holds exactly, and the divisor is 2^53. The
    // narrowing to float can still round up to high: for -1 to 1 the largest unit gives 1 - 2^-52,
    // which becomes 1.0f.
    const double unit = static_cast<double>(Next() >> 11) / 9007199254740992.0;   // [0, 1)
    const double v = static_cast<double>(low) + (static_cast<double>(high) - low) * unit;
    return static_cast<float>(v);
}

uint64_t CaseSeed(uint64_t runSeed, const std::string& name) {
    uint64_t h = 1469598103934665603ull ^ runSeed;   // FNV-1a over the name
    // The unsigned type matters: a negative char would be sign-extended and flip the upper bits of
    // h too.
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool IsSubnormal(float v) { return std::fpclassify(v) == FP_SUBNORMAL; }

std::string FloatText(float v) {
    char text[48];
    // Nine significant digits identify a float uniquely; the bits also tell NaN payloads apart.
    std::snprintf(text, sizeof text, "%.9g (0x%08X)", static_cast<double>(v),
                  static_cast<unsigned>(BitsOf(v)));
    return text;
}

uint32_t MxcsrMode() {
#ifdef FXHOST_HAS_MXCSR
    // Ordinary arithmetic raises the sticky flags, so leaving them in would report almost any
    // engine. For example 0x1FA1 reads as 0x1F80, while DAZ at 0x40 stays visible.
    return _mm_getcsr() & ~kMxcsrFlags;
#else
    return 0;
#endif
}

HostSide::HostSide() {
    handOutRecord = false;
    infoAnswer = infoBytes;
    stopAtLimit = true;
    // The context and infoAnswer point into this object, so it must stay at one address while an
    // engine can call back.
    onRequestContext = this;
    onRequest = [](void* context, const hostkit::HostRequestCall&) {
        auto* host = static_cast<HostSide*>(context);
        if (MxcsrMode() != host->callerMode)
            host->mxcsrInCallbackDiffered = true;
    };
}

CheckedEngine::CheckedEngine(const PlugInRow& r) : row(r) {
    // Set before the factory runs, because the engine may already call the host from inside it.
    host.callerMode = MxcsrMode();
    if (row.engineFactory == nullptr)
        return;
    OwnedSet initial(row.parameterFactory ? row.parameterFactory() : nullptr);
    const uint32_t before = MxcsrMode();
    // The factory may answer null; Valid() is then false and Close does nothing.
    iface = row.engineFactory(&hostkit::AnswerHostRequest, &host, initial.Get());
    Check(before, "engine factory", 0);
}

CheckedEngine::~CheckedEngine() { Close(); }

void CheckedEngine::Check(uint32_t before, const char* entry, int32_t opcode) {
    ++entryCalls;
    const uint32_t after = MxcsrMode();
    // Only the first change is kept, though each call is still counted. The mode is not put back
    // here, so the next wrapper compares against whatever this entry left.
    if (after == before || !mxcsrFault.empty())
        return;
    char text[96];
    std::snprintf(text, sizeof text, " changed the MXCSR mode from 0x%04X to 0x%04X",
                  static_cast<unsigned>(before), static_cast<unsigned>(after));
    mxcsrFault =
        std::string(entry) + (opcode != 0 ? " opcode " + std::to_string(opcode) : "") + text;
}

intptr_t CheckedEngine::Dispatch(int32_t opcode, intptr_t a, intptr_t b) {
    const uint32_t before = MxcsrMode();
    host.callerMode = before;
    const intptr_t answer = iface->dispatch(iface, opcode, a, b);
    Check(before, "dispatch", opcode);
    return answer;
}

int32_t CheckedEngine::Prepare(int32_t rate, int32_t channels, int32_t opcode) {
    inRate = rate;
    inChannels = channels;
    // Taken before the dispatch, so a request raised while the engine prepares still counts as
    // unanswered and RenegotiateIfAsked picks it up.
    answeredRequests = host.formatChangeRequests;
    // The engine may overwrite this struct with its answer, which is why the input rate and
    // channels are kept separately for renegotiation.
    format = AudioFormat{rate, channels, 0, 16};
    return static_cast<int32_t>(Dispatch(opcode, reinterpret_cast<intptr_t>(&format)));
}

int32_t CheckedEngine::RenegotiateIfAsked() {
    // Several requests since the last Prepare are answered by a single format change.
    if (host.formatChangeRequests == answeredRequests)
        return 0;
    return Prepare(inRate, inChannels, VC_OP_FORMAT_CHANGE);
}

int32_t CheckedEngine::Process(AudioBlock& block, bool adding) {
    const uint32_t before = MxcsrMode();
    host.callerMode = before;
    const int32_t answer = adding ? iface->processAdding(iface, &block)
                                  : iface->process(iface, &block);
    Check(before, adding ? "process-adding entry" : "process entry", 0);
    return answer;
}

void CheckedEngine::Apply(OpcodesInterface* set, int32_t selection) {
    const uint32_t before = MxcsrMode();
    host.callerMode = before;
    iface->apply(iface, set, selection);
    Check(before, "apply entry", 0);
}

void CheckedEngine::Report(OpcodesInterface* set, int32_t selection) {
    const uint32_t before = MxcsrMode();
    host.callerMode = before;
    iface->report(iface, set, selection);
    Check(before, "report entry", 0);
}

void CheckedEngine::Close() {
    if (iface == nullptr)
        return;
    Dispatch(VC_OP_RELEASE);
    Dispatch(VC_OP_CLOSE);
    // Clearing the pointer lets the destructor follow an explicit Close without releasing twice.
    iface = nullptr;
}

std::vector<ParamRange> RangesOf(const PlugInRow& row) {
    std::vector<ParamRange> ranges;
    if (row.parameterFactory == nullptr)
        return ranges;
    OwnedSet set(row.parameterFactory());
    if (set.Get() == nullptr)
        return ranges;
    for (int32_t i = 0; i < set->parameterCount; ++i) {
        ParamInfo info{};
        set->info(set.Get(), i, &info);
        ParamRange r;
        // A parameter may run downwards: an info of 1 to 0 is stored as 0 to 1, so Between gets
        // its bounds in order.
        r.minimum = std::fmin(info.minimum, info.maximum);
        r.maximum = std::fmax(info.minimum, info.maximum);
        r.defaultValue = set->getValue(set.Get(), i);
        r.user = set->isUserParameter(set.Get(), i) != 0;
        ranges.push_back(r);
    }
    return ranges;
}

GuardedChannels::GuardedChannels(int32_t channels, int32_t n) : frames(n) {
    // For n = 512 a channel holds 544 floats: guards at 0-15 and 528-543, samples from 16. The
    // pointers lead into these vectors, so storage must not be resized afterwards.
    storage.assign(static_cast<size_t>(channels),
                   std::vector<float>(static_cast<size_t>(n + 2 * kGuard), FromBits(kGuardBits)));
    for (auto& s : storage)
        pointers.push_back(s.data() + kGuard);
}

void GuardedChannels::Fill(float value) {
    for (float* p : pointers)
        for (int32_t i = 0; i < frames; ++i)
            p[i] = value;
}

std::string GuardedChannels::GuardFault(const char* what) const {
    for (size_t k = 0; k < storage.size(); ++k) {
        const auto& s = storage[k];
        for (int32_t i = 0; i < kGuard; ++i) {
            const bool before = BitsOf(s[static_cast<size_t>(i)]) != kGuardBits;
            const bool after = BitsOf(s[static_cast<size_t>(kGuard + frames + i)]) != kGuardBits;
            // With i = 15 a damaged front guard reads as 1 sample before the start; with i = 0 a
            // damaged rear guard reads as 1 past the end. The front one wins if both changed.
            if (before || after)
                return std::string(what) + " channel " + std::to_string(k) + ": written " +
                       (before ? std::to_string(kGuard - i) + " samples before its start"
                               : std::to_string(i + 1) + " samples past its end");
        }
    }
    return {};
}

float Canary() { return FromBits(kCanaryBits); }
// Compared by bits, since a NaN never equals itself.
bool IsCanary(float v) { return BitsOf(v) == kCanaryBits; }

std::string OutputFault(GuardedChannels& outputs, int32_t channels, int32_t frames,
                        bool canaryMustGo) {
    for (int32_t k = 0; k < channels && k < outputs.Channels(); ++k) {
        const float* y = outputs[k];
        for (int32_t i = 0; i < frames; ++i) {
            const float v = y[i];
            // One test for the usual case: a finite, normal or zero sample.
            if (std::isfinite(v) && (v == 0.0f || std::fabs(v) >= FLT_MIN))
                continue;
            const std::string where =
                "output channel " + std::to_string(k) + " sample " + std::to_string(i);
            // Has to precede the finite test, because the canary is a NaN and would otherwise be
            // reported as merely not finite.
            if (canaryMustGo && IsCanary(v))
                return where + " was never written";
            if (!std::isfinite(v))
                return where + " is not finite: " + FloatText(v);
            // Only a nonzero value below FLT_MIN gets this far.
            return where + " is subnormal: " + FloatText(v);
        }
    }
    return {};
}

}   // namespace validate
