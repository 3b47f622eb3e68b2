// ThemeApi: the visual-styles library loaded at run time, only when the host's
// option 2 asks for themed caption buttons. Every function has a fallback, so
// callers never depend on the library being present.
#pragma once

#include <windows.h>
#include <uxtheme.h>

#include <cstdint>

class ThemeApi {
public:
    ThemeApi();   // loads "UxTheme.dll"
    explicit ThemeApi(const char* libraryName);
    ~ThemeApi();   // frees it
    ThemeApi(const ThemeApi&) = delete;
    ThemeApi& operator=(const ThemeApi&) = delete;

    // Wrappers: each resolves its function on first use; without the library
    // or the function they answer the fallback noted.
    HTHEME OpenThemeData(HWND window, LPCWSTR classList);   // null
    HRESULT CloseThemeData(HTHEME theme);                   // E_FAIL
    HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                const RECT* clip);   // E_FAIL
    // Falls back to DrawThemeBackground without options.
    HRESULT DrawThemeBackgroundEx(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                  const void* options);
    HRESULT GetThemeColor(HTHEME theme, int part, int state, int property, COLORREF* color);
    HRESULT GetThemeMargins(HTHEME theme, HDC dc, int part, int state, int property,
                            const RECT* rect, MARGINS* margins);   // E_FAIL
    BOOL IsAppThemed();                                            // FALSE
    HRESULT GetCurrentThemeName(LPWSTR name, int nameChars, LPWSTR color, int colorChars,
                                LPWSTR size, int sizeChars);   // E_FAIL

    bool Loaded() const { return library != nullptr; }

    // [host thread] taken by every editor's construction and released by its
    // destruction; the first taker consults the host's option 2.
    static void Acquire();
    static void Release();
    static ThemeApi* Instance();   // null unless themes were asked for
    static int32_t Users();

    // A theme of class "WINDOW" for painting `window`, or null; the caller closes it.
    static HTHEME OpenTheme(HWND window);
    // The current style's file name contains LUNA.MSSTYLES or ROYALE.MSSTYLES.
    static bool IsRecognisedStyle();

private:
    FARPROC Resolve(FARPROC& slot, const char* name);

    HMODULE library = nullptr;
    FARPROC openThemeData = nullptr;
    FARPROC drawThemeBackground = nullptr;
    FARPROC drawThemeBackgroundEx = nullptr;
    FARPROC getThemeColor = nullptr;
    FARPROC getThemeMargins = nullptr;
    FARPROC isAppThemed = nullptr;
    FARPROC getCurrentThemeName = nullptr;
    FARPROC closeThemeData = nullptr;
};
