// The frame's window: a child window of the host's window, painted with Direct2D,
// with mouse capture during a press and a 33 ms idle timer.
#include "../cframe.h"
#include "../vstgui_init.h"
#include "com_ptr.h"
#include "d2d_draw_context.h"
#include "d2d_factories.h"

#include <windows.h>
#include <windowsx.h>

#include <cmath>
#include <optional>

namespace VSTGUI {

namespace {

// Passed to SetTimer and KillTimer and matched in WM_TIMER; a WM_TIMER with any other id goes on
// to DefWindowProcW.
constexpr UINT_PTR kIdleTimerId = 1;
// About 30 idle calls a second; WM_TIMER is posted only when the message queue is otherwise empty,
// so gaps can be longer.
constexpr UINT kIdleIntervalMs = 33;

// releasedButton is ORed in because a button-up message's wParam no longer has the released
// button's flag; WM_LBUTTONUP with Shift held gives kLButton | kShift. Alt is not in wParam, so it
// is read from the keyboard state, where a negative value means the key is down.
CButtonState buttonsFromMessage(WPARAM wParam, int32_t releasedButton = 0, bool doubleClick = false) {
    int32_t state = releasedButton;
    if (wParam & MK_LBUTTON) state |= kLButton;
    if (wParam & MK_MBUTTON) state |= kMButton;
    if (wParam & MK_RBUTTON) state |= kRButton;
    if (wParam & MK_XBUTTON1) state |= kButton4;
    if (wParam & MK_XBUTTON2) state |= kButton5;
    if (wParam & MK_SHIFT) state |= kShift;
    if (wParam & MK_CONTROL) state |= kControl;
    if (GetKeyState(VK_MENU) < 0) state |= kAlt;
    if (doubleClick) state |= kDoubleClick;
    return state;
}

// The one button a press, release or double-click message is about, and 0 for any other message;
// the two X buttons are told apart by the high word of wParam.
int32_t buttonOfMessage(UINT message, WPARAM wParam) {
    switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: return kLButton;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: return kRButton;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return kMButton;
    case WM_XBUTTONDOWN: case WM_XBUTTONUP: case WM_XBUTTONDBLCLK:
        return GET_XBUTTON_WPARAM(wParam) == XBUTTON1 ? kButton4 : kButton5;
    default: return 0;
    }
}

class Win32Frame final : public IPlatformFrame {
public:
    // The window sits at the parent's origin and is sized from windowRect rounded to whole pixels.
    // this is stored only when creation succeeds; messages sent during CreateWindowExW find
    // GWLP_USERDATA still 0 and go to DefWindowProcW.
    Win32Frame(CFrame* frame, HWND parent, const CRect& windowRect) : frame_(frame) {
        hwnd_ = CreateWindowExW(0, frameWindowClassName(), L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                0, 0, pixels(windowRect.getWidth()), pixels(windowRect.getHeight()), parent, nullptr,
                                getInstance(), nullptr);
        if (hwnd_) {
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            SetTimer(hwnd_, kIdleTimerId, kIdleIntervalMs, nullptr);
        }
    }

    // frame_ and the user data are cleared before DestroyWindow, so messages sent while the window
    // is destroyed go to DefWindowProcW and never reach this object.
    ~Win32Frame() override {
        frame_ = nullptr;
        if (hwnd_) {
            KillTimer(hwnd_, kIdleTimerId);
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            DestroyWindow(hwnd_);
        }
    }

    bool valid() const { return hwnd_ != nullptr; }

    void setSize(const CRect& windowRect) override {
        SetWindowPos(hwnd_, nullptr, 0, 0, pixels(windowRect.getWidth()), pixels(windowRect.getHeight()),
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }

    // The edges are truncated to LONG, while sizes are rounded. FALSE asks for no background
    // erase; every paint clears and redraws anyway.
    void invalidRect(const CRect& windowRect) override {
        const RECT r{static_cast<LONG>(windowRect.left), static_cast<LONG>(windowRect.top),
                     static_cast<LONG>(windowRect.right), static_cast<LONG>(windowRect.bottom)};
        InvalidateRect(hwnd_, &r, FALSE);
    }

    // Shared by all windows of the class; each finds its object through GWLP_USERDATA. Messages
    // that handle returns nullopt for go to the default procedure.
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Win32Frame*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && self->frame_) {
            if (auto result = self->handle(message, wParam, lParam)) {
                return *result;
            }
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

private:
    static int pixels(CCoord value) { return static_cast<int>(std::lround(value)); }

    // where is in client pixels and means something only for mouse messages, though it is read
    // from lParam for all of them.
    std::optional<LRESULT> handle(UINT message, WPARAM wParam, LPARAM lParam) {
        const CPoint where{static_cast<CCoord>(GET_X_LPARAM(lParam)), static_cast<CCoord>(GET_Y_LPARAM(lParam))};
        switch (message) {
        // A nonzero result tells Windows the background is erased, so nothing is painted before
        // the Direct2D clear.
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            paint();
            return 0;
        case WM_SIZE:
            if (target_) {
                // The render target keeps its own pixel size and must follow the client area;
                // without a target, the next paint creates one at the current size.
                target_->Resize(D2D1_SIZE_U{LOWORD(lParam), HIWORD(lParam)});
            }
            // Everything scales with the size: repaint all of it.
            InvalidateRect(hwnd_, nullptr, FALSE);
            return 0;
        case WM_TIMER:
            if (wParam == kIdleTimerId) {
                frame_->platformOnIdle();
                return 0;
            }
            return std::nullopt;
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_XBUTTONDOWN:
        case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK: case WM_XBUTTONDBLCLK: {
            const bool doubleClick = message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK ||
                                     message == WM_MBUTTONDBLCLK || message == WM_XBUTTONDBLCLK;
            // The class's CS_DBLCLKS makes double clicks arrive; they take the same path with
            // kDoubleClick set. Capture is taken only when a view accepted the press, so moves and
            // the release outside the window still reach that view.
            frame_->platformOnMouseDown(where, buttonsFromMessage(wParam, 0, doubleClick));
            if (frame_ && frame_->hasMouseDownView() && GetCapture() != hwnd_) {
                SetCapture(hwnd_);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            // Moves are passed on only while a view holds the press, so plain hover moves are
            // never delivered; when the view lets go during a move, capture is released at once.
            if (frame_->hasMouseDownView()) {
                frame_->platformOnMouseMoved(where, buttonsFromMessage(wParam));
                if (!frame_->hasMouseDownView()) {
                    releaseCapture();
                }
            }
            return 0;
        case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: case WM_XBUTTONUP:
            // The released button is added to the state, as buttonsFromMessage describes, and
            // capture is released after the frame has handled the release.
            frame_->platformOnMouseUp(where, buttonsFromMessage(wParam, buttonOfMessage(message, wParam)));
            releaseCapture();
            return 0;
        case WM_CAPTURECHANGED:
            // Capture taken away before the release: the press ends as cancelled.
            if (reinterpret_cast<HWND>(lParam) != hwnd_) {
                frame_->platformOnMouseCancel();
            }
            return 0;
        default:
            return std::nullopt;
        }
    }

    void releaseCapture() {
        // Only this window's own capture is released, so another window's capture is left alone.
        if (GetCapture() == hwnd_) {
            ReleaseCapture();
        }
    }

    // BeginPaint and EndPaint validate the update region even when no target exists, which keeps
    // WM_PAINT from repeating. The draw context sits in its own scope so it is destroyed before
    // EndDraw. On D2DERR_RECREATE_TARGET the target is dropped and the whole window invalidated,
    // so the next paint builds a new one; drawResources_ holds only device-independent resources
    // and is kept.
    void paint() {
        PAINTSTRUCT ps;
        BeginPaint(hwnd_, &ps);
        if (!target_) {
            createTarget();
        }
        if (target_) {
            target_->BeginDraw();
            target_->Clear(D2D1_COLOR_F{0, 0, 0, 1});
            {
                win32::D2DDrawContext context(target_.get(), frame_->getZoom(), &drawResources_);
                frame_->platformDraw(&context);
            }
            if (target_->EndDraw() == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
                target_.reset();
                InvalidateRect(hwnd_, nullptr, FALSE);
            }
        }
        EndPaint(hwnd_, &ps);
    }

    // target_ stays empty when no factory is available or creation fails; paint then draws nothing
    // and tries again at the next paint. The client rect's left and top are 0, so right and bottom
    // are its size.
    void createTarget() {
        ID2D1Factory* factory = win32::d2dFactory();
        if (!factory) {
            return;
        }
        RECT client;
        GetClientRect(hwnd_, &client);
        D2D1_RENDER_TARGET_PROPERTIES props{};
        props.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
        props.pixelFormat = {DXGI_FORMAT_UNKNOWN, D2D1_ALPHA_MODE_UNKNOWN};
        // Pixels, not DIPs: the frame's zoom already holds the scale.
        props.dpiX = 96;
        props.dpiY = 96;
        D2D1_HWND_RENDER_TARGET_PROPERTIES hwndProps{};
        hwndProps.hwnd = hwnd_;
        hwndProps.pixelSize = {static_cast<UINT32>(client.right), static_cast<UINT32>(client.bottom)};
        hwndProps.presentOptions = D2D1_PRESENT_OPTIONS_NONE;
        factory->CreateHwndRenderTarget(&props, &hwndProps, target_.put());
    }

    CFrame* frame_;
    HWND hwnd_ = nullptr;
    win32::ComPtr<ID2D1HwndRenderTarget> target_;
    win32::DrawResourceCache drawResources_;
};

}  // namespace

// CS_DBLCLKS is needed for the double-click messages that handle expects. A class that is already
// registered counts as success, so registering again does not fail.
bool registerFrameWindowClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Win32Frame::windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = frameWindowClassName();
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void unregisterFrameWindowClass(HINSTANCE instance) { UnregisterClassW(frameWindowClassName(), instance); }

// Returns null without a parent window or module instance, or when the window could not be
// created; in that last case the unique_ptr destroys the frame it made.
std::unique_ptr<IPlatformFrame> createPlatformFrame(CFrame* frame, void* parentWindow, const CRect& windowRect) {
    if (!parentWindow || !getInstance()) {
        return nullptr;
    }
    auto platformFrame = std::make_unique<Win32Frame>(frame, static_cast<HWND>(parentWindow), windowRect);
    if (!platformFrame->valid()) {
        return nullptr;
    }
    return platformFrame;
}

}  // namespace VSTGUI
