// Three host threads on one engine at once, as a host with an editor drives
// it: an audio thread processing 32-sample blocks, a thread applying random
// parameter sets and reporting them back, and a thread toggling bypass, effect
// off and mute and reading the meters. Run under ThreadSanitizer (the
// native-tsan preset), which turns any unsynchronised access into a failure.
//
// Each run is a fixed number of rounds, and nothing here depends on the
// machine's speed: after every apply and every toggle the thread waits until
// the audio thread has run a whole block (a lock that shut the audio thread
// out would stop the test, and the watchdog fails a test that never ends).
// The handshake counters are relaxed, so they add no ordering that could hide
// a race from the sanitizer.
#include "CommonCorvandelworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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

constexpr int kApplyRounds = 600;
constexpr int kToggleRounds = 1200;
// Far beyond a run's few seconds under the sanitizer on two busy cores: only a
// deadlock or a thread shut out for good gets here.
constexpr auto kWatchdogTime = std::chrono::minutes(3);
constexpr int32_t kBlock = 32;

struct StressCase {
    const char* effect;
    int32_t channels;
};

const StressCase kCases[] = {
    {"Leveler", 2}, {"Leveler Multi", 6}, {"Reverb", 2},         {"AutoPanner", 1},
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
            std::fprintf(stderr, "watchdog: %s still running after %lld min\n", name.c_str(),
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

// Returns once the audio thread has begun and finished a block after the call.
// It sleeps between looks: on two busy cores a thread that only yields keeps
// taking the time the audio thread needs.
void AwaitWholeBlock(const std::atomic<int64_t>& blocks) {
    const int64_t seen = blocks.load(std::memory_order_relaxed);
    while (blocks.load(std::memory_order_relaxed) < seen + 2)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

EngineInterface* PreparedEngine(EngineFactory makeEngine, int32_t channels, AudioFormat& format) {
    EngineInterface* engine = makeEngine(Answer, nullptr, nullptr);
    format = AudioFormat{44100, channels, 0, 16};
    if (engine != nullptr) {
        EXPECT_EQ(engine->dispatch(engine, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format), 0),
                  0);
    }
    return engine;
}

void Close(EngineInterface* engine) {
    engine->dispatch(engine, VC_OP_STOP, 0, 0);
    engine->dispatch(engine, VC_OP_RELEASE, 0, 0);
    EXPECT_EQ(engine->dispatch(engine, VC_OP_CLOSE, 0, 0), 1);
}

std::vector<float> Reported(EngineInterface* engine, OpcodesInterface* set) {
    engine->report(engine, set, VC_SELECT_ALL);
    std::vector<float> values;
    for (int32_t i = 0; i < set->parameterCount; ++i)
        values.push_back(set->getValue(set, i));
    return values;
}

void PrintTo(const StressCase& c, std::ostream* os) { *os << c.effect; }

class ThreeThreads : public ::testing::TestWithParam<StressCase> {};

TEST_P(ThreeThreads, StayRaceFreeAndEndInTheLastState) {
    const StressCase c = GetParam();
    Watchdog watchdog(c.effect);
    EngineFactory makeEngine = nullptr;
    EditorFactory makeEditor = nullptr;
    ParameterFactory makeSet = nullptr;
    ASSERT_EQ(VcGetCreatorOfPlugIn(c.effect, 1, &makeEngine, &makeEditor, &makeSet), 1);
    AudioFormat format{};
    EngineInterface* engine = PreparedEngine(makeEngine, c.channels, format);
    ASSERT_NE(engine, nullptr);
    const int32_t buffers = std::max(c.channels, format.channelCount);
    engine->dispatch(engine, VC_OP_START, 0, 0);
    for (int32_t opcode :
         {VC_OP_IN_PEAK_ON, VC_OP_OUT_PEAK_ON, VC_OP_IN_CLIP_ON, VC_OP_OUT_CLIP_ON})
        engine->dispatch(engine, opcode, 0, 0);

    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> badAnswers{0};
    std::atomic<int64_t> badSamples{0};
    std::atomic<int64_t> badReports{0};
    std::atomic<int64_t> badMeters{0};
    int applies = 0;
    int toggles = 0;
    OpcodesInterface* lastSet = makeSet();
    int32_t lastBypass = 0;
    int32_t lastSwitches[2] = {0, 0};

    std::thread audio([&] {
        std::vector<std::vector<float>> storage(static_cast<size_t>(buffers),
                                                std::vector<float>(kBlock));
        std::vector<float*> channels;
        for (auto& s : storage)
            channels.push_back(s.data());
        uint32_t seed = 0x9E3779B9u;
        for (int64_t n = 0; !stop.load(std::memory_order_relaxed); ++n) {
            for (auto& s : storage)
                for (float& v : s)
                    v = Uniform(seed, -1.0f, 1.0f);
            AudioBlock block{};
            block.inputs = channels.data();
            block.sampleCount = kBlock;
            block.inPlace = 1;
            const bool adding = n % 8 == 7;
            const int32_t answer = adding ? engine->processAdding(engine, &block)
                                          : engine->process(engine, &block);
            if (answer != kBlock && !(adding && answer == -1))
                badAnswers.fetch_add(1, std::memory_order_relaxed);
            // Every parameter range keeps the output a number over a run this short.
            for (int32_t k = 0; k < format.channelCount && answer == kBlock; ++k)
                for (float v : storage[static_cast<size_t>(k)])
                    if (!std::isfinite(v))
                        badSamples.fetch_add(1, std::memory_order_relaxed);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });

    // The last round applies every value, so the engine ends on that set.
    std::thread parameters([&] {
        OpcodesInterface* reported = makeSet();
        uint32_t seed = 0x12345678u;
        const int32_t count = lastSet->parameterCount;
        for (int round = 0; round < kApplyRounds; ++round) {
            for (int32_t i = 0; i < count; ++i) {
                ParamInfo info{};
                lastSet->info(lastSet, i, &info);
                lastSet->setValue(lastSet, i, Uniform(seed, info.minimum, info.maximum));
            }
            const uint32_t pick = round == kApplyRounds - 1 ? 0 : Next(seed) % 4;
            const int32_t selection = pick == 0   ? VC_SELECT_ALL
                                      : pick == 1 ? VC_SELECT_CHANGED
                                      : pick == 2 ? VC_SELECT_USER
                                                  : static_cast<int32_t>(Next(seed) % count);
            engine->apply(engine, lastSet, selection);
            for (float v : Reported(engine, reported))
                if (!std::isfinite(v))
                    badReports.fetch_add(1, std::memory_order_relaxed);
            ++applies;
            AwaitWholeBlock(blocks);
        }
        reported->release(reported);
    });

    std::thread switches([&] {
        uint32_t seed = 0xCAFEF00Du;
        float peaks[8] = {};
        int32_t clips[8] = {};
        for (int round = 0; round < kToggleRounds; ++round) {
            const uint32_t r = Next(seed);
            const int32_t bypass = (r & 1) != 0 ? 1 : 0;
            if (engine->dispatch(engine, VC_OP_SET_BYPASS, 0, bypass) != lastBypass)
                badAnswers.fetch_add(1, std::memory_order_relaxed);
            lastBypass = bypass;
            int32_t words[2] = {(r & 2) != 0 ? 1 : 0, (r & 4) != 0 ? 1 : 0};
            lastSwitches[0] = words[0];
            lastSwitches[1] = words[1];
            engine->dispatch(engine, VC_OP_SET_SWITCHES, reinterpret_cast<intptr_t>(words), 0);
            int32_t read[2] = {-1, -1};
            if (engine->dispatch(engine, VC_OP_GET_SWITCHES, reinterpret_cast<intptr_t>(read), 0) !=
                    words[0] + 2 * words[1] ||
                read[0] != words[0] || read[1] != words[1])
                badAnswers.fetch_add(1, std::memory_order_relaxed);
            engine->dispatch(engine, VC_OP_READ_IN_PEAKS, reinterpret_cast<intptr_t>(peaks), 8);
            engine->dispatch(engine, VC_OP_READ_OUT_PEAKS, reinterpret_cast<intptr_t>(peaks), 8);
            engine->dispatch(engine, VC_OP_READ_IN_CLIPS, reinterpret_cast<intptr_t>(clips), 8);
            engine->dispatch(engine, VC_OP_READ_OUT_CLIPS, reinterpret_cast<intptr_t>(clips), 8);
            for (int k = 0; k < 8; ++k)
                if (!(peaks[k] >= 0.0f) || clips[k] < 0)
                    badMeters.fetch_add(1, std::memory_order_relaxed);
            ++toggles;
            AwaitWholeBlock(blocks);
        }
    });

    parameters.join();
    switches.join();
    stop.store(true, std::memory_order_relaxed);
    audio.join();

    EXPECT_EQ(badAnswers.load(), 0);
    EXPECT_EQ(badSamples.load(), 0);
    EXPECT_EQ(badReports.load(), 0);
    EXPECT_EQ(badMeters.load(), 0);
    // Every thread got through all its rounds, each round waiting for two blocks.
    EXPECT_EQ(applies, kApplyRounds);
    EXPECT_EQ(toggles, kToggleRounds);
    EXPECT_GE(blocks.load(), 2 * int64_t{kToggleRounds});

    // The final state is the last one applied: the engine reports what a fresh
    // engine given the same full set reports, and the switches are the last toggle's.
    AudioFormat referenceFormat{};
    EngineInterface* reference = PreparedEngine(makeEngine, c.channels, referenceFormat);
    ASSERT_NE(reference, nullptr);
    reference->apply(reference, lastSet, VC_SELECT_ALL);
    OpcodesInterface* got = makeSet();
    OpcodesInterface* expected = makeSet();
    EXPECT_EQ(Reported(engine, got), Reported(reference, expected));
    EXPECT_EQ(__atomic_load_n(&engine->bypassed, __ATOMIC_RELAXED), lastBypass);
    int32_t words[2] = {-1, -1};
    EXPECT_EQ(engine->dispatch(engine, VC_OP_GET_SWITCHES, reinterpret_cast<intptr_t>(words), 0),
              lastSwitches[0] + 2 * lastSwitches[1]);
    EXPECT_EQ(words[0], lastSwitches[0]);
    EXPECT_EQ(words[1], lastSwitches[1]);
    EXPECT_EQ(engine->dispatch(engine, VC_OP_SET_BYPASS, 0, 0), lastBypass);

    for (OpcodesInterface* set : {got, expected, lastSet})
        set->release(set);
    Close(reference);
    Close(engine);
    EXPECT_EQ(VcCanUnloadDll(), 0);
}

INSTANTIATE_TEST_SUITE_P(Effects, ThreeThreads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StressCase>& info) {
                             std::string name = info.param.effect;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

}   // namespace
