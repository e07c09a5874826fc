// The root container of an editor, bound to one platform window. Its own coordinates
// are the window's divided by the zoom factor; it routes mouse events (keeping the
// view that took a press until release or cancel), calls the idle views, and turns
// invalidation into window repaints.
#pragma once

#include "cviewcontainer.h"

#include <memory>
#include <vector>

namespace VSTGUI {

class CDrawContext;

// The window side of a frame (implemented per platform).
class IPlatformFrame {
public:
    virtual ~IPlatformFrame() = default;
    // Rectangles in window pixels.
    virtual void setSize(const CRect& windowRect) = 0;
    virtual void invalidRect(const CRect& windowRect) = 0;
};

class CFrame : public CViewContainer {
public:
    explicit CFrame(const CRect& size);

    // Creates the frame's window inside the given parent window (an HWND on Windows).
    bool open(void* parentWindow);
    // Removes every view, destroys the window and releases the caller's reference.
    void close();
    bool isOpen() const { return platformFrame_ != nullptr; }

    void setZoom(double zoomFactor);
    double getZoom() const { return zoom_; }
    // Size in frame coordinates; the window becomes size x zoom.
    void setSize(CCoord width, CCoord height);
    CRect windowSize() const;

    void invalidFrameRect(const CRect& frameRect);
    // The frame has no parent: its own invalidation goes straight to the window.
    void invalidRect(const CRect& rect) override { invalidFrameRect(rect); }

    void registerIdleView(CView* view);
    void unregisterIdleView(CView* view);
    void viewRemoved(CView* view);

    // Entry points of the platform window. Points are in window pixels.
    CMouseEventResult platformOnMouseDown(const CPoint& windowPoint, const CButtonState& buttons);
    CMouseEventResult platformOnMouseMoved(const CPoint& windowPoint, const CButtonState& buttons);
    CMouseEventResult platformOnMouseUp(const CPoint& windowPoint, const CButtonState& buttons);
    void platformOnMouseCancel();
    void platformOnIdle();
    // Paints the frame; the context applies the zoom.
    void platformDraw(CDrawContext* context);
    bool hasMouseDownView() const { return mouseDownView_ != nullptr; }

    // Lets tests and off-screen rendering run a frame without a window.
    void setPlatformFrame(std::unique_ptr<IPlatformFrame> platformFrame);

protected:
    ~CFrame() override;

private:
    CPoint toFrame(const CPoint& windowPoint) const;
    CPoint toParentOf(const CView* view, const CPoint& framePoint) const;

    std::unique_ptr<IPlatformFrame> platformFrame_;
    std::vector<CView*> idleViews_;
    CView* mouseDownView_ = nullptr;
    double zoom_ = 1.0;
};

// Platform factory, defined by the window back end.
std::unique_ptr<IPlatformFrame> createPlatformFrame(CFrame* frame, void* parentWindow, const CRect& windowRect);

}  // namespace VSTGUI
