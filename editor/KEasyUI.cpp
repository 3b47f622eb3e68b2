/*
 * Builds an editor from a parameter set: one row per accepted parameter, backed by a private clone
 * of the set. User edits arrive in HandleClientMessage, go through SliderMoved or EnterValue into
 * the row, are committed to the clone by Refresh and are then applied to the engine, whose running
 * values are read back into the rows. Host imports take the same rows but mark nothing as edited.
 * Rows and clone are shared between host and editor threads under the Guard lock, while controls
 * are to be touched only on the thread that owns the content window.
 */
#include "editor/KEasyUI.h"

#include "controls/BitmapSet.h"
#include "controls/WButton.h"
#include "controls/WDisplay.h"
#include "controls/WSlider.h"
#include "framework/KOpcodes.h"
#include "editor/EditDialog.h"
#include "host/engine/ModuleContext.h"

#include <commctrl.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr UINT kNameFormat = DT_VCENTER | DT_WORDBREAK | DT_NOCLIP;                // 0x114
constexpr UINT kValueFormat = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;   // 0x126
using namespace easy_rows;

// The slider shows this part of the row picture, so it is 180 x 28 pixels.
constexpr RECT kSliderPart = {easy_rows::kSliderSource.left, easy_rows::kSliderSource.top,
                              easy_rows::kSliderSource.right, easy_rows::kSliderSource.bottom};

// The target must hold kRowTextSize bytes. Longer text is cut to fit with its terminating zero,
// and a null source gives an empty string.
void CopyText(char* target, const char* source) {
    std::snprintf(target, KEasyUI::kRowTextSize, "%s", source != nullptr ? source : "");
}

// Record of the posted-call message: the sixth 32-bit word is the function.
struct RefreshRecord {
    int32_t unused[5];
    PostedCallFn function;
    KEasyUI* editor;
};
#if INTPTR_MAX == INT32_MAX
// Five 32-bit words take 20 bytes, so with 4-byte pointers the function follows directly. With
// 8-byte pointers alignment moves it to 24, which is why the check is limited to 32-bit builds.
static_assert(offsetof(RefreshRecord, function) == 20, "the function is the record's sixth word");
#endif

// The content window may belong to an embedding host. The class name tells it from the editor's
// own window, the only one the posted-call message is sent to.
bool IsEditorWindow(HWND window) {
    char className[16] = {};
    return GetClassNameA(window, className, sizeof className) > 0 &&
           std::strcmp(className, kEditorClassName) == 0;
}

}   // namespace

KEasyUI::KEasyUI(const char* name, OpcodesInterface* set, int32_t icon, int32_t logoBitmapId,
                 HelpRequest help, HMODULE module)
    : KStandardUI(name, icon), logoId(logoBitmapId), helpCallback(help), logoModule(module) {
    if (set == nullptr)
        return;
    // Identity and rows come from the caller's set, and only then is it cloned. The clone belongs
    // to this object and is released in the destructor.
    CopyIdentity(set);
    BuildRows(set);
    if (set->clone != nullptr)
        ownSet = set->clone(set);
    parameters = KOpcodes::FromInterface(ownSet);
    // Without a set to edit there is nothing a row could change.
    if (ownSet == nullptr)
        rows.clear();
}

KEasyUI::~KEasyUI() {
    // An open editor is closed while its controls can still be torn down on the
    // editor thread that made them; embedded controls go here.
    if (isOpen)
        Close();
    // Repeating the teardown does no harm, since every control pointer is null after the first
    // pass.
    DestroyControls();
    if (ownSet != nullptr && ownSet->release != nullptr)
        ownSet->release(ownSet);
    ownSet = nullptr;
    parameters = nullptr;
}

// Row numbers and parameter numbers can differ, because a parameter that ReadRow refuses gets no
// row: if 1 of 0, 1 and 2 is refused, row 1 shows parameter 2. Use row.param when talking to a set
// or engine. A negative count is treated as 0.
void KEasyUI::BuildRows(OpcodesInterface* set) {
    const int32_t count = set->parameterCount > 0 ? set->parameterCount : 0;
    rows.clear();
    rows.reserve(static_cast<size_t>(count < kMaxRows ? count : kMaxRows));

    // One record serves the whole loop, so whatever ReadRow leaves unwritten in it carries over to
    // the next parameter.
    ParamInfo info = FirstInfo();
    for (int32_t i = 0; i < count && RowCount() < kMaxRows; ++i) {
        Row row;
        if (!ReadRow(set, i, &info, &row))
            continue;
        if (info.kind == VC_PARAM_TEXT) {
            // The buffer starts zeroed, the set is told of one byte less than it holds, and the
            // last byte is cleared afterwards, so the text is terminated whatever the set writes
            // within that size.
            row.text.reset(new char[kRowTextSize]());
            if (set->valueText != nullptr)
                set->valueText(set, i, row.text.get(), kRowTextSize - 1);
            row.text[kRowTextSize - 1] = '\0';
        }
        rows.push_back(std::move(row));
    }
}

void KEasyUI::GetContentSize(int32_t* width, int32_t* height) {
    if (width != nullptr)
        *width = kRowsWidth + logoWidth;
    if (height != nullptr)
        *height = kRowHeight * RowCount();
}

void KEasyUI::SetFormat(int32_t rate, int32_t channels, int32_t) {
    // Only stored here; the value texts follow the new rate at the next Refresh.
    displaySampleRate = static_cast<float>(rate);
    displayChannels = channels;
}

void KEasyUI::ImportParameters(OpcodesInterface* source) {
    if (source == nullptr || source->getValue == nullptr)
        return;
    {
        // The lock must be released before RefreshFromAnyThread. That call may wait for the editor
        // thread, whose Refresh takes the same lock, and holding it here would leave both threads
        // waiting for ever.
        Guard guard(*this);
        for (Row& row : rows) {
            row.value = source->getValue(source, row.param);
            if (ownSet != nullptr)
                ownSet->setValue(ownSet, row.param, row.value);
        }
    }
    RefreshFromAnyThread();
}

void KEasyUI::ExportParameters(OpcodesInterface* target) {
    if (target == nullptr || target->copyFrom == nullptr || ownSet == nullptr)
        return;
    // Held during the copy so that a slider move cannot change the set halfway through.
    Guard guard(*this);
    target->copyFrom(target, ownSet);
}

void KEasyUI::CreateControls() {
    HWND parent = contentWindow;
    const ControlContext controls = ControlsContext();
    HMODULE resources = static_cast<HMODULE>(module_context::HostCallbackWords().resourceModule);
    if (logoId != 0) {
        logo = new WButton(controls, parent, logoModule, logoId, logoId);
        // Taken before any row is placed, because every x position below is shifted right by it.
        logoWidth = logo->pictureWidth;
    }
    // An attached engine supplies the actual output format; without one the texts assume 44100 Hz
    // and one channel.
    if (engineInterface != nullptr && engineInterface->dispatch != nullptr) {
        EngineInterface* e = engineInterface;
        displaySampleRate = static_cast<float>(e->dispatch(e, VC_OP_OUT_SAMPLE_RATE, 0, 0));
        displayChannels = static_cast<int32_t>(e->dispatch(e, VC_OP_OUT_CHANNELS, 0, 0));
        bitsPerSample = static_cast<int32_t>(e->dispatch(e, VC_OP_BITS_PER_SAMPLE, 0, 0));
        e->dispatch(e, VC_OP_OUT_CLIP_ON, 0, 1);
    } else {
        displaySampleRate = 44100.0f;
        displayChannels = 1;
    }
    const int32_t bitmapIds[2] = {kKnobBitmapId, kRowBitmapId};
    // All sliders share these pictures, so DestroyControls deletes the set only after the sliders
    // are gone.
    sliderBitmaps = new BitmapSet(2, bitmapIds, resources);

    const int32_t l = logoWidth;
    for (size_t r = 0; r < rows.size(); ++r) {
        Row& row = rows[r];
        // The row index gives both the control ids and the vertical position. Row 2 gets slider
        // 3002, value 4002, unit 5002 and name 6002, and lies two row heights below the first;
        // HandleClientMessage reverses this to find the row.
        const auto index = static_cast<int32_t>(r);
        const int32_t y = kRowTop + kRowHeight * index;
        row.slider = std::make_unique<WSlider>(controls, parent, kSliderIdBase + index, resources,
                                               l + kSliderX, y, sliderBitmaps->Get(kRowBitmapId),
                                               sliderBitmaps->Get(kKnobBitmapId), &kSliderPart);
        row.nameDisplay = std::make_unique<WDisplay>(controls, parent, kNameIdBase + index, nullptr,
                                                     l + kNameBox.left, y + kNameBox.top,
                                                     l + kNameBox.right, y + kNameBox.bottom);
        row.nameDisplay->SetTextFormat(kNameFormat);
        row.valueDisplay = std::make_unique<WDisplay>(controls, parent, kValueIdBase + index,
                                                      nullptr, l + kValueBox.left,
                                                      y + kValueBox.top, l + kValueBox.right,
                                                      y + kValueBox.bottom);
        row.valueDisplay->SetTextFormat(kValueFormat);
        row.unitDisplay = std::make_unique<WDisplay>(controls, parent, kUnitIdBase + index, nullptr,
                                                     l + kUnitBox.left, y + kUnitBox.top,
                                                     l + kUnitBox.right, y + kUnitBox.bottom);
        row.unitDisplay->SetTextFormat(kValueFormat);
    }
    // Set only when every control exists, because other threads read it to decide whether a
    // refresh must go to the editor thread. The Refresh after it fills in the texts and slider
    // positions.
    controlsBuilt = true;
    Refresh(kNoRow, false, true);
}

void KEasyUI::DestroyControls() {
    // Cleared first, so that a refresh starting during the teardown leaves the controls alone.
    controlsBuilt = false;
    // Kind by kind, sliders first, as the controls have always gone.
    for (Row& row : rows)
        row.slider.reset();
    for (Row& row : rows)
        row.nameDisplay.reset();
    for (Row& row : rows)
        row.valueDisplay.reset();
    for (Row& row : rows)
        row.unitDisplay.reset();
    delete logo;
    logo = nullptr;
    delete sliderBitmaps;
    // Nulling this matters to background painting, which tests it and then paints plain black.
    sliderBitmaps = nullptr;
}

// Null for a number out of range, including kNoRow, so callers can pass an unchecked number and
// test the result.
KEasyUI::Row* KEasyUI::RowAt(int32_t row) {
    return row >= 0 && row < RowCount() ? &rows[static_cast<size_t>(row)] : nullptr;
}
const KEasyUI::Row* KEasyUI::RowAt(int32_t row) const {
    return row >= 0 && row < RowCount() ? &rows[static_cast<size_t>(row)] : nullptr;
}
// Rows are built in order, so a slider in the last row means that the earlier rows are complete.
// That slider is made before its own row's displays, which is why Refresh also tests
// controlsBuilt. With no rows the answer is true.
bool KEasyUI::RowControlsMade() const { return rows.empty() || rows.back().slider != nullptr; }

WSlider* KEasyUI::Slider(int32_t row) const {
    const Row* r = RowAt(row);
    return r != nullptr ? r->slider.get() : nullptr;
}
WDisplay* KEasyUI::NameDisplay(int32_t row) const {
    const Row* r = RowAt(row);
    return r != nullptr ? r->nameDisplay.get() : nullptr;
}
WDisplay* KEasyUI::ValueDisplay(int32_t row) const {
    const Row* r = RowAt(row);
    return r != nullptr ? r->valueDisplay.get() : nullptr;
}
WDisplay* KEasyUI::UnitDisplay(int32_t row) const {
    const Row* r = RowAt(row);
    return r != nullptr ? r->unitDisplay.get() : nullptr;
}

void KEasyUI::ValueTextOf(Row& row, char* text) {
    if (row.kind == VC_PARAM_TEXT) {
        // BuildRows allots this buffer to text rows alone, so the row's kind and its buffer must
        // stay in step.
        easy_rows::ValueText(ownSet, row, displaySampleRate, row.text.get());
        CopyText(text, row.text.get());
        return;
    }
    easy_rows::ValueText(ownSet, row, displaySampleRate, text);
}

void KEasyUI::Refresh(int32_t row, bool commit, bool updateSliders) {
    // SliderMoved and EnterValue already hold this lock when they call here, so it has to be one
    // that the same thread can take again. It also protects the three text buffers, which all rows
    // share.
    Guard guard(*this);
    // The commit precedes the texts because they are made with the own set, which must already
    // hold the new value. With kNoRow nothing is committed or marked as edited.
    if (commit && RowAt(row) != nullptr && ownSet != nullptr) {
        ownSet->setValue(ownSet, RowAt(row)->param, RowAt(row)->value);
        MarkEdited();
    }
    const bool withControls = controlsBuilt && RowControlsMade();
    for (Row& r : rows) {
        ValueTextOf(r, valueText);
        if (!withControls)
            continue;
        CopyText(nameText, r.name.c_str());
        CopyText(unitText, r.unit.c_str());
        r.nameDisplay->SetText(nameText);
        r.valueDisplay->SetText(valueText);
        r.unitDisplay->SetText(unitText);
        // Maps the value to a position from 0 to 1, the reverse of SliderMoved: with a range of
        // -10 to 30, the value 10 gives 20 / 40 = 0.5.
        if (updateSliders)
            r.slider->SetSliderValue((r.value - r.minimum) / (r.maximum - r.minimum));
    }
}

void VC_CDECL KEasyUI::RefreshCall(void* record) {
    if (record != nullptr)
        static_cast<RefreshRecord*>(record)->editor->Refresh(kNoRow, false, true);
}

void KEasyUI::RefreshFromAnyThread() {
    HWND window = contentWindow;
    // The displays and sliders belong to the editor thread, which may be painting
    // them right now: a host thread hands the refresh over and waits for it.
    if (controlsBuilt && window != nullptr && IsEditorWindow(window) &&
        GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
        RefreshRecord record{};
        record.function = RefreshCall;
        record.editor = this;
        // Sent, not posted: the record lies on this thread's stack and must live until RefreshCall
        // has run, which the blocking call ensures.
        SendMessageA(window, kMsgPostedCall, 0, reinterpret_cast<LPARAM>(&record));
        return;
    }
    // Reached when this thread owns the window, when no controls exist, or when the window is not
    // of the editor's class.
    Refresh(kNoRow, false, true);
}

void KEasyUI::ApplyToEngine(const Row& row) {
    EngineInterface* e = engineInterface;
    if (e == nullptr || e->apply == nullptr || ownSet == nullptr)
        return;
    // The engine gets the set and a parameter number, not a value, so the value must have been
    // committed to the set beforehand.
    e->apply(e, ownSet, row.param);
    TakeWhatTheEngineRuns();
}

// An engine may run another value than the one it was given, or change a
// second parameter with it (the Leveler's link ties Volume Right to Volume
// Left and refuses Volume Right): the rows follow what it runs, not what it
// was sent. Called under the lock, right after an apply.
void KEasyUI::TakeWhatTheEngineRuns() {
    EngineInterface* e = engineInterface;
    if (e == nullptr || e->report == nullptr || ownSet == nullptr)
        return;
    // Writes the engine's running values into the own set, which the loop then compares with the
    // rows.
    e->report(e, ownSet, VC_SELECT_USER);
    bool changed = false;
    for (Row& r : rows) {
        const float runs = ownSet->getValue(ownSet, r.param);
        // Compares bits instead of numbers, so a NaN that has not changed counts as equal and does
        // not cause a refresh each time.
        if (std::memcmp(&runs, &r.value, sizeof runs) != 0) {
            r.value = runs;
            changed = true;
        }
    }
    // No commit is needed, since the set already holds these values, and the edited flag is left
    // alone.
    if (changed)
        Refresh(kNoRow, false, true);
}

void KEasyUI::SliderMoved(int32_t r) {
    Guard guard(*this);
    Row& row = rows[static_cast<size_t>(r)];
    const float position = row.slider->GetSliderValue();
    // The position runs from 0 to 1 across the range: with 0 to 200, a position of 0.25 gives 50.
    row.value = row.minimum + position * (row.maximum - row.minimum);
    // Sliders are not repositioned here, so the one being dragged stays where the user holds it.
    // The commit must come before ApplyToEngine, which works from the set.
    Refresh(r, true, false);
    ApplyToEngine(row);
}

void KEasyUI::EnterValue(int32_t r) {
    // The row list is not resized after construction, so this reference stays valid while the
    // dialog is open, as long as the editor itself lives.
    Row& row = rows[static_cast<size_t>(r)];
    if (!IsEditableKind(row.kind) || row.noEntry == 1)
        return;
    float shown = 0.0f;
    {
        // The lock covers only this read. Holding it during the dialog would block host threads
        // until the user had finished typing.
        Guard guard(*this);
        shown = EntryShownValue(row, displaySampleRate);
    }

    POINT mouse{};
    GetCursorPos(&mouse);
    EditRequest request{};
    request.value = shown;
    std::snprintf(request.unit, sizeof request.unit, "%s", row.unit.c_str());
    request.x = mouse.x;
    request.y = mouse.y;
    EditDialog dialog;
    // The dialog's message loop can let the host release this editor. Survived is therefore asked
    // before any member or row is touched again; if the editor is gone, the function returns
    // without using either.
    LifeWatch::Guard alive(&lifeWatch);
    if (dialog.DoModal(&request) != 1 || !alive.Survived())
        return;

    float entered = 0.0f;
    // A number that has no finite value in the row's units (no sample rate yet)
    // is refused like text that is no number.
    if (!EnteredToStored(row, dialog.EnteredValue(), displaySampleRate, &entered))
        return;
    Guard guard(*this);
    row.value = entered;
    // Unlike a drag, a typed value has not moved the slider, so positions are updated too.
    Refresh(r, true, true);
    ApplyToEngine(row);
}

// Returns 1 for the messages it handles and 0 for the rest.
LRESULT KEasyUI::HandleClientMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        RECT client{};
        GetClientRect(window, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        HBITMAP rowPicture = sliderBitmaps ? sliderBitmaps->Get(kRowBitmapId) : nullptr;
        BITMAP size{};
        // Without a row picture, as when the controls are not built, only the black background is
        // painted.
        if (rowPicture != nullptr && GetObjectA(rowPicture, sizeof size, &size) != 0) {
            if (HDC source = CreateCompatibleDC(dc)) {
                HGDIOBJ old = SelectObject(source, rowPicture);
                for (int32_t r = 0; r < RowCount(); ++r)
                    BitBlt(dc, logoWidth, kRowHeight * r, size.bmWidth, size.bmHeight, source, 0, 0,
                           SRCCOPY);
                // The original bitmap must be selected back before the device context is deleted,
                // so that the shared row picture is no longer in use there.
                SelectObject(source, old);
                DeleteDC(source);
            }
        }
        return 1;
    }
    case WM_COMMAND: {
        const auto id = static_cast<int32_t>(wParam);
        const int32_t r = id - kSliderIdBase;
        // An id outside the slider range, or a row without a slider, is ignored, so SliderMoved
        // can index without checks of its own.
        if (r >= 0 && r < kMaxRows && RowAt(r) != nullptr && RowAt(r)->slider != nullptr)
            SliderMoved(r);
        return 1;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header == nullptr || header->code != static_cast<UINT>(NM_DBLCLK))
            return 1;
        const auto id = static_cast<int32_t>(header->idFrom);
        int32_t r = -1;
        // A double click on a row's value, name or unit opens the entry dialog: id 4002 gives row
        // 2. If no range matches, r stays -1 and RowAt returns null.
        for (int32_t base : {kValueIdBase, kNameIdBase, kUnitIdBase})
            if (id >= base && id < base + kMaxRows)
                r = id - base;
        if (RowAt(r) != nullptr)
            EnterValue(r);
        return 1;
    }
    case WM_HELP:
        if (helpCallback != nullptr)
            helpCallback(kHelpTopic);
        return 1;
    default: return 0;
    }
}
