/*
 * Holds the one callback table given to a module and the state its functions work on. CollectRows
 * points `collecting` at its own vector, runs the module's registration, which calls back into
 * RegisterPlugIn to add rows, and clears the pointer again. Options and the help topic sit under a
 * second mutex, so a query during registration does not wait on the collection.
 */
#include "tools/hostkit/HostCallbackTable.h"

#include <map>
#include <mutex>

namespace hostkit {

namespace {

// registerPlugIn carries no context word, so the rows go to the one
// collection in progress; the mutex keeps two collections apart.
std::mutex collectMutex;
std::vector<PlugInRow>* collecting = nullptr;

std::mutex optionMutex;
std::map<int32_t, double> options;
int32_t lastHelpTopic = -1;

int32_t VC_CDECL RegisterPlugIn(const char* name, EngineFactory engine, EditorFactory editor,
                                ParameterFactory parameters, int32_t kind) {
    // Outside a collection the row is dropped and the answer is still 1.
    if (collecting != nullptr)
        collecting->push_back(PlugInRow{name ? name : "", engine, editor, parameters, kind});
    return 1;
}

void VC_CDECL ShowHelp(int32_t topic) {
    std::lock_guard<std::mutex> lock(optionMutex);
    lastHelpTopic = topic;
}

double VC_CDECL QueryOption(int32_t option) {
    std::lock_guard<std::mutex> lock(optionMutex);
    const auto found = options.find(option);
    return found == options.end() ? 0.0 : found->second;
}

HostCallbacks MakeTable() {
    HostCallbacks table{};
    table.registerPlugIn = RegisterPlugIn;
    table.showHelp = ShowHelp;
    table.queryOption = QueryOption;
    return table;
}

HostCallbacks table = MakeTable();

}   // namespace

HostCallbacks* CallbackTable() { return &table; }

std::vector<PlugInRow> CollectRows(VcRegisterAllPlugInFn registerAll) {
    std::vector<PlugInRow> rows;
    if (registerAll == nullptr)
        return rows;
    // Held while the module registers, so registerAll must not lead back into CollectRows: the
    // mutex is not recursive.
    std::lock_guard<std::mutex> lock(collectMutex);
    collecting = &rows;
    registerAll(&table);
    collecting = nullptr;
    return rows;
}

void SetOption(int32_t option, double value) {
    std::lock_guard<std::mutex> lock(optionMutex);
    options[option] = value;
}

int32_t LastHelpTopic() {
    std::lock_guard<std::mutex> lock(optionMutex);
    return lastHelpTopic;
}

}   // namespace hostkit
