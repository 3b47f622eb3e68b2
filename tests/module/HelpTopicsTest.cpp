// Each row's help function hands the host its own topic, whatever number the
// editor passes in. Reached as a host reaches it: through the row's editor,
// with the help message forwarded by editor opcode 30.
#include "ModuleTest.h"

#include <vector>

namespace {

using module_host::FactoriesOf;
using module_host::kRowNames;

constexpr intptr_t kWmHelp = 0x0053;
constexpr int32_t kTopics[7] = {5005, 5005, 5007, 5001, 5002, 5003, 5009};

std::vector<int32_t> topics;
void VC_CDECL RecordHelp(int32_t topic) { topics.push_back(topic); }

class HelpTopics : public ModuleTest {
protected:
    void TearDown() override {
        HostCallbacks none{};
        Api().setCallbacks(&none);
        ModuleTest::TearDown();
    }
};

TEST_F(HelpTopics, EveryEditorAsksForItsRowsTopic) {
    HostCallbacks callbacks{};
    callbacks.showHelp = RecordHelp;
    Api().setCallbacks(&callbacks);
    int32_t editors = 0;
    for (int32_t row = 0; row < 7; ++row) {
        EditorInterface* editor = FactoriesOf(row).editor(nullptr);
        if (editor == nullptr)
            continue;
        ++editors;
        topics.clear();
        // No window is needed: the generic editor answers help without its controls.
        intptr_t message[4] = {0, kWmHelp, 0, 0};
        editor->dispatch(editor, VC_EDIT_EMBED_MESSAGE, reinterpret_cast<intptr_t>(message), 0);
        EXPECT_EQ(topics, std::vector<int32_t>{kTopics[row]}) << kRowNames[row];
        editor->dispatch(editor, VC_EDIT_RELEASE, 0, 0);
    }
    // Without the host's help callback nothing is called.
    HostCallbacks none{};
    Api().setCallbacks(&none);
    topics.clear();
    for (int32_t row = 0; row < 7; ++row)
        if (EditorInterface* editor = FactoriesOf(row).editor(nullptr)) {
            intptr_t message[4] = {0, kWmHelp, 0, 0};
            editor->dispatch(editor, VC_EDIT_EMBED_MESSAGE, reinterpret_cast<intptr_t>(message), 0);
            editor->dispatch(editor, VC_EDIT_RELEASE, 0, 0);
        }
    EXPECT_TRUE(topics.empty());
    if (editors == 0)
        GTEST_SKIP() << "no effect has an editor in this build";
}

}   // namespace
