#include "tests/editor/EditorTestKit.h"

#include "controls/BitmapSet.h"
#include "tools/host/platform/WindowPixels.h"

#include <cstring>

namespace editor_kit {

RecordingEngine::RecordingEngine(int32_t sampleRate, int32_t channelCount, int32_t bitsPerSample)
    : rate(sampleRate), channels(channelCount), bits(bitsPerSample) {
    iface.dispatch = Dispatch;
    iface.apply = ApplyEntry;
    iface.report = ReportEntry;
    // The static entries receive only the interface, and this pointer leads them back to the
    // recorder.
    iface.engine = this;
}

std::vector<RecordingEngine::Apply> RecordingEngine::Applies() {
    std::lock_guard<std::mutex> guard(lock);
    return applies;
}

std::vector<std::pair<int32_t, intptr_t>> RecordingEngine::Opcodes() {
    std::lock_guard<std::mutex> guard(lock);
    return opcodes;
}

intptr_t VC_CDECL RecordingEngine::Dispatch(EngineInterface* e, int32_t opcode, intptr_t,
                                            intptr_t b) {
    auto* self = static_cast<RecordingEngine*>(e->engine);
    {
        // The guard ends with this block, before the answer is chosen. Only the opcode and its
        // last argument are logged.
        std::lock_guard<std::mutex> guard(self->lock);
        self->opcodes.emplace_back(opcode, b);
    }
    switch (opcode) {
    case VC_OP_OUT_SAMPLE_RATE: return self->rate;
    case VC_OP_OUT_CHANNELS: return self->channels;
    case VC_OP_BITS_PER_SAMPLE: return self->bits;
    default: return 0;
    }
}

void VC_CDECL RecordingEngine::ApplyEntry(EngineInterface* e, OpcodesInterface* set,
                                          int32_t selection) {
    auto* self = static_cast<RecordingEngine*>(e->engine);
    // The value is fetched before the lock is taken. The mutex is not recursive, so a getter that
    // called back into Dispatch while it was held would deadlock.
    const float value = set->getValue(set, selection);
    std::lock_guard<std::mutex> guard(self->lock);
    self->applies.push_back({selection, value});
}

void VC_CDECL RecordingEngine::ReportEntry(EngineInterface*, OpcodesInterface*, int32_t) {}

namespace {

constexpr char kEmbeddingClass[] = "EasyUITestEmbedding";

}   // namespace

EmbeddingWindow::EmbeddingWindow(EditorInterface* e, int32_t width, int32_t height) : editor(e) {
    WNDCLASSA existing{};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), kEmbeddingClass, &existing)) {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kEmbeddingClass;
        RegisterClassA(&wc);
    }
    window = CreateWindowExA(0, kEmbeddingClass, "embedding", WS_POPUP | WS_CLIPCHILDREN, 40, 40,
                             width, height, nullptr, nullptr, GetModuleHandleA(nullptr), this);
}

EmbeddingWindow::~EmbeddingWindow() {
    // Clearing the pointer first keeps messages sent during destruction away from the editor,
    // which may already be gone.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

LRESULT CALLBACK EmbeddingWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Storing the pointer this early lets later creation messages reach the editor. Anything sent
    // before it finds null and takes the default path.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<EmbeddingWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self != nullptr && self->editor != nullptr &&
        (message == WM_COMMAND || message == WM_NOTIFY || message == WM_ERASEBKGND ||
         message == WM_HELP)) {
        // Opcode 30 takes the four message words.
        intptr_t words[4] = {reinterpret_cast<intptr_t>(window), static_cast<intptr_t>(message),
                             static_cast<intptr_t>(wParam), static_cast<intptr_t>(lParam)};
        // The editor's result becomes the message's result. The words live on this stack frame, so
        // they are valid only during the call.
        return self->editor->dispatch(self->editor, VC_EDIT_EMBED_MESSAGE,
                                      reinterpret_cast<intptr_t>(words), 0);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

namespace {

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[16] = {};
    // EnumWindows walks every top-level window on the desktop, hence the process check. #32770 is
    // the system's dialog class, and control 303 tells the value dialog from other dialogs.
    // Returning FALSE ends the walk at the first match.
    if (process == GetCurrentProcessId() && GetClassNameA(window, name, sizeof name) > 0 &&
        std::strcmp(name, "#32770") == 0 && GetDlgItem(window, 303) != nullptr) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

}   // namespace

HWND FindValueDialog() {
    HWND found = nullptr;
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

Typist::Typist(std::string typed, Answer answer, DWORD waitMs) {
    // Started in the body, once the other members exist, and given its own copy of the text. It
    // polls about every 10 ms: a wait of 25 tries at 0, 10 and 20, then gives up without typing.
    worker = std::thread([this, typed, answer, waitMs] {
        HWND dialog = nullptr;
        for (DWORD waited = 0; waited < waitMs && dialog == nullptr; waited += 10) {
            dialog = FindValueDialog();
            if (dialog == nullptr)
                Sleep(10);
        }
        if (dialog == nullptr)
            return;
        HWND field = GetDlgItem(dialog, 303);
        {
            std::lock_guard<std::mutex> guard(lock);
            seen.opened = true;
            char text[300] = {};
            GetWindowTextA(field, text, sizeof text);
            seen.text = text;
            seen.textLimit = static_cast<int32_t>(SendMessageA(field, EM_GETLIMITTEXT, 0, 0));
            GetWindowRect(dialog, &seen.rect);
            seen.topmost = (GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        }
        // Posted, so the dialog's own loop takes them in order, as it takes keys.
        PostMessageA(field, EM_SETSEL, 0, -1);
        // The whole field is selected by now, so the first character replaces the old text; an
        // empty string leaves that text in place. The cast stops a byte such as 0xE9 from being
        // sign-extended into a different character code.
        for (char c : typed)
            PostMessageA(field, WM_CHAR, static_cast<unsigned char>(c), 1);
        switch (answer) {
        case Answer::Enter: PostMessageA(field, WM_KEYDOWN, VK_RETURN, 1); break;
        case Answer::Escape: PostMessageA(field, WM_KEYDOWN, VK_ESCAPE, 1); break;
        case Answer::ClickAway:
            PostMessageA(dialog, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
            break;
        }
    });
}

Typist::~Typist() {
    // Destroying a thread object that is still joinable would terminate the program.
    if (worker.joinable())
        worker.join();
}

DialogSeen Typist::Seen() {
    // Blocks until the worker has posted its answer or timed out. Call it after the dialog has
    // closed: on the thread meant to open the dialog, an earlier call would only wait out the
    // timeout. Later calls skip the join.
    if (worker.joinable())
        worker.join();
    std::lock_guard<std::mutex> guard(lock);
    return seen;
}

std::vector<uint32_t> ReadBack(HWND window, int32_t width, int32_t height) {
    // Requests no repaint of its own, so the caller must have the window painted first.
    return ReadWindowPixels(window, width, height);
}

std::vector<uint32_t> BitmapPixels(HMODULE module, int32_t id, int32_t* width, int32_t* height) {
    SIZE size{};
    HBITMAP bitmap = LoadPicture(module, id, nullptr, &size);
    if (bitmap == nullptr)
        return {};
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<uint32_t> pixels = ReadPixels(dc, 0, 0, size.cx, size.cy);
    // A bitmap cannot be deleted while it is selected into a device context, so the old object
    // goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    *width = size.cx;
    *height = size.cy;
    return pixels;
}

}   // namespace editor_kit
