// The generic editor over a parameter set made for it: every unit the editor
// converts, both number kinds, a text row, rows the editor must leave out and
// one closed to typing. The editor is embedded in a host window (opcodes 28
// and 30), so everything runs on the test thread.
#include "editor/KEasyUI.h"

#include "controls/WDisplay.h"
#include "controls/WSlider.h"
#include "framework/KParameterSet.h"
#include "host/module/EditorBridge.h"
#include "host/module/ModuleState.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/editor/support/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using editor_kit::Answer;
using editor_kit::RecordingEngine;
using editor_kit::Typist;

// These are parameter indexes and must keep the order of kRowParams. They are not row numbers: the
// two part after kMode, because kHidden and kOddKind get no row.
enum RowIndex : int32_t {
    kRate,
    kCutoff,
    kMix,
    kTrim,
    kSteps,
    kBack,
    kGain,
    kMode,
    kHidden,
    kOddKind,
    kLocked,
    kCount
};

constexpr ParamSpec kRowParams[kCount] = {
    {"rate", "Rate", VC_PARAM_NUMBER, 0.0f, 0.5f, 0.001f, "Hz", 0, 0.01f, 0, true},
    {"cut", "Cutoff", VC_PARAM_NUMBER, 0.0f, 0.5f, 0.001f, "kHz", 1, 0.1f, 0, true},
    {"mix", "Mix", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 2, 0.25f, 0, true},
    {"trim", "Trim", VC_PARAM_NUMBER, 0.0f, 10.0f, 0.1f, "Hz ", 3, 3.0f, 0, true},
    {"stp", "Steps", VC_PARAM_NUMBER_1, -5.0f, 5.0f, 1.0f, "", 4, 2.9f, 0, true},
    {"bck", "Back", VC_PARAM_NUMBER_1, -5.0f, 5.0f, 1.0f, "", 5, -2.9f, 0, true},
    {"gain", "Gain", VC_PARAM_NUMBER, -12.0f, 12.0f, 0.1f, "dB", 6, 0.0f, 0, true},
    {"mode", "Mode", VC_PARAM_TEXT, 0.0f, 2.0f, 1.0f, " ", 7, 1.0f, 0, true},
    {"hid", "Hidden", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.1f, "", 8, 0.5f, 0, false},
    {"odd", "Odd Kind", 3, 0.0f, 1.0f, 0.1f, "", 9, 0.5f, 0, true},
    {"lock", "Locked", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.1f, "", 10, 0.5f, 0, true},
};
constexpr int32_t kRowDefaultOrder[kCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr ParamTable kRowTable = {"Rows", kCount, kRowParams, kRowDefaultOrder};

// Rows the editor builds: every editable user parameter.
constexpr int32_t kBuiltRows = 9;
constexpr int32_t kGainRow = 6;
// Parameter 10 stands in row 8, as parameters 8 and 9 are left out. Up to row 7 the row number and
// the parameter index are the same.
constexpr int32_t kLockedRow = 8;

class RowSet : public KParameterSet<RowSet, kCount> {
public:
    RowSet() : KParameterSet(kRowTable) {}
    void GetValueText(int32_t index, char* buffer, int32_t size) override {
        // Only the text row writes anything; for other parameters the buffer stays as it was
        // handed in. Peek reads the stored value, so 2 gives "Mode 2".
        if (index == kMode)
            std::snprintf(buffer, static_cast<size_t>(size), "Mode %d",
                          static_cast<int>(Peek(kMode)));
    }
    // The word at offset 24 closes the value-entry dialog of the locked row.
    void GetInfo(int32_t index, ParamInfo* info) override {
        // The base fills the whole structure first. Called last, it could overwrite the word set
        // here.
        KParameterSet::GetInfo(index, info);
        if (index == kLocked)
            info->untouched = 1;
        else if (index == kRate)
            info->untouched = 0;
    }
};

std::string Text(WDisplay* display) { return display ? std::string(display->text) : "<none>"; }

RECT ChildRect(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    // A null source window means screen coordinates. The rectangle is passed as two points, so
    // both corners are moved into the parent's client area.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void ExpectRect(const RECT& r, int32_t left, int32_t top, int32_t right, int32_t bottom,
                const char* what) {
    // Right and bottom are exclusive, as in every Windows rectangle: 168 to 348 is 180 pixels
    // wide.
    EXPECT_EQ(r.left, left) << what;
    EXPECT_EQ(r.top, top) << what;
    EXPECT_EQ(r.right, right) << what;
    EXPECT_EQ(r.bottom, bottom) << what;
}

// Build makes the editor and its embedding window, and TearDown takes both apart. Everything runs
// on the test thread, so the effect of a sent message can be checked on the next line without
// waiting.
class EasyEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { host = new test_host::Host(); }
    static void TearDownTestSuite() {
        delete host;
        host = nullptr;
    }

    // Builds the editor over `set` as the export does; `engine` attached before the controls.
    void Build(OpcodesInterface* set, EngineInterface* engine = nullptr, int32_t logoId = 0,
               HMODULE logoModule = nullptr) {
        editor =
            static_cast<KEasyUI*>(NewEasyEditor(set, "Rows", 100, logoId, HelpProbe, logoModule));
        // A failing ASSERT leaves Build but not the calling test.
        ASSERT_NE(editor, nullptr);
        if (engine != nullptr)
            Op(VC_EDIT_ATTACH_ENGINE, reinterpret_cast<intptr_t>(engine));
        embedding = std::make_unique<editor_kit::EmbeddingWindow>(editor->Interface());
        // This opcode creates the controls inside the embedding window. The row texts depend on
        // the engine's rate, so an engine attached later would miss the first texts.
        Op(VC_EDIT_EMBED_CREATE, reinterpret_cast<intptr_t>(embedding->Window()));
    }
    void TearDown() override {
        // `editor` is null if Build failed or if the test released the editor itself, as the logo
        // test does.
        if (editor != nullptr) {
            Op(VC_EDIT_EMBED_DESTROY);
            Op(VC_EDIT_RELEASE);
        }
        // The window goes after the controls and the editor, because until then it forwards its
        // messages to the editor.
        embedding.reset();
        EXPECT_EQ(module_state::LiveObjects(), 0) << "the editor's clone was not released";
    }
    int32_t Op(int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
        EditorInterface* i = editor->Interface();
        return i->dispatch(i, opcode, a, b);
    }
    // A double click on one of the row's texts, answered by the typist.
    editor_kit::DialogSeen DoubleClickAndAnswer(WDisplay* display, const std::string& typed,
                                                Answer answer, DWORD waitMs = 5000) {
        // SendMessageA does not return while the dialog is open, so the answer has to come from
        // another thread that is already waiting. Without the typist the test would hang here.
        Typist typist(typed, answer, waitMs);
        SendMessageA(display->Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
        return typist.Seen();
    }
    // Reads the editor's own clone and not the fixture's `set`, which edits must leave untouched.
    float OwnValue(int32_t index) {
        OpcodesInterface* own = editor->OwnSet();
        return own->getValue(own, index);
    }

    // The editor takes a plain function without a context pointer, so the topic is left in a
    // static member.
    static void VC_CDECL HelpProbe(int32_t topic) { helpTopic = topic; }

    static test_host::Host* host;
    static int32_t helpTopic;
    RowSet set;
    KEasyUI* editor = nullptr;
    std::unique_ptr<editor_kit::EmbeddingWindow> embedding;
};

test_host::Host* EasyEditorTest::host = nullptr;
int32_t EasyEditorTest::helpTopic = 0;

struct RowCase {
    int32_t row;
    const char* name;
    const char* value;
    const char* unit;
};

TEST_F(EasyEditorTest, RowsShowEveryEditableUserParameterInItsUnits) {
    Build(set.Interface());
    ASSERT_EQ(editor->RowCount(), kBuiltRows);
    // Without an engine hertz values are shown at 44100.
    const RowCase rows[] = {
        {0, "Rate", "441.00", "Hz"}, {1, "Cutoff", "4.41", "kHz"}, {2, "Mix", "25.00", "%"},
        {3, "Trim", "3.00", "Hz "},                           // no hertz unit
        {4, "Steps", "2", ""},       {5, "Back", "-2", ""},   // toward zero
        {6, "Gain", "0.00", "dB"},   {7, "Mode", "Mode 1", " "},   {8, "Locked", "0.50", ""},
    };
    // The values follow from the table: Rate 0.01 * 44100 = 441, Cutoff 0.1 * 44100 / 1000 = 4.41,
    // Mix 0.25 * 100 = 25. Trim keeps its 3 because its unit is not one that is converted.
    for (const RowCase& r : rows) {
        EXPECT_EQ(Text(editor->NameDisplay(r.row)), r.name) << "row " << r.row;
        EXPECT_EQ(Text(editor->ValueDisplay(r.row)), r.value) << "row " << r.row;
        EXPECT_EQ(Text(editor->UnitDisplay(r.row)), r.unit) << "row " << r.row;
    }
    EXPECT_EQ(editor->RowParameter(kLockedRow), kLocked);
    // Starting at -1 shows that the two zeros were written by the editor and were not there
    // before.
    int32_t size[4] = {-1, -1, -1, -1};
    Op(VC_EDIT_CONTENT_SIZE, reinterpret_cast<intptr_t>(size));
    EXPECT_EQ(size[0], 0);
    EXPECT_EQ(size[1], 0);
    EXPECT_EQ(size[2], 349);
    // Each row takes 33 pixels, so nine rows are 297 high.
    EXPECT_EQ(size[3], 33 * kBuiltRows);
    // The gain row sits in the middle of -12 ... 12.
    EXPECT_EQ(editor->Slider(kGainRow)->Position(), 50);
}

TEST_F(EasyEditorTest, AnAttachedEngineGivesTheRateAndHasItsClipCounterLockedOn) {
    RecordingEngine engine(48000, 2, 24);
    Build(set.Interface(), engine.Interface());
    // The same stored values as without an engine, now at 48000: 0.01 gives 480 Hz and 0.1 gives
    // 4.8 kHz.
    EXPECT_EQ(Text(editor->ValueDisplay(0)), "480.00");
    EXPECT_EQ(Text(editor->ValueDisplay(1)), "4.80");
    EXPECT_EQ(editor->bitsPerSample, 24);
    const auto opcodes = engine.Opcodes();
    bool clipCounterLocked = false;
    // Each pair holds the opcode and its `b` argument. The call may come anywhere among the
    // editor's questions, so the whole list is searched.
    for (const auto& call : opcodes)
        clipCounterLocked |= call.first == VC_OP_OUT_CLIP_ON && call.second == 1;
    EXPECT_TRUE(clipCounterLocked);
}

TEST_F(EasyEditorTest, ControlsSitInTheirRowsWithTheirIds) {
    Build(set.Interface());
    HWND parent = embedding->Window();
    // The first row, one in the middle and the last are enough, as positions grow evenly.
    for (int32_t r : {0, 4, kBuiltRows - 1}) {
        // Rows are 33 apart and controls 28 high, starting 2 below the row's top: row 4 begins at
        // 134 and ends at 162. Value and unit share the height, 14 pixels each.
        const int32_t y = 2 + 33 * r;
        ExpectRect(ChildRect(parent, GetDlgItem(parent, 3000 + r)), 168, y, 348, y + 28, "slider");
        ExpectRect(ChildRect(parent, GetDlgItem(parent, 6000 + r)), 5, y, 80, y + 28, "name");
        ExpectRect(ChildRect(parent, GetDlgItem(parent, 4000 + r)), 83, y, 164, y + 14, "value");
        ExpectRect(ChildRect(parent, GetDlgItem(parent, 5000 + r)), 83, y + 14, 164, y + 28,
                   "unit");
    }
    // The id after the last row must be unused, so no further row was built.
    EXPECT_EQ(GetDlgItem(parent, 3000 + kBuiltRows), nullptr);
    EXPECT_EQ(editor->NameDisplay(0)->textFormat, 0x114u);
    EXPECT_EQ(editor->ValueDisplay(0)->textFormat, 0x126u);
    EXPECT_EQ(editor->UnitDisplay(0)->textFormat, 0x126u);
}

TEST_F(EasyEditorTest, SliderChangeStoresTheRowValueMarksEditedAndAppliesThatParameter) {
    RecordingEngine engine;
    Build(set.Interface(), engine.Interface());
    WSlider* slider = editor->Slider(kGainRow);
    // Moves the knob without telling the editor: the single apply counted below belongs to the
    // press that follows.
    slider->SetSliderValue(0.37f);
    // A Ctrl press reports the position it finds without moving the knob.
    SendMessageA(slider->Window(), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(5, 5));
    SendMessageA(slider->Window(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // Position 37 on a range of -12 to 12 is -12 + 0.37 * 24 = -3.12.
    EXPECT_FLOAT_EQ(editor->RowValue(kGainRow), -3.12f);
    EXPECT_EQ(Text(editor->ValueDisplay(kGainRow)), "-3.12");
    EXPECT_FLOAT_EQ(OwnValue(kGain), -3.12f);
    const auto applies = engine.Applies();
    ASSERT_EQ(applies.size(), 1u);
    // The engine is told about this one parameter, by its index, and not to take the whole set.
    // RecordingEngine notes the value at the time of the call, so the set was already updated by
    // then.
    EXPECT_EQ(applies[0].selection, kGain);
    EXPECT_FLOAT_EQ(applies[0].value, -3.12f);
    EXPECT_EQ(Op(VC_EDIT_TAKE_EDITED), 1);
    // Reading the flag clears it, so a second question gets 0.
    EXPECT_EQ(Op(VC_EDIT_TAKE_EDITED), 0);

    // A press at the right end of the track jumps to the maximum.
    SendMessageA(slider->Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(179, 14));
    SendMessageA(slider->Window(), WM_LBUTTONUP, 0, MAKELPARAM(179, 14));
    EXPECT_FLOAT_EQ(OwnValue(kGain), 12.0f);
    EXPECT_EQ(Text(editor->ValueDisplay(kGainRow)), "12.00");
}

// `row` addresses the editor's controls and `index` the set's parameter; both are given because
// they differ for the last row. `name` becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct EntryCase {
    const char* name;
    int32_t row;
    int32_t index;
    const char* typed;
    Answer answer;
    float stored;     // the own set's value afterwards
    bool applied;     // the engine was told
    int32_t slider;   // slider position afterwards, -1: not checked
};

// Adds the parameter to the same fixture. googletest treats this as a suite of its own, so the
// shared host is created and deleted for it separately.
class EasyEditorEntry : public EasyEditorTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EasyEditorEntry, DoubleClickOpensTheDialogAndOkStoresTheNumberInTheRowsUnits) {
    const EntryCase& c = GetParam();
    RecordingEngine engine(48000);
    Build(set.Interface(), engine.Interface());
    // Clears the flag, so that what is read after the dialog tells of this entry only.
    Op(VC_EDIT_TAKE_EDITED);
    const editor_kit::DialogSeen seen =
        DoubleClickAndAnswer(editor->ValueDisplay(c.row), c.typed, c.answer);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.textLimit, 259);
    EXPECT_FLOAT_EQ(OwnValue(c.index), c.stored);
    // An accepted entry reaches the engine exactly once, even if the text was no number and the
    // old value is stored again. A cancelled one does not reach it at all.
    EXPECT_EQ(engine.Applies().size(), c.applied ? 1u : 0u);
    EXPECT_EQ(Op(VC_EDIT_TAKE_EDITED), c.applied ? 1 : 0);
    if (c.slider >= 0) {
        EXPECT_EQ(editor->Slider(c.row)->Position(), c.slider);
    }
    EXPECT_EQ(editor_kit::FindValueDialog(), nullptr);
}

// Two cases traced: 4.8 kHz at 48000 is 4800 / 48000 = 0.1, a fifth of the range up to 0.5, so the
// slider stands at 20. "12,5" percent is 0.125, and its slider position of 12.5 is rounded up to
// 13. The text after the number in "-40 dB" does no harm.
INSTANTIATE_TEST_SUITE_P(
    Cases, EasyEditorEntry,
    ::testing::Values(
        EntryCase{"PercentWithComma", 2, kMix, "12,5", Answer::Enter, 0.125f, true, 13},
        EntryCase{"Percent", 2, kMix, "30", Answer::Enter, 0.3f, true, 30},
        EntryCase{"AboveTheRangeIsLimited", kGainRow, kGain, "99", Answer::Enter, 12.0f, true, 100},
        EntryCase{"BelowTheRangeIsLimited", kGainRow, kGain, "-40 dB", Answer::Enter, -12.0f, true,
                  0},
        EntryCase{"KiloHertzAtTheEnginesRate", 1, kCutoff, "4.8", Answer::Enter, 0.1f, true, 20},
        // Hertz rows take the number as it comes: only kHz and % are converted back.
        EntryCase{"HertzUnconverted", 0, kRate, "0.25", Answer::Enter, 0.25f, true, 50},
        EntryCase{"NumberKindOne", 4, kSteps, "-3", Answer::Enter, -3.0f, true, 20},
        // Text that is no number stores the value the dialog opened with.
        EntryCase{"LettersKeepTheValue", 2, kMix, "abc", Answer::Enter, 0.25f, true, 25},
        EntryCase{"NotFiniteKeepsTheValue", 2, kMix, "inf", Answer::Enter, 0.25f, true, 25},
        EntryCase{"EscapeCancels", 2, kMix, "80", Answer::Escape, 0.25f, false, 25},
        EntryCase{"ClickingAwayCancels", 2, kMix, "80", Answer::ClickAway, 0.25f, false, 25}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

TEST_F(EasyEditorTest, DialogOpensAtTheMouseWithValueAndUnit) {
    Build(set.Interface());
    SetCursorPos(300, 200);
    POINT mouse{};
    // The position is read back because Windows keeps the cursor on the screen and may not have
    // put it exactly where asked.
    GetCursorPos(&mouse);
    const auto seen = DoubleClickAndAnswer(editor->UnitDisplay(2), "", Answer::Escape);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.text, "25 %");
    EXPECT_EQ(seen.rect.left, mouse.x);
    EXPECT_EQ(seen.rect.top, mouse.y);
    EXPECT_TRUE(seen.topmost);
    // The name text opens it too; the kHz row shows its value in kHz.
    const auto named = DoubleClickAndAnswer(editor->NameDisplay(1), "", Answer::Escape);
    EXPECT_EQ(named.text, "4.41 kHz");
    // "%g": six significant digits, large values in exponent form.
    RowSet source;
    OpcodesInterface* s = source.Interface();
    // The value lies far above the row's maximum of 10. The set keeps it all the same, and the
    // dialog shows it unlimited, with the unit's trailing space.
    s->setValue(s, kTrim, 1234567.0f);
    Op(VC_EDIT_IMPORT, reinterpret_cast<intptr_t>(s), VC_SELECT_ALL);
    const auto large = DoubleClickAndAnswer(editor->ValueDisplay(3), "", Answer::Escape);
    EXPECT_EQ(large.text, "1.23457e+06 Hz ");
}

TEST_F(EasyEditorTest, WithoutTheHostsResourcesRowsStillWorkAndNoDialogOpens) {
    test_host::Switches noResources;
    noResources.resourceModule = false;
    // The switch has to be set before Build, so that the editor meets a host without the module
    // when it creates its controls.
    host->Apply(noResources);
    Build(set.Interface());
    EXPECT_EQ(Text(editor->ValueDisplay(2)), "25.00");
    WSlider* slider = editor->Slider(2);
    EXPECT_EQ(slider->knobBitmap, nullptr);
    // Without a knob the whole 180 pixels are track.
    SendMessageA(slider->Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(180, 14));
    SendMessageA(slider->Window(), WM_LBUTTONUP, 0, MAKELPARAM(180, 14));
    EXPECT_FLOAT_EQ(OwnValue(kMix), 1.0f);
    // Forces a paint now, so that drawing without the pictures is run through as well.
    UpdateWindow(embedding->Window());
    // No template 302: the dialog cannot run and the row keeps its value.
    const auto seen = DoubleClickAndAnswer(editor->ValueDisplay(2), "5", Answer::Enter, 1000);
    EXPECT_FALSE(seen.opened);
    EXPECT_FLOAT_EQ(OwnValue(kMix), 1.0f);
    // The host is shared by the suite, so the default switches are put back for the tests that
    // follow.
    host->Apply(test_host::Switches{});
}

TEST_F(EasyEditorTest, LockedRowsAndSlidersOpenNoDialog) {
    Build(set.Interface());
    const auto locked =
        DoubleClickAndAnswer(editor->ValueDisplay(kLockedRow), "1", Answer::Enter, 1000);
    EXPECT_FALSE(locked.opened);
    // The helper takes only text displays, so the slider gets its own typist and message.
    Typist typist("1", Answer::Enter, 1000);
    SendMessageA(editor->Slider(kGainRow)->Window(), WM_LBUTTONDBLCLK, MK_LBUTTON,
                 MAKELPARAM(5, 5));
    EXPECT_FALSE(typist.Seen().opened);
    EXPECT_FLOAT_EQ(OwnValue(kLocked), 0.5f);
}

TEST_F(EasyEditorTest, Opcode7RefreshesEveryRowAndOpcode8HandsOutTheEditorsValues) {
    Build(set.Interface());
    RowSet source;
    OpcodesInterface* s = source.Interface();
    s->setValue(s, kMix, 0.75f);
    s->setValue(s, kMode, 2.0f);
    s->setValue(s, kGain, -12.0f);
    // Changed in the source as well, to see below that an import passes over parameters without a
    // row.
    s->setValue(s, kHidden, 0.9f);
    Op(VC_EDIT_IMPORT, reinterpret_cast<intptr_t>(s), VC_SELECT_ALL);
    EXPECT_EQ(Text(editor->ValueDisplay(2)), "75.00");
    EXPECT_EQ(Text(editor->ValueDisplay(7)), "Mode 2");
    EXPECT_EQ(Text(editor->ValueDisplay(kGainRow)), "-12.00");
    // The range's minimum is position 0, and 0.75 of a range from 0 to 1 is position 75.
    EXPECT_EQ(editor->Slider(kGainRow)->Position(), 0);
    EXPECT_EQ(editor->Slider(2)->Position(), 75);
    EXPECT_EQ(Op(VC_EDIT_TAKE_EDITED), 0) << "an import is no user edit";

    // Whole-number rows show what no int holds at the nearest end, and NaN as 0.
    s->setValue(s, kSteps, 1e10f);
    s->setValue(s, kBack, std::nanf(""));
    Op(VC_EDIT_IMPORT, reinterpret_cast<intptr_t>(s), VC_SELECT_ALL);
    EXPECT_EQ(Text(editor->ValueDisplay(4)), "2147483647");
    EXPECT_EQ(Text(editor->ValueDisplay(5)), "0");
    EXPECT_EQ(editor->Slider(5)->Position(), 0);

    RowSet target;
    OpcodesInterface* t = target.Interface();
    // The target is a fresh set with the table's defaults, so 0.75 and -12 can only have come from
    // the editor.
    Op(VC_EDIT_EXPORT, reinterpret_cast<intptr_t>(t), VC_SELECT_ALL);
    EXPECT_FLOAT_EQ(t->getValue(t, kMix), 0.75f);
    EXPECT_FLOAT_EQ(t->getValue(t, kGain), -12.0f);
    // Rows exist only for user parameters: the hidden value stays the editor's own.
    EXPECT_FLOAT_EQ(t->getValue(t, kHidden), 0.5f);
}

TEST_F(EasyEditorTest, ImportWithoutControlsIsKeptForTheNextOpening) {
    // Build is not used because it would create the controls at once, and this import has to
    // arrive before there are any.
    editor =
        static_cast<KEasyUI*>(NewEasyEditor(set.Interface(), "Rows", 100, 0, nullptr, nullptr));
    ASSERT_NE(editor, nullptr);
    RowSet source;
    OpcodesInterface* s = source.Interface();
    s->setValue(s, kMix, 0.5f);
    Op(VC_EDIT_IMPORT, reinterpret_cast<intptr_t>(s), VC_SELECT_ALL);
    embedding = std::make_unique<editor_kit::EmbeddingWindow>(editor->Interface());
    Op(VC_EDIT_EMBED_CREATE, reinterpret_cast<intptr_t>(embedding->Window()));
    EXPECT_EQ(Text(editor->ValueDisplay(2)), "50.00");
    Op(VC_EDIT_EMBED_DESTROY);
    // Destroying the embedding removes the controls but not the editor's set, so the second
    // creation finds the imported 0.5 again.
    EXPECT_EQ(editor->Slider(0), nullptr);
    Op(VC_EDIT_EMBED_CREATE, reinterpret_cast<intptr_t>(embedding->Window()));
    EXPECT_EQ(editor->Slider(2)->Position(), 50);
}

TEST_F(EasyEditorTest, HelpGoesToTheEffectsHelpFunction) {
    Build(set.Interface());
    // The static keeps its value between tests, so it is reset before the message. WM_HELP goes to
    // the embedding window, which forwards it to the editor.
    helpTopic = 0;
    SendMessageA(embedding->Window(), WM_HELP, 0, 0);
    EXPECT_EQ(helpTopic, 5001);
}

TEST_F(EasyEditorTest, WithoutAParameterSetThereAreNoRows) {
    Build(nullptr);
    EXPECT_EQ(editor->RowCount(), 0);
    EXPECT_EQ(editor->OwnSet(), nullptr);
    int32_t size[4] = {};
    Op(VC_EDIT_CONTENT_SIZE, reinterpret_cast<intptr_t>(size));
    EXPECT_EQ(size[2], 349);
    // The width stays fixed without rows, and the height is 33 times none.
    EXPECT_EQ(size[3], 0);
    EXPECT_EQ(editor->iface.version, 0);
}

TEST_F(EasyEditorTest, TheEditorTakesTheSetsIdentityAndEditsAClone) {
    Build(set.Interface());
    EXPECT_EQ(editor->iface.version, 4096);
    EXPECT_EQ(std::string(editor->iface.name), "Rows");
    EXPECT_NE(editor->OwnSet(), set.Interface());
    // Moves Mix in the editor to its maximum. The given set must still hold 0.25, since the editor
    // works on a clone of it.
    SendMessageA(editor->Slider(2)->Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(179, 14));
    SendMessageA(editor->Slider(2)->Window(), WM_LBUTTONUP, 0, MAKELPARAM(179, 14));
    OpcodesInterface* given = set.Interface();
    EXPECT_FLOAT_EQ(given->getValue(given, kMix), 0.25f) << "the given set was edited";
}

// A set with more user parameters than control ids per kind.
constexpr int32_t kManyCount = 120;
// The table keeps pointers to these two arrays, so they must live as long as it does. They are
// empty until ManyTable is first called.
ParamSpec manyParams[kManyCount];
int32_t manyOrder[kManyCount];
const ParamTable& ManyTable() {
    // The initializer of a local static runs once, on the first call, so the arrays are filled
    // before the base constructor of the first ManySet sees the table.
    static const ParamTable table = [] {
        for (int32_t i = 0; i < kManyCount; ++i) {
            manyParams[i] = {"p", "Param", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.1f, "", i, 0.5f, 0, true};
            manyOrder[i] = i;
        }
        return ParamTable{"Many", kManyCount, manyParams, manyOrder};
    }();
    return table;
}

class ManySet : public KParameterSet<ManySet, kManyCount> {
public:
    ManySet() : KParameterSet(ManyTable()) {}
};

TEST_F(EasyEditorTest, RowsPastOneHundredAreNotBuiltSoNoControlIdCollides) {
    ManySet many;
    Build(many.Interface());
    EXPECT_EQ(editor->RowCount(), 100);
    HWND parent = embedding->Window();
    EXPECT_NE(GetDlgItem(parent, 3099), nullptr);
    // Slider ids run from 3000 to 3099 for the hundred rows, although the set has 120 user
    // parameters.
    EXPECT_EQ(GetDlgItem(parent, 3100), nullptr);
    int32_t size[4] = {};
    Op(VC_EDIT_CONTENT_SIZE, reinterpret_cast<intptr_t>(size));
    // The content height follows the rows built, 100 * 33, and not the size of the set.
    EXPECT_EQ(size[3], 3300);
    // Each id names exactly one control.
    for (int32_t base : {3000, 4000, 5000, 6000}) {
        int32_t found = 0;
        // Walks all children and counts those in this kind's thousand. GetDlgItem would return
        // just one control for an id and could not show a duplicate.
        for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            found += GetDlgCtrlID(child) >= base && GetDlgCtrlID(child) < base + 1000;
        EXPECT_EQ(found, 100) << base;
    }
}

TEST_F(EasyEditorTest, TheModulesLogoShiftsTheRows) {
    // Loaded as a data file, the module gives access to its resources without running any of its
    // code.
    HMODULE module = LoadLibraryExA("CommonCorvandelworks.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        GTEST_SKIP() << "the module is not built beside the tests";
    Build(set.Interface(), nullptr, 106, module);
    EXPECT_EQ(editor->LogoWidth(), 64);
    ASSERT_NE(editor->Logo(), nullptr);
    HWND parent = embedding->Window();
    ExpectRect(ChildRect(parent, GetDlgItem(parent, 105)), 0, 0, 64, 66, "logo");
    // The logo is 64 wide, so the slider's usual edges 168 and 348 both move right by 64, and the
    // content grows by the same amount.
    ExpectRect(ChildRect(parent, GetDlgItem(parent, 3000)), 64 + 168, 2, 64 + 348, 30, "slider");
    int32_t size[4] = {};
    Op(VC_EDIT_CONTENT_SIZE, reinterpret_cast<intptr_t>(size));
    EXPECT_EQ(size[2], 349 + 64);
    // The editor was given the module's handle, so it is released before the module is freed.
    // Clearing `editor` keeps TearDown from releasing it a second time.
    Op(VC_EDIT_EMBED_DESTROY);
    Op(VC_EDIT_RELEASE);
    editor = nullptr;
    FreeLibrary(module);
}

}   // namespace
