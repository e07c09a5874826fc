/*
 * Turns the installer window's 96-dpi design numbers into pixels at the current DPI, keeps the
 * vertical scroll offset within the content, and centres the window in the work area the first
 * time it is placed. The request and wheel functions return an offset that is not yet bounded.
 * ClampScrollPos bounds it before PlaceControl and ScrollBarFor use it.
 */
#include "window_layout.h"

#include <algorithm>

namespace corvel::setup {

int ScaleForDpi(int value, int dpi) {
    return MulDiv(value, dpi, kDesignDpi);
}

int ClampScrollPos(int scrollPos, int clientHeight, int dpi) {
    const int contentHeight = ScaleForDpi(kDesignContentHeight, dpi);
    // When the client is taller than the content, for example 700 px against 634 px at 96 dpi,
    // maxPos is 0 and the offset is pinned to 0.
    const int maxPos = std::max(0, contentHeight - clientHeight);
    return std::clamp(scrollPos, 0, maxPos);
}

PixelRect PlaceControl(const DesignRect& design, int dpi, int scrollPos) {
    // Only y takes the scroll offset, and it is subtracted after scaling because the offset is
    // already in pixels.
    return PixelRect{ScaleForDpi(design.x, dpi), ScaleForDpi(design.y, dpi) - scrollPos,
                     ScaleForDpi(design.width, dpi), ScaleForDpi(design.height, dpi)};
}

ScrollBarState ScrollBarFor(int clientHeight, int scrollPos, int dpi) {
    // The range is 0 .. content height - 1 with the client height as the page. At 96 dpi the range
    // is 0..633, so a client 634 px or taller leaves nothing to scroll.
    return ScrollBarState{0, ScaleForDpi(kDesignContentHeight, dpi) - 1, clientHeight, scrollPos};
}

int ScrollPosAfterRequest(int request, int scrollPos, int page, int trackPos, int dpi) {
    switch (request) {
    case SB_LINEUP:
        return scrollPos - ScaleForDpi(kLineScrollStep, dpi);
    case SB_LINEDOWN:
        return scrollPos + ScaleForDpi(kLineScrollStep, dpi);
    case SB_PAGEUP:
        return scrollPos - page;
    case SB_PAGEDOWN:
        return scrollPos + page;
    case SB_THUMBTRACK:
        return trackPos;
    default:
        return scrollPos;
    }
}

int ScrollPosAfterWheel(int scrollPos, int wheelDelta, int dpi) {
    const int notches = wheelDelta / kWheelDeltaPerNotch;  // truncates toward zero
    // A delta of 119 scrolls nothing. A delta of -240 gives -2 notches and raises the offset by 2
    // × 60 = 120 px at 96 dpi.
    return scrollPos - ScaleForDpi(kWheelScrollStep, dpi) * notches;
}

SIZE MinimumTrackSize(int dpi) {
    return SIZE{ScaleForDpi(kMinTrackWidth, dpi), ScaleForDpi(kMinTrackHeight, dpi)};
}

RECT DesignClientRect(int dpi) {
    return RECT{0, 0, ScaleForDpi(kDesignClientWidth, dpi), ScaleForDpi(kDesignContentHeight, dpi)};
}

PixelRect InitialWindowPlacement(const RECT& workArea, const RECT& windowRect) {
    const int workWidth = static_cast<int>(workArea.right - workArea.left);
    const int workHeight = static_cast<int>(workArea.bottom - workArea.top);
    const int width = static_cast<int>(windowRect.right - windowRect.left);
    // Only the height is capped. On a 600 px work area a 700 px window becomes 584 px tall, which
    // after centring leaves 8 px above and below. The width is taken as it is.
    const int height = std::min(workHeight - kWorkAreaMarginPx, static_cast<int>(windowRect.bottom - windowRect.top));
    const int left = static_cast<int>(workArea.left);
    const int top = static_cast<int>(workArea.top);
    return PixelRect{left + (workWidth - width) / 2, top + (workHeight - height) / 2, width, height};
}

}  // namespace corvel::setup
