#include "tools/host/validate/ValidateEditor.h"

#include "tools/host/commands/EditorCommand.h"
#include "tools/host/platform/ProcessResources.h"
#include "tools/host/validate/ValidateHarness.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

namespace validate {

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kChannels = 2;
constexpr int32_t kBlockFrames = 256;
constexpr int32_t kSliderIdBase = 3000;   // the generic editor's control ids of row r
constexpr int32_t kValueIdBase = 4000;
constexpr int32_t kValueFieldId = 303;   // the value-entry dialog's edit field
constexpr UINT kPostedCall = WM_APP + 1000;
constexpr int32_t kUserActionsPerRound = 3;
// Polls of 10 ms each for a dialog to open or an edit to arrive; only a lost
// double click runs out of them, and a lost one is retried, never failed.
constexpr int32_t kPolls = 300;
// A step that never ends is a deadlock: nothing here takes a second.
constexpr DWORD kDeadlockMs = 60000;
// Relative to a parameter's range: a stale value is off by far more.
constexpr float kTolerance = 1e-5f;

// ---- what the process holds ------------------------------------------------

struct Resources {
    int32_t windows = 0;
    int32_t gdiObjects = 0;
    int32_t threads = 0;
};

Resources Held() {
    Resources r;
    r.windows = process_resources::LiveWindows();
    r.gdiObjects = process_resources::LiveGdiObjects();
    r.threads = process_resources::LiveThreads();
    return r;
}

// ---- the host thread's message queue -----------------------------------------

void Pump(int32_t polls) {
    for (int32_t i = 0; i < polls; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

template <typename Done>
bool PumpUntil(Done done) {
    for (int32_t i = 0; i < kPolls; ++i) {
        if (done())
            return true;
        Pump(1);
    }
    return done();
}

void Button(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

// Real presses: the cursor goes there and the left button goes down and up.
void Click(POINT at, int32_t times) {
    SetCursorPos(at.x, at.y);
    for (int32_t i = 0; i < times; ++i) {
        Button(MOUSEEVENTF_LEFTDOWN);
        Pump(4);
        Button(MOUSEEVENTF_LEFTUP);
        Pump(4);
    }
}

POINT Within(HWND window, int32_t dx) {
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{dx < 0 ? (r.left + r.right) / 2 : r.left + dx, (r.top + r.bottom) / 2};
}

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[16] = {};
    if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
        GetClassNameA(window, name, sizeof name) > 0 && std::strcmp(name, "#32770") == 0 &&
        GetDlgItem(window, kValueFieldId) != nullptr) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND ValueDialog() {
    HWND found = nullptr;
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Keys as the dialog's own loop takes them: posted, in order.
void Type(HWND dialog, const std::string& text) {
    HWND field = GetDlgItem(dialog, kValueFieldId);
    PostMessageA(field, EM_SETSEL, 0, -1);
    for (char c : text)
        PostMessageA(field, WM_CHAR, static_cast<unsigned char>(c), 1);
    PostMessageA(field, WM_KEYDOWN, VK_RETURN, 1);
}

// ---- the effect --------------------------------------------------------------

struct Row {
    int32_t index = 0;
    int32_t kind = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    bool noEntry = false;   // the value-entry dialog stays closed
    std::string unit;
};

// The generic editor's rows: editable user parameters, in order.
std::vector<Row> RowsOf(OpcodesInterface* set) {
    std::vector<Row> rows;
    ParamInfo info{};
    for (int32_t i = 0; i < set->parameterCount; ++i) {
        if (!set->isUserParameter(set, i))
            continue;
        info = ParamInfo{};
        set->info(set, i, &info);
        if (info.kind == VC_PARAM_NUMBER_1 || info.kind == VC_PARAM_NUMBER ||
            info.kind == VC_PARAM_TEXT)
            rows.push_back({i, info.kind, info.minimum, info.maximum, info.untouched == 1,
                            info.unit ? info.unit : ""});
    }
    return rows;
}

// Rows whose typed number is the value itself or a percentage of it: none
// whose unit follows the sample rate.
bool TypedDirectly(const Row& row) {
    return row.kind == VC_PARAM_NUMBER && !row.noEntry && row.maximum > row.minimum &&
           VcDisplayScale(row.unit.c_str(), 0.0) != 0.0;
}

// The factor a typed-directly row shows its value with, in float as the editor takes it.
float TypedFactor(const Row& row) {
    return static_cast<float>(VcDisplayScale(row.unit.c_str(), 0.0));
}

struct HostData {
    std::atomic<int32_t> requests{0};
    void* info[8] = {};

    static int32_t VC_CDECL Answer(void* data, EngineInterface*, int32_t request, intptr_t value,
                                   intptr_t) {
        auto* self = static_cast<HostData*>(data);
        ++self->requests;
        if (request == VC_REQUEST_INFO && value != 0)
            *reinterpret_cast<void**>(value) = self->info;
        return 0;   // no host mode 2; a tail block is refused
    }
};

class EditorRun;

// The host's observer: starts, stops, switch changes and report requests of
// the engine refresh the open editor, from the thread that caused them.
struct Observer {
    EngineObserver base{&Notify};
    EditorRun* run = nullptr;
    static intptr_t VC_CDECL Notify(EngineObserver* o, int32_t event, intptr_t a, intptr_t b);
};

class EditorRun {
public:
    EditorRun(const PlugInRow& r, int32_t roundCount, uint64_t seed, VcCanUnloadDllFn unload)
        : row(r), rounds(roundCount), random(seed), hostRandom(seed ^ 0x9E3779B97F4A7C15ull),
          canUnload(unload) {}

    std::vector<EditorOutcome> Run();
    void RefreshFromObserver(OpcodesInterface* source, int32_t selection);

private:
    void Fail(const std::string& check, const std::string& fault) {
        outcomes.push_back({check, inputs, fault});
    }
    void Pass(const std::string& check) { outcomes.push_back({check, inputs, ""}); }
    void Check(bool ok, const std::string& check, const std::string& fault) {
        if (ok)
            Pass(check);
        else
            Fail(check, fault);
    }
    void Step(const char* what) {
        phase = what;
        ++progress;
    }
    bool Setup();
    void Teardown();
    bool OpenEditor();
    void ReleaseEditor(bool closeFirst);
    void LockPumping();
    int32_t Op(int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
        return editor->dispatch(editor, opcode, a, b);
    }
    HWND Control(int32_t id) const { return GetDlgItem(content, id); }
    bool MoveSlider(int32_t r, float knobAt);
    // Opens row r's dialog and types `text`; false when no dialog opened.
    bool EnterValue(int32_t r, const std::string& text, bool answer);
    void UserAction();
    void AudioLoop();
    void HostLoop();
    void HostOperation();
    void FinalEdit();
    void Watchdog();

    const PlugInRow& row;
    int32_t rounds;
    Random random;       // the host thread's main line: user actions and editor lifetimes
    Random hostRandom;   // the host operations thread
    VcCanUnloadDllFn canUnload;
    std::string inputs;
    std::vector<EditorOutcome> outcomes;
    std::vector<Row> rows;

    HostData hostData;
    Observer observer;
    OpcodesInterface* set = nullptr;       // the engine's and the editor's factory set
    OpcodesInterface* hostSet = nullptr;   // the host thread's imports and exports
    OpcodesInterface* refreshSet = nullptr;
    EngineInterface* engine = nullptr;

    std::mutex editorLock;   // the host's own: guards `editor` against release
    EditorInterface* editor = nullptr;
    HWND frame = nullptr;
    HWND content = nullptr;

    std::atomic<bool> stopAudio{false};
    std::atomic<bool> stopHost{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> hostOperations{0};
    std::atomic<int64_t> progress{0};
    std::atomic<const char*> phase{"setup"};
    std::atomic<bool> finished{false};
};

intptr_t VC_CDECL Observer::Notify(EngineObserver* o, int32_t event, intptr_t a, intptr_t b) {
    auto* self = reinterpret_cast<Observer*>(o);
    if (event == VC_EVENT_STARTED || event == VC_EVENT_STOPPED || event == VC_EVENT_SWITCHES)
        self->run->RefreshFromObserver(nullptr, VC_SELECT_ALL);
    else if (event == VC_EVENT_REPORT_REQUEST && a != 0)
        self->run->RefreshFromObserver(reinterpret_cast<OpcodesInterface*>(a),
                                       static_cast<int32_t>(b));
    return 0;
}

// The engine's values into the editor: what a host does when the engine changed.
void EditorRun::RefreshFromObserver(OpcodesInterface* source, int32_t selection) {
    OpcodesInterface* target = source != nullptr ? source : refreshSet;
    target->setSelection(target, selection);
    engine->report(engine, target, selection);
    std::lock_guard<std::mutex> guard(editorLock);
    if (editor != nullptr)
        editor->dispatch(editor, VC_EDIT_IMPORT, reinterpret_cast<intptr_t>(target), selection);
}

// Waits for the host's lock while serving what the editor thread sends to the
// host's windows: the editor thread may be waiting for that while the holder
// waits for the editor thread.
void EditorRun::LockPumping() {
    while (!editorLock.try_lock()) {
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_SENDMESSAGE);
    }
}

bool EditorRun::Setup() {
    set = row.parameterFactory();
    hostSet = row.parameterFactory();
    refreshSet = row.parameterFactory();
    if (set == nullptr || hostSet == nullptr || refreshSet == nullptr) {
        Fail("editor", "the parameter factory made no set");
        return false;
    }
    rows = RowsOf(set);
    engine = row.engineFactory(&HostData::Answer, &hostData, set);
    if (engine == nullptr) {
        Fail("editor", "the engine factory made no engine");
        return false;
    }
    AudioFormat format{kRate, kChannels, 0, 16};
    if (engine->dispatch(engine, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format), 0) != 0 ||
        engine->dispatch(engine, VC_OP_START, 0, 0) != 0) {
        Fail("editor", "the engine refused 44100 Hz stereo");
        return false;
    }
    observer.run = this;
    engine->dispatch(engine, VC_OP_SET_OBSERVER, reinterpret_cast<intptr_t>(&observer), 0);
    return true;
}

void EditorRun::Teardown() {
    if (engine != nullptr) {
        engine->dispatch(engine, VC_OP_SET_OBSERVER, 0, 0);
        engine->dispatch(engine, VC_OP_STOP, 0, 0);
        engine->dispatch(engine, VC_OP_RELEASE, 0, 0);
        engine->dispatch(engine, VC_OP_CLOSE, 0, 0);
        engine = nullptr;
    }
    for (OpcodesInterface** s : {&set, &hostSet, &refreshSet})
        if (*s != nullptr) {
            (*s)->release(*s);
            *s = nullptr;
        }
}

bool EditorRun::OpenEditor() {
    Step("opening an editor");
    EditorInterface* made = row.editorFactory(set);
    if (made == nullptr) {
        Fail("editor", "the editor factory made no editor");
        return false;
    }
    AudioFormat format{kRate, kChannels, 0, 16};
    made->dispatch(made, VC_EDIT_ATTACH_ENGINE, reinterpret_cast<intptr_t>(engine), 0);
    made->dispatch(made, VC_EDIT_OPEN, reinterpret_cast<intptr_t>(&format), 0);
    made->dispatch(made, VC_EDIT_SHOW, 0, 0);
    HWND madeFrame = nullptr;
    made->dispatch(made, VC_EDIT_GET_FRAME, reinterpret_cast<intptr_t>(&madeFrame), 0);
    LockPumping();
    editor = made;
    frame = madeFrame;
    content = madeFrame != nullptr ? FindWindowExA(madeFrame, nullptr, "AudioUI", nullptr)
                                   : nullptr;
    editorLock.unlock();
    if (content == nullptr) {
        Fail("editor", "the editor made no window (is there a display?)");
        ReleaseEditor(true);
        return false;
    }
    SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    Pump(2);
    return true;
}

// A host may release an open editor; the editor closes itself first.
void EditorRun::ReleaseEditor(bool closeFirst) {
    Step(closeFirst ? "closing and releasing an editor" : "releasing an open editor");
    LockPumping();
    EditorInterface* going = editor;
    if (closeFirst)
        going->dispatch(going, VC_EDIT_CLOSE, 0, 0);
    going->dispatch(going, VC_EDIT_RELEASE, 0, 0);
    editor = nullptr;
    frame = content = nullptr;
    editorLock.unlock();
}

// A press on the track away from the knob moves the knob there.
bool EditorRun::MoveSlider(int32_t r, float knobAt) {
    HWND slider = Control(kSliderIdBase + r);
    if (slider == nullptr)
        return false;
    Click(Within(slider, knobAt > 0.5f ? 5 + random.Below(35) : 140 + random.Below(35)), 1);
    return true;
}

bool EditorRun::EnterValue(int32_t r, const std::string& text, bool answer) {
    HWND display = Control(kValueIdBase + r);
    if (display == nullptr)
        return false;
    Click(Within(display, -1), 2);
    HWND dialog = nullptr;
    if (!PumpUntil([&] { return (dialog = ValueDialog()) != nullptr; }))
        return false;
    if (answer) {
        Type(dialog, text);
        PumpUntil([] { return ValueDialog() == nullptr; });
    }
    return true;
}

std::string TypedText(const Row& row, float value) {
    char text[32] = {};
    const float factor = TypedFactor(row);
    std::snprintf(text, sizeof text, "%.3f",
                  static_cast<double>(factor == 1.0f ? value : value * factor));
    return text;
}

void EditorRun::UserAction() {
    if (rows.empty())
        return;
    Step("a user edit");
    const int32_t r = random.Below(static_cast<int32_t>(rows.size()));
    if (random.Below(4) != 0 || !TypedDirectly(rows[r])) {
        MoveSlider(r, random.Between(0.0f, 1.0f));
        return;
    }
    EnterValue(r, TypedText(rows[r], random.Between(rows[r].minimum, rows[r].maximum)), true);
}

void EditorRun::AudioLoop() {
    std::vector<std::vector<float>> samples(kChannels, std::vector<float>(kBlockFrames));
    float* channels[kChannels] = {samples[0].data(), samples[1].data()};
    alignas(8) uint8_t record[96] = {};   // AudioBlock: inputs at 32, count at 48, in place at 76
    float** inputs = channels;
    std::memcpy(record + 32, &inputs, sizeof inputs);
    const int32_t count = kBlockFrames;
    const int32_t inPlace = 1;
    std::memcpy(record + 48, &count, sizeof count);
    std::memcpy(record + 76, &inPlace, sizeof inPlace);
    Random noise(CaseSeed(1, row.name + "|editor audio"));
    while (!stopAudio) {
        for (auto& c : samples)
            for (float& v : c)
                v = 0.25f * noise.Noise();
        engine->process(engine, reinterpret_cast<AudioBlock*>(record));
        ++blocks;
    }
}

void EditorRun::HostOperation() {
    const int32_t op = hostRandom.Below(6);
    switch (op) {
    case 0: {   // a preset: new values into the engine and the editor
        for (const Row& r : rows)
            hostSet->setValue(hostSet, r.index, hostRandom.Between(r.minimum, r.maximum));
        engine->apply(engine, hostSet, VC_SELECT_ALL);
        std::lock_guard<std::mutex> guard(editorLock);
        if (editor != nullptr)
            editor->dispatch(editor, VC_EDIT_IMPORT, reinterpret_cast<intptr_t>(hostSet),
                             VC_SELECT_ALL);
        break;
    }
    case 1: {   // the editor's values out
        std::lock_guard<std::mutex> guard(editorLock);
        if (editor != nullptr) {
            editor->dispatch(editor, VC_EDIT_EXPORT, reinterpret_cast<intptr_t>(hostSet),
                             VC_SELECT_ALL);
            editor->dispatch(editor, VC_EDIT_TAKE_EDITED, 0, 0);
        }
        break;
    }
    case 2:   // the refresh request: the observer reports the engine into the set and imports it
        engine->dispatch(engine, VC_OP_REPORT_VIA_OBSERVER, reinterpret_cast<intptr_t>(hostSet),
                         VC_SELECT_ALL);
        break;
    case 3:   // bypass on and off: the engine stops and starts, the observer hears it
        engine->dispatch(engine, VC_OP_SET_BYPASS, 0, 1);
        engine->dispatch(engine, VC_OP_SET_BYPASS, 0, 0);
        break;
    case 4: {   // mute on and off
        int32_t words[2] = {0, 1};
        engine->dispatch(engine, VC_OP_SET_SWITCHES, reinterpret_cast<intptr_t>(words), 0);
        words[1] = 0;
        engine->dispatch(engine, VC_OP_SET_SWITCHES, reinterpret_cast<intptr_t>(words), 0);
        break;
    }
    default: {   // a call run on the editor thread, as any thread may hand one over
        std::lock_guard<std::mutex> guard(editorLock);
        if (content != nullptr) {
            struct Record {
                int32_t unused[5];
                void(VC_CDECL* function)(void*);
            } call{{}, [](void*) {}};
            SendMessageA(content, kPostedCall, 0, reinterpret_cast<LPARAM>(&call));
        }
        break;
    }
    }
}

void EditorRun::HostLoop() {
    while (!stopHost) {
        HostOperation();
        ++hostOperations;
        Sleep(static_cast<DWORD>(hostRandom.Below(3)));
    }
}

// Nothing moves on: report where the host thread stopped and end the process,
// since threads that wait for each other can never be torn down.
void EditorRun::Watchdog() {
    int64_t seen = progress;
    DWORD still = 0;
    while (!finished) {
        Sleep(100);
        if (progress != seen) {
            seen = progress;
            still = 0;
            continue;
        }
        still += 100;
        if (still >= kDeadlockMs) {
            std::cout << "FAIL " << row.name << " [editor] " << inputs << ": deadlock while "
                      << phase.load() << " (" << blocks.load() << " blocks, "
                      << hostOperations.load() << " host operations)" << std::endl;
            std::_Exit(1);
        }
    }
}

// The settled end: the host's last preset, then one slider move and one typed
// value; the engine must hold the editor's values and the typed one.
void EditorRun::FinalEdit() {
    if (!OpenEditor())
        return;
    Step("the last edit");
    for (const Row& r : rows)
        hostSet->setValue(hostSet, r.index, random.Between(r.minimum, r.maximum));
    engine->apply(engine, hostSet, VC_SELECT_ALL);
    engine->report(engine, hostSet, VC_SELECT_ALL);
    Op(VC_EDIT_IMPORT, reinterpret_cast<intptr_t>(hostSet), VC_SELECT_ALL);
    Op(VC_EDIT_TAKE_EDITED);
    std::string fault;
    int32_t typedRow = -1;
    float typedValue = 0.0f;
    if (!rows.empty()) {
        const int32_t slid = random.Below(static_cast<int32_t>(rows.size()));
        const Row& s = rows[slid];
        const float knobAt =
            s.maximum > s.minimum
                ? (hostSet->getValue(hostSet, s.index) - s.minimum) / (s.maximum - s.minimum)
                : 0.0f;
        bool moved = false;
        for (int32_t attempt = 0; attempt < 3 && !moved; ++attempt) {
            MoveSlider(slid, knobAt);
            moved = PumpUntil([&] { return Op(VC_EDIT_TAKE_EDITED) != 0; });
        }
        if (!moved)
            fault = "a press on the slider of row " + std::to_string(slid) + " changed nothing";
        for (int32_t r = 0; r < static_cast<int32_t>(rows.size()); ++r)
            if (TypedDirectly(rows[(slid + 1 + r) % rows.size()])) {
                typedRow = (slid + 1 + r) % static_cast<int32_t>(rows.size());
                break;
            }
        if (typedRow >= 0) {
            const Row& t = rows[typedRow];
            const std::string text = TypedText(t, random.Between(t.minimum, t.maximum));
            // The inverse rounded once from double: 0.01 per percent, as the editor uses.
            typedValue = std::strtof(text.c_str(), nullptr) *
                         static_cast<float>(1.0 / VcDisplayScale(t.unit.c_str(), 0.0));
            bool entered = false;
            for (int32_t attempt = 0; attempt < 3 && !entered; ++attempt)
                entered = EnterValue(typedRow, text, true);
            if (!entered && fault.empty())
                fault = "no value dialog opened on row " + std::to_string(typedRow);
            // The dialog is gone before the editor thread has taken the number;
            // it marks the edit under its lock and holds that lock until the
            // engine has the value, so the export below waits for the apply.
            if (entered && !PumpUntil([&] { return Op(VC_EDIT_TAKE_EDITED) != 0; }) &&
                fault.empty())
                fault = "the value typed into row " + std::to_string(typedRow) + " changed nothing";
        }
    }
    Pump(5);
    stopAudio = true;
    Step("stopping the audio thread");

    OpcodesInterface* inEngine = row.parameterFactory();
    OpcodesInterface* inEditor = row.parameterFactory();
    Op(VC_EDIT_EXPORT, reinterpret_cast<intptr_t>(inEditor), VC_SELECT_ALL);
    inEngine->setSelection(inEngine, VC_SELECT_ALL);
    engine->report(engine, inEngine, VC_SELECT_ALL);
    for (const Row& r : rows) {
        const float e = inEngine->getValue(inEngine, r.index);
        const float shown = inEditor->getValue(inEditor, r.index);
        // An engine may keep a value in its own units (a gain for decibels):
        // the round trip may differ in the last bits.
        if (fault.empty() &&
            std::fabs(e - shown) > kTolerance * std::fmax(1.0f, r.maximum - r.minimum))
            fault = "parameter " + std::to_string(r.index) + ": the engine holds " + FloatText(e) +
                    ", the editor " + FloatText(shown);
    }
    if (fault.empty() && typedRow >= 0) {
        const Row& t = rows[typedRow];
        const float e = inEngine->getValue(inEngine, t.index);
        if (std::fabs(e - typedValue) > kTolerance * (t.maximum - t.minimum))
            fault = "parameter " + std::to_string(t.index) + " was typed as " +
                    FloatText(typedValue) + ", the engine holds " + FloatText(e);
    }
    inEngine->release(inEngine);
    inEditor->release(inEditor);
    if (fault.empty())
        Pass("editor: the engine holds the last edit");
    else
        Fail("editor: the engine holds the last edit", fault);
    ReleaseEditor(random.Below(2) == 0);
}

std::vector<EditorOutcome> EditorRun::Run() {
    inputs = std::to_string(rounds) + " rounds";
    std::thread watchdog([this] { Watchdog(); });
    if (Setup() && OpenEditor()) {
        // The first editor and the first dialog may fill caches that stay.
        for (int32_t r = 0; r < static_cast<int32_t>(rows.size()); ++r)
            if (TypedDirectly(rows[r])) {
                EnterValue(r, TypedText(rows[r], hostSet->getValue(hostSet, rows[r].index)), true);
                break;
            }
        ReleaseEditor(true);
        Pump(5);
        const Resources before = Held();
        std::thread audio([this] { AudioLoop(); });
        std::thread host([this] { HostLoop(); });
        int32_t starved = 0;
        for (int32_t round = 0; round < rounds; ++round) {
            Pump(random.Below(5));   // a while without an editor
            if (!OpenEditor())
                break;
            const int64_t blocksBefore = blocks;
            const int64_t operationsBefore = hostOperations;
            const int32_t actions = 1 + random.Below(kUserActionsPerRound);
            for (int32_t a = 0; a < actions; ++a) {
                UserAction();
                Pump(random.Below(3));
            }
            // The editor goes at a moment of the seed's choosing: closed first,
            // released while open, or released under an open value dialog.
            const int32_t how = random.Below(3);
            const int32_t open = random.Below(static_cast<int32_t>(rows.size()) + 1);
            if (how == 2 && open < static_cast<int32_t>(rows.size()) && TypedDirectly(rows[open]))
                EnterValue(open, "", false);
            Step("waiting for the other threads");
            // Both threads went on while this editor lived.
            if (!PumpUntil(
                    [&] { return blocks > blocksBefore && hostOperations > operationsBefore; }))
                ++starved;
            ReleaseEditor(how == 0);
        }
        stopHost = true;
        Step("stopping the host thread");
        host.join();
        FinalEdit();
        audio.join();
        Check(starved == 0, "editor: every thread made progress in every round",
              std::to_string(starved) + " rounds without a block or a host operation");
        Pump(5);
        const Resources after = Held();
        std::string leaks;
        if (after.windows != before.windows)
            leaks += " windows " + std::to_string(before.windows) + " -> " +
                     std::to_string(after.windows);
        if (after.gdiObjects != before.gdiObjects)
            leaks += " GDI objects " + std::to_string(before.gdiObjects) + " -> " +
                     std::to_string(after.gdiObjects);
        if (after.threads != before.threads)
            leaks += " threads " + std::to_string(before.threads) + " -> " +
                     std::to_string(after.threads);
        Check(leaks.empty(), "editor: windows, GDI objects and threads as before", "held:" + leaks);
    }
    Teardown();
    if (canUnload != nullptr) {
        const int32_t live = canUnload();
        Check(live == 0, "editor: the module can unload",
              std::to_string(live) + " objects still alive");
    }
    inputs += ", " + std::to_string(blocks.load()) + " blocks, " +
              std::to_string(hostOperations.load()) + " host operations";
    finished = true;
    watchdog.join();
    return outcomes;
}

}   // namespace

const char* EditorsMissing() { return nullptr; }

// Under Wine without a window manager, hiding a captioned window (the value
// dialog, a closing frame) waits two seconds for an answer that never comes.
// The X11 driver reads whether to leave windows unmanaged when it loads, at
// the first window; the setting is taken away again once it has been read.
void PrepareEditorHost(ModuleLoader& module) {
    HKEY key = nullptr;
    std::string path;
    if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr) {
        char program[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, program, sizeof program);
        const char* name = program;
        for (const char* p = program; *p; ++p)
            if (*p == '\\' || *p == '/')
                name = p + 1;
        path = std::string("Software\\Wine\\AppDefaults\\") + name + "\\X11 Driver";
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS)
            RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    }
    HandResourcesToModule(module);
    if (key != nullptr) {
        RegDeleteValueA(key, "Managed");
        RegCloseKey(key);
    }
}

std::vector<EditorOutcome> ValidateEditor(const PlugInRow& row, int32_t rounds, uint64_t seed,
                                          VcCanUnloadDllFn canUnload) {
    if (row.editorFactory == nullptr)
        return {{"editor", "", "the row has no editor factory"}};
    return EditorRun(row, rounds, seed, canUnload).Run();
}

}   // namespace validate
