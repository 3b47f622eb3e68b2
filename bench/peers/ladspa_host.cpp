// ladspa_host: times one LADSPA plug-in the way fxhost bench times our
// effects: the same noise through the same ring, the same clock, the median
// of five fresh instantiations. Several instances side by side make up the
// channel count (a mono plug-in "x2" for stereo). Controls take their hinted
// defaults unless given. Native only; built by bench/compare-peers.
//
//   ladspa_host LIBRARY.so LABEL [--instances N] [--rate R] [--block B]
//               [--seconds S] [--control INDEX=VALUE]... [--ports]
// Prints one CSV row: label,instances,channels in->out,ns_per_frame,real_time
#include "tools/host/bench/BenchLoop.h"

#include <ladspa.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Diagnostics go to stderr so stdout carries nothing but the CSV row or the port list. Because it
// never returns, functions with a result, such as Find, may end in a call to it.
[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "ladspa_host: %s\n", why.c_str());
    std::exit(1);
}

// A port that fails this test is treated as a control everywhere below, whichever its direction.
bool IsAudio(LADSPA_PortDescriptor d) { return LADSPA_IS_PORT_AUDIO(d); }
bool IsInput(LADSPA_PortDescriptor d) { return LADSPA_IS_PORT_INPUT(d); }

// The hinted default of a control port, as hosts read the hint bits.
LADSPA_Data DefaultOf(const LADSPA_PortRangeHint& hint, unsigned long rate) {
    const LADSPA_PortRangeHintDescriptor h = hint.HintDescriptor;
    float lo = hint.LowerBound;
    float hi = hint.UpperBound;
    // Bounds with this hint are fractions of the sample rate: an upper bound of 0.5 at 48000
    // becomes 24000. The scaling must come before the interpolation below; the fixed defaults 1,
    // 100 and 440 are not scaled.
    if (LADSPA_IS_HINT_SAMPLE_RATE(h)) {
        lo *= static_cast<float>(rate);
        hi *= static_cast<float>(rate);
    }
    // A logarithm needs positive bounds, so a logarithmic port whose range touches zero or goes
    // below it falls back to linear interpolation.
    const bool logarithmic = LADSPA_IS_HINT_LOGARITHMIC(h) && lo > 0.0f && hi > 0.0f;
    // Weighted mean of the bounds, geometric for logarithmic ports. From 20 to 20000 a share of
    // 0.5 gives about 632, where the linear form gives 10010.
    auto between = [&](float share) {
        return logarithmic ? std::exp(std::log(lo) * (1.0f - share) + std::log(hi) * share)
                           : lo * (1.0f - share) + hi * share;
    };
    float v = 0.0f;
    switch (h & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM: v = lo; break;
    case LADSPA_HINT_DEFAULT_LOW: v = between(0.25f); break;
    case LADSPA_HINT_DEFAULT_MIDDLE: v = between(0.5f); break;
    case LADSPA_HINT_DEFAULT_HIGH: v = between(0.75f); break;
    case LADSPA_HINT_DEFAULT_MAXIMUM: v = hi; break;
    case LADSPA_HINT_DEFAULT_0: v = 0.0f; break;
    case LADSPA_HINT_DEFAULT_1: v = 1.0f; break;
    case LADSPA_HINT_DEFAULT_100: v = 100.0f; break;
    case LADSPA_HINT_DEFAULT_440: v = 440.0f; break;
    // Without a default hint the lower bound wins if there is one. With an upper bound alone, zero
    // is used unless it lies outside: a bound of -6 gives -6, a bound of 6 gives 0.
    default:
        v = LADSPA_IS_HINT_BOUNDED_BELOW(h)                ? lo
            : LADSPA_IS_HINT_BOUNDED_ABOVE(h) && hi < 0.0f ? hi
                                                           : 0.0f;
        break;
    }
    // Rounded last, so interpolated values land on whole numbers too; halves go away from zero.
    if (LADSPA_IS_HINT_INTEGER(h))
        v = std::round(v);
    return v;
}

struct Options {
    std::string library;
    std::string label;
    int instances = 1;
    unsigned long rate = 48000;
    int block = 512;
    double seconds = 5.0;
    std::map<unsigned long, float> controls;
    bool ports = false;
};

Options Parse(int argc, char** argv) {
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and advances i, so the loop does not read the value again as an
        // option or a positional.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Fail("option " + a + " needs a value");
            return argv[++i];
        };
        if (a == "--instances")
            o.instances = std::atoi(value().c_str());
        else if (a == "--rate")
            o.rate = std::strtoul(value().c_str(), nullptr, 10);
        else if (a == "--block")
            o.block = std::atoi(value().c_str());
        else if (a == "--seconds")
            o.seconds = std::atof(value().c_str());
        else if (a == "--ports")
            o.ports = true;
        else if (a == "--control") {
            const std::string c = value();
            const size_t eq = c.find('=');
            if (eq == std::string::npos)
                Fail("--control takes INDEX=VALUE");
            // Splits at the first equals sign: "3=0.5" sets port 3 to 0.5. A later value for the
            // same index replaces the earlier one.
            o.controls[std::strtoul(c.substr(0, eq).c_str(), nullptr, 10)] =
                std::strtof(c.c_str() + eq + 1, nullptr);
        } else
            positional.push_back(a);
    }
    // Unrecognised options were collected as positionals, so a misspelled one beside the library
    // and label ends here as well.
    if (positional.size() != 2)
        Fail(
            "usage: ladspa_host LIBRARY.so LABEL [--instances N] [--rate R] [--block B] [--seconds S] "
            "[--control INDEX=VALUE]... [--ports]");
    // Text that is not a number parses as 0 and is refused here. The negated comparison also
    // rejects a NaN duration, which a plain "<= 0" would let through.
    if (o.instances < 1 || o.instances > 8 || o.block < 1 || o.block > 65536 || o.rate < 1000 ||
        !(o.seconds > 0.0))
        Fail("an option is out of range");
    o.library = positional[0];
    o.label = positional[1];
    return o;
}

const LADSPA_Descriptor* Find(const Options& o) {
    std::string path = o.library;
    if (path.find('/') == std::string::npos)
        path = "/usr/lib/ladspa/" + path;
    // RTLD_NOW resolves every function at load, so a missing one fails here and no lazy binding
    // falls into the timed run. The handle stays open because the returned descriptor lives inside
    // the library.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        Fail(std::string("cannot load ") + path + ": " + dlerror());
    auto fn = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(library, "ladspa_descriptor"));
    if (fn == nullptr)
        Fail(path + " has no ladspa_descriptor");
    // A LADSPA library hands out its descriptors by index from 0 and marks the end with null.
    for (unsigned long i = 0;; ++i) {
        const LADSPA_Descriptor* d = fn(i);
        if (d == nullptr)
            break;
        if (o.label == d->Label)
            return d;
    }
    Fail("no plug-in labelled " + o.label + " in " + path);
}

}   // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    const LADSPA_Descriptor* d = Find(o);

    // Port numbers in the plug-in's own order; a position in these lists is the channel within one
    // instance.
    std::vector<unsigned long> audioIn, audioOut;
    for (unsigned long p = 0; p < d->PortCount; ++p) {
        if (!IsAudio(d->PortDescriptors[p]))
            continue;
        (IsInput(d->PortDescriptors[p]) ? audioIn : audioOut).push_back(p);
    }
    // Answered before the channel check and any instantiation, so a plug-in without audio inputs
    // can still be listed.
    if (o.ports) {
        for (unsigned long p = 0; p < d->PortCount; ++p)
            std::printf("%lu %s %s \"%s\" default %g\n", p,
                        IsInput(d->PortDescriptors[p]) ? "in" : "out",
                        IsAudio(d->PortDescriptors[p]) ? "audio" : "control", d->PortNames[p],
                        IsAudio(d->PortDescriptors[p]) ? 0.0
                                                       : DefaultOf(d->PortRangeHints[p], o.rate));
        return 0;
    }
    const int inChannels = o.instances * static_cast<int>(audioIn.size());
    const int outChannels = o.instances * static_cast<int>(audioOut.size());
    if (inChannels < 1 || outChannels < 1)
        Fail(o.label + " has no audio input or output");

    // One slot per port, audio included, so a port number indexes it directly. Command-line values
    // overwrite the hinted defaults afterwards and are not clamped to the port's range.
    std::vector<float> controls(d->PortCount, 0.0f);
    for (unsigned long p = 0; p < d->PortCount; ++p)
        if (!IsAudio(d->PortDescriptors[p]))
            controls[p] = DefaultOf(d->PortRangeHints[p], o.rate);
    for (const auto& c : o.controls) {
        if (c.first >= d->PortCount || IsAudio(d->PortDescriptors[c.first]))
            Fail("port " + std::to_string(c.first) + " is not a control");
        controls[c.first] = c.second;
    }

    // Adding a half rounds to the nearest frame: 5 seconds at 48000 gives 240000.
    const int64_t frames = static_cast<int64_t>(o.seconds * static_cast<double>(o.rate) + 0.5);
    // Separate outputs: many LADSPA plug-ins may not run in place.
    std::vector<std::vector<float>> outputs(static_cast<size_t>(outChannels),
                                            std::vector<float>(static_cast<size_t>(o.block)));
    std::vector<double> seconds;
    // Each round builds and destroys its instances, so no delay line or filter state carries over
    // into the next timing.
    for (int r = 0; r < 5; ++r) {
        std::vector<LADSPA_Handle> handles;
        std::vector<std::vector<float>> instanceControls;
        for (int i = 0; i < o.instances; ++i) {
            LADSPA_Handle h = d->instantiate(d, o.rate);
            if (h == nullptr)
                Fail("cannot instantiate " + o.label);
            // Each instance gets its own copy of the controls. The addresses connected below
            // survive growth of the outer vector, since moving an inner vector keeps its buffer.
            instanceControls.push_back(controls);
            for (unsigned long p = 0; p < d->PortCount; ++p)
                if (!IsAudio(d->PortDescriptors[p]))
                    d->connect_port(h, p, &instanceControls.back()[p]);
            // Instances occupy consecutive channels: with two outputs each, instance 1 writes to
            // outputs 2 and 3.
            for (size_t k = 0; k < audioOut.size(); ++k)
                d->connect_port(h, audioOut[k],
                                outputs[static_cast<size_t>(i) * audioOut.size() + k].data());
            if (d->activate)
                d->activate(h);
            handles.push_back(h);
        }
        bench::Ring ring(inChannels, inChannels, o.block);
        seconds.push_back(bench::TimeProgram(
            ring, bench::Program{}, frames, o.block, [&](float* const* x, int32_t n) {
                // Inputs are reconnected on every call to the block pointers passed in, while
                // outputs keep their buffers of o.block frames, which n must not exceed.
                for (int i = 0; i < o.instances; ++i) {
                    for (size_t k = 0; k < audioIn.size(); ++k)
                        d->connect_port(handles[static_cast<size_t>(i)], audioIn[k],
                                        x[static_cast<size_t>(i) * audioIn.size() + k]);
                    d->run(handles[static_cast<size_t>(i)], static_cast<unsigned long>(n));
                }
            }));
        // LADSPA wants deactivate before cleanup on an activated instance; activate and deactivate
        // are optional and may be null.
        for (LADSPA_Handle h : handles) {
            if (d->deactivate)
                d->deactivate(h);
            d->cleanup(h);
        }
    }
    // The frame count is not multiplied by the instances, so the cost per frame covers all of them
    // together.
    const bench::Figure f =
        bench::FigureOf(bench::Median(seconds), frames, static_cast<int32_t>(o.rate));
    std::printf("%s,%d,%d->%d,%.4f,%.1f\n", o.label.c_str(), o.instances, inChannels, outChannels,
                f.nsPerFrame, f.realTime);
    return 0;
}
