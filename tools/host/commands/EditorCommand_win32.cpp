#include "tools/host/commands/EditorCommand.h"

#include "tools/host/commands/CommandLine.h"
#include "tools/host/engine/EngineSession.h"
#include "tools/host/engine/HostKit.h"
#include "tools/host/platform/Platform.h"
#include "tools/host/commands/Preset.h"
#include "tools/host/platform/WindowPixels.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kChannels = 2;
constexpr UINT kEditorClosed = WM_USER + 2;   // the editor's frame was closed by the user
constexpr char kHostWindowClass[] = "AudioEngine";

// The editor's pictures and its value-entry dialog come from the host's
// resource module, built beside fxhost.
HMODULE HostResources() {
    static HMODULE resources = LoadLibraryA(
        platform::JoinPath(platform::ExecutableDirectory(), "fxhost_resources.dll").c_str());
    return resources;
}

HWND MakeHostWindow();

}   // namespace

void HandResourcesToModule(ModuleLoader& module) {
    HMODULE resources = HostResources();
    if (resources == nullptr)
        throw HostError("fxhost_resources.dll: not found beside fxhost");
    HostCallbacks* table = hostkit::CallbackTable();
    table->resourceModule = resources;
    if (module.Exports().setCallbacks != nullptr)
        module.Exports().setCallbacks(table);
    static HWND application = MakeHostWindow();
    if (module.Exports().setApplicationWindow != nullptr)
        module.Exports().setApplicationWindow(application);
}

namespace {

// The host window the editor reports a closed frame to.
std::atomic<bool> frameClosed{false};

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kEditorClosed)
        frameClosed = true;
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeHostWindow() {
    WNDCLASSA existing{};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), kHostWindowClass, &existing)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kHostWindowClass;
        RegisterClassA(&wc);
    }
    return CreateWindowExA(0, kHostWindowClass, "fxhost", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

void Pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
}

// One effect's set, prepared engine and open editor; all released in reverse.
class EditorSession {
public:
    EditorSession(const PlugInRow& row, const std::vector<ParameterSetting>& settings) {
        if (row.parameterFactory == nullptr || (set = row.parameterFactory()) == nullptr)
            throw HostError("effect " + row.name + " has no parameter set in this module build");
        for (const ParameterSetting& setting : settings)
            set->setValue(set, setting.index, setting.value);
        host.modeAnswer = VC_HOST_MODE_2;   // keeps the module's default settings as they are
        if (row.engineFactory == nullptr ||
            (engine = row.engineFactory(&hostkit::AnswerHostRequest, &host, set)) == nullptr)
            throw HostError("effect " + row.name + " has no engine in this module build");
        AudioFormat format{kRate, kChannels, 0, 16};
        const intptr_t status =
            engine->dispatch(engine, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format), 0);
        if (status != 0)
            throw HostError(row.name + ": the engine refused 44100 Hz stereo");
        if (row.editorFactory == nullptr || (editor = row.editorFactory(set)) == nullptr)
            throw HostError("effect " + row.name + " has no editor in this module build");
        Op(VC_EDIT_ATTACH_ENGINE, reinterpret_cast<intptr_t>(engine));
        Op(VC_EDIT_OPEN, reinterpret_cast<intptr_t>(&format));
        Op(VC_EDIT_SHOW);
        Op(VC_EDIT_GET_FRAME, reinterpret_cast<intptr_t>(&frame));
        if (frame == nullptr)
            throw HostError(row.name + ": the editor made no window (is there a display?)");
    }
    ~EditorSession() {
        if (editor != nullptr) {
            Op(VC_EDIT_CLOSE);
            Op(VC_EDIT_RELEASE);
        }
        if (engine != nullptr) {
            engine->dispatch(engine, VC_OP_RELEASE, 0, 0);
            engine->dispatch(engine, VC_OP_CLOSE, 0, 0);
        }
        if (set != nullptr)
            set->release(set);
    }
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    int32_t Op(int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
        return editor->dispatch(editor, opcode, a, b);
    }
    HWND Frame() const { return frame; }
    // The editor's values as the engine holds them.
    std::vector<ParameterDescription> Values() {
        OpcodesInterface* probe = set->clone(set);
        probe->setSelection(probe, VC_SELECT_ALL);
        engine->report(engine, probe, VC_SELECT_ALL);
        auto values = DescribeParameters(probe, kRate);
        probe->release(probe);
        return values;
    }

private:
    HostAnswers host;
    OpcodesInterface* set = nullptr;
    EngineInterface* engine = nullptr;
    EditorInterface* editor = nullptr;
    HWND frame = nullptr;
};

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    PutBig32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBig32(png, Crc32(body.data(), body.size()));
}

// An RGB PNG whose image data is a zlib stream of stored (uncompressed) blocks.
void WritePng(const std::string& path, int32_t width, int32_t height,
              const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * width));
    for (int32_t y = 0; y < height; ++y) {
        raw.push_back(0);   // no filter
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at),
                 raw.begin() + static_cast<long>(at + n));
        at += n;
        if (last)
            break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(z, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, static_cast<uint32_t>(width));
    PutBig32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8-bit RGB
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!file)
        throw HostError(path + ": cannot write the screenshot");
}

// The whole frame, caption included, as it is on the screen.
void Screenshot(HWND frame, const std::string& path) {
    // On screen in full, so every pixel is there to read back.
    SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(frame, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump(300);
    RECT r{};
    GetWindowRect(frame, &r);
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    if (width <= 0 || height <= 0)
        throw HostError("the editor frame has no size");
    const std::vector<uint32_t> pixels = ReadWindowPixels(frame, width, height, true);
    WritePng(path, width, height, pixels);
}

void PrintRows(EditorSession& session, const std::string& effect, std::ostream& out) {
    RECT r{};
    GetWindowRect(session.Frame(), &r);
    out << "editor: " << effect << ", frame " << (r.right - r.left) << " x " << (r.bottom - r.top)
        << "\n";
    for (const ParameterDescription& p : session.Values())
        if (p.user && (p.kind == 1 || p.kind == 2 || p.kind == 5))
            out << "  " << p.name << ": " << p.valueText << "\n";
}

}   // namespace

int RunEditorCommand(ModuleLoader& module, const CommandLine& line, std::ostream& out,
                     std::ostream&) {
    if (line.Positional().size() != 1)
        throw UsageError("editor takes one effect");
    const PlugInRow& row = module.FindEffect(line.Positional()[0]);
    const std::vector<ParameterSetting> settings =
        CommandLineSettings(row, line.Value("--preset"), line.All("--set"), kRate);
    HandResourcesToModule(module);
    HWND hostWindow = MakeHostWindow();
    frameClosed = false;
    {
        EditorSession session(row, settings);
        PrintRows(session, row.name, out);
        if (line.Has("--screenshot")) {
            Screenshot(session.Frame(), line.Value("--screenshot"));
            out << "screenshot: " << line.Value("--screenshot") << "\n";
        } else {
            out << "close the editor's frame to end\n";
            out.flush();
            while (!frameClosed)
                Pump(50);
        }
    }
    DestroyWindow(hostWindow);
    return 0;
}

bool WriteEditorScreenshot(ModuleLoader& module, const PlugInRow& row, const std::string& pngPath,
                           std::string* why) {
    try {
        HandResourcesToModule(module);
        EditorSession session(row, {});
        Screenshot(session.Frame(), pngPath);
        return true;
    } catch (const HostError& e) {
        if (why != nullptr)
            *why = e.what();
        return false;
    }
}
