// A VST3 editor (IPlugView) built from a template of the UI description file: it owns
// the frame, whose template view fills it at every size, answers the host's size calls
// by the rules of size_negotiation.h, and zooms the frame by zoom factor x content scale
// factor.
#pragma once

#include "cframe.h"
#include "size_negotiation.h"
#include "uidescription.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <optional>
#include <string>

namespace VSTGUI {

class VST3Editor;

enum class PlatformType { kHWND };

class VST3EditorDelegate {
public:
    virtual ~VST3EditorDelegate() = default;
    // Called for every view of the template that names a custom view; null lets the
    // editor build the view's class itself.
    virtual CView* createCustomView(UTF8StringPtr name, const UIAttributes& attributes,
                                    const IUIDescription* description, VST3Editor* editor);
};

class VST3Editor : public Steinberg::Vst::EditorView, public Steinberg::IPlugViewContentScaleSupport {
public:
    // The delegate defaults to the controller when it is one.
    VST3Editor(Steinberg::Vst::EditController* controller, UTF8StringPtr templateName, UTF8StringPtr xmlFile,
               VST3EditorDelegate* delegate = nullptr);
    ~VST3Editor() override;

    // Builds the frame inside the parent window; false when the description cannot be
    // read, lacks the template, or the window cannot be made.
    virtual bool open(void* parent, const PlatformType& platformType = PlatformType::kHWND);
    virtual void close();

    CFrame* getFrame() const { return frame_; }
    VST3EditorDelegate* getDelegate() const { return delegate_; }

    double getZoomFactor() const { return zoomFactor_; }
    virtual void setZoomFactor(double factor);
    double getContentScaleFactor() const { return contentScaleFactor_; }
    double getAbsScaleFactor() const { return zoomFactor_ * contentScaleFactor_; }

    // Limits of the editor at content scale 1.
    bool setEditorSizeConstrains(const CPoint& newMinimumSize, const CPoint& newMaximumSize);
    void getEditorSizeConstrains(CPoint& minimumSize, CPoint& maximumSize) const;

    // Asks the host for a new window size (kept within the limits, rounded down to whole
    // pixels); false without a host frame or when the host refuses.
    bool requestResize(const CPoint& newSize);

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API removed() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canResize() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) SMTG_OVERRIDE;

    // IPlugViewContentScaleSupport
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) SMTG_OVERRIDE;

    OBJ_METHODS(VST3Editor, Steinberg::Vst::EditorView)
    DEFINE_INTERFACES
        DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
    END_DEFINE_INTERFACES(Steinberg::Vst::EditorView)
    REFCOUNT_METHODS(Steinberg::Vst::EditorView)

protected:
    // Fits a window size (pixels) to the editor's rules; true when it changed.
    virtual bool constrainSize(double& width, double& height) const;
    // Size of the template in frame units (zero until the description was read).
    const CPoint& templateSize() const { return templateSize_; }
    // The limits set by setEditorSizeConstrains, none before.
    const std::optional<SizeLimits>& sizeLimits() const { return limits_; }

private:
    bool readTemplateSize();

    std::string templateName_;
    std::string xmlFile_;
    VST3EditorDelegate* delegate_;
    CFrame* frame_ = nullptr;
    CPoint templateSize_;
    std::optional<SizeLimits> limits_;
    double zoomFactor_ = 1.0;
    double contentScaleFactor_ = 1.0;
};

}  // namespace VSTGUI
