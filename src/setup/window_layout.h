// Geometry of the installer window: the design grid, DPI scaling, scrolling and the window's
// first placement. Pure functions of their inputs, so tests can check the numbers directly.
#pragma once

#include <windows.h>

namespace corvel::setup {

// Client area in 96-dpi units; the content has the same height and scrolls when the window is lower.
constexpr int kDesignClientWidth = 748;
constexpr int kDesignContentHeight = 634;
// Smallest window, frame included, in 96-dpi units.
constexpr int kMinTrackWidth = 774;
constexpr int kMinTrackHeight = 360;
constexpr int kLineScrollStep = 30;
constexpr int kWheelScrollStep = 60;
constexpr int kWheelDeltaPerNotch = 120;
// Space kept free below and above the window on a low work area (physical pixels, not scaled).
constexpr int kWorkAreaMarginPx = 16;
constexpr int kDesignDpi = 96;

constexpr DWORD kSetupWindowStyle = WS_OVERLAPPEDWINDOW | WS_VSCROLL;

// One child control's rectangle on the design grid (96-dpi units, unscrolled content).
struct DesignRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct ScrollBarState {
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;
    bool operator==(const ScrollBarState&) const = default;
};

// MulDiv(value, dpi, 96): rounds to the nearest integer.
int ScaleForDpi(int value, int dpi);

// The scroll offset kept within 0 .. max(0, content height - client height).
int ClampScrollPos(int scrollPos, int clientHeight, int dpi);

// Where a control goes at this DPI and scroll offset.
PixelRect PlaceControl(const DesignRect& design, int dpi, int scrollPos);

// The vertical scroll bar for a clamped scroll offset.
ScrollBarState ScrollBarFor(int clientHeight, int scrollPos, int dpi);

// The scroll offset after a scroll-bar request (SB_LINEUP ... SB_THUMBTRACK), before clamping.
int ScrollPosAfterRequest(int request, int scrollPos, int page, int trackPos, int dpi);

// The scroll offset after a wheel turn (signed delta, partial notches count nothing), before clamping.
int ScrollPosAfterWheel(int scrollPos, int wheelDelta, int dpi);

// The smallest window size, frame included.
SIZE MinimumTrackSize(int dpi);

// The client rectangle asked for before the frame is added.
RECT DesignClientRect(int dpi);

// Size and centre the window (whose frame-grown rectangle is given) in the work area.
PixelRect InitialWindowPlacement(const RECT& workArea, const RECT& windowRect);

}  // namespace corvel::setup
