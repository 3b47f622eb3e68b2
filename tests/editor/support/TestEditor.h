// A small editor for the tests: KStandardUI with a content of one display and
// one toggle button, a two-parameter set of its own, and a fake engine that
// records what the editor sends it.
#pragma once

#include "controls/WButton.h"
#include "controls/WDisplay.h"
#include "editor/KStandardUI.h"
#include "framework/KParameterSet.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace test_editor {

class TestSet : public KParameterSet<TestSet, 2> {
public:
    TestSet();
};

// An EngineInterface built in the test: records dispatch opcode 27 with the two
// words it points at, and every report and apply with its selection.
class FakeEngine {
public:
    struct Switches {
        intptr_t effectOff;
        intptr_t muted;
        intptr_t b;
    };
    struct Transfer {
        char kind;   // 'r' report, 'a' apply
        OpcodesInterface* set;
        int32_t selection;
    };

    FakeEngine();
    EngineInterface* Interface() { return &iface; }
    std::vector<Switches> SwitchCalls();
    std::vector<Transfer> Transfers();
    // Called inside report, on the editor thread.
    std::function<void(OpcodesInterface*)> onReport;

private:
    static intptr_t VC_CDECL Dispatch(EngineInterface*, int32_t, intptr_t, intptr_t);
    static void VC_CDECL Report(EngineInterface*, OpcodesInterface*, int32_t);
    static void VC_CDECL Apply(EngineInterface*, OpcodesInterface*, int32_t);

    EngineInterface iface{};
    std::mutex lock;
    std::vector<Switches> switches;
    std::vector<Transfer> transfers;
};

class TestEditor : public KStandardUI {
public:
    TestEditor(int32_t contentWidth = 200, int32_t contentHeight = 60);
    ~TestEditor() override;

    LRESULT HandleClientMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void ImportParameters(OpcodesInterface* source) override;
    void Engage() override { ++engages; }
    void Disengage() override { ++disengages; }
    void CreateControls() override;
    void DestroyControls() override;
    void GetContentSize(int32_t* width, int32_t* height) override;
    void SetFormat(int32_t rate, int32_t channels, int32_t bits) override;

    // Opcodes through the host-visible entry.
    int32_t Op(int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
        return iface.dispatch(&iface, opcode, a, b);
    }
    // Runs `call` on the editor thread and waits for it.
    void OnEditorThread(const std::function<void()>& call);

    int32_t contentWidth;
    int32_t contentHeight;
    TestSet* ownSet = nullptr;
    WDisplay* display = nullptr;
    std::atomic<int32_t> imports{0};
    std::atomic<int32_t> engages{0};
    std::atomic<int32_t> disengages{0};
    std::atomic<int32_t> createdControls{0};
    std::atomic<int32_t> destroyedControls{0};
    std::atomic<DWORD> controlsThread{0};
    std::atomic<bool> importHeldLock{false};
};

}   // namespace test_editor
