// The UI description file: an XML tree of templates and their views. Only what the
// editor's template needs is read: elements, attributes and nesting.
#pragma once

#include "ccolor.h"
#include "crect.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VSTGUI {

class UIAttributes {
public:
    void setAttribute(std::string name, std::string value);
    const std::string* getAttributeValue(const std::string& name) const;
    bool hasAttribute(const std::string& name) const { return getAttributeValue(name) != nullptr; }
    // "x, y"
    std::optional<CPoint> getPointAttribute(const std::string& name) const;
    bool getBooleanAttribute(const std::string& name, bool fallback) const;

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

class IUIDescription {
public:
    virtual ~IUIDescription() = default;
};

class UIDescription : public IUIDescription {
public:
    struct Node {
        std::string name;
        UIAttributes attributes;
        std::vector<Node> children;
    };

    // False for text that is not well-formed XML (as far as this reader needs).
    bool parse(const std::string& xml);
    // The "template" element with that name under the root, or null.
    const Node* findTemplate(const std::string& name) const;
    const Node& root() const { return root_; }

private:
    Node root_;
};

// "#RRGGBB", "#RRGGBBAA" or one of the named colours ("~ BlackCColor", ...).
std::optional<CColor> parseColor(const std::string& text);
// "left right top bottom " and the like.
int32_t parseAutosize(const std::string& text);

}  // namespace VSTGUI
