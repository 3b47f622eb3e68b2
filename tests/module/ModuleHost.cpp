/*
 * Loads the plug-in module once, on first use, finds its exports by name and lets tests act as its
 * host. Factories are looked up by row name, and the engines and parameter sets they build are
 * held by wrappers that close or release them on destruction. An engine calls back through
 * Host::Request, which records what it asked and answers from fields the test has set. The Host
 * must therefore outlive every engine built on it.
 */
#include "ModuleHost.h"

#include <algorithm>

namespace module_host {

// Platform half: ModuleLoader_win32.cpp / ModuleLoader_native.cpp.
void* LoadModuleFile(const char* file, std::string& failure);
void* FindExport(void* module, const char* name);

namespace {

struct Loaded {
    Exports exports;
    void* handle = nullptr;
    // Stays -1 when the module cannot be loaded or lacks the count export, which no real count of
    // zero can be confused with.
    int32_t liveAtLoad = -1;
    std::string failure;

    Loaded() {
        handle = LoadModuleFile(CORVANDEL_MODULE_FILE, failure);
        if (handle == nullptr)
            return;
        Find(exports.registerAll, "VcRegisterAllPlugIn");
        Find(exports.setCallbacks, "VcSetCallbacks");
        Find(exports.numberOfPlugIns, "VcGetNumberOfPlugIns");
        Find(exports.nameFromDll, "VcGetPlugInNameFromDll");
        Find(exports.creatorOf, "VcGetCreatorOfPlugIn");
        Find(exports.isAdditional, "VcIsAdditionalPlugInDll");
        Find(exports.setApplicationWindow, "VcSetApplicationWindow");
        Find(exports.canUnload, "VcCanUnloadDll");
        Find(exports.createEasyUI, "VcCreateEasyPluginUI");
        // Read inside the constructor, before any caller can reach the exports through Instance()
        // and build something.
        if (exports.canUnload)
            liveAtLoad = exports.canUnload();
    }

    // Fn is deduced from the member, so the signature declared in Exports decides the cast; only
    // the name is looked up. Misses are appended rather than stopping the search, so one message
    // lists them all.
    template <class Fn>
    void Find(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(FindExport(handle, name));
        if (fn == nullptr)
            failure += std::string("missing export ") + name + "; ";
    }
};

// A function-local static: the first call loads the module, and later calls share the result,
// including a failed load.
Loaded& Instance() {
    static Loaded loaded;
    return loaded;
}

}  // namespace

// The position is the row number and the text is the lookup key, so order and spelling must both
// match the module's table.
const char* const kRowNames[7] = {"Leveler", "Leveler Multi", "Reverb", "AutoPanner",
                                  "Chorus",  "Echo",          "StereoExpander"};

const Exports& Module() { return Instance().exports; }
void* ModuleHandle() { return Instance().handle; }
int32_t LiveObjectsAtLoad() { return Instance().liveAtLoad; }
const std::string& LoadFailure() { return Instance().failure; }

// The row indexes kRowNames directly and must be 0 to 6.
Factories FactoriesOf(int32_t row) {
    Factories f;
    if (Module().creatorOf)
        Module().creatorOf(kRowNames[row], 1, &f.engine, &f.editor, &f.parameters);
    return f;
}

// The data pointer is the Host given to the factory. Requests are recorded before the switch, so
// those answered with the default 0 are kept too.
int32_t VC_CDECL Host::Request(void* data, EngineInterface* engine, int32_t request, intptr_t value,
                               intptr_t) {
    auto* host = static_cast<Host*>(data);
    host->requests.push_back(request);
    switch (request) {
    case VC_REQUEST_MODE: return host->mode;
    case VC_REQUEST_INFO:
        // The value is an address to write to; when it is 0 the write is skipped but the answer is
        // still 1.
        if (value != 0)
            *reinterpret_cast<void**>(value) = host->info;
        return 1;
    case VC_REQUEST_TAIL: {
        const auto* block = reinterpret_cast<const TailBlock*>(value);
        Tail tail{block->sampleCount, block->channelCount, block->engine, block->one, {}};
        // Copies the samples, so a test can examine them after the engine has moved on.
        for (int32_t k = 0; k < block->channelCount; ++k)
            tail.samples.emplace_back(block->buffers[k], block->buffers[k] + block->sampleCount);
        host->tails.push_back(std::move(tail));
        (void)engine;
        // The tail is already stored, so n counts from 1. With answers {0}, the first tail gets
        // answer 0 and a second would get 1.
        const size_t n = host->tails.size();
        return n <= host->tailAnswers.size() ? host->tailAnswers[n - 1] : 1;
    }
    default: return 0;
    }
}

Engine::Engine(int32_t r, Host* host, OpcodesInterface* initialSet) : row(r) {
    if (EngineFactory make = FactoriesOf(row).engine)
        iface = make(Host::Request, host, initialSet);
}

Engine::~Engine() { Close(); }

// Nulling the pointer makes a second call harmless, so a test may close early and still run the
// destructor.
void Engine::Close() {
    if (iface != nullptr)
        iface->dispatch(iface, VC_OP_CLOSE, 0, 0);
    iface = nullptr;
}

// Needs a live interface: test the engine first, and do not dispatch after Close.
intptr_t Engine::Dispatch(int32_t opcode, intptr_t a, intptr_t b) const {
    return iface->dispatch(iface, opcode, a, b);
}

// The engine may change the format, but that copy is dropped here. A test that needs the resulting
// channel count must dispatch VC_OP_PREPARE with its own.
int32_t Engine::Prepare(int32_t rate, int32_t channels) const {
    AudioFormat format{rate, channels, 0, 16};
    return static_cast<int32_t>(Dispatch(VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format)));
}

// Starts from a fresh set and applies all of it, so parameters beyond the given values return to
// the factory's settings instead of keeping the engine's current ones.
void Engine::Apply(const std::vector<float>& values) const {
    ParameterSet set(row);
    for (size_t i = 0; i < values.size(); ++i)
        set->setValue(set.Get(), static_cast<int32_t>(i), values[i]);
    iface->apply(iface, set.Get(), VC_SELECT_ALL);
}

// The engine writes its current values into a fresh set, which is then read back by index.
std::vector<float> Engine::Report() const {
    ParameterSet set(row);
    iface->report(iface, set.Get(), VC_SELECT_ALL);
    std::vector<float> values;
    for (int32_t i = 0; i < set->parameterCount; ++i)
        values.push_back(set->getValue(set.Get(), i));
    return values;
}

// Needs at least one channel, equal lengths and a positive block size, since a size of 0 would
// never advance the offset.
void Engine::ProcessInPlace(std::vector<std::vector<float>>& channels, int32_t blockSize) const {
    const size_t total = channels[0].size();
    for (size_t offset = 0; offset < total; offset += static_cast<size_t>(blockSize)) {
        std::vector<float*> buffers;
        for (auto& channel : channels)
            buffers.push_back(channel.data() + offset);
        AudioBlock block{};
        block.inputs = buffers.data();
        block.outputs = nullptr;
        block.inPlace = 1;
        // The last block may be shorter: 1000 samples in blocks of 256 give three full blocks and
        // one of 232.
        block.sampleCount = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(blockSize), total - offset));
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

}  // namespace module_host
