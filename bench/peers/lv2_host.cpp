// lv2_host: times LV2 plug-ins where lv2bench cannot: many instances of one
// plug-in run round robin (each instance one block, then the next, as a DAW
// runs its tracks), and one control changing every block. Every instance has
// outputs of its own and reads the same block of noise; controls start at
// their defaults. The heap each instance takes (instantiate and activate,
// from glibc's counters) is printed beside the time. Native only; built by
// bench/compare-lv2.
//
//   lv2_host URI [--instances N] [--block B] [--frames F] [--automate SYMBOL]
//            [--repeats R] [--flush 0/1]
// Prints one CSV row: uri,instances,block,ns_per_frame,heap_bytes_per_instance
// ns_per_frame is per instance (the whole pass divided by frames x instances),
// the fastest of R passes of F frames each. With --automate the control takes
// two values in turn, one each block: 30 % and 70 % of its range. --flush runs
// the host with subnormals flushed (MXCSR FTZ and DAZ), as hosts that set it
// for their own mixing do; a plug-in that flushes then has no mode to switch.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <malloc.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "lv2_host: %s\n", why.c_str());
    std::exit(1);
}

// urid:map and unmap over one table; called at instantiation only.
struct Urids {
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names{""};
    static LV2_URID Map(LV2_URID_Map_Handle h, const char* uri) {
        auto* self = static_cast<Urids*>(h);
        auto found = self->ids.find(uri);
        if (found != self->ids.end())
            return found->second;
        self->names.push_back(uri);
        const auto id = static_cast<LV2_URID>(self->names.size() - 1);
        self->ids[uri] = id;
        return id;
    }
    static const char* Unmap(LV2_URID_Unmap_Handle h, LV2_URID id) {
        auto* self = static_cast<Urids*>(h);
        return id < self->names.size() ? self->names[id].c_str() : nullptr;
    }
};

size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct Port {
    enum Kind { AudioIn, AudioOut, Control, AtomIn, AtomOut, Other } kind = Other;
    float minimum = 0.0f, maximum = 1.0f, value = 0.0f;
    std::string symbol;
};

// One instance's buffers: its own outputs, controls and atom sequences.
struct Instance {
    LilvInstance* lilv = nullptr;
    std::vector<std::vector<float>> outputs;
    std::vector<float> controls;
    std::vector<std::vector<uint8_t>> atoms;
    std::vector<size_t> atomOutPorts;   // indexes into atoms, to reset each block
};

}   // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        Fail(
            "usage: lv2_host URI [--instances N] [--block B] [--frames F] [--automate SYMBOL] [--repeats R]");
    const std::string uri = argv[1];
    int instances = 1, repeats = 5;
    uint32_t block = 64;
    uint64_t frames = 480000;
    std::string automate;
    bool flush = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            Fail("missing value after " + arg);
        const char* v = argv[++i];
        if (arg == "--instances")
            instances = std::atoi(v);
        else if (arg == "--block")
            block = static_cast<uint32_t>(std::atoi(v));
        else if (arg == "--frames")
            frames = std::strtoull(v, nullptr, 10);
        else if (arg == "--automate")
            automate = v;
        else if (arg == "--repeats")
            repeats = std::atoi(v);
        else if (arg == "--flush") {
            flush = std::atoi(v) != 0;
        } else
            Fail("unknown option " + arg);
    }
    if (instances < 1 || block < 1 || frames < block || repeats < 1)
        Fail("instances, block, frames and repeats must be positive (frames at least one block)");

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uriNode = lilv_new_uri(world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    if (plugin == nullptr)
        Fail("no plug-in " + uri + " on LV2_PATH");

    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* optional = lilv_new_uri(world, LV2_CORE__connectionOptional);
    const uint32_t portCount = lilv_plugin_get_num_ports(plugin);
    std::vector<float> mins(portCount), maxs(portCount), defs(portCount);
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defs.data());
    std::vector<Port> ports(portCount);
    int automated = -1;
    for (uint32_t p = 0; p < portCount; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        Port& d = ports[p];
        d.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        const bool input = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass))
            d.kind = input ? Port::AudioIn : Port::AudioOut;
        else if (lilv_port_is_a(plugin, port, controlClass))
            d.kind = Port::Control;
        else if (lilv_port_is_a(plugin, port, atomClass))
            d.kind = input ? Port::AtomIn : Port::AtomOut;
        else if (!lilv_port_has_property(plugin, port, optional))
            Fail("port " + d.symbol + " is of a kind this host does not connect");
        d.minimum = std::isnan(mins[p]) ? 0.0f : mins[p];
        d.maximum = std::isnan(maxs[p]) ? 1.0f : maxs[p];
        d.value = std::isnan(defs[p]) ? d.minimum : defs[p];
        if (d.kind == Port::Control && d.symbol == automate && input)
            automated = static_cast<int>(p);
    }
    if (!automate.empty() && automated < 0)
        Fail("no control input " + automate);

    Urids urids;
    LV2_URID_Map map{&urids, &Urids::Map};
    LV2_URID_Unmap unmap{&urids, &Urids::Unmap};
    const int32_t blockLength = static_cast<int32_t>(block);
    const float rate = static_cast<float>(kRate);
    const LV2_URID intType = Urids::Map(&urids, LV2_ATOM__Int);
    const LV2_URID floatType = Urids::Map(&urids, LV2_ATOM__Float);
    LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, Urids::Map(&urids, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t),
         intType, &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, Urids::Map(&urids, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
         intType, &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, Urids::Map(&urids, LV2_BUF_SIZE__nominalBlockLength),
         sizeof(int32_t), intType, &blockLength},
        {LV2_OPTIONS_INSTANCE, 0,
         Urids::Map(&urids, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof(float),
         floatType, &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature,
                                     nullptr};
    const LV2_URID sequenceType = Urids::Map(&urids, LV2_ATOM__Sequence);
    const LV2_URID chunkType = Urids::Map(&urids, LV2_ATOM__Chunk);
    constexpr size_t kAtomBytes = 8192;

    // One block of noise every instance reads (a fixed seed: the same each run).
    std::vector<float> noise(block);
    uint32_t seed = 0x2545F491u;
    for (float& s : noise) {
        seed = seed * 1664525u + 1013904223u;
        s = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
    }

    std::vector<Instance> all(static_cast<size_t>(instances));
    const size_t heapBefore = HeapInUse();
    for (Instance& in : all) {
        in.lilv = lilv_plugin_instantiate(plugin, kRate, features);
        if (in.lilv == nullptr)
            Fail("instantiation of " + uri + " failed");
        in.controls.assign(portCount, 0.0f);
        for (uint32_t p = 0; p < portCount; ++p) {
            const Port& d = ports[p];
            switch (d.kind) {
            case Port::AudioIn: lilv_instance_connect_port(in.lilv, p, noise.data()); break;
            case Port::AudioOut:
                in.outputs.emplace_back(block, 0.0f);
                lilv_instance_connect_port(in.lilv, p, in.outputs.back().data());
                break;
            case Port::Control:
                in.controls[p] = d.value;
                lilv_instance_connect_port(in.lilv, p, &in.controls[p]);
                break;
            case Port::AtomIn:
            case Port::AtomOut: {
                in.atoms.emplace_back(kAtomBytes, 0);
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(in.atoms.back().data());
                seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
                seq->atom.type = sequenceType;
                if (d.kind == Port::AtomOut)
                    in.atomOutPorts.push_back(in.atoms.size() - 1);
                lilv_instance_connect_port(in.lilv, p, seq);
                break;
            }
            case Port::Other: lilv_instance_connect_port(in.lilv, p, nullptr); break;
            }
        }
        lilv_instance_activate(in.lilv);
    }
    const double heapPerInstance = static_cast<double>(HeapInUse() - heapBefore) / instances;

    auto runBlock = [&](Instance& in, uint64_t b) {
        for (size_t k : in.atomOutPorts) {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(in.atoms[k].data());
            seq->atom.size = kAtomBytes - sizeof(LV2_Atom);
            seq->atom.type = chunkType;
        }
        if (automated >= 0) {
            const Port& d = ports[static_cast<size_t>(automated)];
            const float share = (b & 1) != 0 ? 0.7f : 0.3f;
            in.controls[static_cast<size_t>(automated)] =
                d.minimum + (d.maximum - d.minimum) * share;
        }
        lilv_instance_run(in.lilv, block);
    };
    if (flush)
        _mm_setcsr(_mm_getcsr() | 0x8040);   // FTZ (bit 15) and DAZ (bit 6)
    const uint64_t blocks = frames / block;
    for (uint64_t b = 0; b < std::min<uint64_t>(blocks, 200); ++b)   // warm up
        for (Instance& in : all)
            runBlock(in, b);
    double best = 0.0;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t b = 0; b < blocks; ++b)
            for (Instance& in : all)
                runBlock(in, b);
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count() /
            (static_cast<double>(blocks) * block * instances);
        best = r == 0 ? ns : std::min(best, ns);
    }
    for (Instance& in : all) {
        lilv_instance_deactivate(in.lilv);
        lilv_instance_free(in.lilv);
    }
    std::printf("%s,%d,%u,%.4f,%.0f\n", uri.c_str(), instances, block, best, heapPerInstance);
    lilv_node_free(optional);
    lilv_node_free(inputClass);
    lilv_node_free(atomClass);
    lilv_node_free(controlClass);
    lilv_node_free(audioClass);
    lilv_node_free(uriNode);
    lilv_world_free(world);
    return 0;
}
