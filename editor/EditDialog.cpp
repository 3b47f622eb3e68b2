/*
 * Shows the caller's value and unit in a single edit field and reads the typed number back when
 * the dialog ends. OnInitDialog keeps the request pointer, which OnEnd uses again in text mode, so
 * the record must outlive the dialog. The confirmed flag separates an accepted entry from one
 * cancelled by losing activation.
 */
#include "editor/EditDialog.h"

#include "host/engine/ModuleContext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

EditDialog::EditDialog()
    : KDialog(static_cast<HMODULE>(module_context::HostCallbackWords().resourceModule)) {}

EditDialog::~EditDialog() { End(0); }

INT_PTR EditDialog::DialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    // Clicking anywhere else cancels; after OK the deactivation must not change the result.
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE && confirmed == 0)
        EndDialog(window, 0);
    return 0;
}

INT_PTR EditDialog::OnInitDialog(void* data) {
    request = static_cast<EditRequest*>(data);
    if (request == nullptr)
        return 0;
    char text[400];
    int32_t characters = 24;
    if (textMode) {
        // The precision stops at 279 characters, so the read stays inside unit even without a
        // terminator.
        std::snprintf(text, sizeof text, "%.*s", static_cast<int>(sizeof request->unit - 1),
                      request->unit);
    } else {
        // Preset so that text without a valid number leaves the original value in place.
        enteredValue = request->value;
        const int written =
            std::snprintf(text, sizeof text, "%g %.*s", static_cast<double>(request->value),
                          static_cast<int>(sizeof request->unit - 1), request->unit);
        // The field fits its text: 0.5 with the unit Hz gives "0.5 Hz", 6 characters.
        characters = written < 0 ? 0 : static_cast<int32_t>(std::strlen(text));
    }

    HWND field = GetDlgItem(dialogWindow, kEditFieldId);
    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    SendMessageA(field, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    TEXTMETRICA metrics{};
    if (HDC dc = GetDC(field)) {
        // A DC does not take over the control's font, so it is selected before measuring.
        HGDIOBJ previous = SelectObject(dc, font);
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, previous);
        ReleaseDC(field, dc);
    }
    const int lineHeight = metrics.tmHeight + metrics.tmExternalLeading + 2;
    const int charWidth = metrics.tmAveCharWidth + 1;
    const int textWidth = charWidth * characters;
    const int frameX = GetSystemMetrics(SM_CXFRAME);
    const int frameY = GetSystemMetrics(SM_CYFRAME);
    SetWindowPos(field, nullptr, 0, 0, textWidth + 2 * frameX, lineHeight + 2 * frameY,
                 SWP_NOZORDER);
    SetWindowPos(dialogWindow, HWND_TOPMOST, request->x, request->y,
                 textWidth + 2 * (frameX + GetSystemMetrics(SM_CXBORDER)),
                 lineHeight + 2 * (frameY + GetSystemMetrics(SM_CYBORDER)), 0);
    SetFocus(field);
    // This limits typing only; text set by the program may be longer.
    SendMessageA(field, EM_LIMITTEXT, kTextLimit, 0);
    SetWindowTextA(field, text);
    return 0;
}

void EditDialog::OnEnd() {
    char text[kReadBackLimit + 1] = {};
    // At most 258 characters come back, which fit unit with their terminator.
    const UINT read = GetDlgItemTextA(dialogWindow, kEditFieldId, text, sizeof text);
    if (textMode) {
        if (request != nullptr) {
            std::memcpy(request->unit, text, read);
            request->unit[read] = '\0';
        }
        return;
    }
    // The parser stops after the number, so the unit may stay: "1,5 kHz" gives 1.5.
    ParseEnteredNumber(text, read, &enteredValue);
}

void EditDialog::OnOk() { confirmed = 1; }
void EditDialog::OnCancel() { confirmed = 0; }
