// EditDialog: the value-entry dialog of the generic editor. Shows "%g %s" of
// the value and its unit in one edit field at the mouse; Enter takes the
// typed number, Escape, closing or clicking elsewhere cancel.
#pragma once

#include "editor/EnteredNumber.h"
#include "editor/KDialog.h"

#include <cstddef>
#include <cstdint>

// The caller's record handed to DoModal.
struct EditRequest {
    float value;
    char unit[280];   // zero-terminated; in text mode the text shown and written back
    int32_t x;        // top-left corner of the dialog, screen coordinates
    int32_t y;
};

class EditDialog : public KDialog {
public:
    static constexpr int32_t kEditFieldId = 303;
    static constexpr int32_t kTextLimit = kEnteredTextLimit;   // characters the field accepts
    static constexpr int32_t kReadBackLimit = 258;             // characters read back at the end

    EditDialog();
    ~EditDialog() override;

    INT_PTR DialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnInitDialog(void* data) override;
    void OnEnd() override;
    void OnOk() override;
    void OnCancel() override;

    float EnteredValue() const { return enteredValue; }

private:
    float enteredValue = 0.0f;
    int32_t confirmed = 0;
    int32_t textMode = 0;   // the editor never sets it
    EditRequest* request = nullptr;
};
