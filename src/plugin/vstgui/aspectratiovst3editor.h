// An editor that keeps the template's aspect ratio when the host resizes it, zooming the
// frame to the new size instead of laying it out anew.
#pragma once

#include "vst3editor.h"

namespace VSTGUI {

class AspectRatioVST3Editor : public VST3Editor {
public:
    using VST3Editor::VST3Editor;

    void setMinZoomFactor(double factor) { minZoomFactor_ = factor; }
    double getMinZoomFactor() const { return minZoomFactor_; }

    bool open(void* parent, const PlatformType& platformType = PlatformType::kHWND) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canResize() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) SMTG_OVERRIDE;

protected:
    bool constrainSize(double& width, double& height) const override;

private:
    // The zoom that fits a window size, within the limits.
    double zoomFor(double width, double height) const;
    CPoint referenceSize() const;

    double minZoomFactor_ = 0.5;
    double rememberedZoom_ = 1.0;
    CPoint referenceSize_;
};

}  // namespace VSTGUI
