#include "effects/reverb/AVerbCore.h"

#include <algorithm>
#include <cstddef>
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
    straight = 0;
    behind = 0;
    erLine = std::move(early);
    combs = std::move(nextCombs);
    tailMemory = std::move(tail);
    return true;
}

void AVerbCore::Release() {
    straight = 0;
    behind = 0;
    erLine.Release();
    combs.Release();
    tailMemory.reset();
}

void AVerbCore::Start() {
    CatchUp();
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

void AVerbCore::CatchUp() {
    if (behind == 0)
        return;
    erLine.Advance(behind);
    combs.Advance(behind);
    behind = 0;
}

void AVerbCore::Bind() {
    CatchUp();
    straight = std::min(erLine.Chunk(kLineLength), combs.Chunk(kLineLength));
    run.erWrite = erLine.Write(0);
    for (int32_t k = 0; k < kTaps; ++k)
        run.tap[k] = erLine.Read(0, k);
    combs.Bind(run);
    layout = averb_loops::LayoutOf(run);
}

void AVerbCore::SetCombDelaySamples(int32_t comb, int32_t delay) {
    CatchUp();
    straight = 0;
    combs.SetDelaySamples(comb, delay);
}

void AVerbCore::SetTapDelaySamples(int32_t tap, int32_t delay) {
    CatchUp();
    straight = 0;
    tapDelay[tap] = delay;
    // The line keeps its contents, so a new delay makes the read position jump.
    erLine.SetDelaySamples(tap, delay);
}

namespace {

// Each pointer on by `chunk`, written out: as loops they were not unrolled,
// and each took its alignment padding on every block.
template <class Pointer, size_t... k>
inline void MoveOn(Pointer (&pointers)[sizeof...(k)], int32_t chunk, std::index_sequence<k...>) {
    ((pointers[k] += chunk), ...);
}

}   // namespace

// Chunks end where the write position or any read position reaches the end of
// its line, so every position runs as a plain pointer inside a chunk. The
// pointers only move on between blocks; a block at a wrap binds them anew.
void AVerbCore::Render(const float* in, float* outL, float* outR, int32_t count, bool adding) {
    writtenSamples = static_cast<int32_t>(
        std::min<int64_t>(int64_t{writtenSamples} + std::max(count, 0), kLineLength));
    for (int32_t done = 0; done < count;) {
        if (straight == 0)
            Bind();
        const int32_t chunk = std::min(count - done, straight);
        run.in = in + done;
        run.outL = outL + done;
        run.outR = outR ? outR + done : nullptr;
        run.count = chunk;
        averb_loops::Render(run, gains, adding, layout);
        run.erWrite += chunk;
        MoveOn(run.tap, chunk, std::make_index_sequence<kTaps>{});
        MoveOn(run.combRead, chunk, std::make_index_sequence<kCombs>{});
        MoveOn(run.combWrite, chunk, std::make_index_sequence<kCombs>{});
        straight -= chunk;
        behind += chunk;
        done += chunk;
    }
}
