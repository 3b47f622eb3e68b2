// Value displays: what they paint (read back from the screen), what a click
// sends, and the text and mapping they keep.
#include "controls/WDisplay.h"

#include "controls/BitmapSet.h"
#include "tests/controls/support/ControlHarness.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using control_harness::Parent;
using control_harness::TestModule;
using control_harness::ReadBack;

constexpr int kWidth = 100;
constexpr int kHeight = 24;
// Both colours have zero blue, and their red values are 0 and 255, so 128 separates ink from
// background and a pixel with blue in it can come from neither.
constexpr COLORREF kBack = RGB(0, 64, 0);
constexpr COLORREF kInk = RGB(255, 255, 0);

struct Ink {
    // The bounds start inverted, so in a kWidth by kHeight display the first ink pixel replaces
    // all four. With no ink they mean nothing, so a test has to make sure that ink was found
    // before it uses them.
    int count = 0;
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
};

// Text pixels: the ink, or a blend nearer the ink than the background (the
// font may be drawn smoothed). Ink and background differ most in red.
Ink InkOf(const std::vector<COLORREF>& pixels, int width = kWidth, int height = kHeight) {
    Ink found;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (GetRValue(pixels[y * width + x]) >= 128) {
                ++found.count;
                found.left = std::min(found.left, x);
                found.right = std::max(found.right, x);
                found.top = std::min(found.top, y);
                found.bottom = std::max(found.bottom, y);
            }
    return found;
}

class DisplayPaint : public ::testing::Test {
protected:
    DisplayPaint()
        : display(TestModule(), parent.Window(), 4000, nullptr, 10, 10, 10 + kWidth, 10 + kHeight) {
        display.backColor = kBack;
        display.textColor = kInk;
    }
    // Declared before the display, so its window exists when the display's constructor takes it,
    // and it is destroyed after the display.
    Parent parent;
    WDisplay display;
};

TEST_F(DisplayPaint, CentredTextInItsColoursOnTheBackground) {
    display.SetText("HHHH");
    const auto pixels = ReadBack(display.Window(), kWidth, kHeight);
    const Ink ink = InkOf(pixels);
    ASSERT_GT(ink.count, 20) << "no text drawn";
    // Centred both ways (the default format), within a pixel or two of rounding.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, kWidth / 2.0, 2.5);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, kHeight / 2.0, 2.5);
    // Text, background or a blend of the two: no blue anywhere.
    EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(),
                            [](COLORREF c) { return GetBValue(c) != 0; }),
              0);
    EXPECT_EQ(pixels[0], kBack);
    EXPECT_EQ(pixels[kWidth * kHeight - 1], kBack);
}

TEST_F(DisplayPaint, EmptyTextPaintsOnlyTheBackgroundAndTheFrameBand) {
    auto pixels = ReadBack(display.Window(), kWidth, kHeight);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kBack), kWidth * kHeight);

    // The frame fields are set directly with no repaint call, so the read back that follows must
    // already reflect them.
    display.frameWidth = 3;
    display.frameColor = RGB(200, 0, 0);
    pixels = ReadBack(display.Window(), kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // With a width of 3 the band is columns 0 to 2 and 97 to 99 and rows 0 to 2 and 21 to
            // 23; pixel (3, 3) is already background.
            const bool band = x < 3 || y < 3 || x >= kWidth - 3 || y >= kHeight - 3;
            ASSERT_EQ(pixels[y * kWidth + x], band ? RGB(200, 0, 0) : kBack) << x << "," << y;
        }
}

TEST_F(DisplayPaint, LeftAlignedFormatStartsAtTheMargin) {
    display.SetTextFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    display.SetText("HH");
    const Ink ink = InkOf(ReadBack(display.Window(), kWidth, kHeight));
    ASSERT_GT(ink.count, 5);
    EXPECT_LE(ink.left, 4);   // the 1-pixel margin plus the glyph's side bearing
    display.ResetTextFormat();
    EXPECT_EQ(display.textFormat, kDisplayDefaultFormat);
}

TEST_F(DisplayPaint, WrappedTextIsCentredAsABlock) {
    WDisplay tall(TestModule(), parent.Window(), 4001, nullptr, 120, 10, 120 + kWidth, 10 + 60);
    tall.backColor = kBack;
    tall.textColor = kInk;
    // DrawText applies DT_VCENTER only together with DT_SINGLELINE, so for wrapped text the
    // display has to centre the block vertically by itself.
    tall.SetTextFormat(DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL);
    tall.SetText("Stereo Spread value");
    const Ink ink = InkOf(ReadBack(tall.Window(), kWidth, 60), kWidth, 60);
    // More than 14 rows between the first and last ink row rules out a single line, which could
    // pass the centring checks without showing anything about wrapping.
    ASSERT_GT(ink.bottom, ink.top + 14) << "two lines expected";
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30.0, 3.0);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, kWidth / 2.0, 3.0);
}

TEST_F(DisplayPaint, OverPictureShowsThePictureBehindTheText) {
    HMODULE resources = LoadLibraryA("fxhost_resources.dll");
    ASSERT_NE(resources, nullptr);
    HBITMAP picture = LoadPicture(resources, 140, nullptr, nullptr);
    ASSERT_NE(picture, nullptr);
    display.picture = picture;
    display.overPicture = 1;
    int w = 0, h = 0;
    const auto expected = control_harness::BitmapPixels(picture, &w, &h);
    const auto pixels = ReadBack(display.Window(), kWidth, kHeight);
    // Mismatches are counted and reported once instead of as up to 2400 failures. The two buffers
    // have their own row lengths, kWidth for the screen and w for the picture, which must be at
    // least 100 by 24.
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            wrong += pixels[y * kWidth + x] != expected[y * w + x];
    EXPECT_EQ(wrong, 0);
    display.SetText("HHHH");
    EXPECT_GT(InkOf(ReadBack(display.Window(), kWidth, kHeight)).count, 20);
    // The display is a fixture member and outlives this body, so it has to let go of the bitmap
    // before the bitmap is deleted.
    display.picture = nullptr;
    DeleteObject(picture);
    FreeLibrary(resources);
}

struct ClickCase {
    UINT message;
    WPARAM keyFlags;
};

class DisplayClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(DisplayClick, AnyButtonSendsOneCommandWithItsKeyFlags) {
    Parent parent;
    WDisplay display(TestModule(), parent.Window(), 4003, nullptr, 0, 0, 50, 20);
    SendMessageA(display.Window(), GetParam().message, GetParam().keyFlags, MAKELPARAM(2, 2));
    const auto commands = parent.Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 4003u);
    EXPECT_EQ(commands[0].lParam, static_cast<LPARAM>(GetParam().keyFlags));
    EXPECT_EQ(display.lastKeyFlags, static_cast<int32_t>(GetParam().keyFlags));

    WDisplay silent(TestModule(), parent.Window(), 0, nullptr, 0, 30, 50, 50);
    // The first display's events are still in the log; clearing them makes the empty check cover
    // the display with id 0 alone. It looks at the whole log, so notifications are ruled out along
    // with commands.
    parent.events.clear();
    SendMessageA(silent.Window(), GetParam().message, GetParam().keyFlags, 0);
    EXPECT_TRUE(parent.events.empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, DisplayClick,
                         ::testing::Values(ClickCase{WM_LBUTTONDOWN, MK_LBUTTON},
                                           ClickCase{WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT},
                                           ClickCase{WM_MBUTTONDOWN, MK_MBUTTON | MK_CONTROL}));

TEST(WDisplay, DoubleClickNotifiesTheParent) {
    Parent parent;
    WDisplay display(TestModule(), parent.Window(), 6002, nullptr, 0, 0, 50, 20);
    SendMessageA(display.Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    ASSERT_EQ(parent.events.size(), 1u);
    EXPECT_EQ(parent.events[0].code, static_cast<UINT>(NM_DBLCLK));
    EXPECT_EQ(parent.events[0].wParam, 6002u);
}

TEST(WDisplay, KeepsAtMost255CharactersFromEitherEntry) {
    Parent parent;
    WDisplay display(TestModule(), parent.Window(), 1, nullptr, 0, 0, 50, 20);
    const std::string longText(300, 'x');
    display.SetText(longText.c_str());
    // The 300 characters are cut to 255, and the text stays terminated.
    EXPECT_EQ(std::strlen(display.text), 255u);
    SendMessageA(display.Window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("12.50"));
    EXPECT_STREQ(display.text, "12.50");
    // A null pointer clears the text instead of leaving the previous "12.50".
    display.SetText(nullptr);
    EXPECT_STREQ(display.text, "");
}

TEST(WDisplay, MappingSlotsMapTheRanges) {
    Parent parent;
    WDisplay display(TestModule(), parent.Window(), 1, nullptr, 0, 0, 50, 20);
    display.SetRangeAlias(-12.0f, 12.0f);
    EXPECT_FLOAT_EQ(display.mapScale, 24.0f);
    // The slots map 0 ... 1 onto the range: scale = 12 - (-12) = 24 and offset = -12 / 24 = -0.5,
    // so 0 gives -12 and 1 gives 12.
    EXPECT_FLOAT_EQ(display.mapOffset, -0.5f);
    // (v + offset) * scale maps a ... b onto c ... d.
    display.SetMappingFromRangesAlias(10.0f, 20.0f, 100.0f, 300.0f);
    // Captures by reference, so each call uses the fields as they are then. Here the scale is 200
    // / 10 = 20 and the offset -5: (10 - 5) * 20 = 100.
    auto map = [&](float v) { return (v + display.mapOffset) * display.mapScale; };
    EXPECT_FLOAT_EQ(map(10.0f), 100.0f);
    EXPECT_FLOAT_EQ(map(20.0f), 300.0f);
    // The first argument is the offset and the second the scale: (3 + 1) * 2 = 8, where the other
    // way round would give 5.
    display.SetMappingAlias(1.0f, 2.0f);
    EXPECT_FLOAT_EQ(map(3.0f), 8.0f);
}

}   // namespace
