/*
 * Runs one dialog template at a time per object, either modally or modeless, and routes its
 * messages to virtual hooks. DoModal and Create pass the address of the creation block to Windows;
 * DialogProcedure takes the object from it at WM_INITDIALOG and keeps the pointer in the window
 * for later messages. OK, Cancel and close all finish in End, and the active flag keeps a second
 * run from starting and End from acting twice.
 */
#include "editor/KDialog.h"

KDialog::KDialog(HMODULE module) : block{this, nullptr}, templateModule(module) {}

// The derived part is already gone here, so End reaches the empty OnEnd below, not an override.
KDialog::~KDialog() { End(0); }

INT_PTR KDialog::DoModal(void* data) {
    if (active)
        return 0;
    // Set before the call because the whole dialog runs inside it, and End returns at once while
    // this is 0.
    active = 1;
    modal = 1;
    block.dialogData = data;
    const INT_PTR result = DialogBoxParamA(templateModule, MAKEINTRESOURCEA(templateId),
                                           ownerWindow, DialogProcedure,
                                           reinterpret_cast<LPARAM>(&block));
    // The dialog is gone however it ended (also by an EndDialog that bypassed End):
    // keeping its handle would let a later End close whatever window reuses it.
    active = 0;
    modal = 0;
    dialogWindow = nullptr;
    return result;
}

HWND KDialog::Create(void* data) {
    if (active)
        return nullptr;
    active = 1;
    modal = 0;
    block.dialogData = data;
    // WM_INITDIALOG is delivered before this call returns, so OnInitDialog has already run by
    // then.
    dialogWindow = CreateDialogParamA(templateModule, MAKEINTRESOURCEA(templateId), ownerWindow,
                                      DialogProcedure, reinterpret_cast<LPARAM>(&block));
    if (dialogWindow == nullptr)
        active = 0;
    return dialogWindow;
}

void KDialog::End(INT_PTR result) {
    if (!active)
        return;
    // Called while the window still exists, so an override can still read its controls.
    OnEnd();
    if (dialogWindow != nullptr) {
        if (modal)
            EndDialog(dialogWindow, result);
        else
            DestroyWindow(dialogWindow);
    }
    active = 0;
    modal = 0;
    dialogWindow = nullptr;
}

void KDialog::OnEnd() {}
void KDialog::OnOk() {}
void KDialog::OnCancel() {}
int32_t KDialog::OnClose() { return 1; }
int32_t KDialog::Tick() { return ++tickCount; }

// [the thread that runs the dialog]
INT_PTR CALLBACK KDialog::DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<KDialog*>(GetWindowLongPtrA(window, DWLP_USER));
    if (self == nullptr) {
        // Messages such as WM_SETFONT can arrive before WM_INITDIALOG, when no object is known
        // yet; they get 0, which leaves them to default handling.
        if (message != WM_INITDIALOG || lParam == 0)
            return 0;
        const auto* creation = reinterpret_cast<const CreationBlock*>(lParam);
        self = creation->self;
        // Stored before OnInitDialog so that the hook can already use DialogWindow.
        self->dialogWindow = window;
        SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        self->OnInitDialog(creation->dialogData);
        return 1;
    }
    switch (message) {
    case WM_CLOSE:
        // An override that returns 0 keeps the dialog open.
        if (self->OnClose() != 0)
            self->End(0);
        return 0;
    case WM_COMMAND:
        // The whole wParam is compared, so this matches only when the notification code in the
        // high word is 0, as for a button click.
        if (wParam == IDOK) {
            self->OnOk();
            self->End(1);
            return 1;
        }
        if (wParam == IDCANCEL) {
            self->OnCancel();
            self->End(0);
            return 1;
        }
        return self->DialogMessage(window, message, wParam, lParam);
    case WM_ENTERIDLE: self->Tick(); return 0;
    default: {
        const INT_PTR result = self->DialogMessage(window, message, wParam, lParam);
        if (result == 0)
            self->Tick();
        return result;
    }
    }
}
