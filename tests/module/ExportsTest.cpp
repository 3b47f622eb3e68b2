// The exports and the plug-in table, called as a host calls them.
#include "ModuleTest.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using module_host::Engine;
using module_host::FactoriesOf;
using module_host::Host;
using module_host::kRowNames;
using module_host::ParameterSet;

// Calls the module's exported functions directly and checks names, factory lookup, registration,
// the fields of a new engine and the count of live objects. Rows 0 to 6 of the plug-in table are
// compared with `kRowNames`, and the factories found by name serve as the reference for those
// passed to the registration callback. `canUnload` answers the number of live objects, so the
// tests compare it with `liveBefore`, the fixture's starting count, and have to give back what
// they create.
class Exports : public ModuleTest {};

TEST_F(Exports, NothingIsAliveRightAfterLoad) { EXPECT_EQ(module_host::LiveObjectsAtLoad(), 0); }

TEST_F(Exports, NamesKindsAndCount) {
    EXPECT_EQ(Api().numberOfPlugIns(), 7);
    for (uint32_t index = 0; index < 7; ++index) {
        char buffer[40];
        // The filler makes the zero padding after the name visible.
        std::memset(buffer, '#', sizeof buffer);
        int32_t kind = -1;
        EXPECT_EQ(Api().plugInName(index, buffer, sizeof buffer, &kind), 1);
        EXPECT_STREQ(buffer, kRowNames[index]);
        for (size_t i = std::strlen(kRowNames[index]); i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], '\0') << "strncpy pads with zeros";
        EXPECT_EQ(kind, 1);
    }
    // The first index past the table, then larger ones up to values that would be negative if read
    // as signed. A refused index has to leave both outputs unwritten.
    for (uint32_t index : {7u, 8u, 100u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        char buffer[8] = "keep";
        int32_t kind = -1;
        EXPECT_EQ(Api().plugInName(index, buffer, sizeof buffer, &kind), 0) << index;
        EXPECT_STREQ(buffer, "keep");
        EXPECT_EQ(kind, -1);
    }
}

TEST_F(Exports, ShortNameBufferIsCutWithoutZero) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    int32_t kind = 0;
    // A size of 3 leaves room for "Ech" and no terminating zero, and the fourth byte stays as it
    // was. The check below therefore takes the bytes by length, not as a C string.
    EXPECT_EQ(Api().plugInName(module_host::kEchoRow, buffer, 3, &kind), 1);
    EXPECT_EQ(std::string(buffer, 4), "Ech#");
    EXPECT_EQ(kind, 1);
}

TEST_F(Exports, CreatorLookupMatchesNameExactlyAndKind) {
    // A marker address that is compared but never called; it shows whether a failed lookup wrote
    // to its outputs.
    const auto untouched = reinterpret_cast<EngineFactory>(0x1234);
    // Near misses: other letter case, another kind, a trailing space, a prefix and an empty name.
    struct {
        const char* name;
        int32_t kind;
    } misses[] = {{"echo", 1},  {"ECHO", 1}, {"Echo", 2}, {"Echo", 0},
                  {"Echo ", 1}, {"Ech", 1},  {"", 1}};
    for (const auto& m : misses) {
        EngineFactory engine = untouched;
        EditorFactory editor = reinterpret_cast<EditorFactory>(0x1234);
        ParameterFactory parameters = reinterpret_cast<ParameterFactory>(0x1234);
        EXPECT_EQ(Api().creatorOfPlugIn(m.name, m.kind, &engine, &editor, &parameters), 0)
            << m.name << "/" << m.kind;
        EXPECT_EQ(engine, untouched);
        EXPECT_EQ(editor, reinterpret_cast<EditorFactory>(0x1234));
        EXPECT_EQ(parameters, reinterpret_cast<ParameterFactory>(0x1234));
    }
    // A null name has to be answered with 0 before any of the null outputs is written.
    EXPECT_EQ(Api().creatorOfPlugIn(nullptr, 1, nullptr, nullptr, nullptr), 0);
    for (int32_t row = 0; row < 7; ++row) {
        const auto f = FactoriesOf(row);
        EXPECT_TRUE(f.engine && f.editor && f.parameters) << kRowNames[row];
    }
}

TEST_F(Exports, AdditionalModuleAnswersVersionAndCreator) {
    int32_t version = 0;
    char creator[20];
    std::memset(creator, '#', sizeof creator);
    EXPECT_EQ(Api().isAdditional(&version, creator), 1);
    EXPECT_EQ(version, 8960);
    // 14 characters and the terminating zero fill bytes 0 to 14, so byte 15 is the first that must
    // keep its filler.
    EXPECT_STREQ(creator, "Corvandelworks");
    EXPECT_EQ(creator[15], '#') << "exactly 15 bytes are written";
}

struct Registration {
    std::string name;
    EngineFactory engine;
    EditorFactory editor;
    ParameterFactory parameters;
    int32_t kind;
};
// At namespace scope because the callback is a plain function pointer with no context argument. It
// keeps its content between calls, so it is cleared before each use.
std::vector<Registration> registrations;

int32_t VC_CDECL RecordRegistration(const char* name, EngineFactory engine, EditorFactory editor,
                                    ParameterFactory parameters, int32_t kind) {
    // The name is copied into a string, so the record does not depend on the module's pointer
    // after the call.
    registrations.push_back({name, engine, editor, parameters, kind});
    // Answering 0 does not end the registration: the test still expects all seven rows and a
    // result of 1.
    return 0;
}

TEST_F(Exports, RegisterAllCallsTheHostOncePerRowInOrder) {
    // Zeroed, so every hook the test does not set is null.
    HostCallbacks callbacks{};
    callbacks.registerPlugIn = RecordRegistration;
    registrations.clear();
    EXPECT_EQ(Api().registerAll(&callbacks), 1);
    ASSERT_EQ(registrations.size(), 7u);
    for (int32_t row = 0; row < 7; ++row) {
        const auto f = FactoriesOf(row);
        EXPECT_EQ(registrations[row].name, kRowNames[row]);
        EXPECT_EQ(registrations[row].engine, f.engine);
        EXPECT_EQ(registrations[row].editor, f.editor);
        EXPECT_EQ(registrations[row].parameters, f.parameters);
        EXPECT_EQ(registrations[row].kind, 1);
    }
    // Setting callbacks registers nothing; a table without the hook registers nothing.
    registrations.clear();
    EXPECT_EQ(Api().setCallbacks(&callbacks), 1);
    // Without the hook `registerAll` still answers 1, so its result does not tell whether anything
    // was registered.
    callbacks.registerPlugIn = nullptr;
    EXPECT_EQ(Api().registerAll(&callbacks), 1);
    EXPECT_TRUE(registrations.empty());
}

// Built engines follow the common engine header; rows not built yet answer null and count nothing.
TEST_F(Exports, EngineFactoriesAnswerANamedEngineOrNull) {
    for (int32_t row = 0; row < 7; ++row) {
        Host host;
        Engine engine(row, &host);
        if (!engine) {
            // A factory that answers null must not have raised the live count, or the module would
            // seem in use with nothing left to release.
            EXPECT_EQ(Api().canUnload(), liveBefore)
                << kRowNames[row] << ": a null factory counted";
            continue;
        }
        EXPECT_EQ(Api().canUnload(), liveBefore + 1) << kRowNames[row];
        EXPECT_STREQ(engine->name, kRowNames[row]);
        // Row 6 is the one engine with kind word 1; the other rows carry 3.
        EXPECT_EQ(engine->kindWord, row == 6 ? 1 : 3) << kRowNames[row];
        EXPECT_EQ(engine->version, 4096);
        // Four characters compared by length, so no terminating zero is needed after them.
        EXPECT_EQ(std::string(engine->tag, 4), "kWvC");
        EXPECT_EQ(engine->formatPolicy, 1);
        EXPECT_EQ(engine->engine, engine->engine2);
        EXPECT_EQ(engine->parameters, nullptr) << "no own set before the first prepare";
        EXPECT_EQ(engine.Dispatch(VC_OP_BITS_PER_SAMPLE), 16);
        // Starts at 0 so that the -1 below proves the engine wrote the value.
        float info = 0.0f;
        EXPECT_EQ(engine.Dispatch(VC_OP_GET_FLOAT_INFO, reinterpret_cast<intptr_t>(&info)), 1);
        EXPECT_EQ(info, -1.0f);
        EXPECT_EQ(engine.Dispatch(VC_OP_GET_EXTENSION), 0);
        // Has to come before Close, since the mode decides at destruction whether the engine's
        // settings replace the default set.
        host.modeAnswer = VC_HOST_MODE_2;   // leave the default sets alone
        engine.Close();
        EXPECT_EQ(Api().canUnload(), liveBefore) << kRowNames[row];
    }
}

TEST_F(Exports, LiveCountFollowsEnginesSetsAndClones) {
    // Rows that build neither an engine nor a set are skipped; without this flag the test would
    // pass having checked nothing.
    bool any = false;
    for (int32_t row = 0; row < 7; ++row) {
        Host host;
        host.modeAnswer = VC_HOST_MODE_2;
        Engine engine(row, &host);
        ParameterSet set(row);
        if (!engine && !set)
            continue;
        any = true;
        // An engine and a set count as one each, so a row with both raises the count by 2.
        const int32_t made = (engine ? 1 : 0) + (set ? 1 : 0);
        EXPECT_EQ(Api().canUnload(), liveBefore + made) << kRowNames[row];
        if (set) {
            // The clone counts as a live object of its own and must have its own `object`, not
            // share that of the source.
            ParameterSet clone(set->clone(set.Get()));
            ASSERT_TRUE(clone) << kRowNames[row];
            EXPECT_EQ(Api().canUnload(), liveBefore + made + 1);
            EXPECT_NE(clone->object, set->object);
            // Released by hand so that the count can be checked while the source set is still
            // alive.
            clone.Release();
            EXPECT_EQ(Api().canUnload(), liveBefore + made);
        }
        engine.Close();
        set.Release();
        EXPECT_EQ(Api().canUnload(), liveBefore) << kRowNames[row];
    }
    EXPECT_TRUE(any) << "no effect is built yet";
}

}   // namespace
