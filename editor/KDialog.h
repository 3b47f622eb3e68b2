// KDialog: a dialog-box template run modally or modeless, its dialog
// procedure routed to virtual operations of the object.
#pragma once

#include <windows.h>

#include <cstdint>

class KDialog {
public:
    explicit KDialog(HMODULE templateModule);
    KDialog(const KDialog&) = delete;
    KDialog& operator=(const KDialog&) = delete;

    // Virtual slots, in slot order.
    virtual ~KDialog();   // 0 ends with 0
    virtual INT_PTR DialogMessage(HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam) = 0;   // 1
    virtual HWND Create(void* data);                    // 2 modeless
    virtual INT_PTR DoModal(void* data);                // 3
    virtual INT_PTR OnInitDialog(void* data) = 0;       // 4
    virtual void OnEnd();                               // 5
    virtual void OnOk();                                // 6
    virtual void OnCancel();                            // 7
    virtual int32_t OnClose();                          // 8
    virtual int32_t Tick();                             // 9

    HWND DialogWindow() const { return dialogWindow; }
    bool Active() const { return active != 0; }

protected:
    // Ends a running dialog: OnEnd, then the window is ended (modal) or destroyed.
    void End(INT_PTR result);

    // The creation parameter handed to the dialog procedure: (object, caller's data).
    struct CreationBlock {
        KDialog* self;
        void* dialogData;
    };
    CreationBlock block;
    HWND dialogWindow = nullptr;
    HWND ownerWindow = nullptr;   // no owner in this module
    HMODULE templateModule = nullptr;
    int32_t templateId = 302;
    int32_t modal = 0;
    int32_t active = 0;
    int32_t tickCount = 0;

private:
    static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
};
