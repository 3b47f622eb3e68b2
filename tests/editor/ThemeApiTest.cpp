// The visual-styles wrapper: taken by the first editor only when the host's
// option 2 asks for it, gone with the last editor, and a fallback for every
// function when the library is not there.
#include "editor/ThemeApi.h"

#include "tests/editor/support/TestEditor.h"
#include "tests/editor/support/TestHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using test_editor::TestEditor;

TEST(ThemeApi, TakenWithTheFirstEditorWhenOptionTwoIsOnAndGoneWithTheLast) {
    test_host::Host host;
    ASSERT_EQ(ThemeApi::Users(), 0);
    host.option2 = 1.0;
    auto first = std::make_unique<TestEditor>();
    ASSERT_NE(ThemeApi::Instance(), nullptr);
    host.option2 = 0.0;   // asked only when the first editor is made
    auto second = std::make_unique<TestEditor>();
    EXPECT_NE(ThemeApi::Instance(), nullptr);
    EXPECT_EQ(ThemeApi::Users(), 2);
    first.reset();
    EXPECT_NE(ThemeApi::Instance(), nullptr);
    second.reset();
    EXPECT_EQ(ThemeApi::Instance(), nullptr);
    EXPECT_EQ(ThemeApi::Users(), 0);

    auto unthemed = std::make_unique<TestEditor>();   // option 2 now answers 0
    EXPECT_EQ(ThemeApi::Instance(), nullptr);
    EXPECT_EQ(ThemeApi::OpenTheme(nullptr), nullptr);
    EXPECT_FALSE(ThemeApi::IsRecognisedStyle());
}

TEST(ThemeApi, WithoutTheHostsOptionQueryThemesStayOff) {
    test_host::Host host;
    test_host::Switches switches;
    switches.queryOption = false;
    host.Apply(switches);
    host.option2 = 1.0;
    TestEditor editor;
    EXPECT_EQ(ThemeApi::Instance(), nullptr);
}

TEST(ThemeApi, EveryFunctionFallsBackWhenTheLibraryIsMissing) {
    ThemeApi api("CorvandelNoSuchLibrary.dll");
    ASSERT_FALSE(api.Loaded());
    RECT r{0, 0, 4, 4};
    COLORREF colour = 0;
    MARGINS margins{};
    wchar_t name[8] = {};
    EXPECT_EQ(api.OpenThemeData(nullptr, L"WINDOW"), nullptr);
    EXPECT_FALSE(api.IsAppThemed());
    EXPECT_EQ(api.DrawThemeBackground(nullptr, nullptr, 1, 1, &r, nullptr), E_FAIL);
    EXPECT_EQ(api.DrawThemeBackgroundEx(nullptr, nullptr, 1, 1, &r, nullptr), E_FAIL);
    EXPECT_EQ(api.GetThemeColor(nullptr, 1, 1, 3821, &colour), E_FAIL);
    EXPECT_EQ(api.GetThemeMargins(nullptr, nullptr, 1, 1, 3602, &r, &margins), E_FAIL);
    EXPECT_EQ(api.GetCurrentThemeName(name, 8, nullptr, 0, nullptr, 0), E_FAIL);
    EXPECT_EQ(api.CloseThemeData(nullptr), E_FAIL);
}

}   // namespace
