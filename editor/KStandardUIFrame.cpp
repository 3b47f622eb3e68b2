// What the editor frame does with its messages: sizing around the content, the
// strip with its three buttons, the preset dialog, rolling up, the title, the
// suspension of full-window dragging and palette realisation.
#include "editor/KStandardUI.h"

#include "controls/BitmapSet.h"
#include "controls/WButton.h"
#include "framework/KOpcodes.h"
#include "host/engine/ModuleContext.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Lays out the frame around the content and runs its strip. CommonHandler receives what
// EditorMessage leaves over: paint, erase and command messages of the content window go to the
// derived editor, while the frame's are drawn here or run as strip commands. BuildStrip and
// TearDownStrip bracket the life of the buttons, and SizeFrame, SetState and GetState take a null
// button to mean that there is no strip. The saved dragging setting is shared by all editors under
// dragMutex.
constexpr int32_t kMinStripWidth = 108;   // room for the three strip buttons
constexpr int32_t kMaxStripWidth = 640;
constexpr int32_t kPresetButtonInset = 36;
constexpr int32_t kPresetButtonWidth = 34;
constexpr int32_t kPresetButtonHeight = 14;
constexpr int32_t kStripButtonY = 3;
constexpr int32_t kRolledStripRows = 19;

// The strip's images, in the order the set keeps them.
constexpr int32_t kStripImageIds[] = {10010, 10011, 10012, 10001, 10000, 10002,
                                      10006, 10007, 10008, 10003, 10004, 10005};
constexpr int32_t kEffectOffImage = 10010;
constexpr int32_t kPresetImage = 10011;
constexpr int32_t kMuteImage = 10012;

constexpr UINT kNoMoveFlags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
constexpr UINT kPlaceFlags = SWP_NOZORDER | SWP_NOACTIVATE;

// Module-wide: the system's full-window dragging setting saved while a frame moves.
std::mutex dragMutex;
BOOL savedDragFullWindows = FALSE;
// 1 while full-window dragging is switched off by us and savedDragFullWindows holds the value to
// put back.
int32_t dragCopyValid = 0;

bool DragSuspensionWanted() {
    auto queryOption = module_context::HostCallbackWords().queryOption;
    return queryOption != nullptr && queryOption(3) == 0.0;
}

void InvalidateWithChildren(HWND parent, const RECT* band) {
    InvalidateRect(parent, band, FALSE);
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        InvalidateRect(child, nullptr, FALSE);
}

}   // namespace

void KStandardUI::SuspendDragSetting() {
    if (!DragSuspensionWanted())
        return;
    std::lock_guard<std::mutex> guard(dragMutex);
    // A valid copy is not read again: the setting is then already off by our hand, and a second
    // read would replace the user's value with FALSE.
    if (dragCopyValid == 0)
        dragCopyValid =
            SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &savedDragFullWindows, 0) ? 1 : 0;
    if (!savedDragFullWindows)
        dragCopyValid = 0;
    else if (dragCopyValid)
        SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, FALSE, nullptr, 0);
}

void KStandardUI::RestoreDragSetting() {
    if (!DragSuspensionWanted())
        return;
    std::lock_guard<std::mutex> guard(dragMutex);
    if (dragCopyValid) {
        SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, savedDragFullWindows, nullptr, 0);
        dragCopyValid = 0;
    }
}

void KStandardUI::CommonHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Once Close has cleared isOpen, the content window is treated like the frame: painted black
    // and kept from HandleClientMessage.
    const bool content = isOpen && window == contentWindow;
    switch (message) {
    case WM_SIZE:
        // While rolled up, SizeFrame would give the frame its full height back. Its own
        // SetWindowPos calls bring WM_SIZE again, which stops as soon as the sizes no longer
        // change.
        if (!rolledUp)
            SizeFrame();
        break;
    case WM_PAINT:
        if (content) {
            HandleClientMessage(window, message, wParam, lParam);
        } else {
            // A DC passed in wParam belongs to the caller, so only one fetched here is released.
            // GetDC does not validate the window; the DefWindowProcA call that follows in
            // EditorMessage does, or WM_PAINT would keep coming.
            HDC dc = wParam != 0 ? reinterpret_cast<HDC>(wParam) : GetDC(window);
            RECT band;
            GetClientRect(window, &band);
            band.bottom = band.top + kStripHeight;
            FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            if (wParam == 0)
                ReleaseDC(window, dc);
        }
        break;
    case WM_ERASEBKGND:
        if (content) {
            HandleClientMessage(window, message, wParam, lParam);
        } else {
            RECT all;
            GetClientRect(window, &all);
            FillRect(reinterpret_cast<HDC>(wParam), &all,
                     static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        break;
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION)
            ToggleRollUp();
        break;
    case WM_COMMAND:
        if (content)
            HandleClientMessage(window, message, wParam, lParam);
        else
            StripCommand(window, wParam);
        break;
    case kMsgBuildEditor:
        BuildStrip();
        CreateControls();
        break;
    case kMsgTearDownEditor:
        DestroyControls();
        TearDownStrip();
        break;
    default:
        if (isOpen) {
            LRESULT result = 0;
            if (!PreClientMessage(window, message, wParam, lParam, &result))
                HandleClientMessage(window, message, wParam, lParam);
        }
        break;
    }
}

void KStandardUI::BuildStrip() {
    if (!noCaption)
        captionButtons.Attach(frameWindow);
    auto module = static_cast<HMODULE>(module_context::HostCallbackWords().resourceModule);
    stripBitmaps =
        new BitmapSet(static_cast<int32_t>(sizeof kStripImageIds / sizeof kStripImageIds[0]),
                      kStripImageIds, module);
    // Without an engine there is no strip: the buttons stay null, Show puts the content at the top
    // of the frame, and SetState and GetState do nothing.
    if (engineInterface == nullptr)
        return;
    const ControlContext controls = ControlsContext();
    effectOffButton = new WButton(controls, frameWindow, kEffectOffButtonId, module, 2,
                                  kButtonToggle, stripBitmaps->Get(kEffectOffImage));
    muteButton = new WButton(controls, frameWindow, kMuteButtonId, module, 37, kButtonToggle,
                             stripBitmaps->Get(kMuteImage));
    // Placed at the content's right end by the next WM_SIZE.
    presetButton = new WButton(controls, frameWindow, kPresetButtonId, module, -kPresetButtonInset,
                               kButtonPush, stripBitmaps->Get(kPresetImage));
}

void KStandardUI::TearDownStrip() {
    // The buttons go before the set, since they were made with images from it. The nulls make a
    // second tear-down do nothing and tell SizeFrame, SetState and GetState that the strip is
    // gone.
    delete effectOffButton;
    delete muteButton;
    delete presetButton;
    delete stripBitmaps;
    effectOffButton = nullptr;
    muteButton = nullptr;
    presetButton = nullptr;
    stripBitmaps = nullptr;
}

void KStandardUI::SizeFrame() {
    // The outer size is worked out from the content. With a caption of 19 and a dialog frame of 3,
    // top is 25 and side 6; content of 300 by 200 under a strip then needs a frame of 306 by 245,
    // with the preset button at x 264.
    int32_t top = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    int32_t side = 2 * GetSystemMetrics(SM_CXDLGFRAME);
    int32_t w = 0;
    int32_t h = 0;
    GetContentSize(&w, &h);
    if (noCaption)
        top = side = 0;
    int32_t frameWidth = w;
    if (engineInterface == nullptr) {
        SetWindowPos(contentWindow, nullptr, 0, 0, w, h, kNoMoveFlags);
    } else if (presetButton != nullptr) {
        // The strip keeps the width limits Show gives it; otherwise this
        // resize would undo them at once.
        int32_t contentX = 0;
        // Content 60 wide is centred at x 24 in a strip of 108. Content 700 wide keeps its size,
        // but the frame stops at 640 and cuts off the rest.
        if (w < kMinStripWidth) {
            contentX = (kMinStripWidth - w) / 2;
            frameWidth = kMinStripWidth;
        } else if (w > kMaxStripWidth) {
            frameWidth = kMaxStripWidth;
        }
        SetWindowPos(presetButton->Window(), nullptr, frameWidth - kPresetButtonInset,
                     kStripButtonY, kPresetButtonWidth, kPresetButtonHeight, kPlaceFlags);
        SetWindowPos(contentWindow, nullptr, contentX, kStripHeight, w, h, kPlaceFlags);
        if (top != 0)
            top += kStripHeight;
    }
    if (frameWindow != nullptr)
        SetWindowPos(frameWindow, nullptr, 0, 0, frameWidth + side, h + top, kNoMoveFlags);
}

void KStandardUI::StripCommand(HWND window, WPARAM id) {
    switch (id) {
    case kEffectOffButtonId:
        effectOff = 1 - effectOff;
        OnEffectOffChanged(effectOff);
        if (engineInterface != nullptr && engineInterface->dispatch != nullptr)
            engineInterface->dispatch(engineInterface, VC_OP_SET_SWITCHES,
                                      reinterpret_cast<intptr_t>(&effectOff), effectOff);
        break;
    case kMuteButtonId:
        muted = 1 - muted;
        OnMuteChanged(muted);
        // Both switches go out under one opcode with the address of effectOff; the last argument
        // is 0 or 1 for effectOff and 0 or 2 for muted.
        if (engineInterface != nullptr && engineInterface->dispatch != nullptr)
            engineInterface->dispatch(engineInterface, VC_OP_SET_SWITCHES,
                                      reinterpret_cast<intptr_t>(&effectOff), 2 * muted);
        break;
    case kPresetButtonId: RunPresetDialog(window); break;
    default: break;
    }
}

void KStandardUI::RunPresetDialog(HWND window) {
    // Held until the dialog has closed, so another thread calling LockEditor waits that long. This
    // thread may lock again in the hooks, as a critical section can be re-entered by its owner.
    Guard guard(*this);
    auto presetDialog = module_context::HostCallbackWords().presetDialog;
    if (presetDialog == nullptr)
        return;
    idle = 0;
    if (BeforePresetDialog(frameWindow, 0) == 0) {
        OpcodesInterface* set = parameters != nullptr ? parameters->Interface() : nullptr;
        EngineInterface* engine = set != nullptr ? engineInterface : nullptr;
        if (engine != nullptr && engine->report != nullptr)
            engine->report(engine, set, VC_SELECT_USER);
        // A nonzero return counts as a preset taken. Then the order matters: apply hands the set
        // to the engine, report brings back what it really uses, and ImportParameters passes that
        // to the editor. On 0 none of these steps runs.
        if (presetDialog(window, iface.name, set, presetName) != 0 && set != nullptr) {
            parameters->SetSelection(VC_SELECT_USER);
            // The rows are refreshed from what the engine took: it may run
            // another value than the preset's (a linked Volume Right).
            if (engine != nullptr && engine->apply != nullptr) {
                engine->apply(engine, set, VC_SELECT_USER);
                if (engine->report != nullptr)
                    engine->report(engine, set, VC_SELECT_USER);
            }
            ImportParameters(set);
        }
    }
    idle = 1;
}

void KStandardUI::Show() {
    const int32_t top = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    const int32_t side = 2 * GetSystemMetrics(SM_CXDLGFRAME);
    int32_t w = 0;
    int32_t h = 0;
    GetContentSize(&w, &h);
    if (engineInterface == nullptr) {
        SetWindowPos(contentWindow, nullptr, 0, 0, w, h, kPlaceFlags);
        if (frameWindow != nullptr)
            SetWindowPos(frameWindow, nullptr, 0, 0, w + side, h + top, kNoMoveFlags);
    } else {
        // Between 108 and 640 the content is not placed here; a change of the frame's size raises
        // WM_SIZE, and SizeFrame puts it below the strip.
        if (w < kMinStripWidth) {
            SetWindowPos(contentWindow, nullptr, (kMinStripWidth - w) / 2, kStripHeight, w, h,
                         kPlaceFlags);
            w = kMinStripWidth;
        } else if (w > kMaxStripWidth) {
            w = kMaxStripWidth;
        }
        if (frameWindow != nullptr)
            SetWindowPos(frameWindow, nullptr, 0, 0, w + side, h + top + kStripHeight,
                         kNoMoveFlags);
    }
    // The frame has its full height again, and with the flag left at 1 CommonHandler would go on
    // ignoring WM_SIZE.
    rolledUp = 0;
    ShowWindow(contentWindow, SW_SHOWNORMAL);
    if (frameWindow != nullptr)
        ShowWindow(frameWindow, SW_SHOWNORMAL);
}

int32_t KStandardUI::ToggleRollUp() {
    if (noCaption || !rollUpEnabled || frameWindow == nullptr)
        return 1;
    int32_t rolledHeight = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    if (engineInterface != nullptr)
        rolledHeight += kRolledStripRows;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(frameWindow, &placement))
        return 1;
    RECT& r = placement.rcNormalPosition;
    const int32_t height = r.bottom - r.top;
    // The height itself tells the state, with 10 pixels to spare. With a rolled height of 44, a
    // frame of 245 is above 54, so 245 is remembered and the frame shrinks to 44; the next call
    // finds 44 and restores 245.
    if (height > rolledHeight + 10) {
        unrolledHeight = height;
        // Set before SetWindowPlacement, whose WM_SIZE would otherwise make SizeFrame undo the
        // rolling at once.
        rolledUp = 1;
        r.bottom = r.top + rolledHeight;
    } else {
        r.bottom = r.top + unrolledHeight;
        rolledUp = 0;
    }
    SetWindowPlacement(frameWindow, &placement);
    return 1;
}

// Negative switch values leave the current ones alone, while the preset name is copied regardless.
// This method tells neither the hooks nor the engine. Without a strip nothing is taken over, not
// even the name.
void KStandardUI::SetState(const EditorState* state) {
    if (effectOffButton == nullptr || state == nullptr)
        return;
    if (state->effectOff >= 0) {
        effectOffButton->SetButtonState(state->effectOff);
        effectOff = state->effectOff;
    }
    if (state->muted >= 0 && muteButton != nullptr) {
        muteButton->SetButtonState(state->muted);
        muted = state->muted;
    }
    std::memcpy(presetName, state->presetName, sizeof presetName);
}

void KStandardUI::GetState(EditorState* state) {
    if (effectOffButton == nullptr || state == nullptr)
        return;
    // The buttons are asked rather than effectOff and muted; without a strip the caller's record
    // stays as it was.
    state->effectOff = effectOffButton->GetButtonState();
    state->muted = muteButton != nullptr ? muteButton->GetButtonState() : muted;
    std::memcpy(state->presetName, presetName, sizeof presetName);
}

int32_t KStandardUI::Notify(int32_t opcode, intptr_t a, intptr_t b) {
    switch (opcode) {
    case VC_EDIT_SET_TITLE_NUMBER:
        titleNumber = static_cast<int32_t>(b);
        ApplyTitle();
        break;
    case VC_EDIT_SET_TITLE:
        if (const char* text = reinterpret_cast<const char*>(a)) {
            std::strncpy(title, text, kTitleSize - 1);
            title[kTitleSize - 1] = '\0';
            ApplyTitle();
        }
        break;
    default: break;
    }
    return 0;
}

void KStandardUI::ApplyTitle() {
    // The 16 spare bytes cover the number (11 characters at most) and the colon, so a full title
    // of 255 characters is not cut.
    char caption[kTitleSize + 16];
    std::snprintf(caption, sizeof caption, "%d:%s", titleNumber, title);
    if (frameWindow != nullptr)
        SetWindowTextA(frameWindow, caption);
}

int32_t KStandardUI::RealizeEditorPalette(int32_t flag, HWND window) {
    if (window == nullptr || (window != frameWindow && window != contentWindow))
        return 0;
    HPALETTE palette = GetPalette();
    if (palette == nullptr)
        return 0;
    HDC dc = GetDC(window);
    // Flag 0 selects the palette as a background one, and the callers in EditorMessage pass 0.
    HPALETTE previous = SelectPalette(dc, palette, flag == 0);
    UINT changed = RealizePalette(dc);
    if (changed == GDI_ERROR)
        changed = 0;
    // Changed entries mean that pixels already drawn may show wrong colours, so the content and,
    // with an engine, the strip are repainted.
    if (changed != 0) {
        if (engineInterface != nullptr && frameWindow != nullptr) {
            RECT band;
            GetClientRect(frameWindow, &band);
            band.bottom = band.top + kStripHeight;
            InvalidateWithChildren(frameWindow, &band);
        }
        if (contentWindow != nullptr)
            InvalidateWithChildren(contentWindow, nullptr);
    }
    if (previous != nullptr)
        SelectPalette(dc, previous, TRUE);
    ReleaseDC(window, dc);
    return static_cast<int32_t>(changed);
}
