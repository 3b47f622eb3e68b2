#include "effects/reverb/AVerbCore.h"

#include <algorithm>
#include <cstring>
#include <utility>

bool AVerbCore::Prepare() {
    // Early line first: a budget that holds it alone fails on the combs.
    DelayRing<1, kTaps> early;
    CombBank nextCombs;
    const bool lines = early.Prepare(kLineLength) && nextCombs.Prepare(kLineLength);
    SampleBuffer tail = lines ? AllocateSamples(static_cast<size_t>(kTailChannels) * kTailChunk)
                              : nullptr;
    if (!tail)
        return false;
    for (int32_t tap = 0; tap < kTaps; ++tap)
        early.SetDelaySamples(tap, tapDelay[tap]);
    for (int32_t comb = 0; comb < kCombs; ++comb)
        nextCombs.SetDelaySamples(comb, combs.DelaySamples(comb));
    nextCombs.SetFeedback(combs.Feedback());
    nextCombs.SetOutGain(combs.OutGain());
    writtenSamples = 0;   // the memory came zeroed
    erLine = std::move(early);
    combs = std::move(nextCombs);
    tailMemory = std::move(tail);
    return true;
}

void AVerbCore::Release() {
    erLine.Release();
    combs.Release();
    tailMemory.reset();
}

void AVerbCore::Start() {
    if (erLine.Prepared())
        ZeroBehind(erLine.Line(0), erLine.LengthSamples(), erLine.WritePosition(), writtenSamples);
    combs.ZeroWritten(writtenSamples);
    writtenSamples = 0;
}

void AVerbCore::Clear() {
    erLine.Reset();
    combs.Reset();
    writtenSamples = 0;
}

void AVerbCore::SetTapDelaySamples(int32_t tap, int32_t delay) {
    tapDelay[tap] = delay;
    // The line keeps its contents, so a new delay makes the read position jump.
    erLine.SetDelaySamples(tap, delay);
}

// Chunks end where the write position or any read position reaches the end of
// its line, so every position runs as a plain pointer inside a chunk.
void AVerbCore::Render(const float* in, float* outL, float* outR, int32_t count, bool adding) {
    writtenSamples = static_cast<int32_t>(
        std::min<int64_t>(int64_t{writtenSamples} + std::max(count, 0), kLineLength));
    // Fixed-size copies and no zeroing of the chunk (every field is set below):
    // a 16-frame block otherwise spent a fifth of its time in a memcpy call and
    // a rep stos.
    averb_loops::Gains gains;
    static_assert(sizeof gains.tap == sizeof tapGain, "one gain a tap");
    std::memcpy(gains.tap, tapGain, sizeof gains.tap);
    gains.direct = directGain;
    gains.erOut = erOutGain;
    combs.BindGains(gains);
    for (int32_t done = 0; done < count;) {
        const int32_t chunk = std::min(erLine.Chunk(count - done), combs.Chunk(count - done));
        averb_loops::Chunk run;
        run.in = in + done;
        run.outL = outL + done;
        run.outR = outR ? outR + done : nullptr;
        run.erWrite = erLine.Write(0);
        for (int32_t k = 0; k < kTaps; ++k)
            run.tap[k] = erLine.Read(0, k);
        combs.Bind(run);
        run.count = chunk;
        averb_loops::Render(run, gains, adding);
        erLine.Advance(chunk);
        combs.Advance(chunk);
        done += chunk;
    }
}
