// Fuzz target: the LV2 and LADSPA wrappers under a host that does what a
// careless one might: steps in any order, ports on overlapping, moved, null or
// freed buffers, controls of any bit pattern, runs of any length up to a slot,
// rates the formats allow. The host keeps the formats' one rule: a run finds
// every port on live memory (activate, deactivate and destruction may meet
// freed buffers still connected, and must not read them). Checked besides the
// sanitizers: a run while not active leaves its outputs silent.
//
// Input: format, row and rate bytes, then steps of one byte and their arguments.
#include "fuzz/FuzzInput.h"
#include "tests/FormatTestHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace format_test;

namespace {

constexpr uint32_t kLongestRun = 2048;
constexpr uint32_t kMostShift = 64;
constexpr size_t kSlotStride = kLongestRun + kMostShift;
constexpr int kMostSteps = 256;

const double kRates[] = {48000.0,  44100.0, 8000.0, 96000.0,  22050.0, 192000.0,
                         384000.0, 1.0,     0.0,    -48000.0, NAN,     1e12};
const uint32_t kRunLengths[] = {0, 1, 2, 7, 64, 100, 511, 512, 513, 1000, 1024, 2048};

enum Step : uint8_t {
    kActivate,
    kDeactivate,
    kRun,
    kConnectAudio,
    kConnectControl,
    kWriteControl,
    kFreeAudio,
    kFreeControls,
    kConnectNoPort,
    kInstantiateAgain,
    kConnectEveryPort,
    kNewInput,
    kStepCount
};

// Where a port was connected: a slot of the audio pool or a control cell, in
// the storage of one generation (a later one means the host freed it).
struct Connection {
    enum Kind : uint8_t { None, Null, Audio, Control } kind = None;
    size_t at = 0;   // float index into the pool or the cells
    uint32_t generation = 0;
};

class Host {
public:
    explicit Host(FuzzInput& in) : input(in) {
        format = input.Bit() ? Format::Ladspa : Format::Lv2;
        row = input.Byte() % PlugInCount(format);
        Instantiate();
    }

    bool Ready() const { return plugIn != nullptr; }

    void Step() {
        switch (input.Byte() % kStepCount) {
        case kActivate:
            plugIn->Activate();
            active = true;
            break;
        case kDeactivate:
            plugIn->Deactivate();
            active = false;
            break;
        case kRun: Run(input.Pick(kRunLengths)); break;
        case kConnectAudio: {
            const uint32_t port = input.Byte() % AudioPorts();
            const uint8_t place = input.Byte();
            const uint32_t shift = input.Byte() % kMostShift;
            if (place >= 0xF0)
                Connect(port, {Connection::Null, 0, 0});
            else
                Connect(port, {Connection::Audio, (place % Slots()) * kSlotStride + shift,
                               poolGeneration});
            break;
        }
        case kConnectControl: {
            if (plugIn->controls.empty())
                break;
            const uint32_t index = input.Byte() % plugIn->controls.size();
            const uint8_t cell = input.Byte();
            if (cell >= 0xF0)
                Connect(AudioPorts() + index, {Connection::Null, 0, 0});
            else
                Connect(AudioPorts() + index,
                        {Connection::Control, cell % cells->size(), cellGeneration});
            break;
        }
        case kWriteControl: {
            const size_t cell = input.Byte() % cells->size();
            (*cells)[cell] = ControlValue();
            break;
        }
        case kFreeAudio:
            pool = NewPool();
            ++poolGeneration;
            break;
        case kFreeControls:
            cells = NewCells();
            ++cellGeneration;
            break;
        case kConnectNoPort: plugIn->Connect(Ports() + input.Byte(), cells->data()); break;
        case kInstantiateAgain: Instantiate(); break;
        case kConnectEveryPort:
            for (uint32_t p = 0; p < AudioPorts(); ++p)
                Connect(p, {Connection::Audio, p * kSlotStride, poolGeneration});
            for (uint32_t i = 0; i < plugIn->controls.size(); ++i)
                Connect(AudioPorts() + i, {Connection::Control, i % cells->size(), cellGeneration});
            break;
        case kNewInput: Fill(*pool, input.Word()); break;
        }
    }

private:
    uint32_t AudioPorts() const { return static_cast<uint32_t>(plugIn->ins + plugIn->outs); }
    uint32_t Ports() const { return AudioPorts() + static_cast<uint32_t>(plugIn->controls.size()); }
    size_t Slots() const { return AudioPorts() + 2; }

    static void Fill(std::vector<float>& samples, uint32_t seed) {
        const std::vector<float> noise = Noise(samples.size(), seed);
        samples.assign(noise.begin(), noise.end());
    }
    std::unique_ptr<std::vector<float>> NewPool() const {
        auto p = std::make_unique<std::vector<float>>(Slots() * kSlotStride);
        Fill(*p, 1);
        return p;
    }
    std::unique_ptr<std::vector<float>> NewCells() const {
        auto c = std::make_unique<std::vector<float>>(plugIn->controls.size() + 2);
        const std::vector<float> middle = MiddleValues(*plugIn);
        std::copy(middle.begin(), middle.end(), c->begin());
        return c;
    }

    void Instantiate() {
        plugIn.reset();   // connections to freed storage may remain: destruction reads none
        plugIn = format_test::Instantiate(format, row, input.Pick(kRates));
        if (plugIn == nullptr)
            return;
        active = false;
        connections.assign(Ports(), Connection());
        pool = NewPool();
        cells = NewCells();
        ++poolGeneration;
        ++cellGeneration;
    }

    float* Address(const Connection& c) const {
        switch (c.kind) {
        case Connection::Audio: return pool->data() + c.at;
        case Connection::Control: return cells->data() + c.at;
        default: return nullptr;
        }
    }
    void Connect(uint32_t port, const Connection& c) {
        connections[port] = c;
        plugIn->Connect(port, Address(c));
    }

    // Something a control may be given: the range's ends and middle, far past
    // them, or any bit pattern.
    float ControlValue() {
        if (plugIn->controls.empty())
            return input.RawFloat();
        const ControlInfo& c = plugIn->controls[input.Byte() % plugIn->controls.size()];
        const float values[] = {c.minimum,
                                c.maximum,
                                0.5f * (c.minimum + c.maximum),
                                c.minimum - 1.0f,
                                c.maximum + 1.0f,
                                1e6f,
                                -1e6f,
                                0.0f};
        const uint8_t pick = input.Byte();
        return pick < 0xC0 ? values[pick % 8] : input.RawFloat();
    }

    void Run(uint32_t frames) {
        // The host hands its new buffers over before the run, where the freed ones were.
        for (uint32_t p = 0; p < connections.size(); ++p) {
            Connection& c = connections[p];
            const uint32_t now = c.kind == Connection::Audio ? poolGeneration : cellGeneration;
            if ((c.kind == Connection::Audio || c.kind == Connection::Control) &&
                c.generation != now) {
                c.generation = now;
                plugIn->Connect(p, Address(c));
            }
        }
        plugIn->Run(frames);
        if (active)
            return;
        for (int32_t o = 0; o < plugIn->outs; ++o) {
            const float* out = Address(connections[static_cast<size_t>(plugIn->ins + o)]);
            for (uint32_t i = 0; out != nullptr && i < frames; ++i)
                if (out[i] != 0.0f) {
                    std::fprintf(stderr,
                                 "wrapper fuzzer: a run before activate left output %d sample %u\n",
                                 o, i);
                    std::abort();
                }
        }
    }

    FuzzInput& input;
    Format format = Format::Lv2;
    int32_t row = 0;
    std::unique_ptr<PlugIn> plugIn;
    bool active = false;
    std::vector<Connection> connections;
    std::unique_ptr<std::vector<float>> pool;
    std::unique_ptr<std::vector<float>> cells;
    uint32_t poolGeneration = 0;
    uint32_t cellGeneration = 0;
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Both libraries loaded before anything runs, LV2's first, as in the
    // format tests: with the LADSPA library alone, LeakSanitizer's walk of the
    // dynamic TLS at exit faults on a bogus range (gcc 12 and clang 14 runtimes
    // on glibc 2.36).
    static const bool loaded = PlugInCount(Format::Lv2) > 0 && PlugInCount(Format::Ladspa) > 0;
    (void)loaded;
    FuzzInput input(data, size);
    Host host(input);
    for (int steps = 0; host.Ready() && !input.Empty() && steps < kMostSteps; ++steps)
        host.Step();
    return 0;
}
