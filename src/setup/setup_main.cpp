// Setup's entry point: the uninstall run for "/uninstall", the installer window otherwise.
#include <windows.h>
#include <objbase.h>

#include <exception>

#include "error_display.h"
#include "main_window.h"
#include "run_mode.h"
#include "setup_text.h"
#include "uninstall_flow.h"
#include "window_layout.h"

namespace corvel::setup {
namespace {

// A registration failure raises the system's error text, which RunSetup's catch then shows in a
// message box.
void RegisterSetupWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = SetupWindowProc;
    windowClass.hInstance = appInstance;
    // Both from icon group 1, each at the size the system draws it.
    windowClass.hIcon = static_cast<HICON>(LoadImageW(appInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(appInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kSetupWindowClass;
    if (RegisterClassExW(&windowClass) == 0) {
        ThrowMessage(WindowsErrorText(GetLastError()));
    }
}

HWND CreateSetupWindow() {
    // The system DPI is recorded before the window exists, so the design client rectangle is
    // scaled for it and AdjustWindowRectExForDpi grows that client area to the outer frame size at
    // the same DPI.
    currentDpi = static_cast<int>(GetDpiForSystem());
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT frame = DesignClientRect(currentDpi);
    AdjustWindowRectExForDpi(&frame, kSetupWindowStyle, FALSE, 0, static_cast<UINT>(currentDpi));
    // The window's position and size are chosen from the work area and the adjusted frame.
    const PixelRect placement = InitialWindowPlacement(workArea, frame);
    HWND window = CreateWindowExW(0, kSetupWindowClass, kSetupCaption, kSetupWindowStyle, placement.x, placement.y,
                                  placement.width, placement.height, nullptr, nullptr, appInstance, nullptr);
    if (window == nullptr) {
        ThrowMessage(WindowsErrorText(GetLastError()));
    }
    return window;
}

int RunMessageLoop(HWND window) {
    MSG message{};
    // GetMessageW returns 0 on WM_QUIT and -1 on an error, and both end the loop; IsDialogMessageW
    // first handles keyboard navigation such as Tab among the window's controls.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The exit code is 0 whatever the WM_QUIT message carries.
    return 0;
}

int RunSetup(int showCommand) {
    try {
        // The uninstall run never registers or creates the window; it talks to the user through
        // its own message boxes.
        if (IsUninstallCommandLine(GetCommandLineW())) {
            RunUninstall();
            return 0;
        }
        RegisterSetupWindowClass();
        HWND window = CreateSetupWindow();
        ShowWindow(window, showCommand);
        UpdateWindow(window);
        return RunMessageLoop(window);
    } catch (const std::exception& error) {
        // A window whose WM_CREATE failed was destroyed inside CreateWindowExW and posted its
        // quit message then; left in the queue, it would close this box before it is seen.
        MSG pendingQuit{};
        PeekMessageW(&pendingQuit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        ShowErrorBox(nullptr, ExceptionText(error));
        return 1;
    }
}

}  // namespace
}  // namespace corvel::setup

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    // appInstance must be set before RunSetup, which registers the class and loads the icons with
    // it.
    corvel::setup::appInstance = instance;
    const HRESULT comResult = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int exitCode = corvel::setup::RunSetup(showCommand);
    // Only a successful CoInitializeEx is balanced; S_FALSE counts as success here and needs its
    // CoUninitialize too.
    if (SUCCEEDED(comResult)) {
        CoUninitialize();
    }
    return exitCode;
}
