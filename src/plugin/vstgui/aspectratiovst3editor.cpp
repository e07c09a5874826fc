/*
 * Keeps the editor's aspect ratio through a reference size: the window size at zoom 1 and content
 * scale 1, captured when the editor opens. For every host resize, fittingZoom picks a zoom, and
 * the rectangle is snapped to the reference size times zoom times content scale.
 * checkSizeConstraint remembers that zoom, and onSize and setContentScaleFactor apply it to the
 * open frame instead of laying the editor out again.
 */
#include "aspectratiovst3editor.h"

using namespace Steinberg;

namespace VSTGUI {

// Before open, or if the captured size is not positive, the template size is used.
CPoint AspectRatioVST3Editor::referenceSize() const {
    if (referenceSize_.x > 0 && referenceSize_.y > 0) {
        return referenceSize_;
    }
    return templateSize();
}

bool AspectRatioVST3Editor::open(void* parent, const PlatformType& platformType) {
    // The zoom is read before the base open so it can be divided out again. Example: a 1200x800
    // window at zoom 1.5 and scale 2 gives a reference size of 400x266.67.
    rememberedZoom_ = getZoomFactor();
    if (!VST3Editor::open(parent, platformType) || !getFrame()) {
        return false;
    }
    const CRect window = getFrame()->windowSize();
    const double scale = rememberedZoom_ * getContentScaleFactor();
    referenceSize_ = CPoint(window.getWidth() / scale, window.getHeight() / scale);
    return true;
}

double AspectRatioVST3Editor::zoomFor(double width, double height) const {
    return fittingZoom(CPoint(width, height), referenceSize(), getContentScaleFactor(), sizeLimits(), minZoomFactor_,
                       getZoomFactor());
}

bool AspectRatioVST3Editor::constrainSize(double& width, double& height) const {
    const CPoint ref = referenceSize();
    if (!(ref.x > 0) || !(ref.y > 0)) {
        return VST3Editor::constrainSize(width, height);
    }
    const double scale = zoomFor(width, height) * getContentScaleFactor();
    const double w = ref.x * scale;
    const double h = ref.y * scale;
    const bool changed = !sameCoord(w, width) || !sameCoord(h, height);
    width = w;
    height = h;
    // Reports true only when snapping moved either dimension.
    return changed;
}

tresult PLUGIN_API AspectRatioVST3Editor::checkSizeConstraint(ViewRect* rect) {
    if (!rect) {
        return kInvalidArgument;
    }
    const double zoom = zoomFor(rect->getWidth(), rect->getHeight());
    const CPoint ref = referenceSize();
    const double k = getContentScaleFactor();
    resizeRounded(*rect, CPoint(ref.x * zoom * k, ref.y * zoom * k));
    // Stored so the onSize that follows applies exactly this zoom.
    rememberedZoom_ = zoom;
    return kResultTrue;
}

tresult PLUGIN_API AspectRatioVST3Editor::canResize() { return kResultTrue; }

tresult PLUGIN_API AspectRatioVST3Editor::onSize(ViewRect* newSize) {
    if (getFrame() && getFrame()->isOpen()) {
        // While the frame is open, the host's rectangle is ignored and the remembered zoom is
        // reapplied.
        setZoomFactor(rememberedZoom_);
        return kResultTrue;
    }
    return VST3Editor::onSize(newSize);
}

tresult PLUGIN_API AspectRatioVST3Editor::setContentScaleFactor(ScaleFactor factor) {
    const tresult result = VST3Editor::setContentScaleFactor(factor);
    if (getFrame() && getFrame()->isOpen()) {
        setZoomFactor(rememberedZoom_);
    }
    return result;
}

}  // namespace VSTGUI
