/*
 * Builds and drives the installer window. WM_CREATE creates the fonts and child controls, lays
 * them out and posts a message that runs the first detection. Every control is kept with its
 * design rectangle in controlLayouts. LayoutControls rescales those rectangles for currentDpi and
 * scrollPos on each resize, scroll or DPI change. Command handlers and other message handlers run
 * inside guards that catch exceptions. A failed button action shows an error box and a status
 * line. Any other failure only sets the status text.
 */
#include "main_window.h"

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "error_display.h"
#include "install_flow.h"
#include "selection_view.h"
#include "window_state.h"

namespace corvel::setup {

HINSTANCE appInstance = nullptr;
int currentDpi = kDesignDpi;
int scrollPos = 0;
// Filled in creation order. Index 0 is the title label, which is the only control that CreateFonts
// gives the title font.
std::vector<ControlLayout> controlLayouts;
HFONT normalFont = nullptr;
HFONT titleFont = nullptr;

namespace {

constexpr wchar_t kActionFailedStatus[] =
    L"Installation was not completed. See the error message above; no success was recorded.";
constexpr int kNormalFontPx = 16;
constexpr int kTitleFontPx = 28;
constexpr int kTitleFontWeight = 600;

// A failed button or combo action: an error box over the window, then the status line.
template <typename Action>
void RunWithBoxGuard(Action&& action) noexcept {
    try {
        // The inner try reports the failure. The outer catch absorbs anything thrown while
        // building or showing that report, so no exception leaves the window procedure.
        try {
            action();
        } catch (const std::exception& error) {
            ShowErrorBox(mainWindow, ExceptionText(error));
            SetStatusText(kActionFailedStatus);
        }
    } catch (...) {
        // Only an allocation failure while reporting can land here; the window stays usable.
    }
}

// A failure while handling any other message goes to the status line, without a box.
template <typename Action>
void RunWithStatusGuard(Action&& action) noexcept {
    try {
        try {
            action();
        } catch (const std::exception& error) {
            SetStatusText(ExceptionText(error));
        }
    } catch (...) {
    }
}

HFONT MakeFont(int pixelHeight, int weight) {
    // A negative height asks GDI for a character height rather than a cell height, scaled from
    // design pixels to the current DPI.
    return CreateFontW(-ScaleForDpi(pixelHeight, currentDpi), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                       L"Segoe UI");
}

void CreateControls() {
    CreateChildControl(L"STATIC", L"Corvel", 0, 0, {24, 20, 700, 40}, nullptr);
    CreateChildControl(L"STATIC", L"Tandrel  |  Setup V12.6.2  |  Windows x64", 0, 0, {24, 66, 700, 26}, nullptr);
    CreateChildControl(L"STATIC", L"OBS Studio", 0, 0, {24, 146, 700, 24}, nullptr);
    CreateChildControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kIdObsCombo,
                       {24, 176, 530, 220}, &obsCombo);
    CreateChildControl(L"BUTTON", L"Detect again", BS_PUSHBUTTON | WS_TABSTOP, kIdDetectAgain,
                       {568, 174, 156, 34}, nullptr);
    CreateChildControl(L"STATIC", L"", SS_NOPREFIX, 0, {24, 224, 700, 64}, &obsInfoLabel);
    CreateChildControl(L"BUTTON", L"This OBS is launched in portable mode", BS_AUTOCHECKBOX | WS_TABSTOP,
                       kIdPortableCheckbox, {24, 294, 700, 30}, &portableCheckbox);
    CreateChildControl(L"STATIC", L"Automatic installation locations", 0, 0, {24, 342, 700, 26}, nullptr);
    constexpr DWORD kReadOnlyBoxStyle = ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL;
    CreateChildControl(L"EDIT", L"", kReadOnlyBoxStyle, 0, {24, 374, 700, 92}, &locationsEdit);
    CreateChildControl(L"EDIT", L"", kReadOnlyBoxStyle, 0, {24, 484, 700, 70}, &statusEdit);
    CreateChildControl(L"BUTTON", L"Install", BS_DEFPUSHBUTTON | WS_TABSTOP, kIdInstall, {398, 576, 156, 38},
                       &installButton);
    CreateChildControl(L"BUTTON", L"Close", BS_PUSHBUTTON | WS_TABSTOP, kIdClose, {568, 576, 156, 38}, nullptr);
}

// Returns -1 when the window cannot be set up, so that CreateWindowExW fails.
LRESULT OnCreate(HWND window) noexcept {
    try {
        // This must be set before any control is created, because CreateChildControl uses
        // mainWindow as the parent.
        mainWindow = window;
        currentDpi = static_cast<int>(GetDpiForWindow(window));
        // The first call creates normalFont so that each new control can be sent a font. No
        // controls exist yet, so the title gets none here.
        CreateFonts();
        CreateControls();
        // The second call runs once the controls exist. It gives control 0 the title font and
        // deletes the pair made by the first call.
        CreateFonts();
        LayoutControls();
        // Detection is posted rather than called, so it runs from the message loop after creation
        // completes, inside the status guard.
        PostMessageW(window, kMsgRefreshDetection, 0, 0);
        return 0;
    } catch (...) {
        // Returning -1 from WM_CREATE makes CreateWindowExW fail instead of showing a half-built
        // window.
        return -1;
    }
}

void OnVerticalScroll(WPARAM wParam) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    // SIF_ALL includes nTrackPos, which holds the live thumb position while the thumb is being
    // dragged.
    GetScrollInfo(mainWindow, SB_VERT, &info);
    scrollPos = ScrollPosAfterRequest(LOWORD(wParam), scrollPos, static_cast<int>(info.nPage), info.nTrackPos,
                                      currentDpi);
    LayoutControls();
}

void OnMouseWheel(WPARAM wParam) {
    scrollPos = ScrollPosAfterWheel(scrollPos, GET_WHEEL_DELTA_WPARAM(wParam), currentDpi);
    LayoutControls();
}

void OnDpiChanged(WPARAM wParam, LPARAM lParam) {
    // The high word carries the new Y-axis DPI. Fonts are rebuilt before the resize so the layout
    // uses the new size.
    currentDpi = HIWORD(wParam);
    CreateFonts();
    // For WM_DPICHANGED, lParam points to the window rectangle that Windows suggests for the new
    // DPI.
    const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
    SetWindowPos(mainWindow, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    LayoutControls();
}

void OnCommand(WPARAM wParam) {
    const int id = LOWORD(wParam);
    const int notification = HIWORD(wParam);
    switch (id) {
    case kIdObsCombo:
        if (notification == CBN_SELCHANGE) {
            UpdateSelectionView(true);
        }
        break;
    case kIdDetectAgain:
        RefreshDetection();
        break;
    case kIdPortableCheckbox:
        UpdateSelectionView(false);
        break;
    case kIdInstall:
        // After a successful install the button does nothing, so the same selection is not
        // installed twice.
        if (!installCompleted) {
            RunInstall();
        }
        break;
    case kIdClose:
        DestroyWindow(mainWindow);
        break;
    default:
        break;
    }
}

}  // namespace

void CreateChildControl(const wchar_t* className, const wchar_t* text, DWORD style, int id, DesignRect design,
                        HWND* handle) {
    // Only edit boxes get the sunken client edge.
    const DWORD exStyle = std::wstring_view(className) == L"EDIT" ? WS_EX_CLIENTEDGE : 0;
    HWND control = CreateWindowExW(exStyle, className, text, style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, mainWindow,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), appInstance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(normalFont), TRUE);
    controlLayouts.push_back(ControlLayout{control, design});
    if (handle != nullptr) {
        *handle = control;
    }
}

void CreateFonts() {
    HFONT oldNormal = std::exchange(normalFont, MakeFont(kNormalFontPx, FW_NORMAL));
    HFONT oldTitle = std::exchange(titleFont, MakeFont(kTitleFontPx, kTitleFontWeight));
    for (std::size_t i = 0; i < controlLayouts.size(); ++i) {
        HFONT font = i == 0 ? titleFont : normalFont;
        SendMessageW(controlLayouts[i].hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // The old fonts are deleted only after every control has been switched to the new pair, so no
    // control is left holding a deleted font. Both handles are null on the first call.
    if (oldNormal != nullptr) {
        DeleteObject(oldNormal);
    }
    if (oldTitle != nullptr) {
        DeleteObject(oldTitle);
    }
}

void LayoutControls() {
    RECT client{};
    GetClientRect(mainWindow, &client);
    // Clamping comes first because a taller client area or a larger DPI can leave the old position
    // past the new end.
    scrollPos = ClampScrollPos(scrollPos, client.bottom, currentDpi);
    for (const ControlLayout& layout : controlLayouts) {
        const PixelRect placed = PlaceControl(layout.design, currentDpi, scrollPos);
        MoveWindow(layout.hwnd, placed.x, placed.y, placed.width, placed.height, TRUE);
    }
    const ScrollBarState bar = ScrollBarFor(client.bottom, scrollPos, currentDpi);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = bar.minimum;
    info.nMax = bar.maximum;
    info.nPage = static_cast<UINT>(bar.page);
    info.nPos = bar.position;
    SetScrollInfo(mainWindow, SB_VERT, &info, TRUE);
}

LRESULT CALLBACK SetupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(window);
    case kMsgRefreshDetection:
        RunWithStatusGuard([] { RefreshDetection(); });
        return 0;
    case WM_SIZE:
        RunWithStatusGuard([] { LayoutControls(); });
        return 0;
    case WM_GETMINMAXINFO:
        RunWithStatusGuard([lParam] {
            const SIZE minimum = MinimumTrackSize(currentDpi);
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = minimum.cx;
            info->ptMinTrackSize.y = minimum.cy;
        });
        return 0;
    case WM_VSCROLL:
        RunWithStatusGuard([wParam] { OnVerticalScroll(wParam); });
        return 0;
    case WM_MOUSEWHEEL:
        RunWithStatusGuard([wParam] { OnMouseWheel(wParam); });
        return 0;
    // Read-only edit boxes also send WM_CTLCOLORSTATIC, so the location and status boxes are
    // painted white too. The stock brush needs no deleting.
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kStaticTextColor);
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    case WM_DPICHANGED:
        RunWithStatusGuard([wParam, lParam] { OnDpiChanged(wParam, lParam); });
        return 0;
    case WM_COMMAND:
        RunWithBoxGuard([wParam] { OnCommand(wParam); });
        return 0;
    case WM_DESTROY:
        // Ends the message loop once the window is destroyed, whether by Close or by the title
        // bar.
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace corvel::setup
