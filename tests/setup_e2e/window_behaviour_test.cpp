// The installer window in this process: scrolling at a given client size, the minimum size
// and fonts after a DPI change, and the selection view's texts for the selection shown.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "main_window.h"
#include "selection_view.h"
#include "window_state.h"

namespace corvel::setup {
namespace {

// GetWindowTextLengthW gives the length without the terminating null, so the buffer gets one extra
// character for it. The string is then cut to the count GetWindowTextW actually copied, which
// leaves no trailing nulls even if the text got shorter between the two calls. An empty control
// yields a one-character buffer and an empty result.
std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The tests drive the production window procedure and the namespace-level state it uses:
// installations, installCompleted, controlLayouts, scrollPos, currentDpi and the control handles.
// That state persists from one test to the next, while each test gets a window of its own.
class SetupWindowBehaviour : public testing::Test {
protected:
    // Registers the class once for the whole suite, with the production window procedure, so every
    // test's CreateWindowExW builds the same window the installer shows.
    static void SetUpTestSuite() {
        appInstance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = SetupWindowProc;
        windowClass.hInstance = appInstance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = kSetupWindowClass;
        RegisterClassExW(&windowClass);
    }

    // The shared state is cleared before the window is created because creation fills
    // controlLayouts. Entries left over from an earlier test would shift the indices the tests
    // use, such as 10 for Install.
    void SetUp() override {
        installations.clear();
        installCompleted = false;
        controlLayouts.clear();
        scrollPos = 0;
        window_ = CreateWindowExW(0, kSetupWindowClass, L"Corvel | Tandrel V12.6.2", kSetupWindowStyle, 0, 0, 800, 720,
                                  nullptr, nullptr, appInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        // The first detection is posted for the message loop; these tests choose the list themselves.
        MSG message;
        // Removes every such message for this window, not just the first, and leaves all other
        // queued messages in place.
        while (PeekMessageW(&message, window_, kMsgRefreshDetection, kMsgRefreshDetection, PM_REMOVE)) {
        }
    }

    void TearDown() override {
        DestroyWindow(window_);
        MSG message;
        // Takes a WM_QUIT out of this thread's queue, if one is there, so it cannot reach a later
        // test.
        PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }

    // Builds a window whose client area has the design width scaled for the current DPI and
    // exactly the given height. The DPI-aware adjustment turns that client rectangle into the
    // window size. SetWindowPos delivers the resize to the window procedure before returning, so
    // the scroll state is already updated when the assertion checks the client height.
    void SetClientHeight(int height) {
        RECT frame{0, 0, ScaleForDpi(kDesignClientWidth, currentDpi), height};
        AdjustWindowRectExForDpi(&frame, kSetupWindowStyle, FALSE, 0, static_cast<UINT>(currentDpi));
        SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        RECT client{};
        GetClientRect(window_, &client);
        ASSERT_EQ(client.bottom, height);
    }

    // GetWindowRect returns screen coordinates. Mapping the RECT's two corner points from the
    // desktop into the main window makes them relative to its client area, so a negative top means
    // the control is scrolled above the visible part. at() throws for an index the layout table
    // does not have.
    RECT ControlRect(std::size_t index) const {
        RECT rect{};
        GetWindowRect(controlLayouts.at(index).hwnd, &rect);
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    // SIF_ALL fetches range, page, position and track position in a single call.
    SCROLLINFO ScrollInfo() const {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_ALL;
        GetScrollInfo(window_, SB_VERT, &info);
        return info;
    }

    // The delta goes in the high word of wParam. The cast to WORD keeps the two's-complement bits,
    // so -120 arrives as a negative delta, one notch toward the user.
    void Wheel(int delta) { SendMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0); }
    // The request goes in the low word and the thumb position in the high word, which is always 0
    // here.
    void Scroll(int request) { SendMessageW(window_, WM_VSCROLL, MAKEWPARAM(request, 0), 0); }

    // Refills the combo box from the same list in the same order, so combo index i matches
    // installations[i]. The first item is selected only when the list is not empty; otherwise no
    // item is selected. Then the selection view is refreshed.
    void ShowList(const std::vector<ObsInstallation>& list) {
        installations = list;
        SendMessageW(obsCombo, CB_RESETCONTENT, 0, 0);
        for (const ObsInstallation& installation : list) {
            SendMessageW(obsCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ComboItemText(installation).c_str()));
        }
        if (!list.empty()) {
            SendMessageW(obsCombo, CB_SETCURSEL, 0, 0);
        }
        UpdateSelectionView(true);
    }

    HWND window_ = nullptr;
};

// Every installation built here has the root C:\OBS, so the expected texts differ only by version
// and mode.
ObsInstallation Obs(int major, const wchar_t* version, bool portable) {
    ObsInstallation installation;
    installation.root = L"C:\\OBS";
    installation.majorVersion = major;
    installation.versionText = version;
    installation.portable = portable;
    return installation;
}

TEST_F(SetupWindowBehaviour, ScrollsTheContentWithinItsRangeAtAClientHeightOf400) {
    ASSERT_EQ(currentDpi, 96);
    // At 96 DPI the content is 634 pixels tall, giving a range of 0 to 633. A 400-pixel client can
    // therefore scroll at most 634 - 400 = 234.
    SetClientHeight(400);
    SCROLLINFO info = ScrollInfo();
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, 633);
    EXPECT_EQ(info.nPage, 400u);
    EXPECT_EQ(ControlRect(0).top, 20);

    // A notch is 60 pixels at 96 DPI, so every control moves up by 60: the first from 20 to -40,
    // and Install from its design top of 576 to 516.
    Wheel(-120);  // one notch toward the user
    EXPECT_EQ(scrollPos, 60);
    EXPECT_EQ(ControlRect(0).top, -40);
    EXPECT_EQ(ControlRect(10).top, 576 - 60);  // Install
    EXPECT_EQ(ScrollInfo().nPos, 60);
    Wheel(60);  // half a notch moves nothing
    EXPECT_EQ(scrollPos, 60);
    // A page is the client height, so 60 + 400 = 460, which is clamped to 234.
    Scroll(SB_PAGEDOWN);
    EXPECT_EQ(scrollPos, 234);  // 634 - 400
    // SB_BOTTOM and SB_TOP leave the position unchanged, so it stays at 234 after both.
    Scroll(SB_BOTTOM);
    Scroll(SB_TOP);
    EXPECT_EQ(scrollPos, 234);
    // A line is 30 pixels at 96 DPI, so 234 - 30 = 204.
    Scroll(SB_LINEUP);
    EXPECT_EQ(scrollPos, 204);
    // Ten notches would move 600 pixels up; the clamp stops at 0.
    Wheel(120 * 10);
    EXPECT_EQ(scrollPos, 0);

    // A client as tall as the content: nothing to scroll.
    Wheel(-240);
    // The two notches put the position at 120. Growing the client to 700, taller than the
    // 634-pixel content, brings it back to 0.
    SetClientHeight(700);
    EXPECT_EQ(scrollPos, 0);
    EXPECT_GE(ScrollInfo().nPage, 634u);
    Wheel(-120);
    EXPECT_EQ(scrollPos, 0);
}

TEST_F(SetupWindowBehaviour, DpiChangeRescalesFontsControlsAndTheMinimumSize) {
    MINMAXINFO limits{};
    SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 774);
    EXPECT_EQ(limits.ptMinTrackSize.y, 360);

    RECT suggested{10, 10, 10 + 1200, 10 + 900};
    // wParam carries the new DPI in both words, and lParam points at the suggested window
    // rectangle. 144 is 1.5 times 96, so every design size scales by one and a half.
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(currentDpi, 144);
    LOGFONTW normal{};
    LOGFONTW title{};
    GetObjectW(normalFont, sizeof(normal), &normal);
    GetObjectW(titleFont, sizeof(title), &title);
    // Negative LOGFONT heights select by character height rather than by cell height.
    EXPECT_EQ(normal.lfHeight, -24);
    EXPECT_EQ(title.lfHeight, -42);
    EXPECT_EQ(title.lfWeight, 600);
    // Both controls must hold the font handles created for the new DPI, not the ones from before
    // the change.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(controlLayouts[0].hwnd, WM_GETFONT, 0, 0)), titleFont);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(controlLayouts[11].hwnd, WM_GETFONT, 0, 0)), normalFont);
    const RECT install = ControlRect(10);
    // Install's design rectangle is left 398 and 156 × 38. Times 1.5 this gives left 597 and 234 ×
    // 57.
    EXPECT_EQ(install.right - install.left, 234);
    EXPECT_EQ(install.bottom - install.top, 57);
    EXPECT_EQ(install.left, 597);

    limits = MINMAXINFO{};
    SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // 774 × 1.5 = 1161 and 360 × 1.5 = 540.
    EXPECT_EQ(limits.ptMinTrackSize.x, 1161);
    EXPECT_EQ(limits.ptMinTrackSize.y, 540);
}

TEST_F(SetupWindowBehaviour, SelectionViewTextsFollowTheSelection) {
    ShowList({});
    EXPECT_EQ(TextOf(obsInfoLabel), kObsNotFoundMessage);
    EXPECT_EQ(TextOf(locationsEdit), kLocationsNone);
    EXPECT_EQ(TextOf(statusEdit), kStatusNoSelection);
    EXPECT_FALSE(IsWindowEnabled(installButton));
    EXPECT_FALSE(IsWindowEnabled(portableCheckbox));

    // The first item is selected. It is a standard installation of a supported version, so the
    // label gives version, mode and root on two lines, and the check box takes the detected mode,
    // unchecked.
    ShowList({Obs(32, L"32.0.4", false), Obs(33, L"33.1.0", true)});
    EXPECT_EQ(TextOf(obsInfoLabel), L"OBS 32.0.4  |  Standard installation\r\nC:\\OBS");
    EXPECT_EQ(TextOf(locationsEdit).rfind(L"VST3: ", 0), 0u);
    EXPECT_EQ(TextOf(statusEdit), kStatusReady);
    EXPECT_TRUE(IsWindowEnabled(installButton));
    EXPECT_EQ(SendMessageW(portableCheckbox, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // Another item: the check box follows its detected mode; a click keeps the user's choice.
    SendMessageW(obsCombo, CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL sends no notification, so the CBN_SELCHANGE that a user's choice would raise is
    // sent by hand.
    SendMessageW(mainWindow, WM_COMMAND, MAKEWPARAM(kIdObsCombo, CBN_SELCHANGE), 0);
    EXPECT_EQ(SendMessageW(portableCheckbox, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(TextOf(obsInfoLabel), L"OBS 33.1.0  |  Portable mode\r\nC:\\OBS");
    SendMessageW(portableCheckbox, BM_SETCHECK, BST_UNCHECKED, 0);
    // BM_SETCHECK also raises no BN_CLICKED, so the click is sent separately. The label then
    // reports standard mode for the installation detected as portable.
    SendMessageW(mainWindow, WM_COMMAND, MAKEWPARAM(kIdPortableCheckbox, BN_CLICKED), 0);
    EXPECT_EQ(SendMessageW(portableCheckbox, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(TextOf(obsInfoLabel), L"OBS 33.1.0  |  Standard installation\r\nC:\\OBS");

    // With only major version 31 in the list, the label explains the requirement, and locations,
    // status and Install fall back to the no-selection state.
    ShowList({Obs(31, L"31.1.2", false)});
    EXPECT_EQ(TextOf(obsInfoLabel),
              L"This package requires OBS Studio 32 or newer (Windows x64). Install or update OBS, then click Detect "
              L"again.");
    EXPECT_EQ(TextOf(locationsEdit), kLocationsNone);
    EXPECT_EQ(TextOf(statusEdit), kStatusNoSelection);
    EXPECT_FALSE(IsWindowEnabled(installButton));
    // A major version of 0 with an empty version text gives a combo item that reads "version
    // unknown".
    EXPECT_EQ(ComboItemText(Obs(0, L"", false)), L"OBS (version unknown) - C:\\OBS");
}

TEST_F(SetupWindowBehaviour, AfterACompletedInstallInstallStaysDisabledAndIgnoresClicks) {
    // With installCompleted set, Install stays disabled even for a supported selection. A
    // BN_CLICKED sent directly is ignored, and the status set just before it stays unchanged.
    installCompleted = true;
    ShowList({Obs(32, L"32.0.4", false)});
    EXPECT_EQ(TextOf(statusEdit), kStatusReady);
    EXPECT_FALSE(IsWindowEnabled(installButton));
    SetStatusText(L"Installed and verified.");
    SendMessageW(mainWindow, WM_COMMAND, MAKEWPARAM(kIdInstall, BN_CLICKED), 0);
    EXPECT_EQ(TextOf(statusEdit), L"Installed and verified.");
}

}  // namespace
}  // namespace corvel::setup
