// The plug-in's editor: keeps the aspect ratio of the design size, and asks the host for
// the design size at the current scale when it opens and when the content scale changes.
#pragma once

#include "vstgui/vst3editor.h"

namespace CorvelRimo {

inline constexpr double kEditorMinZoomFactor = 0.5;
inline constexpr VSTGUI::CPoint kEditorMinSize{630, 380};
inline constexpr VSTGUI::CPoint kEditorMaxSize{2520, 1520};

class HostResizeEditor : public VSTGUI::AspectRatioVST3Editor {
public:
    using AspectRatioVST3Editor::AspectRatioVST3Editor;

    bool open(void* parent, const VSTGUI::PlatformType& platformType = VSTGUI::PlatformType::kHWND) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) SMTG_OVERRIDE;

private:
    void requestDesignSize();
};

}  // namespace CorvelRimo
