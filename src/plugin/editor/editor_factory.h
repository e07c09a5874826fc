// The controller's two factory operations for the editor: the editor view the host opens
// and the dashboard view its template asks for.
#pragma once

#include "pluginterfaces/gui/iplugview.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "vstgui/vst3editor.h"

namespace CorvelRimo {

inline constexpr const char* kEditorTemplateName = "Editor";
inline constexpr const char* kEditorDescriptionFile = "corvel.uidesc";
inline constexpr const char* kDashboardViewName = "CorvelMainView";
inline constexpr double kEditorMinZoomFactor = 0.5;
inline constexpr VSTGUI::CPoint kEditorMinSize{630, 380};
inline constexpr VSTGUI::CPoint kEditorMaxSize{2520, 1520};

// A new editor for the view type "editor" (exactly), else null. The controller is the
// editor's delegate when it is one.
Steinberg::IPlugView* createEditorView(Steinberg::Vst::EditController* controller, Steinberg::FIDString name);

// The dashboard for the custom view name "CorvelMainView" (exactly), else null.
VSTGUI::CView* createDashboardView(VSTGUI::UTF8StringPtr name, Steinberg::Vst::EditController* controller);

}  // namespace CorvelRimo
