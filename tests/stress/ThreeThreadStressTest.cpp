// Three host threads on one engine at once, as a host with an editor drives
// it: an audio thread processing 32-sample blocks, a thread applying random
// parameter sets and reporting them back, and a thread toggling bypass, effect
// off and mute and reading the meters. Run under ThreadSanitizer (the
// native-tsan preset), which turns any unsynchronised access into a failure;
// a watchdog fails the test when the threads stop making progress.
#include "CommonCorvandelworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRunTime = std::chrono::milliseconds(2000);
constexpr auto kWatchdogTime = std::chrono::seconds(30);
constexpr int32_t kBlock = 32;

struct StressCase {
    const char* effect;
    int32_t channels;
};

const StressCase kCases[] = {
    {"Leveler", 2}, {"Leveler Multi", 6}, {"Reverb", 2},          {"AutoPanner", 1},
    {"Chorus", 2},  {"Echo", 2},          {"StereoExpander", 1},
};

// Aborts the process when the test outlives its time: a deadlock never ends.
class Watchdog {
public:
    explicit Watchdog(std::string what) : name(std::move(what)), thread([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            done = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> hold(mutex);
        if (!wake.wait_for(hold, kWatchdogTime, [this] { return done; })) {
            std::fprintf(stderr, "watchdog: %s still running after %lld s\n", name.c_str(),
                         static_cast<long long>(kWatchdogTime.count()));
            std::abort();
        }
    }

    std::string name;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

// Requests from the engine come from every thread; none of them needs an answer here.
int32_t VC_CDECL Answer(void*, EngineInterface*, int32_t, intptr_t, intptr_t) { return 0; }

uint32_t Next(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

float Uniform(uint32_t& state, float low, float high) {
    const float unit = static_cast<float>(Next(state) >> 8) / static_cast<float>(1u << 24);
    return low + (high - low) * unit;
}

void PrintTo(const StressCase& c, std::ostream* os) { *os << c.effect; }

class ThreeThreads : public ::testing::TestWithParam<StressCase> {};

TEST_P(ThreeThreads, StayRaceFreeAndKeepGoing) {
    const StressCase c = GetParam();
    Watchdog watchdog(c.effect);
    EngineFactory makeEngine = nullptr;
    EditorFactory makeEditor = nullptr;
    ParameterFactory makeSet = nullptr;
    ASSERT_EQ(VcGetCreatorOfPlugIn(c.effect, 1, &makeEngine, &makeEditor, &makeSet), 1);
    EngineInterface* engine = makeEngine(Answer, nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    AudioFormat format{44100, c.channels, 0, 16};
    ASSERT_EQ(engine->dispatch(engine, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format), 0), 0);
    const int32_t buffers = std::max(c.channels, format.channelCount);
    engine->dispatch(engine, VC_OP_START, 0, 0);
    for (int32_t opcode : {VC_OP_IN_PEAK_ON, VC_OP_OUT_PEAK_ON, VC_OP_IN_CLIP_ON, VC_OP_OUT_CLIP_ON})
        engine->dispatch(engine, opcode, 0, 0);

    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> badAnswers{0};
    std::atomic<int64_t> applies{0};
    std::atomic<int64_t> toggles{0};

    std::thread audio([&] {
        std::vector<std::vector<float>> storage(static_cast<size_t>(buffers), std::vector<float>(kBlock));
        std::vector<float*> channels;
        for (auto& s : storage)
            channels.push_back(s.data());
        uint32_t seed = 0x9E3779B9u;
        for (int64_t n = 0; !stop.load(); ++n) {
            for (auto& s : storage)
                for (float& v : s)
                    v = Uniform(seed, -1.0f, 1.0f);
            AudioBlock block{};
            block.inputs = channels.data();
            block.sampleCount = kBlock;
            block.inPlace = 1;
            const bool adding = n % 8 == 7;
            const int32_t answer =
                adding ? engine->processAdding(engine, &block) : engine->process(engine, &block);
            if (answer != kBlock && !(adding && answer == -1))
                badAnswers.fetch_add(1);
            blocks.fetch_add(1);
        }
    });

    std::thread parameters([&] {
        OpcodesInterface* set = makeSet();
        OpcodesInterface* reported = makeSet();
        uint32_t seed = 0x12345678u;
        const int32_t count = set->parameterCount;
        while (!stop.load()) {
            for (int32_t i = 0; i < count; ++i) {
                ParamInfo info{};
                set->info(set, i, &info);
                set->setValue(set, i, Uniform(seed, info.minimum, info.maximum));
            }
            const uint32_t pick = Next(seed) % 4;
            const int32_t selection = pick == 0   ? VC_SELECT_ALL
                                      : pick == 1 ? VC_SELECT_CHANGED
                                      : pick == 2 ? VC_SELECT_USER
                                                  : static_cast<int32_t>(Next(seed) % count);
            engine->apply(engine, set, selection);
            engine->report(engine, reported, VC_SELECT_ALL);
            applies.fetch_add(1);
        }
        reported->release(reported);
        set->release(set);
    });

    std::thread switches([&] {
        uint32_t seed = 0xCAFEF00Du;
        float peaks[8] = {};
        int32_t clips[8] = {};
        while (!stop.load()) {
            const uint32_t r = Next(seed);
            engine->dispatch(engine, VC_OP_SET_BYPASS, 0, (r & 1) != 0 ? 1 : 0);
            int32_t words[2] = {(r & 2) != 0 ? 1 : 0, (r & 4) != 0 ? 1 : 0};
            engine->dispatch(engine, VC_OP_SET_SWITCHES, reinterpret_cast<intptr_t>(words), 0);
            engine->dispatch(engine, VC_OP_GET_SWITCHES, reinterpret_cast<intptr_t>(words), 0);
            engine->dispatch(engine, VC_OP_READ_IN_PEAKS, reinterpret_cast<intptr_t>(peaks), 8);
            engine->dispatch(engine, VC_OP_READ_OUT_PEAKS, reinterpret_cast<intptr_t>(peaks), 8);
            engine->dispatch(engine, VC_OP_READ_IN_CLIPS, reinterpret_cast<intptr_t>(clips), 8);
            engine->dispatch(engine, VC_OP_READ_OUT_CLIPS, reinterpret_cast<intptr_t>(clips), 8);
            toggles.fetch_add(1);
            std::this_thread::yield();
        }
        engine->dispatch(engine, VC_OP_SET_BYPASS, 0, 0);
    });

    const Clock::time_point end = Clock::now() + kRunTime;
    while (Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.store(true);
    audio.join();
    parameters.join();
    switches.join();

    engine->dispatch(engine, VC_OP_STOP, 0, 0);
    engine->dispatch(engine, VC_OP_RELEASE, 0, 0);
    EXPECT_EQ(engine->dispatch(engine, VC_OP_CLOSE, 0, 0), 1);
    EXPECT_EQ(VcCanUnloadDll(), 0);
    EXPECT_EQ(badAnswers.load(), 0);
    // Each thread got through many rounds: none of them was shut out by the others.
    EXPECT_GT(blocks.load(), 100);
    EXPECT_GT(applies.load(), 10);
    EXPECT_GT(toggles.load(), 10);
}

INSTANTIATE_TEST_SUITE_P(Effects, ThreeThreads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StressCase>& info) {
                             std::string name = info.param.effect;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

}  // namespace
