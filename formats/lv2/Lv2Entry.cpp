// The LV2 entry: one descriptor per catalogue row, each call forwarded to a
// WrappedEngine. The ports are described in the bundle's .ttl files, which the
// generator writes from the same PortLayout at build time.
#include "common/PlugInCatalog.h"
#include "common/PortLayout.h"
#include "common/WrappedEngine.h"

#include <lv2/core/lv2.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using formats::PlugInRow;
using formats::PortLayout;
using formats::WrappedEngine;

struct Instance {
    PortLayout layout;
    std::unique_ptr<WrappedEngine> engine;
};

struct Table {
    std::vector<std::string> uris;
    std::vector<LV2_Descriptor> descriptors;
};

const Table& Descriptors();

// [host thread] the engine factory; null for an unknown descriptor or rate.
LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                       const LV2_Feature* const*) noexcept {
    const Table& table = Descriptors();
    if (descriptor < table.descriptors.data() ||
        descriptor >= table.descriptors.data() + table.descriptors.size())
        return nullptr;
    const PlugInRow& row = formats::PlugInRows()[descriptor - table.descriptors.data()];
    try {
        auto instance = std::make_unique<Instance>();
        std::string error;
        if (!formats::DescribePlugIn(row, VcGetCreatorOfPlugIn, &instance->layout, &error))
            return nullptr;
        instance->engine = WrappedEngine::Create(row, instance->layout, rate);
        if (!instance->engine)
            return nullptr;
        return instance.release();
    } catch (...) {
        return nullptr;
    }
}

// [host thread or audio thread] stores the pointer only.
void ConnectPort(LV2_Handle handle, uint32_t port, void* data) noexcept {
    if (handle != nullptr)
        static_cast<Instance*>(handle)->engine->ConnectPort(port, static_cast<float*>(data));
}

// [host thread] prepare at the host's rate, then start.
void Activate(LV2_Handle handle) noexcept {
    if (handle != nullptr)
        static_cast<Instance*>(handle)->engine->Activate();
}

// [audio thread] changed controls, then the process entry.
void Run(LV2_Handle handle, uint32_t sampleCount) noexcept {
    if (handle != nullptr)
        static_cast<Instance*>(handle)->engine->Run(sampleCount);
}

// [host thread] stop and release.
void Deactivate(LV2_Handle handle) noexcept {
    if (handle != nullptr)
        static_cast<Instance*>(handle)->engine->Deactivate();
}

// [host thread] the engine's close.
void Cleanup(LV2_Handle handle) noexcept { delete static_cast<Instance*>(handle); }

const void* ExtensionData(const char*) noexcept { return nullptr; }

const Table& Descriptors() {
    static const Table table = [] {
        Table t;
        const int32_t count = formats::PlugInCount();
        t.uris.reserve(static_cast<size_t>(count));   // the descriptors keep c_str() pointers
        for (int32_t i = 0; i < count; ++i) {
            t.uris.push_back(std::string(formats::kUriBase) + formats::PlugInRows()[i].slug);
            t.descriptors.push_back(LV2_Descriptor{t.uris.back().c_str(), Instantiate, ConnectPort,
                                                   Activate, Run, Deactivate, Cleanup,
                                                   ExtensionData});
        }
        return t;
    }();
    return table;
}

}   // namespace

// [host thread] the plug-in at index, or null past the last.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    try {
        const Table& table = Descriptors();
        return index < table.descriptors.size() ? &table.descriptors[index] : nullptr;
    } catch (...) {
        return nullptr;
    }
}
