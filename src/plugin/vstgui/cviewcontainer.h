// A view that owns child views and paints its background below them.
#pragma once

#include "ccolor.h"
#include "cview.h"

#include <vector>

namespace VSTGUI {

class CViewContainer : public CView {
public:
    explicit CViewContainer(const CRect& size);

    // Takes over the caller's reference.
    bool addView(CView* view);
    void removeAll();
    const std::vector<CView*>& getChildren() const { return children_; }

    void setBackgroundColor(const CColor& color) { backgroundColor_ = color; }
    const CColor& getBackgroundColor() const { return backgroundColor_; }

    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;

    // The frontmost mouse-enabled descendant under a point given in this container's
    // own coordinates, or null.
    CView* viewAt(const CPoint& where) const;

protected:
    ~CViewContainer() override;

private:
    std::vector<CView*> children_;
    CColor backgroundColor_ = kBlackCColor;
};

}  // namespace VSTGUI
