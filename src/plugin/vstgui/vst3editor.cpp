#include "vst3editor.h"

#include "vstgui_init.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Steinberg;

namespace VSTGUI {

namespace {

bool sameSize(double a, double b) { return std::fabs(a - b) < 1e-9; }

}  // namespace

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
        ViewRect r(0, 0, static_cast<int32>(templateSize_.x), static_cast<int32>(templateSize_.y));
        setRect(r);
    }
}

VST3Editor::~VST3Editor() { close(); }

const UIDescription::Node* VST3Editor::loadTemplate(UIDescription& description) const {
    const auto xml = loadResource(xmlFile_.c_str());
    if (!xml || !description.parse(*xml)) {
        return nullptr;
    }
    return description.findTemplate(templateName_);
}

bool VST3Editor::readTemplateSize() {
    UIDescription description;
    const UIDescription::Node* node = loadTemplate(description);
    const auto size = node ? node->attributes.getPointAttribute("size") : std::nullopt;
    if (!size) {
        return false;
    }
    templateSize_ = *size;
    return true;
}

CView* VST3Editor::createView(const UIDescription::Node& node, const UIDescription& description) {
    const UIAttributes& attributes = node.attributes;
    const std::string* className = attributes.getAttributeValue("class");
    const std::string* customName = attributes.getAttributeValue("custom-view-name");
    const CPoint origin = attributes.getPointAttribute("origin").value_or(CPoint{});
    const CPoint size = attributes.getPointAttribute("size").value_or(CPoint{});
    const CRect rect(origin, size);

    CView* view = nullptr;
    if (customName && delegate_) {
        view = delegate_->createCustomView(customName->c_str(), attributes, &description, this);
    }
    if (!view && className) {
        if (*className == "CViewContainer") {
            auto* container = new CViewContainer(rect);
            if (const std::string* color = attributes.getAttributeValue("background-color")) {
                container->setBackgroundColor(parseColor(*color).value_or(kBlackCColor));
            }
            for (const UIDescription::Node& child : node.children) {
                if (child.name != "view") {
                    continue;
                }
                if (CView* childView = createView(child, description)) {
                    container->addView(childView);
                }
            }
            view = container;
        } else if (*className == "CView") {
            view = new CView(rect);
        }
    }
    if (!view) {
        return nullptr;
    }
    if (attributes.hasAttribute("origin") || attributes.hasAttribute("size")) {
        view->setViewSize(rect, false);
    }
    if (const std::string* autosize = attributes.getAttributeValue("autosize")) {
        view->setAutosizeFlags(parseAutosize(*autosize));
    }
    view->setMouseEnabled(attributes.getBooleanAttribute("mouse-enabled", view->getMouseEnabled()));
    view->setTransparency(attributes.getBooleanAttribute("transparent", view->getTransparency()));
    return view;
}

bool VST3Editor::open(void* parent, const PlatformType&) {
    if (frame_) {
        return false;
    }
    UIDescription description;
    const UIDescription::Node* node = loadTemplate(description);
    if (!node) {
        return false;
    }
    CView* templateView = createView(*node, description);
    if (!templateView) {
        return false;
    }
    const CRect size = templateView->getViewSize();
    templateSize_ = size.getSize();
    templateView->setViewSize(CRect(0, 0, size.getWidth(), size.getHeight()), false);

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
    setRect(r);
    return true;
}

void VST3Editor::close() {
    if (frame_) {
        CFrame* frame = frame_;
        frame_ = nullptr;
        frame->close();
    }
}

void VST3Editor::setZoomFactor(double factor) {
    if (!(factor > 0) || sameSize(factor, zoomFactor_)) {
        return;
    }
    zoomFactor_ = factor;
    if (frame_) {
        frame_->setZoom(getAbsScaleFactor());
    }
}

bool VST3Editor::setEditorSizeConstrains(const CPoint& newMinimumSize, const CPoint& newMaximumSize) {
    if (newMinimumSize.x > newMaximumSize.x || newMinimumSize.y > newMaximumSize.y) {
        return false;
    }
    minSize_ = newMinimumSize;
    maxSize_ = newMaximumSize;
    hasConstraints_ = true;
    if (frame_) {
        // Keep an open editor within the new limits.
        const CRect window = frame_->windowSize();
        requestResize(window.getSize());
    }
    return true;
}

void VST3Editor::getEditorSizeConstrains(CPoint& minimumSize, CPoint& maximumSize) const {
    minimumSize = minSize_;
    maximumSize = maxSize_;
}

bool VST3Editor::constrainSize(double& width, double& height) const {
    if (!hasConstraints_) {
        return false;
    }
    const double k = contentScaleFactor_;
    const double w = std::clamp(width, minSize_.x * k, maxSize_.x * k);
    const double h = std::clamp(height, minSize_.y * k, maxSize_.y * k);
    const bool changed = !sameSize(w, width) || !sameSize(h, height);
    width = w;
    height = h;
    return changed;
}

bool VST3Editor::requestResize(const CPoint& newSize) {
    if (!plugFrame) {
        return false;
    }
    double width = newSize.x;
    double height = newSize.y;
    constrainSize(width, height);
    // Whole pixels, rounded down; a hair below a whole number (1889.9999...) is that number.
    constexpr double kPixelTolerance = 1e-6;
    ViewRect r(0, 0, static_cast<int32>(std::floor(width + kPixelTolerance)),
               static_cast<int32>(std::floor(height + kPixelTolerance)));
    return plugFrame->resizeView(this, &r) == kResultTrue;
}

tresult PLUGIN_API VST3Editor::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kPlatformTypeHWND) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::attached(void* parent, FIDString type) {
    if (isPlatformTypeSupported(type) != kResultTrue || !parent) {
        return kResultFalse;
    }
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
        frame_->setSize(newSize->getWidth() / scale, newSize->getHeight() / scale);
    }
    return EditorView::onSize(newSize);
}

tresult PLUGIN_API VST3Editor::canResize() {
    return hasConstraints_ && !(minSize_ == maxSize_) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::checkSizeConstraint(ViewRect* rect) {
    if (!rect) {
        return kInvalidArgument;
    }
    double width = rect->getWidth();
    double height = rect->getHeight();
    constrainSize(width, height);
    rect->right = rect->left + static_cast<int32>(std::lround(width));
    rect->bottom = rect->top + static_cast<int32>(std::lround(height));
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

CPoint AspectRatioVST3Editor::referenceSize() const {
    if (referenceSize_.x > 0 && referenceSize_.y > 0) {
        return referenceSize_;
    }
    return templateSize();
}

bool AspectRatioVST3Editor::open(void* parent, const PlatformType& platformType) {
    rememberedZoom_ = getZoomFactor();
    if (!VST3Editor::open(parent, platformType) || !getFrame()) {
        return false;
    }
    const CRect window = getFrame()->windowSize();
    const double scale = rememberedZoom_ * getContentScaleFactor();
    referenceSize_ = CPoint(window.getWidth() / scale, window.getHeight() / scale);
    return true;
}

double AspectRatioVST3Editor::fittingZoom(double width, double height) const {
    const CPoint ref = referenceSize();
    const double k = getContentScaleFactor();
    if (!(ref.x > 0) || !(ref.y > 0)) {
        return getZoomFactor();
    }
    // The largest zoom whose window fits into the size asked for.
    double zoom = std::min(width / (ref.x * k), height / (ref.y * k));
    CPoint minSize;
    CPoint maxSize;
    getEditorSizeConstrains(minSize, maxSize);
    double lowest = minZoomFactor_;
    double highest = 1e9;
    if (maxSize.x > 0 && maxSize.y > 0) {
        lowest = std::max({lowest, minSize.x / ref.x, minSize.y / ref.y});
        highest = std::min(maxSize.x / ref.x, maxSize.y / ref.y);
    }
    if (!std::isfinite(zoom)) {
        zoom = getZoomFactor();
    }
    return std::clamp(zoom, lowest, std::max(lowest, highest));
}

bool AspectRatioVST3Editor::constrainSize(double& width, double& height) const {
    const CPoint ref = referenceSize();
    if (!(ref.x > 0) || !(ref.y > 0)) {
        return VST3Editor::constrainSize(width, height);
    }
    const double zoom = fittingZoom(width, height);
    const double k = getContentScaleFactor();
    const double w = ref.x * zoom * k;
    const double h = ref.y * zoom * k;
    const bool changed = !sameSize(w, width) || !sameSize(h, height);
    width = w;
    height = h;
    return changed;
}

tresult PLUGIN_API AspectRatioVST3Editor::checkSizeConstraint(ViewRect* rect) {
    if (!rect) {
        return kInvalidArgument;
    }
    const double zoom = fittingZoom(rect->getWidth(), rect->getHeight());
    const CPoint ref = referenceSize();
    const double k = getContentScaleFactor();
    rect->right = rect->left + static_cast<int32>(std::lround(ref.x * zoom * k));
    rect->bottom = rect->top + static_cast<int32>(std::lround(ref.y * zoom * k));
    rememberedZoom_ = zoom;
    return kResultTrue;
}

tresult PLUGIN_API AspectRatioVST3Editor::canResize() { return kResultTrue; }

tresult PLUGIN_API AspectRatioVST3Editor::onSize(ViewRect* newSize) {
    if (getFrame() && getFrame()->isOpen()) {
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
