/*
 * Reads the UI description's XML into a tree of nodes, each with a name, its attributes in
 * document order and its child elements, and offers typed reads of attribute text. XmlReader walks
 * the text once with a single position, recursing for each nested element, and parse keeps the
 * tree only when the whole document was read and its root has the expected name. parseColor and
 * parseAutosize turn attribute text into values for the view builder.
 */
#include "uidescription.h"

#include "cview.h"

#include <cstdlib>
#include <sstream>

namespace VSTGUI {

void UIAttributes::setAttribute(std::string name, std::string value) {
    // Linear search; a repeated name replaces the value and keeps the first position.
    for (auto& entry : values_) {
        if (entry.first == name) {
            entry.second = std::move(value);
            return;
        }
    }
    values_.emplace_back(std::move(name), std::move(value));
}

const std::string* UIAttributes::getAttributeValue(const std::string& name) const {
    for (const auto& entry : values_) {
        if (entry.first == name) {
            // Points into values_, so a later setAttribute that adds an entry can invalidate it.
            return &entry.second;
        }
    }
    return nullptr;
}

std::optional<CPoint> UIAttributes::getPointAttribute(const std::string& name) const {
    const std::string* text = getAttributeValue(name);
    if (!text) {
        return std::nullopt;
    }
    const char* begin = text->c_str();
    char* end = nullptr;
    // strtod skips leading white space itself and stops at the first character that is not part of
    // a number.
    const double x = std::strtod(begin, &end);
    if (end == begin) {
        return std::nullopt;
    }
    // Any run of spaces and commas separates the two numbers: "400, 300" gives (400, 300), while
    // "400" alone gives no point. Text after the second number is ignored.
    while (*end == ' ' || *end == ',') {
        ++end;
    }
    const char* yBegin = end;
    const double y = std::strtod(yBegin, &end);
    if (end == yBegin) {
        return std::nullopt;
    }
    return CPoint{x, y};
}

bool UIAttributes::getBooleanAttribute(const std::string& name, bool fallback) const {
    const std::string* text = getAttributeValue(name);
    if (!text) {
        return fallback;
    }
    // Case-sensitive: "True" returns the fallback.
    if (*text == "true") {
        return true;
    }
    if (*text == "false") {
        return false;
    }
    return fallback;
}

namespace {

class XmlReader {
public:
    // Keeps a reference to the text, which must outlive the reader.
    explicit XmlReader(const std::string& text) : s_(text) {}

    bool readDocument(UIDescription::Node& root) {
        skipMisc();
        if (!readElement(root)) {
            return false;
        }
        skipMisc();
        // Anything other than declarations, comments or white space after the root element makes
        // the document invalid.
        return pos_ == s_.size();
    }

private:
    // Near the end of the text the comparison covers fewer characters and fails, so a partial
    // prefix never matches.
    bool startsWith(const char* prefix) const { return s_.compare(pos_, std::char_traits<char>::length(prefix), prefix) == 0; }

    void skipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) {
            ++pos_;
        }
    }

    bool skipPast(const char* terminator) {
        const size_t end = s_.find(terminator, pos_);
        if (end == std::string::npos) {
            // A missing terminator ends reading at the end of the text.
            pos_ = s_.size();
            return false;
        }
        pos_ = end + std::char_traits<char>::length(terminator);
        return true;
    }

    // Declarations, comments and white space between elements.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<?")) {
                if (!skipPast("?>")) return false;
            } else if (startsWith("<!--")) {
                if (!skipPast("-->")) return false;
            } else {
                return true;
            }
        }
    }

    std::string readName() {
        const size_t begin = pos_;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            // No character check beyond these separators: any other run of characters is taken as
            // a name.
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=' || c == '/' || c == '>' || c == '<') {
                break;
            }
            ++pos_;
        }
        return s_.substr(begin, pos_ - begin);
    }

    static std::string decode(const std::string& raw) {
        std::string out;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out.push_back(raw[i]);
                continue;
            }
            // Only these five named entities are decoded; any other '&' is copied as it is, so
            // "&x;" stays "&x;" and "a &amp; b" becomes "a & b".
            static const std::pair<const char*, char> entities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool matched = false;
            for (const auto& [entity, c] : entities) {
                if (raw.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                    out.push_back(c);
                    // One less than the entity length because the loop's own increment adds the
                    // last step.
                    i += std::char_traits<char>::length(entity) - 1;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                out.push_back('&');
            }
        }
        return out;
    }

    bool readElement(UIDescription::Node& node) {
        if (pos_ >= s_.size() || s_[pos_] != '<') {
            return false;
        }
        ++pos_;
        node.name = readName();
        if (node.name.empty()) {
            return false;
        }
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size()) {
                return false;
            }
            // A self-closing element has no content and no children.
            if (startsWith("/>")) {
                pos_ += 2;
                return true;
            }
            if (s_[pos_] == '>') {
                ++pos_;
                break;
            }
            std::string name = readName();
            skipSpace();
            if (name.empty() || pos_ >= s_.size() || s_[pos_] != '=') {
                return false;
            }
            ++pos_;
            skipSpace();
            if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) {
                return false;
            }
            const char quote = s_[pos_++];
            // The value runs to the next quote of the same kind, so the other kind may appear
            // inside it.
            const size_t end = s_.find(quote, pos_);
            if (end == std::string::npos) {
                return false;
            }
            // A repeated attribute name keeps the last value through setAttribute.
            node.attributes.setAttribute(std::move(name), decode(s_.substr(pos_, end - pos_)));
            pos_ = end + 1;
        }
        // Content: child elements; text between them is ignored.
        for (;;) {
            const size_t next = s_.find('<', pos_);
            if (next == std::string::npos) {
                return false;
            }
            pos_ = next;
            if (startsWith("</")) {
                pos_ += 2;
                // The closing tag must repeat the element's name exactly; white space is allowed
                // before its '>'.
                if (readName() != node.name) {
                    return false;
                }
                skipSpace();
                if (pos_ >= s_.size() || s_[pos_] != '>') {
                    return false;
                }
                ++pos_;
                return true;
            }
            if (startsWith("<!--") || startsWith("<?")) {
                if (!skipMisc()) {
                    return false;
                }
                continue;
            }
            // The child is added first and filled in place; the depth of recursion follows the
            // depth of nesting.
            node.children.emplace_back();
            if (!readElement(node.children.back())) {
                return false;
            }
        }
    }

    const std::string& s_;
    size_t pos_ = 0;
};

// Returns -1 for a character that is not a hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool UIDescription::parse(const std::string& xml) {
    Node root;
    XmlReader reader(xml);
    // On failure the previously parsed tree stays in place.
    if (!reader.readDocument(root) || root.name != "vstgui-ui-description") {
        return false;
    }
    root_ = std::move(root);
    return true;
}

const UIDescription::Node* UIDescription::findTemplate(const std::string& name) const {
    // Only direct children of the root are searched, and the first match wins.
    for (const Node& child : root_.children) {
        const std::string* value = child.attributes.getAttributeValue("name");
        if (child.name == "template" && value && *value == name) {
            return &child;
        }
    }
    return nullptr;
}

std::optional<CColor> parseColor(const std::string& text) {
    if (text == "~ BlackCColor") return kBlackCColor;
    if (text == "~ WhiteCColor") return kWhiteCColor;
    if (text == "~ TransparentCColor") return kTransparentCColor;
    // Two hex digits per channel, alpha 255 unless given: "#FF8000" gives 255, 128, 0, 255.
    if ((text.size() == 7 || text.size() == 9) && text[0] == '#') {
        uint8_t channels[4] = {0, 0, 0, 255};
        for (size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
            const int hi = hexValue(text[i]);
            const int lo = hexValue(text[i + 1]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            channels[c] = static_cast<uint8_t>(hi * 16 + lo);
        }
        return CColor(channels[0], channels[1], channels[2], channels[3]);
    }
    return std::nullopt;
}

int32_t parseAutosize(const std::string& text) {
    int32_t flags = kAutosizeNone;
    std::istringstream words(text);
    std::string word;
    // Words are split on white space; unknown words are ignored, matching is case-sensitive and
    // repeated words change nothing.
    while (words >> word) {
        if (word == "left") flags |= kAutosizeLeft;
        else if (word == "right") flags |= kAutosizeRight;
        else if (word == "top") flags |= kAutosizeTop;
        else if (word == "bottom") flags |= kAutosizeBottom;
    }
    return flags;
}

}  // namespace VSTGUI
