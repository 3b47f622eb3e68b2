/*
 * Binds the visual-styles functions at run time and shares one instance among all editors. Acquire
 * and Release count the users under a mutex, creating the instance for the first if the host asks
 * for it and deleting it after the last. Each wrapper fetches its function through Resolve and
 * answers a failure value or a simpler call when there is none. OpenTheme and IsRecognisedStyle
 * build on the wrappers to tell painting code whether themed drawing applies.
 */
#include "editor/ThemeApi.h"

#include "host/engine/ModuleContext.h"

#include <cwchar>
#include <cwctype>
#include <mutex>

namespace {

// Negative as an HRESULT, so FAILED and SUCCEEDED treat a missing function like a failed call.
constexpr HRESULT kFailure = static_cast<HRESULT>(0x80004005);

// Guards the count and the creation and deletion of the instance. Instance, OpenTheme and
// IsRecognisedStyle read the pointer without it, so their callers must hold an Acquire not yet
// released.
std::mutex usersMutex;
ThemeApi* themeApi = nullptr;
int32_t themeUsers = 0;

using OpenThemeDataFn = HTHEME(WINAPI*)(HWND, LPCWSTR);
using CloseThemeDataFn = HRESULT(WINAPI*)(HTHEME);
using DrawThemeBackgroundFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
using DrawThemeBackgroundExFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const void*);
using GetThemeColorFn = HRESULT(WINAPI*)(HTHEME, int, int, int, COLORREF*);
using GetThemeMarginsFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, int, const RECT*, MARGINS*);
using IsAppThemedFn = BOOL(WINAPI*)();
using GetCurrentThemeNameFn = HRESULT(WINAPI*)(LPWSTR, int, LPWSTR, int, LPWSTR, int);

// Nothing checks the cast: Fn must match the exported function's parameters and WINAPI convention
// exactly.
template <class Fn>
Fn As(FARPROC p) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

}   // namespace

ThemeApi::ThemeApi() : ThemeApi("UxTheme.dll") {}

// A failed load leaves library null, and the wrappers then take their fallbacks.
ThemeApi::ThemeApi(const char* libraryName) : library(LoadLibraryA(libraryName)) {}

ThemeApi::~ThemeApi() {
    if (library != nullptr)
        FreeLibrary(library);
}

// Function pointers are single words: a race between two editor threads
// resolving the same one writes the same value twice.
FARPROC ThemeApi::Resolve(FARPROC& slot, const char* name) {
    // A name that is not found leaves the slot null, so it is looked up again on the next call.
    if (slot == nullptr && library != nullptr)
        slot = GetProcAddress(library, name);
    return slot;
}

HTHEME ThemeApi::OpenThemeData(HWND window, LPCWSTR classList) {
    if (auto f = As<OpenThemeDataFn>(Resolve(openThemeData, "OpenThemeData")))
        return f(window, classList);
    return nullptr;
}

HRESULT ThemeApi::CloseThemeData(HTHEME theme) {
    if (auto f = As<CloseThemeDataFn>(Resolve(closeThemeData, "CloseThemeData")))
        return f(theme);
    return kFailure;
}

HRESULT ThemeApi::DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                      const RECT* clip) {
    if (auto f = As<DrawThemeBackgroundFn>(Resolve(drawThemeBackground, "DrawThemeBackground")))
        return f(theme, dc, part, state, rect, clip);
    return kFailure;
}

HRESULT ThemeApi::DrawThemeBackgroundEx(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                        const void* options) {
    if (auto f =
            As<DrawThemeBackgroundExFn>(Resolve(drawThemeBackgroundEx, "DrawThemeBackgroundEx")))
        return f(theme, dc, part, state, rect, options);
    return DrawThemeBackground(theme, dc, part, state, rect, nullptr);
}

HRESULT ThemeApi::GetThemeColor(HTHEME theme, int part, int state, int property, COLORREF* color) {
    if (auto f = As<GetThemeColorFn>(Resolve(getThemeColor, "GetThemeColor")))
        return f(theme, part, state, property, color);
    return kFailure;
}

HRESULT ThemeApi::GetThemeMargins(HTHEME theme, HDC dc, int part, int state, int property,
                                  const RECT* rect, MARGINS* margins) {
    if (auto f = As<GetThemeMarginsFn>(Resolve(getThemeMargins, "GetThemeMargins")))
        return f(theme, dc, part, state, property, rect, margins);
    return kFailure;
}

BOOL ThemeApi::IsAppThemed() {
    if (auto f = As<IsAppThemedFn>(Resolve(isAppThemed, "IsAppThemed")))
        return f();
    return FALSE;
}

HRESULT ThemeApi::GetCurrentThemeName(LPWSTR name, int nameChars, LPWSTR color, int colorChars,
                                      LPWSTR size, int sizeChars) {
    if (auto f = As<GetCurrentThemeNameFn>(Resolve(getCurrentThemeName, "GetCurrentThemeName")))
        return f(name, nameChars, color, colorChars, size, sizeChars);
    return kFailure;
}

void ThemeApi::Acquire() {
    std::lock_guard<std::mutex> guard(usersMutex);
    // Only the step from 0 to 1 asks the host; a changed option takes effect once all users have
    // gone and a new one comes.
    if (themeUsers == 0) {
        auto queryOption = module_context::HostCallbackWords().queryOption;
        if (queryOption != nullptr && queryOption(2) != 0.0)
            themeApi = new ThemeApi();
    }
    // Counted even when no instance was made, so that each Release has its match.
    ++themeUsers;
}

void ThemeApi::Release() {
    std::lock_guard<std::mutex> guard(usersMutex);
    // With two users the first release goes from 2 to 1 and keeps the instance; the second deletes
    // it, which does nothing if the pointer is null.
    if (--themeUsers == 0) {
        delete themeApi;
        themeApi = nullptr;
    }
}

ThemeApi* ThemeApi::Instance() { return themeApi; }

int32_t ThemeApi::Users() {
    std::lock_guard<std::mutex> guard(usersMutex);
    return themeUsers;
}

HTHEME ThemeApi::OpenTheme(HWND window) {
    ThemeApi* api = themeApi;
    // Without the library IsAppThemed answers FALSE, so this ends in null and the caller draws
    // unthemed.
    if (api == nullptr || !api->IsAppThemed())
        return nullptr;
    return api->OpenThemeData(window, L"WINDOW");
}

bool ThemeApi::IsRecognisedStyle() {
    ThemeApi* api = themeApi;
    if (api == nullptr)
        return false;
    wchar_t name[127] = {};
    // Only the style's file name is wanted; colour scheme and size are passed as null.
    if (FAILED(api->GetCurrentThemeName(name, 127, nullptr, 0, nullptr, 0)))
        return false;
    name[126] = L'\0';
    // Upper-casing makes the search ignore case: a path ending in Luna.msstyles matches, one
    // ending in Aero.msstyles does not. The zeros after the name stay zero.
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(std::towupper(c));
    return std::wcsstr(name, L"LUNA.MSSTYLES") != nullptr ||
           std::wcsstr(name, L"ROYALE.MSSTYLES") != nullptr;
}
