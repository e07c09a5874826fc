/*
 * Keeps an ordered list of child views that it owns, paints them over its background and passes
 * size changes, attachment and hit testing down to them. Children added later are painted later
 * and so lie on top, which is also why viewAt searches the list from its end. Attachment and
 * removal are forwarded so every descendant can reach the frame while it is connected to it.
 */
#include "cviewcontainer.h"

#include "cdrawcontext.h"

namespace VSTGUI {

CViewContainer::CViewContainer(const CRect& size) : CView(size) {}

CViewContainer::~CViewContainer() { removeAll(); }

bool CViewContainer::addView(CView* view) {
    if (!view) {
        return false;
    }
    // The child is attached only after it is in the list and then invalidated, so its repaint
    // request can reach the frame through this container.
    children_.push_back(view);
    view->attached(this);
    view->invalid();
    return true;
}

void CViewContainer::removeAll() {
    std::vector<CView*> children;
    // Swapping first leaves children_ empty while the children are notified and released.
    children.swap(children_);
    for (CView* child : children) {
        child->removed(this);
        // Drops the reference that addView took over from the caller.
        child->forget();
    }
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    const CPoint savedOffset = context->getOffset();
    if (!getTransparency()) {
        context->setFillColor(backgroundColor_);
        // The background is filled in this container's own coordinates, at the offset the caller
        // set on the context.
        context->drawRect(CRect(0, 0, getWidth(), getHeight()), kDrawFilled);
    }
    for (CView* child : children_) {
        const CRect& r = child->getViewSize();
        // Each child draws at the saved offset plus its own left and top; the offset is restored
        // after the loop so the caller's drawing is unaffected.
        context->setOffset(CPoint(savedOffset).offset(r.left, r.top));
        child->drawRect(context, updateRect);
    }
    context->setOffset(savedOffset);
    setDirty(false);
}

void CViewContainer::setViewSize(const CRect& rect, bool invalidate) {
    const CRect old = getViewSize();
    CView::setViewSize(rect, invalidate);
    // Only a change of width or height reaches the children; moving the container without resizing
    // it leaves them untouched.
    const CCoord dx = rect.getWidth() - old.getWidth();
    const CCoord dy = rect.getHeight() - old.getHeight();
    if (dx != 0 || dy != 0) {
        for (CView* child : children_) {
            child->parentSizeChanged(dx, dy);
        }
    }
}

bool CViewContainer::attached(CView* parent) {
    CView::attached(parent);
    // Children register their idle wishes once the chain reaches a frame.
    for (CView* child : children_) {
        child->attached(this);
    }
    return true;
}

bool CViewContainer::removed(CView* parent) {
    // Children are removed first, while the chain still reaches the frame so they can unregister
    // there.
    for (CView* child : children_) {
        child->removed(this);
    }
    return CView::removed(parent);
}

CView* CViewContainer::viewAt(const CPoint& where) const {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (!child->getMouseEnabled() || !child->getViewSize().pointInside(where)) {
            continue;
        }
        // A hit container hands the point on in its own coordinates, and it is returned itself
        // when none of its children is hit.
        if (auto* container = dynamic_cast<CViewContainer*>(child)) {
            const CPoint local{where.x - child->getViewSize().left, where.y - child->getViewSize().top};
            if (CView* inner = container->viewAt(local)) {
                return inner;
            }
        }
        return child;
    }
    return nullptr;
}

}  // namespace VSTGUI
