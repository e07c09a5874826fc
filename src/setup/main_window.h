// The installer window: its window procedure, child controls, fonts, layout and scrolling.
#pragma once

#include <windows.h>

#include <vector>

#include "window_layout.h"
#include "window_state.h"

namespace corvel::setup {

inline constexpr wchar_t kSetupWindowClass[] = L"CorvelBridgeInstaller1251";

// Control ids; the drivers of the window (and its tests) address the controls by them.
// (kIdObsCombo 101, kIdPortableCheckbox 103 and kIdInstall 104 come with the shared state.)
inline constexpr int kIdDetectAgain = 102;
inline constexpr int kIdClose = 105;

// Posted by WM_CREATE so that the first detection runs once the window is shown.
constexpr UINT kMsgRefreshDetection = WM_APP;

constexpr COLORREF kStaticTextColor = RGB(20, 35, 48);

struct ControlLayout {
    HWND hwnd = nullptr;
    DesignRect design;
};

// Window globals, used on the UI thread only.
extern HINSTANCE appInstance;
extern int currentDpi;
extern int scrollPos;
extern std::vector<ControlLayout> controlLayouts;
extern HFONT normalFont;
extern HFONT titleFont;

LRESULT CALLBACK SetupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates one child control of the main window (placed later by LayoutControls).
void CreateChildControl(const wchar_t* className, const wchar_t* text, DWORD style, int id, DesignRect design,
                        HWND* handle);

// Creates both fonts for currentDpi, hands them to the controls and deletes the previous pair.
void CreateFonts();

// Clamps scrollPos, places every control and updates the scroll bar.
void LayoutControls();

}  // namespace corvel::setup
