// Both formats under a hostile or sloppy host, every plug-in: call orders
// out of the usual one, buffers freed or moved between deactivate and the
// next connect (the test's host memory is made unreadable when it is freed,
// so a late read faults in every build), finite controls far outside their
// ranges, and runs longer than one engine call. Where a sanitizer's
// allocator is there, every run is also counted for allocations.
#include "tests/FormatTestHost.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace format_test;

// The sanitizers' allocator hooks; absent (null) in a plain build, where
// format_alloc_tests counts with an operator new of its own.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*))
    __attribute__((weak));

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 777;

bool counting = false;
long long runAllocations = 0;

void CountAllocation(const volatile void*, size_t) {
    if (counting)
        ++runAllocations;
}
void IgnoreFree(const volatile void*) {}   // the hooks come in pairs

// A run that must not allocate.
void CountedRun(PlugIn& plugIn, uint32_t frames) {
    counting = true;
    plugIn.Run(frames);
    counting = false;
}

class NoAllocationInRun : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool hooked =
            __sanitizer_install_malloc_and_free_hooks == nullptr ||
            __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
        ASSERT_TRUE(hooked) << "the sanitizer took no allocation hooks";
        runAllocations = 0;
    }
    void TearDown() override { EXPECT_EQ(runAllocations, 0) << "allocations in run"; }
};

// Host memory that can be taken away: freeing makes the pages unreadable
// (they stay reserved, so no later mapping lands on them).
class HostMemory {
public:
    explicit HostMemory(size_t floats) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        bytes = (std::max<size_t>(floats, 1) * sizeof(float) + page - 1) / page * page;
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = p == MAP_FAILED ? nullptr : static_cast<float*>(p);
    }
    ~HostMemory() {
        if (base != nullptr)
            munmap(base, bytes);
    }
    HostMemory(const HostMemory&) = delete;
    HostMemory& operator=(const HostMemory&) = delete;

    float* Data() const { return base; }
    void Free() { ASSERT_EQ(mprotect(base, bytes, PROT_NONE), 0); }

private:
    float* base = nullptr;
    size_t bytes = 0;
};

// One control per page, one channel per buffer, filled when made.
struct HostBuffers {
    std::vector<float> values;
    std::vector<std::unique_ptr<HostMemory>> controls;
    std::vector<std::unique_ptr<HostMemory>> channels;   // inputs then outputs

    HostBuffers(const PlugIn& plugIn, const std::vector<float>& v) : values(v) {
        for (float x : values) {
            controls.push_back(std::make_unique<HostMemory>(1));
            *controls.back()->Data() = x;
        }
        for (int32_t c = 0; c < plugIn.ins + plugIn.outs; ++c) {
            channels.push_back(std::make_unique<HostMemory>(kBlock));
            const std::vector<float> fill = c < plugIn.ins
                                                ? Noise(kBlock, static_cast<uint32_t>(c + 1))
                                                : std::vector<float>(kBlock, 123.0f);
            std::copy(fill.begin(), fill.end(), channels.back()->Data());
        }
    }
    void ConnectControls(PlugIn& plugIn) const {
        const uint32_t first = static_cast<uint32_t>(plugIn.ins + plugIn.outs);
        for (size_t i = 0; i < controls.size(); ++i)
            plugIn.Connect(first + static_cast<uint32_t>(i), controls[i]->Data());
    }
    void ConnectAudio(PlugIn& plugIn) const {
        for (size_t c = 0; c < channels.size(); ++c)
            plugIn.Connect(static_cast<uint32_t>(c), channels[c]->Data());
    }
    std::vector<std::vector<float>> Run(PlugIn& plugIn) const {
        for (size_t c = static_cast<size_t>(plugIn.ins); c < channels.size(); ++c)
            std::fill_n(channels[c]->Data(), kBlock, 123.0f);
        CountedRun(plugIn, kBlock);
        std::vector<std::vector<float>> out;
        for (size_t c = static_cast<size_t>(plugIn.ins); c < channels.size(); ++c)
            out.emplace_back(channels[c]->Data(), channels[c]->Data() + kBlock);
        return out;
    }
};

// A second setting of every control, apart from MiddleValues: a quarter of
// the range, off for a toggle, the first entry of an enumeration.
std::vector<float> QuarterValues(const PlugIn& plugIn) {
    std::vector<float> values;
    for (const ControlInfo& c : plugIn.controls)
        values.push_back(
            c.toggled || c.integer ? c.minimum : std::round(c.minimum * 0.75f + c.maximum * 0.25f));
    return values;
}

// What the script's last run must give: a fresh instance's first block with
// the buffers connected then, silence, or the samples of the same script
// with nothing freed.
enum class LastRun { Fresh, Silent, AsUnfreed };

// Steps, one letter each: c connect every port to the current buffers,
// C only the controls, A only the audio, a activate, d deactivate, r run one
// block, f free the control buffers and make new ones with the second
// setting, F free the audio buffers and make new ones. Freed memory stays
// connected until a step connects the new buffers.
struct HostScript {
    const char* name;
    const char* steps;
    LastRun last;
};

const HostScript kScripts[] = {
    // A host that frees its buffers between deactivate and the next connect.
    {"controls freed after deactivate, new ones after activate", "cardfaCr", LastRun::Fresh},
    {"controls freed after deactivate, new ones before activate", "cardfCar", LastRun::Fresh},
    {"audio freed while active, controls after deactivate", "carFdfaCAr", LastRun::Fresh},
    {"audio freed after deactivate, new ones after activate", "cardFaAr", LastRun::Fresh},
    {"controls freed before the first activate", "cfaCr", LastRun::Fresh},
    {"controls moved between runs", "carfCArr", LastRun::AsUnfreed},
    {"everything freed after deactivate, then destroyed", "cardfF", LastRun::AsUnfreed},
    // Call orders the formats do not ask for.
    {"connect after activate", "acr", LastRun::Fresh},
    {"activate twice", "caar", LastRun::Fresh},
    {"activate while running", "carar", LastRun::Fresh},
    {"deactivate first", "cdar", LastRun::Fresh},
    {"deactivate twice, activate again", "carddar", LastRun::Fresh},
    {"run before activate", "cr", LastRun::Silent},
    {"run after deactivate", "cardr", LastRun::Silent},
    {"destroyed while active", "car", LastRun::Fresh},
};

struct ScriptResult {
    std::vector<std::vector<float>> last;   // the last run's outputs
    std::vector<float> values;              // the controls connected for it
};

ScriptResult RunScript(PlugIn& plugIn, const HostScript& script, bool freeing) {
    std::vector<std::unique_ptr<HostBuffers>> held;   // freed ones stay mapped, unreadable
    held.push_back(std::make_unique<HostBuffers>(plugIn, MiddleValues(plugIn)));
    HostBuffers* audio = held.back().get();
    HostBuffers* control = audio;
    const HostBuffers* connected = audio;
    ScriptResult result;
    for (const char* s = script.steps; *s != '\0'; ++s) {
        switch (*s) {
        case 'c':
            control->ConnectControls(plugIn);
            audio->ConnectAudio(plugIn);
            connected = control;
            break;
        case 'C':
            control->ConnectControls(plugIn);
            connected = control;
            break;
        case 'A': audio->ConnectAudio(plugIn); break;
        case 'a': plugIn.Activate(); break;
        case 'd': plugIn.Deactivate(); break;
        case 'r': result = {audio->Run(plugIn), connected->values}; break;
        case 'f':
        case 'F': {
            HostBuffers*& current = *s == 'f' ? control : audio;
            held.push_back(std::make_unique<HostBuffers>(plugIn, *s == 'f' ? QuarterValues(plugIn)
                                                                           : current->values));
            for (auto& memory : *s == 'f' ? current->controls : current->channels)
                if (freeing)
                    memory->Free();
            current = held.back().get();
            break;
        }
        default: ADD_FAILURE() << "no step '" << *s << "'";
        }
    }
    return result;
}

class HostileHost : public NoAllocationInRun, public ::testing::WithParamInterface<int32_t> {};

TEST_P(HostileHost, FreedBuffersAndOddCallOrdersAreSurvived) {
    for (Format format : {Format::Lv2, Format::Ladspa}) {
        for (const HostScript& script : kScripts) {
            const std::string where =
                std::string(format == Format::Lv2 ? "LV2, " : "LADSPA, ") + script.name;
            auto plugIn = Instantiate(format, GetParam(), kRate);
            ASSERT_TRUE(plugIn) << where;
            const ScriptResult got = RunScript(*plugIn, script, true);
            plugIn.reset();   // destruction reads no port either
            auto other = Instantiate(format, GetParam(), kRate);
            ASSERT_TRUE(other);
            std::vector<std::vector<float>> expected;
            switch (script.last) {
            case LastRun::Silent:
                expected.assign(got.last.size(), std::vector<float>(kBlock, 0.0f));
                break;
            case LastRun::AsUnfreed: expected = RunScript(*other, script, false).last; break;
            case LastRun::Fresh: {
                HostBuffers buffers(*other, got.values);
                buffers.ConnectControls(*other);
                buffers.ConnectAudio(*other);
                other->Activate();
                expected = buffers.Run(*other);
                break;
            }
            }
            EXPECT_FALSE(got.last.empty()) << where;
            EXPECT_EQ(got.last, expected) << where;
        }
    }
}

// Runs frames with control `index` at *held (unconnected for null), then as
// many with it back at the base setting; the other controls stay at the base
// setting.
std::vector<std::vector<float>> RenderExcursion(PlugIn& plugIn, const std::vector<float>& base,
                                                size_t index, const float* held, uint32_t frames) {
    std::vector<float> controls = base;
    const uint32_t first = static_cast<uint32_t>(plugIn.ins + plugIn.outs);
    for (size_t i = 0; i < controls.size(); ++i)
        plugIn.Connect(first + static_cast<uint32_t>(i), &controls[i]);
    std::vector<std::vector<float>> in;
    for (int32_t c = 0; c < plugIn.ins; ++c)
        in.push_back(Noise(2 * frames, static_cast<uint32_t>(c + 3)));
    std::vector<std::vector<float>> out(static_cast<size_t>(plugIn.outs),
                                        std::vector<float>(2 * frames));
    for (int32_t c = 0; c < plugIn.ins; ++c)
        plugIn.Connect(static_cast<uint32_t>(c), in[static_cast<size_t>(c)].data());
    for (int32_t c = 0; c < plugIn.outs; ++c)
        plugIn.Connect(static_cast<uint32_t>(plugIn.ins + c), out[static_cast<size_t>(c)].data());
    plugIn.Activate();
    const uint32_t port = first + static_cast<uint32_t>(index);
    if (held != nullptr)
        controls[index] = *held;
    else
        plugIn.Connect(port, nullptr);
    CountedRun(plugIn, frames);
    controls[index] = base[index];
    plugIn.Connect(port, &controls[index]);
    for (int32_t c = 0; c < plugIn.ins; ++c)
        plugIn.Connect(static_cast<uint32_t>(c), in[static_cast<size_t>(c)].data() + frames);
    for (int32_t c = 0; c < plugIn.outs; ++c)
        plugIn.Connect(static_cast<uint32_t>(plugIn.ins + c),
                       out[static_cast<size_t>(c)].data() + frames);
    CountedRun(plugIn, frames);
    plugIn.Deactivate();
    return out;
}

bool AllFinite(const std::vector<std::vector<float>>& channels) {
    for (const auto& channel : channels)
        if (!std::all_of(channel.begin(), channel.end(), [](float x) { return std::isfinite(x); }))
            return false;
    return true;
}

// A finite value outside a control's range acts as the range's nearer end
// (a feedback far past it would leave the output NaN for good); NaN and the
// infinities are not applied at all. Enumerations and toggles have their own
// rules (FormatHostTest).
TEST_P(HostileHost, ControlsOutsideTheirRangeAreHeldToIt) {
    constexpr uint32_t kFrames = 4000;
    struct Excursion {
        float value;
        bool ignored;   // not a finite number: as if never set
    };
    const Excursion excursions[] = {{1e6f, false},     {-1e6f, false},   {FLT_MAX, false},
                                    {-FLT_MAX, false}, {INFINITY, true}, {-INFINITY, true}};
    for (Format format : {Format::Lv2, Format::Ladspa}) {
        auto probe = Instantiate(format, GetParam(), kRate);
        ASSERT_TRUE(probe);
        const std::vector<float> base = MiddleValues(*probe);
        for (size_t i = 0; i < base.size(); ++i) {
            const ControlInfo& info = probe->controls[i];
            if (info.toggled || info.integer)
                continue;
            auto render = [&](const float* held) {
                auto plugIn = Instantiate(format, GetParam(), kRate);
                return RenderExcursion(*plugIn, base, i, held, kFrames);
            };
            const auto atMinimum = render(&info.minimum);
            const auto atMaximum = render(&info.maximum);
            const auto unchanged = render(nullptr);   // the value before: the default
            for (const Excursion& e : excursions) {
                const auto got = render(&e.value);
                const auto& expected = e.ignored                ? unchanged
                                       : e.value < info.minimum ? atMinimum
                                                                : atMaximum;
                EXPECT_EQ(got, expected) << (format == Format::Lv2 ? "LV2 " : "LADSPA ")
                                         << info.name << " at " << e.value;
                EXPECT_TRUE(AllFinite(got)) << info.name << " at " << e.value;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileHost, ::testing::Range(0, 16),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return Identifier(Format::Ladspa, info.param);
                         });

#if defined(__SANITIZE_THREAD__)
#define FORMAT_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FORMAT_TEST_TSAN 1
#endif
#endif

// A buffer of more samples than one engine call takes, 4 GiB and more of
// address space: the first kPiece samples are one small file mapped over and
// over (sparse: every copy is the same few pages), the rest plain memory.
class SparseBuffer {
public:
    SparseBuffer(size_t piece, size_t tail, const std::vector<float>& pattern) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        fileBytes = pattern.size() * sizeof(float);
        headBytes = piece * sizeof(float);
        tailBytes = (tail * sizeof(float) + page - 1) / page * page;
        if (fileBytes % page != 0 || headBytes % fileBytes != 0)
            return;
        void* span = mmap(nullptr, headBytes + tailBytes, PROT_NONE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (span == MAP_FAILED)
            return;
        base = static_cast<char*>(span);
        const int fd = memfd_create("sparse-buffer", 0);
        bool ok = fd >= 0 && ftruncate(fd, static_cast<off_t>(fileBytes)) == 0 &&
                  write(fd, pattern.data(), fileBytes) == static_cast<ssize_t>(fileBytes);
        for (size_t at = 0; ok && at < headBytes; at += fileBytes)
            ok = mmap(base + at, fileBytes, PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_FIXED | MAP_POPULATE, fd, 0) != MAP_FAILED;
        ok = ok && mmap(base + headBytes, tailBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
        if (fd >= 0)
            close(fd);
        if (!ok) {
            munmap(base, headBytes + tailBytes);
            base = nullptr;
        }
    }
    ~SparseBuffer() {
        if (base != nullptr)
            munmap(base, headBytes + tailBytes);
    }
    SparseBuffer(const SparseBuffer&) = delete;
    SparseBuffer& operator=(const SparseBuffer&) = delete;

    float* Data() const { return reinterpret_cast<float*>(base); }
    float* Tail() const { return reinterpret_cast<float*>(base + headBytes); }

private:
    char* base = nullptr;
    size_t fileBytes = 0;
    size_t headBytes = 0;
    size_t tailBytes = 0;
};

// One run just over the longest engine call reaches the end of the host's
// buffers: the samples past the first piece are the next samples' output,
// not the start's again or nothing. The Leveler Multi has no memory, so a
// fresh instance given the tail alone shows what it should hold.
TEST_F(NoAllocationInRun, RunsPastOneEngineCallReachTheEnd) {
#ifdef FORMAT_TEST_TSAN
    GTEST_SKIP() << "ThreadSanitizer would shadow every byte of the 4 GiB buffers";
#endif
    constexpr size_t kPiece = size_t{1} << 30;
    constexpr uint32_t kTail = 1000;
    int32_t row = -1;
    for (int32_t i = 0; i < PlugInCount(Format::Ladspa); ++i)
        if (Identifier(Format::Ladspa, i) == "leveler_multi_mono")
            row = i;
    ASSERT_GE(row, 0);
    const std::vector<float> pattern = Noise(1 << 20, 5);
    const std::vector<float> tailInput = Noise(kTail, 6);
    for (Format format : {Format::Ladspa, Format::Lv2}) {
        SparseBuffer in(kPiece, kTail, pattern);
        SparseBuffer out(kPiece, kTail, std::vector<float>(1 << 20, 0.0f));
        ASSERT_NE(in.Data(), nullptr);
        ASSERT_NE(out.Data(), nullptr);
        std::copy(tailInput.begin(), tailInput.end(), in.Tail());
        std::fill_n(out.Tail(), kTail, 123.0f);
        float gain = -6.0f;
        auto plugIn = Instantiate(format, row, kRate);
        ASSERT_TRUE(plugIn);
        plugIn->Connect(0, in.Data());
        plugIn->Connect(1, out.Data());
        plugIn->Connect(2, &gain);
        plugIn->Activate();
        CountedRun(*plugIn, static_cast<uint32_t>(kPiece + kTail));
        plugIn->Deactivate();

        auto fresh = Instantiate(format, row, kRate);
        std::vector<float> freshIn = tailInput;
        std::vector<float> expected(kTail, 0.0f);
        fresh->Connect(0, freshIn.data());
        fresh->Connect(1, expected.data());
        fresh->Connect(2, &gain);
        fresh->Activate();
        fresh->Run(kTail);
        EXPECT_EQ(std::vector<float>(out.Tail(), out.Tail() + kTail), expected)
            << (format == Format::Lv2 ? "LV2" : "LADSPA");
        EXPECT_NE(expected[0], 0.0f);
        // The first piece's start still holds its own samples, not the tail's.
        EXPECT_NEAR(out.Data()[0], pattern[0] * std::pow(10.0f, -6.0f / 20.0f), 1e-6f);
    }
}

}   // namespace
