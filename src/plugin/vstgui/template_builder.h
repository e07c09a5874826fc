// Builds an editor's view tree from a template of the UI description file: one view per
// element, made by the editor's delegate when the element names a custom view, else by
// its class.
#pragma once

#include "uidescription.h"

#include <string>

namespace VSTGUI {

class CView;
class VST3Editor;
class VST3EditorDelegate;

// The named template of the description file (parsed into description, which keeps the
// nodes), or null when the file cannot be read or lacks the template.
const UIDescription::Node* loadTemplate(UIDescription& description, const std::string& xmlFile,
                                        const std::string& templateName);

// The view of a node with its children, or null for a class this toolkit does not know.
// The delegate (may be null) is asked first for every node with a custom view name.
CView* buildView(const UIDescription::Node& node, const UIDescription& description, VST3EditorDelegate* delegate,
                 VST3Editor* editor);

}  // namespace VSTGUI
