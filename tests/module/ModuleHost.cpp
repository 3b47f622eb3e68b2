/*
 * Loads the module under test on first use and wraps its objects in owners that give them back.
 * The first accessor call builds the one static Loaded, which opens the library, resolves the
 * exports and asks for the live count before a test can make an object. Engines and parameter sets
 * find their factory by row name and hold the interface pointer until it is closed or released.
 */
#include "ModuleHost.h"

#include <algorithm>

namespace module_host {

namespace {

struct Loaded {
    Exports exports;
    void* handle = nullptr;
    int32_t liveAtLoad = -1;
    std::string failure;

    Loaded() {
        handle = hostkit::OpenLibrary(CORVANDEL_MODULE_FILE, &failure);
        if (handle == nullptr)
            return;
        std::string missing;
        if (!hostkit::ResolveExports(handle, &exports, &missing))
            failure = "missing exports " + missing;
        // Stays -1 when the library did not open or this export did not resolve.
        if (exports.canUnload)
            liveAtLoad = exports.canUnload();
    }
};

Loaded& Instance() {
    static Loaded loaded;
    return loaded;
}

}   // namespace

const char* const kRowNames[7] = {"Leveler", "Leveler Multi", "Reverb",        "AutoPanner",
                                  "Chorus",  "Echo",          "StereoExpander"};

const Exports& Module() { return Instance().exports; }
void* ModuleHandle() { return Instance().handle; }
int32_t LiveObjectsAtLoad() { return Instance().liveAtLoad; }
const std::string& LoadFailure() { return Instance().failure; }

Factories FactoriesOf(int32_t row) {
    Factories f;
    // Without the export the three pointers keep their null defaults, so the owners below stay
    // empty and test false.
    if (Module().creatorOfPlugIn)
        Module().creatorOfPlugIn(kRowNames[row], 1, &f.engine, &f.editor, &f.parameters);
    return f;
}

Engine::Engine(int32_t r, Host* host, OpcodesInterface* initialSet) : row(r) {
    if (EngineFactory make = FactoriesOf(row).engine)
        iface = make(&hostkit::AnswerHostRequest, host, initialSet);
}

Engine::~Engine() { Close(); }

void Engine::Close() {
    if (iface != nullptr)
        iface->dispatch(iface, VC_OP_CLOSE, 0, 0);
    // Clearing the pointer lets a test close early: the destructor's second Close then does
    // nothing.
    iface = nullptr;
}

intptr_t Engine::Dispatch(int32_t opcode, intptr_t a, intptr_t b) const {
    return iface->dispatch(iface, opcode, a, b);
}

int32_t Engine::Prepare(int32_t rate, int32_t channels) const {
    AudioFormat format{rate, channels, 0, 16};
    return static_cast<int32_t>(Dispatch(VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format)));
}

void Engine::Apply(const std::vector<float>& values) const {
    // If `values` is shorter than the table, the later parameters keep the new set's own values,
    // and those are applied too.
    ParameterSet set(row);
    for (size_t i = 0; i < values.size(); ++i)
        set->setValue(set.Get(), static_cast<int32_t>(i), values[i]);
    iface->apply(iface, set.Get(), VC_SELECT_ALL);
}

std::vector<float> Engine::Report() const {
    ParameterSet set(row);
    iface->report(iface, set.Get(), VC_SELECT_ALL);
    std::vector<float> values;
    for (int32_t i = 0; i < set->parameterCount; ++i)
        values.push_back(set->getValue(set.Get(), i));
    return values;
}

void Engine::ProcessInPlace(std::vector<std::vector<float>>& channels, int32_t blockSize) const {
    // The first channel sets the length, so the others must be at least as long; blockSize must be
    // above zero or the loop never advances.
    const size_t total = channels[0].size();
    for (size_t offset = 0; offset < total; offset += static_cast<size_t>(blockSize)) {
        std::vector<float*> buffers;
        for (auto& channel : channels)
            buffers.push_back(channel.data() + offset);
        AudioBlock block{};
        block.inputs = buffers.data();
        block.outputs = nullptr;
        block.inPlace = 1;
        // The last block may be short: 1000 samples in blocks of 300 run as 300, 300, 300 and 100.
        block.sampleCount =
            static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(blockSize), total - offset));
        iface->process(iface, &block);
    }
}

ParameterSet::ParameterSet(int32_t row) {
    if (ParameterFactory make = FactoriesOf(row).parameters)
        iface = make();
}

ParameterSet::~ParameterSet() { Release(); }

void ParameterSet::Release() {
    if (iface != nullptr)
        iface->release(iface);
    iface = nullptr;
}

}   // namespace module_host
