// The reference host's resource module keeps the contract the editor relies
// on: strip images of four 14-row frames, the slider pictures, and a value
// dialog whose Enter and Escape end it with OK and Cancel.
#include "controls/BitmapSet.h"

#include <gtest/gtest.h>

namespace {

class HostResources : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryA("fxhost_resources.dll");
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }
    SIZE PictureSize(int32_t id) const {
        SIZE size{0, 0};
        HBITMAP b = LoadPicture(module, id, nullptr, &size);
        if (b != nullptr)
            DeleteObject(b);
        return size;
    }
    HMODULE module = nullptr;
};

TEST_F(HostResources, StripImagesAreFourFramesOf14Rows) {
    for (int32_t id = 10000; id <= 10012; ++id) {
        const SIZE size = PictureSize(id);
        EXPECT_EQ(size.cy, 4 * 14) << id;
        EXPECT_GE(size.cx, 34) << id;   // the preset button is 34 wide
        EXPECT_LE(size.cx, 35) << id;   // the effect-off button at 2 must end before mute at 37
    }
}

TEST_F(HostResources, SliderPicturesAreThere) {
    const SIZE row = PictureSize(140);
    EXPECT_GE(row.cx, 348);
    EXPECT_GE(row.cy, 30);
    const SIZE knob = PictureSize(141);
    EXPECT_GT(knob.cx, 0);
    EXPECT_LE(knob.cy, 28);   // fits the slider's height
}

struct KeyCase {
    WPARAM key;
    INT_PTR result;
};

class ValueDialogKeys : public HostResources, public ::testing::WithParamInterface<KeyCase> {};

INT_PTR CALLBACK PressKey(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        HWND edit = GetDlgItem(dialog, 303);
        SetFocus(edit);
        PostMessageA(edit, WM_KEYDOWN, static_cast<WPARAM>(lParam), 0);
        SetTimer(dialog, 1, 5000, nullptr);   // a dialog that ignores the key ends anyway
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_TIMER: EndDialog(dialog, -2); return TRUE;
    default: return FALSE;
    }
}

TEST_P(ValueDialogKeys, EndTheDialog) {
    ASSERT_NE(FindResourceA(module, MAKEINTRESOURCEA(302), reinterpret_cast<LPCSTR>(RT_DIALOG)),
              nullptr);
    const INT_PTR result = DialogBoxParamA(module, MAKEINTRESOURCEA(302), nullptr, PressKey,
                                           static_cast<LPARAM>(GetParam().key));
    EXPECT_EQ(result, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Keys, ValueDialogKeys,
                         ::testing::Values(KeyCase{VK_RETURN, IDOK}, KeyCase{VK_ESCAPE, IDCANCEL}));

}   // namespace
