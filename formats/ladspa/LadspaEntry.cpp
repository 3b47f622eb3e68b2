// The LADSPA entry: the same plug-ins as the LV2 bundle, with the same ports in
// the same order. LADSPA has no description files, so each descriptor is built
// from the module's parameter tables when the library is first asked.
#include "common/PlugInCatalog.h"
#include "common/PortLayout.h"
#include "common/WrappedEngine.h"

#include <ladspa.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using formats::ControlPort;
using formats::PlugInRow;
using formats::PortLayout;
using formats::WrappedEngine;

struct Entry {
    const PlugInRow* row = nullptr;
    PortLayout layout;
    std::vector<LADSPA_PortDescriptor> kinds;
    std::vector<std::string> nameTexts;
    std::vector<const char*> names;
    std::vector<LADSPA_PortRangeHint> hints;
    LADSPA_Descriptor descriptor{};
};

// LADSPA can only hint a default among a few points of the range: the one
// nearest to the table's default is taken (hosts that pass every value, as
// sox and applyplugin do, are not affected).
LADSPA_PortRangeHintDescriptor DefaultHint(const ControlPort& port) {
    if (port.toggled)
        return port.defaultValue > 0.0f ? LADSPA_HINT_DEFAULT_1 : LADSPA_HINT_DEFAULT_0;
    const double lo = port.minimum;
    const double hi = port.maximum;
    struct Candidate {
        LADSPA_PortRangeHintDescriptor hint;
        double value;
    };
    const Candidate candidates[] = {
        {LADSPA_HINT_DEFAULT_MINIMUM, lo},
        {LADSPA_HINT_DEFAULT_LOW, lo * 0.75 + hi * 0.25},
        {LADSPA_HINT_DEFAULT_MIDDLE, lo * 0.5 + hi * 0.5},
        {LADSPA_HINT_DEFAULT_HIGH, lo * 0.25 + hi * 0.75},
        {LADSPA_HINT_DEFAULT_MAXIMUM, hi},
        {LADSPA_HINT_DEFAULT_0, 0.0},
        {LADSPA_HINT_DEFAULT_1, 1.0},
        {LADSPA_HINT_DEFAULT_100, 100.0},
        {LADSPA_HINT_DEFAULT_440, 440.0},
    };
    LADSPA_PortRangeHintDescriptor best = LADSPA_HINT_DEFAULT_MIDDLE;
    double bestDistance = INFINITY;
    for (const Candidate& c : candidates) {
        if (c.value < lo || c.value > hi)
            continue;
        const double distance = std::fabs(c.value - port.defaultValue);
        if (distance < bestDistance) {
            best = c.hint;
            bestDistance = distance;
        }
    }
    return best;
}

// [host thread] the engine factory; null for an unknown descriptor or rate.
LADSPA_Handle Instantiate(const LADSPA_Descriptor* descriptor, unsigned long rate) noexcept {
    if (descriptor == nullptr || descriptor->ImplementationData == nullptr)
        return nullptr;
    const auto* entry = static_cast<const Entry*>(descriptor->ImplementationData);
    try {
        return WrappedEngine::Create(*entry->row, entry->layout, static_cast<double>(rate))
            .release();
    } catch (...) {
        return nullptr;
    }
}

// [host thread or audio thread] stores the pointer only.
void ConnectPort(LADSPA_Handle handle, unsigned long port, LADSPA_Data* data) noexcept {
    if (handle != nullptr && port <= UINT32_MAX)
        static_cast<WrappedEngine*>(handle)->ConnectPort(static_cast<uint32_t>(port), data);
}

// [host thread] prepare at the host's rate, then start.
void Activate(LADSPA_Handle handle) noexcept {
    if (handle != nullptr)
        static_cast<WrappedEngine*>(handle)->Activate();
}

// [audio thread] changed controls, then the process entry.
void Run(LADSPA_Handle handle, unsigned long sampleCount) noexcept {
    if (handle != nullptr)
        static_cast<WrappedEngine*>(handle)->RunLong(sampleCount);
}

// [host thread] stop and release.
void Deactivate(LADSPA_Handle handle) noexcept {
    if (handle != nullptr)
        static_cast<WrappedEngine*>(handle)->Deactivate();
}

// [host thread] the engine's close.
void Cleanup(LADSPA_Handle handle) noexcept { delete static_cast<WrappedEngine*>(handle); }

std::unique_ptr<Entry> BuildEntry(const PlugInRow& row) {
    auto entry = std::make_unique<Entry>();
    entry->row = &row;
    std::string error;
    if (!formats::DescribePlugIn(row, VcGetCreatorOfPlugIn, &entry->layout, &error))
        return nullptr;
    const PortLayout& layout = entry->layout;
    for (const auto& p : layout.inputs) {
        entry->kinds.push_back(LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO);
        entry->nameTexts.push_back(p.name);
        entry->hints.push_back({0, 0.0f, 0.0f});
    }
    for (const auto& p : layout.outputs) {
        entry->kinds.push_back(LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO);
        entry->nameTexts.push_back(p.name);
        entry->hints.push_back({0, 0.0f, 0.0f});
    }
    for (const ControlPort& c : layout.controls) {
        entry->kinds.push_back(LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL);
        std::string name = formats::NameWithUnit(c);   // LADSPA has no unit field
        if (!c.choices.empty()) {
            name += " (";
            for (size_t i = 0; i < c.choices.size(); ++i)
                name += (i ? ", " : "") + std::to_string(i) + " " + c.choices[i].label;
            name += ")";
        }
        entry->nameTexts.push_back(name);
        LADSPA_PortRangeHint hint{};
        if (c.toggled) {
            hint.HintDescriptor = LADSPA_HINT_TOGGLED | DefaultHint(c);
        } else {
            hint.HintDescriptor = LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE |
                                  DefaultHint(c);
            if (!c.choices.empty())
                hint.HintDescriptor |= LADSPA_HINT_INTEGER;
            hint.LowerBound = c.minimum;
            hint.UpperBound = c.maximum;
        }
        entry->hints.push_back(hint);
    }
    for (const std::string& n : entry->nameTexts)
        entry->names.push_back(n.c_str());

    LADSPA_Descriptor& d = entry->descriptor;
    d.UniqueID = row.ladspaId;
    d.Label = row.slug;
    d.Properties = LADSPA_PROPERTY_HARD_RT_CAPABLE;
    d.Name = row.name;
    d.Maker = formats::kMaker;
    d.Copyright = "ISC";   // the LICENSE file
    d.PortCount = static_cast<unsigned long>(entry->kinds.size());
    d.PortDescriptors = entry->kinds.data();
    d.PortNames = entry->names.data();
    d.PortRangeHints = entry->hints.data();
    d.ImplementationData = entry.get();
    d.instantiate = Instantiate;
    d.connect_port = ConnectPort;
    d.activate = Activate;
    d.run = Run;
    d.run_adding = nullptr;
    d.set_run_adding_gain = nullptr;
    d.deactivate = Deactivate;
    d.cleanup = Cleanup;
    return entry;
}

const std::vector<std::unique_ptr<Entry>>& Entries() {
    static const std::vector<std::unique_ptr<Entry>> entries = [] {
        std::vector<std::unique_ptr<Entry>> list;
        for (int32_t i = 0; i < formats::PlugInCount(); ++i)
            if (auto e = BuildEntry(formats::PlugInRows()[i]))
                list.push_back(std::move(e));
        return list;
    }();
    return entries;
}

}   // namespace

// [host thread] the plug-in at index, or null past the last.
extern "C" __attribute__((visibility("default"))) const LADSPA_Descriptor*
ladspa_descriptor(unsigned long index) {
    try {
        const auto& entries = Entries();
        return index < entries.size() ? &entries[index]->descriptor : nullptr;
    } catch (...) {
        return nullptr;
    }
}
