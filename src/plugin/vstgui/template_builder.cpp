/*
 * Turns a template of the UI description into a tree of views. loadTemplate reads and parses the
 * resource file; buildView then makes one view per node, asking the delegate first for custom
 * views and otherwise using viewOfClass, which recurses into the "view" children of a container.
 * The node attributes for size, autosizing, mouse and transparency are applied last to whichever
 * view was made.
 */
#include "template_builder.h"

#include "cviewcontainer.h"
#include "vst3editor.h"
#include "vstgui_init.h"

namespace VSTGUI {

const UIDescription::Node* loadTemplate(UIDescription& description, const std::string& xmlFile,
                                        const std::string& templateName) {
    const auto xml = loadResource(xmlFile.c_str());
    if (!xml || !description.parse(*xml)) {
        return nullptr;
    }
    return description.findTemplate(templateName);
}

namespace {

CView* viewOfClass(const std::string& className, const CRect& rect, const UIDescription::Node& node,
                   const UIDescription& description, VST3EditorDelegate* delegate, VST3Editor* editor) {
    if (className == "CViewContainer") {
        auto* container = new CViewContainer(rect);
        if (const std::string* color = node.attributes.getAttributeValue("background-color")) {
            // A colour that does not parse leaves the background black.
            container->setBackgroundColor(parseColor(*color).value_or(kBlackCColor));
        }
        for (const UIDescription::Node& child : node.children) {
            if (child.name != "view") {
                continue;
            }
            // Children that cannot be built are left out; the rest keep their document order,
            // which is also their drawing order.
            if (CView* childView = buildView(child, description, delegate, editor)) {
                container->addView(childView);
            }
        }
        return container;
    }
    if (className == "CView") {
        return new CView(rect);
    }
    return nullptr;
}

}  // namespace

CView* buildView(const UIDescription::Node& node, const UIDescription& description, VST3EditorDelegate* delegate,
                 VST3Editor* editor) {
    const UIAttributes& attributes = node.attributes;
    const std::string* className = attributes.getAttributeValue("class");
    const std::string* customName = attributes.getAttributeValue("custom-view-name");
    const CPoint origin = attributes.getPointAttribute("origin").value_or(CPoint{});
    const CPoint size = attributes.getPointAttribute("size").value_or(CPoint{});
    // Missing origin or size attributes count as zero.
    const CRect rect(origin, size);

    CView* view = nullptr;
    if (customName && delegate) {
        view = delegate->createCustomView(customName->c_str(), attributes, &description, editor);
    }
    // A delegate that returns null for a custom name falls back to the node's class.
    if (!view && className) {
        view = viewOfClass(*className, rect, node, description, delegate, editor);
    }
    if (!view) {
        return nullptr;
    }
    // The node's own attributes apply to a custom view as well.
    if (attributes.hasAttribute("origin") || attributes.hasAttribute("size")) {
        // Not invalidated because the view is not attached yet; a custom view keeps its own size
        // when the node gives neither origin nor size.
        view->setViewSize(rect, false);
    }
    if (const std::string* autosize = attributes.getAttributeValue("autosize")) {
        view->setAutosizeFlags(parseAutosize(*autosize));
    }
    // An absent attribute, or one that is neither "true" nor "false", keeps the view's current
    // setting.
    view->setMouseEnabled(attributes.getBooleanAttribute("mouse-enabled", view->getMouseEnabled()));
    view->setTransparency(attributes.getBooleanAttribute("transparent", view->getTransparency()));
    return view;
}

}  // namespace VSTGUI
