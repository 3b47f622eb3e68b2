// A host that calls back into the engine from its tail request (request 4),
// as one that updates its display while it takes a tail: the output channel
// count (opcode 11), the output rate (opcode 12) and the output peaks (opcode
// 21). Echo and Reverb hand the tail over from Stop, which runs without the
// engine lock on opcode 7 and with the lock held on a bypass change (opcode
// 32). Either way the calls must answer at once and rightly, and the tail must
// be the one a host that stays quiet gets.
#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <ostream>
#include <string>
#include <thread>

namespace {

using hosted::Channels;
using hosted::Engine;

constexpr int32_t kRate = 48000;
constexpr int32_t kChannels = 2;

enum class Path { Stop, Bypass };

struct ReentryCase {
    const char* name;
    NewEngineFn make;
    Path path;
};

void PrintTo(const ReentryCase& c, std::ostream* os) { *os << c.name; }

struct Callback {
    intptr_t channels = 0;
    intptr_t rate = 0;
    intptr_t peaksAnswer = 0;
    float peaks[kChannels] = {};
};

struct Delivery {
    intptr_t answer = -1;   // of opcode 7, or of opcode 32 (the old word)
    intptr_t lastStatus = -1;
    Channels tail;
    size_t tailBlocks = 0;
    std::vector<Callback> callbacks;
};

// Plays a second of noise, then ends it by the case's path; `reenter` makes the
// host call back from each tail block. A lock that does not let the host's own
// thread in again would hang here: the watchdog turns that into a failure.
Delivery Deliver(const ReentryCase& c, bool reenter) {
    hosted::TestHost host;
    host.modeAnswer = VC_HOST_MODE_2;
    Delivery out;
    host.onEachRequest = [&](EngineInterface* engine, int32_t request) {
        if (!reenter || request != VC_REQUEST_TAIL)
            return;
        Callback call;
        call.channels = engine->dispatch(engine, VC_OP_OUT_CHANNELS, 0, 0);
        call.rate = engine->dispatch(engine, VC_OP_OUT_SAMPLE_RATE, 0, 0);
        call.peaksAnswer = engine->dispatch(engine, VC_OP_READ_OUT_PEAKS,
                                            reinterpret_cast<intptr_t>(call.peaks), kChannels);
        out.callbacks.push_back(call);
    };
    std::packaged_task<void()> run([&] {
        Engine engine(c.make, &host);
        EXPECT_EQ(engine.Prepare(kRate, kChannels), 0);
        EXPECT_EQ(engine.Start(), 0);
        engine.Dispatch(VC_OP_OUT_PEAK_ON);
        engine.RunInPlace(hosted::NoiseChannels(kChannels, kRate), {512});
        out.answer = c.path == Path::Stop ? engine.Dispatch(VC_OP_STOP)
                                          : engine.Dispatch(VC_OP_SET_BYPASS, 0, 1);
        out.lastStatus = engine.Dispatch(VC_OP_LAST_STATUS);
    });
    std::future<void> done = run.get_future();
    std::thread worker(std::move(run));
    if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        std::fprintf(stderr, "watchdog: %s still delivering its tail after a minute\n", c.name);
        std::abort();
    }
    worker.join();
    out.tail = host.tail;
    out.tailBlocks = host.TailBlockSizes().size();
    return out;
}

class TailReentry : public ::testing::TestWithParam<ReentryCase> {};

TEST_P(TailReentry, AnswersAtOnceAndLeavesTheTailAlone) {
    const ReentryCase c = GetParam();
    const Delivery quiet = Deliver(c, false);
    const Delivery busy = Deliver(c, true);
    EXPECT_EQ(busy.answer, 0);
    EXPECT_EQ(busy.lastStatus, 0);
    ASSERT_FALSE(busy.tail.empty());
    EXPECT_EQ(busy.tail, quiet.tail);
    ASSERT_EQ(busy.callbacks.size(), busy.tailBlocks);
    for (const Callback& call : busy.callbacks) {
        EXPECT_EQ(call.channels, kChannels);
        EXPECT_EQ(call.rate, kRate);
        EXPECT_GE(call.peaksAnswer, 0);
        for (float peak : call.peaks)
            EXPECT_TRUE(std::isfinite(peak) && peak >= 0.0f) << peak;
    }
    // The first read finds the played second's peaks: the meters answer from
    // inside the tail as they do outside it.
    EXPECT_GT(busy.callbacks.front().peaks[0], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Effects, TailReentry,
    ::testing::Values(ReentryCase{"EchoStop", NewEchoEngine, Path::Stop},
                      ReentryCase{"EchoBypass", NewEchoEngine, Path::Bypass},
                      ReentryCase{"ReverbStop", NewReverbEngine, Path::Stop},
                      ReentryCase{"ReverbBypass", NewReverbEngine, Path::Bypass}),
    [](const ::testing::TestParamInfo<ReentryCase>& info) { return std::string(info.param.name); });

}   // namespace
