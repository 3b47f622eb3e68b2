/*
 * Gives tests an editor and an engine whose calls they can observe. TestEditor owns a parameter
 * set and a single display, fills in the hooks of KStandardUI and counts several of them, while
 * FakeEngine answers an EngineInterface through static functions, records what arrives under its
 * lock and hands out copies. To run code on the editor's own thread, a test calls OnEditorThread,
 * which posts a stack record to the frame window and waits for the event that RunPosted sets.
 */
#include "tests/editor/support/TestEditor.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace test_editor {
namespace {

const ParamSpec kTestParams[2] = {
    {"gain", "Gain", VC_PARAM_NUMBER, -12.0f, 12.0f, 0.1f, "dB", 0, 0.0f, 0, true},
    {"mix", "Mix", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 1, 0.5f, 0, true},
};
const int32_t kTestOrder[2] = {0, 1};
const ParamTable kTestTable = {"Test", 2, kTestParams, kTestOrder};

FakeEngine* EngineOf(EngineInterface* e) { return static_cast<FakeEngine*>(e->engine); }

struct PostedRecord {
    int32_t words[5];
    PostedCallFn function;
    const std::function<void()>* call;
    HANDLE done;
};

void VC_CDECL RunPosted(void* record) {
    auto* r = static_cast<PostedRecord*>(record);
    (*r->call)();
    // Must come last: once the event is set, the waiting thread may return and the record's stack
    // frame is gone.
    SetEvent(r->done);
}

}   // namespace

TestSet::TestSet() : KParameterSet<TestSet, 2>(kTestTable) {}

FakeEngine::FakeEngine() {
    iface.dispatch = Dispatch;
    iface.report = Report;
    iface.apply = Apply;
    // The entries are static, so this back pointer is how EngineOf finds the object again.
    iface.engine = this;
}

intptr_t VC_CDECL FakeEngine::Dispatch(EngineInterface* e, int32_t opcode, intptr_t a, intptr_t b) {
    FakeEngine* self = EngineOf(e);
    // Other opcodes, and a null pointer in a, leave no record and still answer 0.
    if (opcode == VC_OP_SET_SWITCHES && a != 0) {
        const auto* words = reinterpret_cast<const int32_t*>(a);
        std::lock_guard<std::mutex> guard(self->lock);
        self->switches.push_back(Switches{words[0], words[1], b});
    }
    return 0;
}

void VC_CDECL FakeEngine::Report(EngineInterface* e, OpcodesInterface* set, int32_t selection) {
    FakeEngine* self = EngineOf(e);
    {
        std::lock_guard<std::mutex> guard(self->lock);
        self->transfers.push_back(Transfer{'r', set, selection});
    }
    // Called after the guard's scope has ended, so the hook may itself call Transfers(), which
    // takes the same non-recursive mutex.
    if (self->onReport)
        self->onReport(set);
}

void VC_CDECL FakeEngine::Apply(EngineInterface* e, OpcodesInterface* set, int32_t selection) {
    FakeEngine* self = EngineOf(e);
    std::lock_guard<std::mutex> guard(self->lock);
    self->transfers.push_back(Transfer{'a', set, selection});
}

std::vector<FakeEngine::Switches> FakeEngine::SwitchCalls() {
    std::lock_guard<std::mutex> guard(lock);
    return switches;
}

std::vector<FakeEngine::Transfer> FakeEngine::Transfers() {
    std::lock_guard<std::mutex> guard(lock);
    return transfers;
}

TestEditor::TestEditor(int32_t width, int32_t height)
    : KStandardUI("Test Editor", 100), contentWidth(width), contentHeight(height) {
    ownSet = new TestSet();
    parameters = ownSet;
    CopyIdentity(ownSet->Interface());
}

TestEditor::~TestEditor() {
    // The window thread calls the hooks above, so it must be gone first.
    if (isOpen)
        Close();
    // Deleted only after Close(), because parameters in the base points to the same set.
    delete ownSet;
}

LRESULT TestEditor::HandleClientMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    // Answering 1 tells Windows the background is already painted; other windows and messages get
    // 0.
    if (message == WM_ERASEBKGND && window == contentWindow) {
        RECT all;
        GetClientRect(window, &all);
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 128));
        FillRect(reinterpret_cast<HDC>(wParam), &all, brush);
        DeleteObject(brush);
        return 1;
    }
    return 0;
}

void TestEditor::ImportParameters(OpcodesInterface*) {
    // Runs under the editor lock when the preset dialog reports a change: a
    // second thread must then find the lock taken.
    bool taken = false;
    // A critical section lets its owning thread enter again, so trying it from this thread would
    // succeed even while the lock is held. Only a different thread can tell.
    std::thread probe([&] {
        if (TryEnterCriticalSection(&lock)) {
            LeaveCriticalSection(&lock);
        } else {
            taken = true;
        }
    });
    probe.join();
    // The join above orders the probe's write before this read, so a plain bool is enough.
    importHeldLock = taken;
    ++imports;
}

void TestEditor::CreateControls() {
    display = new WDisplay(ControlsContext(), contentWindow, 4000, nullptr, 5, 5, 105, 25);
    display->SetText("Gain");
    controlsThread = GetCurrentThreadId();
    ++createdControls;
}

void TestEditor::DestroyControls() {
    delete display;
    display = nullptr;
    ++destroyedControls;
}

void TestEditor::GetContentSize(int32_t* width, int32_t* height) {
    *width = contentWidth;
    *height = contentHeight;
}

void TestEditor::SetFormat(int32_t, int32_t, int32_t) {}

// Must not be called from the editor thread itself: it would block the very thread that has to
// dispatch the message, and end in the abort below.
void TestEditor::OnEditorThread(const std::function<void()>& call) {
    PostedRecord record{};
    record.function = RunPosted;
    record.call = &call;
    record.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The record lives on this stack, so the test must not go on before the
    // call has run: a slow editor thread would write into a frame that is gone.
    // The bound only turns a hang into a plain failure.
    if (PostMessageA(frameWindow, kMsgPostedCall, 0, reinterpret_cast<LPARAM>(&record)) &&
        WaitForSingleObject(record.done, 120000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "the editor thread did not run a posted call within 120 s\n");
        std::abort();
    }
    CloseHandle(record.done);
}

}   // namespace test_editor
