/*
 * Adapts a UI description template to the host's plug-in view. The constructor reads the template
 * size so the host can ask for it before attaching; attached opens a frame holding the built
 * template, and removed or destruction closes it. Size limits, content scale and zoom are stored
 * here and feed constrainSize, requestResize and checkSizeConstraint, while onSize passes the
 * host's pixel size to the frame in unscaled units.
 */
#include "vst3editor.h"

#include "template_builder.h"

#include <cstring>

using namespace Steinberg;

namespace VSTGUI {

CView* VST3EditorDelegate::createCustomView(UTF8StringPtr, const UIAttributes&, const IUIDescription*, VST3Editor*) {
    return nullptr;
}

VST3Editor::VST3Editor(Vst::EditController* controller, UTF8StringPtr templateName, UTF8StringPtr xmlFile,
                       VST3EditorDelegate* delegate)
    : EditorView(controller),
      templateName_(templateName ? templateName : ""),
      xmlFile_(xmlFile ? xmlFile : ""),
      delegate_(delegate ? delegate : dynamic_cast<VST3EditorDelegate*>(controller)) {
    // Hosts ask for the size before they attach the view.
    if (readTemplateSize()) {
        // Fractional sizes are cut to whole pixels.
        ViewRect r(0, 0, static_cast<int32>(templateSize_.x), static_cast<int32>(templateSize_.y));
        setRect(r);
    }
}

VST3Editor::~VST3Editor() { close(); }

bool VST3Editor::readTemplateSize() {
    UIDescription description;
    // Reads and parses the file again on each call; only the template's size attribute is used.
    const UIDescription::Node* node = loadTemplate(description, xmlFile_, templateName_);
    const auto size = node ? node->attributes.getPointAttribute("size") : std::nullopt;
    if (!size) {
        return false;
    }
    templateSize_ = *size;
    return true;
}

bool VST3Editor::open(void* parent, const PlatformType&) {
    // An editor is opened at most once until close.
    if (frame_) {
        return false;
    }
    UIDescription description;
    const UIDescription::Node* node = loadTemplate(description, xmlFile_, templateName_);
    if (!node) {
        return false;
    }
    CView* templateView = buildView(*node, description, delegate_, this);
    if (!templateView) {
        return false;
    }
    const CRect size = templateView->getViewSize();
    templateSize_ = size.getSize();
    // The template is moved to the frame's origin, keeping its size.
    templateView->setViewSize(CRect(0, 0, size.getWidth(), size.getHeight()), false);
    // The template fills the frame at every size the host gives it, and its autosized
    // views with it.
    templateView->setAutosizeFlags(kAutosizeAll);

    frame_ = new CFrame(CRect(0, 0, size.getWidth(), size.getHeight()));
    frame_->setZoom(getAbsScaleFactor());
    frame_->addView(templateView);
    if (!frame_->open(parent)) {
        frame_->close();
        frame_ = nullptr;
        return false;
    }
    const CRect windowRect = frame_->windowSize();
    ViewRect r(0, 0, static_cast<int32>(windowRect.getWidth()), static_cast<int32>(windowRect.getHeight()));
    // The host is told the window size the opened frame actually reports.
    setRect(r);
    return true;
}

void VST3Editor::close() {
    if (frame_) {
        CFrame* frame = frame_;
        // Cleared before closing so calls made during close find no frame.
        frame_ = nullptr;
        frame->close();
    }
}

void VST3Editor::setZoomFactor(double factor) {
    // Non-positive or NaN factors and the current factor are ignored.
    if (!(factor > 0) || sameCoord(factor, zoomFactor_)) {
        return;
    }
    zoomFactor_ = factor;
    if (frame_) {
        frame_->setZoom(getAbsScaleFactor());
    }
}

bool VST3Editor::setEditorSizeConstrains(const CPoint& newMinimumSize, const CPoint& newMaximumSize) {
    // Equal minimum and maximum are accepted and make canResize answer false.
    if (newMinimumSize.x > newMaximumSize.x || newMinimumSize.y > newMaximumSize.y) {
        return false;
    }
    limits_ = SizeLimits{newMinimumSize, newMaximumSize};
    if (frame_) {
        // Keep an open editor within the new limits.
        const CRect window = frame_->windowSize();
        // Asks the host for the current window size again, which requestResize clamps to the new
        // limits.
        requestResize(window.getSize());
    }
    return true;
}

void VST3Editor::getEditorSizeConstrains(CPoint& minimumSize, CPoint& maximumSize) const {
    minimumSize = limits_ ? limits_->minimum : CPoint{};
    maximumSize = limits_ ? limits_->maximum : CPoint{};
}

bool VST3Editor::constrainSize(double& width, double& height) const {
    if (!limits_) {
        return false;
    }
    // Without limits the size is left as it is and false returned; otherwise the return value
    // tells whether clamping changed it.
    const CPoint fitted = clampToLimits(CPoint(width, height), *limits_, contentScaleFactor_);
    const bool changed = !sameCoord(fitted.x, width) || !sameCoord(fitted.y, height);
    width = fitted.x;
    height = fitted.y;
    return changed;
}

bool VST3Editor::requestResize(const CPoint& newSize) {
    if (!plugFrame) {
        return false;
    }
    double width = newSize.x;
    double height = newSize.y;
    constrainSize(width, height);
    // Rounded down to whole pixels; true only if the host accepts the resize.
    ViewRect r = wholePixelsRoundedDown(CPoint(width, height));
    return plugFrame->resizeView(this, &r) == kResultTrue;
}

tresult PLUGIN_API VST3Editor::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kPlatformTypeHWND) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::attached(void* parent, FIDString type) {
    if (isPlatformTypeSupported(type) != kResultTrue || !parent) {
        return kResultFalse;
    }
    // The frame is opened before the base view is attached, so a failed open leaves the base
    // untouched.
    if (!open(parent, PlatformType::kHWND)) {
        return kResultFalse;
    }
    return EditorView::attached(parent, type);
}

tresult PLUGIN_API VST3Editor::removed() {
    close();
    return EditorView::removed();
}

tresult PLUGIN_API VST3Editor::onSize(ViewRect* newSize) {
    if (!newSize) {
        return kInvalidArgument;
    }
    if (frame_) {
        const double scale = getAbsScaleFactor();
        // The host's size is divided by the scale: 1500x900 at 1.5 gives the frame 1000x600.
        frame_->setSize(newSize->getWidth() / scale, newSize->getHeight() / scale);
    }
    return EditorView::onSize(newSize);
}

tresult PLUGIN_API VST3Editor::canResize() {
    return limits_ && !(limits_->minimum == limits_->maximum) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::checkSizeConstraint(ViewRect* rect) {
    if (!rect) {
        return kInvalidArgument;
    }
    double width = rect->getWidth();
    double height = rect->getHeight();
    constrainSize(width, height);
    // Always succeeds, adjusting the rectangle in place; unlike requestResize it rounds to the
    // nearest pixel.
    resizeRounded(*rect, CPoint(width, height));
    return kResultTrue;
}

tresult PLUGIN_API VST3Editor::setContentScaleFactor(ScaleFactor factor) {
    if (!(factor > 0)) {
        return kResultFalse;
    }
    contentScaleFactor_ = static_cast<double>(factor);
    if (frame_) {
        frame_->setZoom(getAbsScaleFactor());
    }
    return kResultTrue;
}

}  // namespace VSTGUI
