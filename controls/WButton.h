// WButton: a control that shows nothing but a picture, in one of five states.
// Strip buttons keep four 14-row frames stacked in one picture; the logo button
// shows whole pictures and ignores the left mouse button.
#pragma once

#include "controls/WControl.h"

// Mode bits.
constexpr uint32_t kButtonPush = 1;            // returns to off when released
constexpr uint32_t kButtonReportOnPress = 2;   // reports on press instead of release
constexpr uint32_t kButtonInert = 4;           // ignores the left button
constexpr uint32_t kButtonStateless = 8;       // clicking never changes the state
constexpr uint32_t kButtonToggle = 0;

// Messages the button accepts (lParam: nonzero on).
constexpr UINT kButtonSetOn = WM_USER + 3;        // 1027
constexpr UINT kButtonSetEnabled = WM_USER + 4;   // 1028
// WM_COMMAND wParam sent to the parent on a left press while disabled.
constexpr WPARAM kButtonDisabledPress = 1032;
constexpr int32_t kLogoButtonId = 105;

class WButton : public WControl {
public:
    enum State : int32_t { kOff = 0, kOn = 1, kPressedFromOff = 2, kPressedFromOn = 3, kFifth = 4 };

    // Strip button at (x, 3): `picture` (not owned) holds four frames for the
    // states 0 to 3.
    WButton(const ControlContext& context, HWND parentWindow, int32_t buttonId,
            HMODULE resourceModule, int32_t x, uint32_t mode, HBITMAP picture);
    // Logo button with id 105 at (0, 0): owns the pictures A (on, pressed) and
    // B (off) loaded from `resourceModule` (null: the main executable).
    WButton(const ControlContext& context, HWND parentWindow, HMODULE resourceModule,
            int32_t pictureIdA, int32_t pictureIdB);
    ~WButton() override;

    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    void SetButtonState(int32_t value);
    int32_t GetButtonState() const { return state; }

    int32_t buttonId = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t mode = 0;
    int32_t ownsBitmaps = 0;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    int32_t tracking = 0;
    int32_t state = kOff;
    int32_t enabled = 1;
    int32_t width = 0;
    int32_t height = 0;
    HBITMAP pictureOn = nullptr;
    HBITMAP pictureOff = nullptr;
    HBITMAP picturePressed = nullptr;
    int32_t frameTop1 = -1;
    int32_t frameTop4 = -1;
    int32_t frameTop0 = -1;
    int32_t frameTop2 = -1;
    int32_t frameTop3 = -1;
    int32_t frameCount = 0;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;

private:
    void Layout();
    void Paint(HWND window, HDC dc);
    // False when the parent destroyed the button meanwhile (the preset
    // button's dialog may outlast the editor's controls).
    bool SendCommand(WPARAM wParam, LPARAM lParam);
    bool Inside() const;
};
