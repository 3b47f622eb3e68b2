// Every effect's editor as the host gets it: the row's factories, an engine
// attached, the editor on its own thread with its frame shown, and the user's
// mouse and keys as real input through the window system.
#include "editor/KEasyUI.h"

#include "controls/WButton.h"
#include "controls/WDisplay.h"
#include "controls/WObject.h"
#include "controls/WSlider.h"
#include "host/module/ModuleState.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/editor/support/TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using editor_kit::Answer;
using editor_kit::Typist;

// Each name is looked up through VcGetCreatorOfPlugIn and also serves as a test parameter, so an
// effect added here runs through the whole EffectEditor suite and the lifetime test.
const char* const kEffects[] = {"Leveler", "Leveler Multi", "Reverb",        "AutoPanner",
                                "Chorus",  "Echo",          "StereoExpander"};

// The pointers start as null, and callers judge the lookup by them alone. A null `parameters`
// means the effect has no set, and its tests are skipped.
struct Factories {
    EngineFactory engine = nullptr;
    EditorFactory editor = nullptr;
    ParameterFactory parameters = nullptr;
};

Factories FactoriesOf(const char* name) {
    Factories f;
    VcGetCreatorOfPlugIn(name, 1, &f.engine, &f.editor, &f.parameters);
    return f;
}

// `index` is the parameter's index in the set, not the row's place in the editor, which is the
// position in the vector RowsOf returns. The texts are copies, so a Row does not depend on the
// set's strings.
struct Row {
    int32_t index;
    int32_t kind;
    float minimum;
    float maximum;
    std::string name;
    std::string unit;
};

// The rows a set should get: its editable user parameters, in order.
std::vector<Row> RowsOf(OpcodesInterface* set) {
    std::vector<Row> rows;
    for (int32_t i = 0; i < set->parameterCount; ++i) {
        if (!set->isUserParameter(set, i))
            continue;
        ParamInfo info{};
        // A set that leaves the unit alone then yields an empty text.
        info.unit = "";
        set->info(set, i, &info);
        // These are the kinds that get a row. ExpectedText prints kind 1 as a whole number and
        // kind 2 with two decimals, and asks the set itself for the text of kind 5.
        if (info.kind != 1 && info.kind != 2 && info.kind != 5)
            continue;
        // A null unit becomes "", because a std::string cannot be built from a null pointer.
        rows.push_back({i, info.kind, info.minimum, info.maximum, set->paramName(set, i),
                        info.unit ? info.unit : ""});
    }
    return rows;
}

// What a row's value text reads, from its value and unit.
std::string ExpectedText(OpcodesInterface* set, const Row& row, float sampleRate) {
    char text[64] = {};
    const float v = set->getValue(set, row.index);
    if (row.kind == 5) {
        // The set is told 40 bytes, and the line below ends the text at 39 characters whatever it
        // wrote. The tests cut names and units at the same length.
        set->valueText(set, row.index, text, 40);
        text[39] = '\0';
    } else if (row.kind == 1) {
        // The cast cuts toward zero, so 2.9 reads "2" and -2.9 reads "-2".
        std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
    } else {
        float shown = v;
        // Units are matched by exact spelling, and any other unit shows the value as stored. At
        // 44100, 0.01 in Hz reads "441.00" and 0.1 in kHz reads "4.41"; 0.25 in % reads "25.00".
        if (row.unit == "Hz" || row.unit == "HZ")
            shown = v * sampleRate;
        else if (row.unit == "kHz" || row.unit == "KHZ")
            shown = v * sampleRate * 0.001f;
        else if (row.unit == "%")
            shown = v * 100.0f;
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(shown));
    }
    return text;
}

// Gives a screen position in the window. A negative offset means the middle of that axis,
// otherwise it counts from the window's left or top edge: dx 150 with dy 14 is 150 right of and 14
// below the corner.
POINT CentreOf(HWND window, int32_t dx = -1, int32_t dy = -1) {
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{dx < 0 ? (r.left + r.right) / 2 : r.left + dx,
                 dy < 0 ? (r.top + r.bottom) / 2 : r.top + dy};
}

// The event carries no position and lands wherever the cursor is, so Click moves the cursor first.
// SendInput only queues the event, which is why tests wait with PumpUntil for its effect.
void Button(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

// Real input: the cursor moves there and the left button goes down and up,
// held for a moment as a hand holds it.
void Click(POINT at, int32_t times = 1) {
    SetCursorPos(at.x, at.y);
    for (int32_t i = 0; i < times; ++i) {
        Button(MOUSEEVENTF_LEFTDOWN);
        // With `times` at 2 the second press starts about 80 ms after the first, within the usual
        // double-click time, so the window sees a double click.
        Sleep(40);
        Button(MOUSEEVENTF_LEFTUP);
        Sleep(40);
    }
}

// Every test gets its own set, engine and editor, and only the host is shared. The editor lives on
// another thread, so a test may read its state after a SendMessageA that waits for that thread, or
// after polling with PumpUntil.
class EffectEditor : public ::testing::TestWithParam<const char*> {
protected:
    // One host serves the whole suite, all effects included, so a hook a test puts on it stays for
    // the next test unless it is cleared.
    static void SetUpTestSuite() { host = new test_host::Host(); }
    static void TearDownTestSuite() {
        delete host;
        host = nullptr;
    }

    void SetUp() override {
        factories = FactoriesOf(GetParam());
        ASSERT_NE(factories.editor, nullptr);
        // Without a set the test is skipped here. googletest still runs TearDown after a skip or a
        // failed assertion, which is why the members start as null and TearDown checks them.
        set = factories.parameters ? factories.parameters() : nullptr;
        if (set == nullptr)
            GTEST_SKIP() << GetParam() << " has no parameter set yet";
        engine = factories.engine(nullptr, nullptr, set);
        ASSERT_NE(engine, nullptr);
        // The engine is prepared and the editor opened with this same format. Its rate of 44100 is
        // the one the tests hand to ExpectedText.
        AudioFormat format{44100, 2, 0, 16};
        ASSERT_EQ(engine->dispatch(engine, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format), 0),
                  0);
        iface = factories.editor(set);
        ASSERT_NE(iface, nullptr);
        editor = static_cast<KEasyUI*>(iface->owner);
        // The engine is attached before the editor opens, so it is there when the controls are
        // built. Opcode VC_EDIT_GET_FRAME writes the window into `frame`, which stays null if
        // there is none.
        Op(VC_EDIT_ATTACH_ENGINE, reinterpret_cast<intptr_t>(engine));
        Op(VC_EDIT_OPEN, reinterpret_cast<intptr_t>(&format));
        Op(VC_EDIT_SHOW);
        Op(VC_EDIT_GET_FRAME, reinterpret_cast<intptr_t>(&frame));
        ASSERT_NE(frame, nullptr);
        // The rows are read from the set and not from the editor, so the tests compare the editor
        // with a separate reading of the parameter table.
        rows = RowsOf(set);
        Settle();
    }
    // Takes things down in the reverse order of SetUp: the editor that uses the engine goes first,
    // then the engine built over the set, then the set.
    void TearDown() override {
        if (iface != nullptr) {
            Op(VC_EDIT_CLOSE);
            Op(VC_EDIT_RELEASE);
        }
        if (engine != nullptr) {
            engine->dispatch(engine, VC_OP_RELEASE, 0, 0);
            engine->dispatch(engine, VC_OP_CLOSE, 0, 0);
        }
        if (set != nullptr)
            set->release(set);
        // A skipped test leaves out the unload check. In the others VcCanUnloadDll has to answer 0
        // now that editor, engine and set are released.
        if (!IsSkipped()) {
            EXPECT_EQ(VcCanUnloadDll(), 0);
        }
    }
    int32_t Op(int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
        return iface->dispatch(iface, opcode, a, b);
    }
    // Lets the editor thread work off what it was sent and paint.
    void Settle() {
        host->PumpFor(30);
        // The first pumping lets pending changes arrive, then the frame and all its children are
        // painted at once, so a later ReadBack finds the pixels of the current state.
        RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        host->PumpFor(30);
    }
    // The value in effect in the engine, through its report entry.
    float EngineValue(int32_t index) {
        // The engine writes into a fresh set made for this one question, so polling leaves the
        // editor's set alone. If the engine wrote nothing, the factory's starting value would come
        // back.
        OpcodesInterface* probe = factories.parameters();
        engine->report(engine, probe, index);
        const float value = probe->getValue(probe, index);
        probe->release(probe);
        return value;
    }
    // Rows whose value the editor holds (opcode 8), shows (row value and text)
    // and the engine runs (its report) do not all agree; empty when they do.
    std::string Disagreement() {
        OpcodesInterface* inEngine = factories.parameters();
        OpcodesInterface* inEditor = factories.parameters();
        // Both sets are filled whole, the first from the engine and the second from the editor.
        // The loop then compares them row by row and gathers all faults into one text.
        engine->report(engine, inEngine, VC_SELECT_ALL);
        Op(VC_EDIT_EXPORT, reinterpret_cast<intptr_t>(inEditor), VC_SELECT_ALL);
        std::string fault;
        for (size_t r = 0; r < rows.size(); ++r) {
            const int32_t index = rows[r].index;
            const float runs = inEngine->getValue(inEngine, index);
            const float held = inEditor->getValue(inEditor, index);
            const float shown = editor->RowValue(static_cast<int32_t>(r));
            const std::string text = editor->ValueDisplay(static_cast<int32_t>(r))->text;
            // The expected text comes from the engine's value, so a row showing an outdated number
            // is found even if the editor agrees with itself.
            const std::string expected = ExpectedText(inEngine, rows[r], 44100);
            // A value kept in other units (a gain for decibels) comes back
            // with other last bits.
            const float slack = 1e-5f * std::fmax(1.0f, rows[r].maximum - rows[r].minimum);
            // The slack grows with the range but is at least 1e-5: a range of -12 to 12 allows
            // 2.4e-4, a range of 0 to 1 allows 1e-5. Texts must match exactly.
            if (std::fabs(runs - held) > slack || std::fabs(runs - shown) > slack ||
                text != expected) {
                char line[200] = {};
                std::snprintf(line, sizeof line,
                              " %s: engine %.9g, editor %.9g, row %.9g, text \"%s\" for \"%s\";",
                              rows[r].name.c_str(), static_cast<double>(runs),
                              static_cast<double>(held), static_cast<double>(shown), text.c_str(),
                              expected.c_str());
                fault += line;
            }
        }
        // The sets are counted references like the test's own, and must be gone before TearDown
        // asks whether the module can be unloaded.
        inEngine->release(inEngine);
        inEditor->release(inEditor);
        return fault;
    }
    // A press on a slider, handled on the editor thread before this returns.
    static void Press(WSlider* slider, int32_t x) {
        // SendMessageA returns once the slider's window procedure has handled the message, so
        // callers need no polling as they do after Click. Here `x` counts from the slider's left
        // edge, and 14 is half its height of 28.
        SendMessageA(slider->Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 14));
        SendMessageA(slider->Window(), WM_LBUTTONUP, 0, MAKELPARAM(x, 14));
    }
    // Returns the editor's row number, not the parameter index, or -1 if no row fits. It takes a
    // plain function pointer, so a lambda passed here cannot capture.
    int32_t RowWhere(bool (*fits)(const Row&)) {
        for (size_t r = 0; r < rows.size(); ++r)
            if (fits(rows[r]))
                return static_cast<int32_t>(r);
        return -1;
    }

    static test_host::Host* host;
    Factories factories;
    OpcodesInterface* set = nullptr;
    EngineInterface* engine = nullptr;
    EditorInterface* iface = nullptr;
    KEasyUI* editor = nullptr;
    HWND frame = nullptr;
    std::vector<Row> rows;
};

test_host::Host* EffectEditor::host = nullptr;

TEST_P(EffectEditor, RowsAndTextsFollowTheParameterTable) {
    // This has to be an ASSERT, because the loop below uses positions in `rows` as the editor's
    // row numbers.
    ASSERT_EQ(editor->RowCount(), static_cast<int32_t>(rows.size()));
    EXPECT_FLOAT_EQ(editor->DisplaySampleRate(), 44100.0f);
    OpcodesInterface* own = editor->OwnSet();
    for (size_t r = 0; r < rows.size(); ++r) {
        const int32_t row = static_cast<int32_t>(r);
        EXPECT_EQ(editor->RowParameter(row), rows[r].index);
        // The displays hold at most 39 characters, so longer names and units are expected to be
        // cut there.
        EXPECT_EQ(std::string(editor->NameDisplay(row)->text), rows[r].name.substr(0, 39));
        EXPECT_EQ(std::string(editor->UnitDisplay(row)->text), rows[r].unit.substr(0, 39));
        EXPECT_EQ(std::string(editor->ValueDisplay(row)->text), ExpectedText(own, rows[r], 44100))
            << rows[r].name;
    }
    // Fixed texts guard against the editor and ExpectedText sharing a mistake. "ms" is not a
    // converted unit, so the stored 500 shows as it is.
    if (std::strcmp(GetParam(), "Echo") == 0) {
        EXPECT_STREQ(editor->NameDisplay(0)->text, "Delay 1");
        EXPECT_STREQ(editor->ValueDisplay(0)->text, "500.00");
        EXPECT_STREQ(editor->UnitDisplay(0)->text, "ms");
    }
    if (std::strcmp(GetParam(), "StereoExpander") == 0) {
        EXPECT_STREQ(editor->UnitDisplay(0)->text, "%");
        EXPECT_STREQ(editor->ValueDisplay(0)->text, "25.00");   // the width at 0.25
    }
}

TEST_P(EffectEditor, AMousePressOnASliderMovesTheEnginesParameter) {
    const int32_t r = RowWhere([](const Row& row) { return row.kind != 5; });
    ASSERT_GE(r, 0);
    // Reading the flag clears it, so the 1 expected at the end can only come from this press.
    Op(VC_EDIT_TAKE_EDITED);
    WSlider* slider = editor->Slider(r);
    const int32_t before = slider->Position();
    // Three quarters along the track, away from the knob.
    const int32_t x = before > 60 ? 30 : 150;
    Click(CentreOf(slider->Window(), x, 14));
    ASSERT_TRUE(host->PumpUntil([&] { return slider->Position() != before; }, 3000))
        << "the press did not reach the slider";
    // The position is a whole number from 0 to 100 and the row's value follows from it: on a range
    // of -12 to 12, position 85 gives -12 + 0.85 * 24 = 8.4.
    const float expected =
        rows[r].minimum + slider->Position() / 100.0f * (rows[r].maximum - rows[r].minimum);
    // Pixel 30 should land near 15 and pixel 150 near 85. The tolerance is there because the exact
    // position depends on the width of the knob picture.
    EXPECT_NEAR(slider->Position(), x == 30 ? 15 : 85, 8);
    // The engine is told last, on the editor thread.
    EXPECT_TRUE(host->PumpUntil([&] { return EngineValue(rows[r].index) == expected; }, 3000))
        << "the engine holds " << EngineValue(rows[r].index) << ", the row " << expected;
    EXPECT_FLOAT_EQ(editor->RowValue(r), expected);
    EXPECT_EQ(Op(VC_EDIT_TAKE_EDITED), 1);
}

bool IsPercentRow(const Row& row) { return row.kind == 2 && row.unit == "%"; }
bool EndsAtTwelve(const Row& row) { return row.kind != 5 && row.maximum == 12.0f; }

TEST_P(EffectEditor, TypingIntoTheDialogReachesTheEngine) {
    // `fits` picks the row, and `stored` is the value in the set's own units: "12,5" typed into a
    // percent row is stored as 0.125.
    struct Entry {
        bool (*fits)(const Row&);
        const char* typed;
        float stored;
    };
    int32_t tried = 0;
    // The first entry checks the decimal comma and the division by 100. The second checks the
    // limit, since 99 lies above the maximum and must be stored as 12.
    for (const Entry& e : {Entry{IsPercentRow, "12,5", 0.125f}, Entry{EndsAtTwelve, "99", 12.0f}}) {
        const int32_t r = RowWhere(e.fits);
        if (r < 0)
            continue;
        ++tried;
        // The typist must be waiting before the double click, as it answers the dialog from its
        // own thread. It ends with this loop pass, and its destructor joins the thread.
        Typist typist(e.typed, Answer::Enter);
        Click(CentreOf(editor->ValueDisplay(r)->Window()), 2);
        const auto seen = typist.Seen();
        ASSERT_TRUE(seen.opened) << "a double click on row " << r << " opened no dialog";
        // The engine is told last, on the editor thread.
        EXPECT_TRUE(host->PumpUntil([&] { return EngineValue(rows[r].index) == e.stored; }, 3000))
            << rows[r].name << " holds " << EngineValue(rows[r].index);
        // The export waits for the editor's lock, which the edit holds until
        // the rows show what the engine took.
        EXPECT_EQ(Disagreement(), "") << "after typing into " << rows[r].name;
        EXPECT_FLOAT_EQ(editor->RowValue(r), e.stored);
    }
    if (tried == 0)
        GTEST_SKIP() << GetParam() << " has no percent row and none ending at 12";
}

// An engine may run another value than the one it was sent, or change a
// second parameter with it: the Leveler's link ties Volume Right to Volume
// Left (a new Leveler set starts linked). Every row, pressed at three places
// along its track.
TEST_P(EffectEditor, AfterEverySliderMoveTheRowsHoldWhatTheEngineRuns) {
    for (size_t r = 0; r < rows.size(); ++r)
        for (int32_t x : {150, 30, 170}) {
            // The presses swing from right to left and back, so the knob travels far each time.
            // Changes add up from row to row, as nothing is reset in between.
            Press(editor->Slider(static_cast<int32_t>(r)), x);
            // All rows are compared, not just the pressed one, so a second parameter the engine
            // changed along with it is noticed too.
            EXPECT_EQ(Disagreement(), "") << "after a press on " << rows[r].name << " at " << x;
        }
}

// The preset button: the host's dialog changes the editor's set, the engine
// takes it and may not take all of it as given.
TEST_P(EffectEditor, AfterThePresetDialogTheRowsHoldWhatTheEngineRuns) {
    int32_t dialogs = 0;
    // The hook captures locals of this test by reference while the host outlives the test, so it
    // is taken off again below.
    host->presetDialog = [&](HWND, const char*, OpcodesInterface* s, char*) {
        ++dialogs;
        for (size_t r = 0; r < rows.size(); ++r) {
            // Rows get different places in their range: 0.9, 0.8 and so on down to 0.2 for the
            // eighth, after which the ninth starts again at 0.9.
            const float along = 0.9f - 0.1f * static_cast<float>(r % 8);
            s->setValue(s, rows[r].index,
                        rows[r].minimum + along * (rows[r].maximum - rows[r].minimum));
        }
        return 1;
    };
    // Both messages are handled on the editor thread before SendMessageA returns. The test counts
    // on the hook having run by then, as it reads the counter right after.
    HWND button = editor->presetButton->Window();
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    host->presetDialog = nullptr;
    ASSERT_EQ(dialogs, 1);
    EXPECT_EQ(Disagreement(), "");
}

TEST_P(EffectEditor, Opcode7FromTheHostThreadRefreshesTheRowsAndTheScreenShowsTheKnobs) {
    OpcodesInterface* source = factories.parameters();
    // Every row is set to 30 percent of its range, which is why the sliders must stand at 30
    // whatever their limits are.
    for (const Row& row : rows)
        source->setValue(source, row.index, row.minimum + 0.3f * (row.maximum - row.minimum));
    Op(VC_EDIT_IMPORT, reinterpret_cast<intptr_t>(source), VC_SELECT_ALL);
    Settle();
    OpcodesInterface* own = editor->OwnSet();
    for (size_t r = 0; r < rows.size(); ++r) {
        const int32_t row = static_cast<int32_t>(r);
        EXPECT_EQ(std::string(editor->ValueDisplay(row)->text), ExpectedText(own, rows[r], 44100));
        EXPECT_EQ(editor->Slider(row)->Position(), 30) << rows[r].name;
    }
    source->release(source);

    // Each slider shows its piece of the row picture with the knob where 30 puts it.
    int32_t rowWidth = 0, rowHeight = 0, knobWidth = 0, knobHeight = 0;
    const auto background = editor_kit::BitmapPixels(host->Resources(), 140, &rowWidth, &rowHeight);
    const auto knob = editor_kit::BitmapPixels(host->Resources(), 141, &knobWidth, &knobHeight);
    ASSERT_FALSE(background.empty());
    ASSERT_FALSE(knob.empty());
    // The knob travels over the slider's width less its own, and the result is cut to whole
    // pixels: a knob 30 wide gives 1.5 pixels a step and a left edge at 45.
    const int32_t knobLeft = static_cast<int32_t>(30 * ((180 - knobWidth) / 100.0f));
    const int32_t knobTop = (28 - knobHeight) / 2;
    for (size_t r = 0; r < rows.size(); ++r) {
        HWND slider = editor->Slider(static_cast<int32_t>(r))->Window();
        const auto shown = editor_kit::ReadBack(slider, 180, 28);
        int32_t wrong = 0;
        for (int32_t y = 0; y < 28; ++y)
            for (int32_t x = 0; x < 180; ++x) {
                const bool onKnob = x >= knobLeft && x < knobLeft + knobWidth && y >= knobTop &&
                                    y < knobTop + knobHeight;
                // The slider sits at (168, 2) in its row, so its pixel (0, 0) shows pixel (168, 2)
                // of the row picture. The picture is stored line by line, `rowWidth` pixels each.
                const uint32_t expected = onKnob ? knob[(y - knobTop) * knobWidth + (x - knobLeft)]
                                                 : background[(y + 2) * rowWidth + (x + 168)];
                // Wrong pixels are counted and reported once a row, since a check per pixel could
                // print 5040 failures.
                wrong += shown[y * 180 + x] != expected;
            }
        EXPECT_EQ(wrong, 0) << "row " << r << " of " << GetParam();
    }
}

TEST_P(EffectEditor, TheCaptionButtonRollsTheFrameUpAndDown) {
    RECT window{};
    GetWindowRect(frame, &window);
    const int32_t unrolled = window.bottom - window.top;
    // The button is where the frame answers hit code 10000 in its caption.
    POINT button{-1, -1};
    // Searches the top 30 pixel rows from the right edge leftwards, and both loops stop at the
    // first hit. That hit is the button's upper right corner, so the click goes two pixels further
    // in. WM_NCHITTEST takes screen coordinates, as the window rectangle does.
    for (int32_t x = window.right - 1; x > window.left && button.x < 0; --x)
        for (int32_t y = window.top; y < window.top + 30 && button.x < 0; ++y)
            if (SendMessageA(frame, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == 10000)
                button = POINT{x - 2, y + 2};
    ASSERT_GE(button.x, 0) << "no caption button";
    Click(button);
    const int32_t rolled =
        GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME) + 19;
    EXPECT_TRUE(host->PumpUntil([&] {
        RECT r{};
        GetWindowRect(frame, &r);
        return r.bottom - r.top == rolled;
    })) << "the frame was not rolled up: height "
        <<
        [&] {
            // Measures the height again for the message, and runs only if the expectation failed.
            RECT r{};
            GetWindowRect(frame, &r);
            return r.bottom - r.top;
        }()
        << " of " << unrolled << ", expected " << rolled << "; window at the button "
        << (WindowFromPoint(button) == frame) << ", foreground "
        << (GetForegroundWindow() == frame);
    // A second press within the double-click time would be a double click.
    host->PumpFor(GetDoubleClickTime() + 100);
    Click(button);
    EXPECT_TRUE(host->PumpUntil([&] {
        RECT r{};
        GetWindowRect(frame, &r);
        return r.bottom - r.top == unrolled;
    })) << "the frame was not rolled down again";
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectEditor, ::testing::ValuesIn(kEffects),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // googletest allows only letters, digits and underscores in these
                             // names, so "Leveler Multi" becomes "LevelerMulti".
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

TEST(EffectEditorLifetime, OpeningAndClosingEveryEditorFiftyTimesLeaksNothing) {
    test_host::Host host;
    struct Live {
        int32_t gdi, windows, threads;
    };
    // Some editors are released while still open, as a host may do.
    auto cycle = [](const Factories& f, OpcodesInterface* set, EngineInterface* engine,
                    bool close = true) {
        // An assertion that fails in here leaves only the lambda, not the test. The engine and the
        // set belong to the caller and stay alive from cycle to cycle.
        EditorInterface* e = f.editor(set);
        ASSERT_NE(e, nullptr);
        AudioFormat format{44100, 2, 0, 16};
        e->dispatch(e, VC_EDIT_ATTACH_ENGINE, reinterpret_cast<intptr_t>(engine), 0);
        e->dispatch(e, VC_EDIT_OPEN, reinterpret_cast<intptr_t>(&format), 0);
        if (close)
            e->dispatch(e, VC_EDIT_CLOSE, 0, 0);
        e->dispatch(e, VC_EDIT_RELEASE, 0, 0);
    };
    auto live = [&] {
        // Pumping first gives windows and threads that are just ending time to go before they are
        // counted.
        host.PumpFor(20);
        return Live{test_host::LiveGdiObjects(), test_host::LiveWindows(),
                    editor_kit::LiveThreads()};
    };

    // The three lists run in step: entry k of each belongs to the same effect, and effects without
    // a set are in none of them.
    std::vector<Factories> effects;
    std::vector<OpcodesInterface*> sets;
    std::vector<EngineInterface*> engines;
    for (const char* name : kEffects) {
        Factories f = FactoriesOf(name);
        OpcodesInterface* set = f.parameters ? f.parameters() : nullptr;
        if (set == nullptr)
            continue;
        EngineInterface* engine = f.engine(nullptr, nullptr, set);
        ASSERT_NE(engine, nullptr);
        AudioFormat format{44100, 2, 0, 16};
        engine->dispatch(engine, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format), 0);
        effects.push_back(f);
        sets.push_back(set);
        engines.push_back(engine);
        cycle(f, set, engine);   // first use may fill caches that stay
    }
    ASSERT_FALSE(effects.empty());
    // The baseline is taken after each effect has been opened once and with all sets and engines
    // alive, so the difference comes from the cycles alone.
    const Live before = live();
    // Rounds 9, 19, 29, 39 and 49 release the editors without closing them first.
    for (int32_t round = 0; round < 50; ++round)
        for (size_t k = 0; k < effects.size(); ++k)
            cycle(effects[k], sets[k], engines[k], round % 10 != 9);
    const Live after = live();
    EXPECT_EQ(after.gdi, before.gdi);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.threads, before.threads);
    // These two counts are compared with zero and not with the baseline, since no editor is open
    // at this point.
    EXPECT_EQ(WObject::LiveWindows(), 0);
    EXPECT_EQ(KStandardUI::LiveEditorWindows(), 0);

    for (size_t k = 0; k < effects.size(); ++k) {
        engines[k]->dispatch(engines[k], VC_OP_RELEASE, 0, 0);
        engines[k]->dispatch(engines[k], VC_OP_CLOSE, 0, 0);
        sets[k]->release(sets[k]);
    }
    EXPECT_EQ(VcCanUnloadDll(), 0);
}

}   // namespace
