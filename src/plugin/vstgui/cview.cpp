/*
 * Holds a view's rectangle, its flags and its link to the parent container, and turns repaint
 * requests into frame coordinates. A view learns its place in the tree through attached and
 * removed, and both go through getFrame, which finds the root by walking parent links. Idle
 * registration with the frame happens either in setWantsIdle or later in attached, whichever comes
 * once a frame is reachable.
 */
#include "cview.h"

#include "cframe.h"
#include "cviewcontainer.h"

namespace VSTGUI {

CView::CView(const CRect& size) : size_(size) {}

CView::~CView() = default;

void CView::draw(CDrawContext*) { setDirty(false); }

void CView::drawRect(CDrawContext* context, const CRect&) { draw(context); }

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseCancel() { return kMouseEventNotImplemented; }

void CView::setWantsIdle(bool state) {
    if (wantsIdle_ == state) {
        return;
    }
    wantsIdle_ = state;
    // A view not yet under a frame only records the wish; attached registers it later.
    if (CFrame* frame = getFrame()) {
        if (state) {
            frame->registerIdleView(this);
        } else {
            frame->unregisterIdleView(this);
        }
    }
}

// Repaints the old area and then the new one, so both the uncovered and the covered parts get
// redrawn; an unchanged rectangle repaints nothing.
void CView::setViewSize(const CRect& rect, bool invalidate) {
    if (rect == size_) {
        return;
    }
    if (invalidate) {
        invalid();
    }
    size_ = rect;
    if (invalidate) {
        invalid();
    }
}

void CView::parentSizeChanged(CCoord dx, CCoord dy) {
    CRect r = size_;
    const int32_t f = autosizeFlags_;
    // Left and right together stretch the width by dx; right alone moves the view by dx; left
    // alone or no flag leaves it in place. The same rules apply vertically with top and bottom.
    if ((f & kAutosizeLeft) && (f & kAutosizeRight)) {
        r.right += dx;
    } else if (f & kAutosizeRight) {
        r.offset(dx, 0);
    }
    if ((f & kAutosizeTop) && (f & kAutosizeBottom)) {
        r.bottom += dy;
    } else if (f & kAutosizeBottom) {
        r.offset(0, dy);
    }
    setViewSize(r, true);
}

void CView::invalid() {
    setDirty(false);
    invalidRect(size_);
}

void CView::invalidRect(const CRect& rect) {
    if (parent_) {
        // rect is in the parent's coordinates, like the view's size rectangle.
        CRect r = rect;
        const CPoint origin = parent_->frameOffset();
        r.offset(origin.x, origin.y);
        if (CFrame* frame = getFrame()) {
            frame->invalidFrameRect(r);
        }
    }
}

bool CView::attached(CView* parent) {
    // Set before getFrame below, which needs the parent chain to reach the frame.
    parent_ = static_cast<CViewContainer*>(parent);
    if (wantsIdle_) {
        if (CFrame* frame = getFrame()) {
            frame->registerIdleView(this);
        }
    }
    return true;
}

// Unregisters idle even for a view that never asked; the parent link is cleared last because
// getFrame depends on it.
bool CView::removed(CView*) {
    if (CFrame* frame = getFrame()) {
        frame->unregisterIdleView(this);
        frame->viewRemoved(this);
    }
    parent_ = nullptr;
    return true;
}

CFrame* CView::getFrame() const {
    const CView* v = this;
    while (v->parent_) {
        v = v->parent_;
    }
    // Null when the root of the chain is not a CFrame, for example a tree not yet added to a
    // frame.
    return const_cast<CFrame*>(dynamic_cast<const CFrame*>(v));
}

CPoint CView::frameOffset() const {
    // The frame is the root: its own origin is the window's.
    if (!parent_) {
        return {0, 0};
    }
    // Sums the left and top of each ancestor below the root: a child at (10, 20) in a container at
    // (5, 5) in the frame gives (15, 25).
    CPoint p = parent_->frameOffset();
    return p.offset(size_.left, size_.top);
}

}  // namespace VSTGUI
