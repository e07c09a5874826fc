// Base of everything drawn in a frame: a rectangle in its parent's coordinates, the
// mouse and idle virtuals, and invalidation towards the frame.
#pragma once

#include "cbuttonstate.h"
#include "crect.h"

namespace VSTGUI {

class CDrawContext;
class CFrame;
class CViewContainer;

enum CViewAutosizing : int32_t {
    kAutosizeNone = 0,
    kAutosizeLeft = 1 << 0,
    kAutosizeTop = 1 << 1,
    kAutosizeRight = 1 << 2,
    kAutosizeBottom = 1 << 3,
    kAutosizeAll = kAutosizeLeft | kAutosizeTop | kAutosizeRight | kAutosizeBottom,
};

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);

    virtual void draw(CDrawContext* context);
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);

    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseCancel();

    // Called about every 33 ms while the view is attached and wants idle.
    virtual void onIdle() {}
    void setWantsIdle(bool state);
    bool wantsIdle() const { return wantsIdle_; }

    void setMouseEnabled(bool state) { mouseEnabled_ = state; }
    bool getMouseEnabled() const { return mouseEnabled_; }
    void setTransparency(bool state) { transparent_ = state; }
    bool getTransparency() const { return transparent_; }
    void setAutosizeFlags(int32_t flags) { autosizeFlags_ = flags; }
    int32_t getAutosizeFlags() const { return autosizeFlags_; }

    const CRect& getViewSize() const { return size_; }
    virtual void setViewSize(const CRect& rect, bool invalidate = true);
    CCoord getWidth() const { return size_.getWidth(); }
    CCoord getHeight() const { return size_.getHeight(); }
    // Follows a change of the parent's size by the autosize flags.
    virtual void parentSizeChanged(CCoord dx, CCoord dy);

    void setDirty(bool state = true) { dirty_ = state; }
    bool isDirty() const { return dirty_; }
    // Marks the whole view for repainting.
    virtual void invalid();
    virtual void invalidRect(const CRect& rect);

    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);
    bool isAttached() const { return parent_ != nullptr; }
    CViewContainer* getParentView() const { return parent_; }
    CFrame* getFrame() const;

    // Offset of this view's origin inside the frame.
    CPoint frameOffset() const;

protected:
    ~CView() override;

private:
    CRect size_;
    CViewContainer* parent_ = nullptr;
    int32_t autosizeFlags_ = kAutosizeNone;
    bool mouseEnabled_ = true;
    bool transparent_ = false;
    bool wantsIdle_ = false;
    bool dirty_ = false;
};

}  // namespace VSTGUI
