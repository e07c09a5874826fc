// The plug-in's editor: keeps the aspect ratio of the design size, and asks the host for
// the design size at the current scale when it opens and when the content scale changes.
#include "corvel_main_view.h"
#include "editor_factory.h"
#include "vstgui/aspectratiovst3editor.h"

#include <cstring>

using namespace Steinberg;

namespace CorvelRimo {

namespace {

class HostResizeEditor : public VSTGUI::AspectRatioVST3Editor {
public:
    using AspectRatioVST3Editor::AspectRatioVST3Editor;

    bool open(void* parent, const VSTGUI::PlatformType& platformType = VSTGUI::PlatformType::kHWND) override;
    tresult PLUGIN_API onSize(ViewRect* newSize) SMTG_OVERRIDE;
    tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) SMTG_OVERRIDE;

private:
    void requestDesignSize();
};

bool HostResizeEditor::open(void* parent, const VSTGUI::PlatformType& platformType) {
    if (!AspectRatioVST3Editor::open(parent, platformType) || !getFrame()) {
        return false;
    }
    requestDesignSize();
    return true;
}

tresult PLUGIN_API HostResizeEditor::onSize(ViewRect* newSize) {
    if (!newSize) {
        return kInvalidArgument;
    }
    const tresult result = AspectRatioVST3Editor::onSize(newSize);
    if (result != kResultOk) {
        return result;
    }
    // The frame takes the host's rectangle as it is; the dashboard scales to it.
    return VST3Editor::onSize(newSize);
}

tresult PLUGIN_API HostResizeEditor::setContentScaleFactor(ScaleFactor factor) {
    AspectRatioVST3Editor::setContentScaleFactor(factor);
    requestDesignSize();
    return kResultOk;
}

void HostResizeEditor::requestDesignSize() {
    const double scale = getAbsScaleFactor();
    requestResize(VSTGUI::CPoint(kEditorWidth * scale, kEditorHeight * scale));
}

}  // namespace

IPlugView* createEditorView(Vst::EditController* controller, FIDString name) {
    if (!name || std::strcmp(name, Vst::ViewType::kEditor) != 0) {
        return nullptr;
    }
    auto* editor = new HostResizeEditor(controller, kEditorTemplateName, kEditorDescriptionFile);
    editor->setMinZoomFactor(kEditorMinZoomFactor);
    editor->setEditorSizeConstrains(kEditorMinSize, kEditorMaxSize);
    return editor;
}

VSTGUI::CView* createDashboardView(VSTGUI::UTF8StringPtr name, Vst::EditController* controller) {
    if (!name || std::strcmp(name, kDashboardViewName) != 0) {
        return nullptr;
    }
    return new CorvelMainView(controller);
}

}  // namespace CorvelRimo
