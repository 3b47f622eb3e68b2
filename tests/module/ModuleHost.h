// What a host needs to drive the module in a test: the module loaded by file
// name with its exports looked up by name (the host kit's loader), the kit's
// request answers with the test's defaults, and small owners for engines and
// parameter sets made through the factories.
#pragma once

#include "CommonCorvandelworks.h"
#include "tools/hostkit/HostAnswers.h"
#include "tools/hostkit/ModuleLoader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace module_host {

// The exports of the loaded module; loaded once per process.
using Exports = hostkit::ModuleExports;
const Exports& Module();
// The handle the platform loader answered (HMODULE on win32).
void* ModuleHandle();
// VcCanUnloadDll as answered right after loading.
int32_t LiveObjectsAtLoad();
// Null when the module or an export is missing; the reason then says why.
const std::string& LoadFailure();

// Rows of the plug-in table, in its order.
constexpr int32_t kLevelerRow = 0;
constexpr int32_t kLevelerMultiRow = 1;
constexpr int32_t kReverbRow = 2;
constexpr int32_t kAutoPannerRow = 3;
constexpr int32_t kChorusRow = 4;
constexpr int32_t kEchoRow = 5;
constexpr int32_t kStereoExpanderRow = 6;
extern const char* const kRowNames[7];

struct Factories {
    EngineFactory engine = nullptr;
    EditorFactory editor = nullptr;
    ParameterFactory parameters = nullptr;
};
Factories FactoriesOf(int32_t row);

// The host side of HostRequest: mode 1, request 18 answered with `infoAnswer`
// (null unless a test sets it), every request journaled, every tail block
// kept apart (tailBlocksKept) and answered from tailAnswers, then 1.
struct Host : hostkit::HostAnswers {
    Host() : hostkit::HostAnswers(hostkit::RecordingAnswers()) {}
};

// An engine made by a row's factory; closed (opcode 2) when it goes.
class Engine {
public:
    Engine(int32_t row, Host* host, OpcodesInterface* initialSet = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    explicit operator bool() const { return iface != nullptr; }
    EngineInterface* operator->() const { return iface; }
    EngineInterface* Get() const { return iface; }

    intptr_t Dispatch(int32_t opcode, intptr_t a = 0, intptr_t b = 0) const;
    int32_t Prepare(int32_t rate, int32_t channels) const;
    // Every value of `values` (index order) into a new set of the row, applied with selection -4.
    void Apply(const std::vector<float>& values) const;
    std::vector<float> Report() const;
    // Runs in place over `channels` in blocks of `blockSize` through the process entry.
    void ProcessInPlace(std::vector<std::vector<float>>& channels, int32_t blockSize) const;
    void Close();

private:
    int32_t row;
    EngineInterface* iface = nullptr;
};

// A parameter set made by a row's factory (or adopted, e.g. a clone); released when it goes.
class ParameterSet {
public:
    explicit ParameterSet(int32_t row);
    explicit ParameterSet(OpcodesInterface* adopted) : iface(adopted) {}
    ~ParameterSet();
    ParameterSet(const ParameterSet&) = delete;
    ParameterSet& operator=(const ParameterSet&) = delete;

    explicit operator bool() const { return iface != nullptr; }
    OpcodesInterface* operator->() const { return iface; }
    OpcodesInterface* Get() const { return iface; }
    void Release();

private:
    OpcodesInterface* iface = nullptr;
};

}   // namespace module_host
