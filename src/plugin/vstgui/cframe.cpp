/*
 * Divides window pixels by the zoom to get frame coordinates, then subtracts the parent's frame
 * offset for the target view. A press that a view reports as handled is captured. Moves and the
 * release go to that view until release, cancel, or a move that ends the capture. Idle views sit
 * in a list without duplicates, and invalidated frame rectangles are scaled by the zoom and
 * rounded outward to whole pixels.
 */
#include "cframe.h"

#include "cdrawcontext.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CFrame::CFrame(const CRect& size) : CViewContainer(size) {}

CFrame::~CFrame() {
    // Views are removed while the platform frame still exists.
    removeAll();
    platformFrame_.reset();
}

bool CFrame::open(void* parentWindow) {
    // A second open fails and leaves the existing window alone.
    if (platformFrame_) {
        return false;
    }
    platformFrame_ = createPlatformFrame(this, parentWindow, windowSize());
    return platformFrame_ != nullptr;
}

void CFrame::close() {
    mouseDownView_ = nullptr;
    removeAll();
    platformFrame_.reset();
    // Drops the caller's reference, which may delete the frame, so nothing may touch it after
    // close().
    forget();
}

void CFrame::setPlatformFrame(std::unique_ptr<IPlatformFrame> platformFrame) {
    platformFrame_ = std::move(platformFrame);
}

CRect CFrame::windowSize() const {
    // Example: 400x300 at zoom 1.5 gives 600x450.
    return CRect(0, 0, getWidth() * zoom_, getHeight() * zoom_);
}

void CFrame::setZoom(double zoomFactor) {
    // Zero, negative, NaN and infinite zooms are ignored. An unchanged zoom also returns early and
    // triggers no repaint.
    if (!(zoomFactor > 0) || !std::isfinite(zoomFactor) || zoomFactor == zoom_) {
        return;
    }
    zoom_ = zoomFactor;
    if (platformFrame_) {
        platformFrame_->setSize(windowSize());
    }
    invalid();
}

void CFrame::setSize(CCoord width, CCoord height) {
    setViewSize(CRect(0, 0, width, height), true);
    if (platformFrame_) {
        platformFrame_->setSize(windowSize());
    }
    invalid();
}

void CFrame::invalidFrameRect(const CRect& frameRect) {
    if (platformFrame_) {
        // Rounding outward covers every partly touched pixel: left 10.3 at zoom 1.5 gives 15.45,
        // which becomes 15, and right 20.1 gives 30.15, which becomes 31.
        platformFrame_->invalidRect(CRect(std::floor(frameRect.left * zoom_), std::floor(frameRect.top * zoom_),
                                          std::ceil(frameRect.right * zoom_), std::ceil(frameRect.bottom * zoom_)));
    }
}

void CFrame::registerIdleView(CView* view) {
    // A duplicate registration is ignored, so a view idles once per pass.
    if (std::find(idleViews_.begin(), idleViews_.end(), view) == idleViews_.end()) {
        idleViews_.push_back(view);
    }
}

void CFrame::unregisterIdleView(CView* view) {
    idleViews_.erase(std::remove(idleViews_.begin(), idleViews_.end(), view), idleViews_.end());
}

void CFrame::viewRemoved(CView* view) {
    // Drops every reference the frame kept to the removed view.
    unregisterIdleView(view);
    if (mouseDownView_ == view) {
        mouseDownView_ = nullptr;
    }
}

CPoint CFrame::toFrame(const CPoint& windowPoint) const {
    return {windowPoint.x / zoom_, windowPoint.y / zoom_};
}

CPoint CFrame::toParentOf(const CView* view, const CPoint& framePoint) const {
    const CViewContainer* parent = view->getParentView();
    // A view without a parent keeps the frame coordinates unchanged.
    const CPoint origin = parent ? parent->frameOffset() : CPoint{};
    return {framePoint.x - origin.x, framePoint.y - origin.y};
}

CMouseEventResult CFrame::platformOnMouseDown(const CPoint& windowPoint, const CButtonState& buttons) {
    if (mouseDownView_) {
        // A press while another is still held: the earlier one ends as cancelled.
        platformOnMouseCancel();
    }
    const CPoint framePoint = toFrame(windowPoint);
    CView* target = viewAt(framePoint);
    if (!target) {
        return kMouseEventNotHandled;
    }
    CPoint where = toParentOf(target, framePoint);
    const CMouseEventResult result = target->onMouseDown(where, buttons);
    // kMouseDownEventHandledButDontNeedMovedOrUpEvents does not capture, so that view gets no
    // moves or release.
    if (result == kMouseEventHandled) {
        mouseDownView_ = target;
    }
    return result;
}

CMouseEventResult CFrame::platformOnMouseMoved(const CPoint& windowPoint, const CButtonState& buttons) {
    if (!mouseDownView_) {
        return kMouseEventNotHandled;
    }
    CPoint where = toParentOf(mouseDownView_, toFrame(windowPoint));
    const CMouseEventResult result = mouseDownView_->onMouseMoved(where, buttons);
    // Either result ends the capture; later moves return not handled.
    if (result == kMouseMoveEventHandledButDontNeedMoreEvents || result == kMouseEventNotHandled) {
        mouseDownView_ = nullptr;
    }
    return result;
}

CMouseEventResult CFrame::platformOnMouseUp(const CPoint& windowPoint, const CButtonState& buttons) {
    CView* view = mouseDownView_;
    // Cleared before the call, so events raised from inside onMouseUp see no capture.
    mouseDownView_ = nullptr;
    if (!view) {
        return kMouseEventNotHandled;
    }
    CPoint where = toParentOf(view, toFrame(windowPoint));
    return view->onMouseUp(where, buttons);
}

void CFrame::platformOnMouseCancel() {
    CView* view = mouseDownView_;
    mouseDownView_ = nullptr;
    if (view) {
        view->onMouseCancel();
    }
}

void CFrame::platformOnIdle() {
    // A view may leave the list while the list is walked.
    const std::vector<CView*> views = idleViews_;
    for (CView* view : views) {
        if (std::find(idleViews_.begin(), idleViews_.end(), view) != idleViews_.end()) {
            view->onIdle();
        }
    }
}

void CFrame::platformDraw(CDrawContext* context) {
    // Drawing starts at the frame's origin, over the whole view size.
    context->setOffset({0, 0});
    drawRect(context, getViewSize());
}

}  // namespace VSTGUI
