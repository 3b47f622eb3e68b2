/*
 * Drives plug-ins through the C entry points of two shared libraries, so that tests can treat LV2
 * and LADSPA alike. An index picks a descriptor, its instantiate call gives a handle, and one
 * class template wraps the pair behind the common interface. Port counts and control ranges come
 * from the LADSPA descriptor even for an LV2 instance, so an index must mean the same plug-in in
 * both libraries. The signal and settings helpers are deterministic, which lets separate renders
 * be compared sample for sample.
 */
#include "tests/FormatTestHost.h"

#include <ladspa.h>
#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace format_test {

namespace {

// RTLD_NOW makes an unresolved symbol fail here, with dlerror's text, instead of in the middle of
// a test; RTLD_LOCAL keeps one library's symbols from resolving the other's.
void* Open(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw std::runtime_error(std::string("dlopen: ") + dlerror());
    return handle;
}

LV2_Descriptor_Function Lv2Entry() {
    // Opened on the first call and never closed, so descriptors and the code they point to outlive
    // the instances that use them.
    static void* handle = Open(FORMAT_LV2_BINARY);
    return reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle, "lv2_descriptor"));
}

LADSPA_Descriptor_Function LadspaEntry() {
    static void* handle = Open(FORMAT_LADSPA_LIBRARY);
    return reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(handle, "ladspa_descriptor"));
}

// Adds to the counts and the list, so plugIn must come in empty. Controls keep their port order:
// with the audio ports first, controls[i] is port ins + outs + i.
void DescribeFromLadspa(int32_t index, PlugIn& plugIn) {
    const LADSPA_Descriptor* d = LadspaEntry()(static_cast<unsigned long>(index));
    for (unsigned long p = 0; p < d->PortCount; ++p) {
        const LADSPA_PortDescriptor kind = d->PortDescriptors[p];
        if (LADSPA_IS_PORT_AUDIO(kind)) {
            (LADSPA_IS_PORT_INPUT(kind) ? plugIn.ins : plugIn.outs) += 1;
            continue;
        }
        const LADSPA_PortRangeHint& h = d->PortRangeHints[p];
        ControlInfo c;
        c.name = d->PortNames[p];
        c.toggled = LADSPA_IS_HINT_TOGGLED(h.HintDescriptor);
        c.integer = LADSPA_IS_HINT_INTEGER(h.HintDescriptor);
        // A toggle's bounds are not read from the hint; 0 and 1 stand in for them.
        c.minimum = c.toggled ? 0.0f : h.LowerBound;
        c.maximum = c.toggled ? 1.0f : h.UpperBound;
        plugIn.controls.push_back(c);
    }
}

// The two formats' descriptors have the same calls under the same names.
template <typename Descriptor, typename Handle>
class FormatPlugIn : public PlugIn {
public:
    FormatPlugIn(const Descriptor* d, Handle h) : descriptor(d), handle(h) {}
    // Cleans up without deactivating first, so a test can destroy an instance that is still
    // active. The handle is owned here, the descriptor by its library.
    ~FormatPlugIn() override { descriptor->cleanup(handle); }
    void Connect(uint32_t port, float* data) override {
        descriptor->connect_port(handle, port, data);
    }
    void Activate() override { descriptor->activate(handle); }
    void Run(uint32_t samples) override { descriptor->run(handle, samples); }
    void Deactivate() override { descriptor->deactivate(handle); }

private:
    const Descriptor* descriptor;
    Handle handle;
};
using Lv2PlugIn = FormatPlugIn<LV2_Descriptor, LV2_Handle>;
using LadspaPlugIn = FormatPlugIn<LADSPA_Descriptor, LADSPA_Handle>;

}   // namespace

// The first index answered with null is the count: with rows 0 to 15, index 16 ends the loop.
int32_t PlugInCount(Format format) {
    int32_t count = 0;
    if (format == Format::Lv2)
        while (Lv2Entry()(static_cast<uint32_t>(count)) != nullptr)
            ++count;
    else
        while (LadspaEntry()(static_cast<unsigned long>(count)) != nullptr)
            ++count;
    return count;
}

std::string Identifier(Format format, int32_t index) {
    if (format == Format::Lv2)
        return Lv2Entry()(static_cast<uint32_t>(index))->URI;
    return LadspaEntry()(static_cast<unsigned long>(index))->Label;
}

std::unique_ptr<PlugIn> Instantiate(Format format, int32_t index, double rate) {
    std::unique_ptr<PlugIn> plugIn;
    if (format == Format::Lv2) {
        const LV2_Descriptor* d = Lv2Entry()(static_cast<uint32_t>(index));
        const LV2_Feature* const features[] = {nullptr};
        LV2_Handle h = d->instantiate(d, rate, "", features);
        if (h == nullptr)
            return nullptr;
        plugIn = std::make_unique<Lv2PlugIn>(d, h);
    } else {
        const LADSPA_Descriptor* d = LadspaEntry()(static_cast<unsigned long>(index));
        // A whole number there: a rate no unsigned long can hold is given as 0.
        const bool whole = rate >= 0.0 && rate < 1.8e19;
        LADSPA_Handle h = d->instantiate(d, whole ? static_cast<unsigned long>(rate) : 0ul);
        if (h == nullptr)
            return nullptr;
        plugIn = std::make_unique<LadspaPlugIn>(d, h);
    }
    DescribeFromLadspa(index, *plugIn);
    return plugIn;
}

std::vector<float> Noise(size_t frames, uint32_t seed) {
    std::vector<float> noise(frames);
    uint32_t state = seed * 2654435761u + 1u;
    for (float& x : noise) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same sequence on each call,
        // and a longer buffer begins with a shorter one's samples.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly: 0 gives -0.5 and 16777215 gives just under 0.5.
        x = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    return noise;
}

std::vector<float> MiddleValues(const PlugIn& plugIn) {
    std::vector<float> values;
    // The toggle test comes first, so it wins over the integer hint. Other ranges are rounded to a
    // whole number, halves away from zero: -60 to 0 gives -30, but 0 to 1 gives 1, its maximum.
    for (const ControlInfo& c : plugIn.controls)
        values.push_back(c.toggled   ? 1.0f
                         : c.integer ? c.maximum
                                     : std::round((c.minimum + c.maximum) * 0.5f));
    return values;
}

// The ports are left connected to local buffers that end with this call, so connect them again
// before another Run on the same instance.
std::vector<std::vector<float>> Render(PlugIn& plugIn, const std::vector<float>& controls,
                                       size_t frames, const std::vector<uint32_t>& blocks) {
    std::vector<std::vector<float>> in;
    for (int32_t c = 0; c < plugIn.ins; ++c)
        in.push_back(Noise(frames, static_cast<uint32_t>(c + 1)));
    std::vector<std::vector<float>> out(static_cast<size_t>(plugIn.outs),
                                        std::vector<float>(frames));
    std::vector<float> values = controls;
    const uint32_t first = static_cast<uint32_t>(plugIn.ins + plugIn.outs);
    for (size_t i = 0; i < values.size(); ++i)
        plugIn.Connect(first + static_cast<uint32_t>(i), &values[i]);
    plugIn.Activate();
    size_t done = 0;
    for (size_t b = 0; done < frames; ++b) {
        // The last block is cut to what remains: 1000 frames in blocks of 300 and 500 run as 300,
        // 500, 200. The list must hold a size above zero, or the loop could not advance.
        const size_t n = std::min<size_t>(blocks[b % blocks.size()], frames - done);
        for (int32_t c = 0; c < plugIn.ins; ++c)
            plugIn.Connect(static_cast<uint32_t>(c), in[static_cast<size_t>(c)].data() + done);
        for (int32_t c = 0; c < plugIn.outs; ++c)
            plugIn.Connect(static_cast<uint32_t>(plugIn.ins + c),
                           out[static_cast<size_t>(c)].data() + done);
        plugIn.Run(static_cast<uint32_t>(n));
        done += n;
    }
    plugIn.Deactivate();
    return out;
}

}   // namespace format_test
