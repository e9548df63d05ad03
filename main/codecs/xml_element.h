#pragma once
// One node of an XML tree: a tag (a name, attributes and children) or a piece of text. A node owns
// its children; nothing points back to the parent. Copying, writing out and destroying walk the
// tree with an explicit stack, so a deeply nested document cannot exhaust the call stack.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/codecs/xml_attributes.h"

namespace codecs {

// One row of the ToPlainText replacement table: a tag name, the text written before the tag's
// content, the content to write instead of the children (none: the children), the text after.
struct XMLTagReplacement {
    std::string name;
    std::string before;
    std::optional<std::string> content;
    std::string after;
};

class XMLElement {
public:
    XMLElement() = default;
    ~XMLElement();
    XMLElement(const XMLElement&) = delete;
    XMLElement& operator=(const XMLElement&) = delete;

    const std::string& name() const { return name_; }
    // Sets the name and empties the text.
    void setName(std::string newName);

    const std::string& Text() const { return text_; }
    // Makes the node a text node: no name, no attributes, no children.
    void setText(std::string newText);

    XMLAttributes& Attributes() { return attributes_; }
    const XMLAttributes& Attributes() const { return attributes_; }

    // The child at a 1-based position; throws std::out_of_range outside 1..ChildCount().
    XMLElement& Child(long index);
    const XMLElement& Child(long index) const;
    long ChildCount() const { return static_cast<long>(children_.size()); }

    // A new empty child inserted before the child at `beforeIndex` when that is > 0 (and within
    // range), appended otherwise.
    XMLElement& CreateChild(long beforeIndex = 0);
    // Removes the child at a 1-based position; throws std::out_of_range outside the range.
    void RemoveChild(long index);

    bool IsTag() const { return !name_.empty(); }
    bool IsText() const { return name_.empty(); }

    // "&", "<", ">" and the double quote as references.
    static std::string Encode(std::string_view plainText);
    // Only "&quot;", "&gt;", "&lt;" and "&amp;" (any letter case), one step: "&amp;lt;" gives "&lt;".
    static std::string Decode(std::string_view xmlText);

    // The node written as XML: text encoded, a tag without written children closed with "/>".
    std::string ToXml() const;
    // The text of the node and its descendants; tags named in the table are wrapped in (or
    // replaced by) the table's texts, the first matching row winning.
    std::string ToPlainText(const std::vector<XMLTagReplacement>& tagReplacements = {}) const;

    void Clear();
    // A deep copy of `element`.
    void CloneFrom(const XMLElement& element);

private:
    // Destroys a child list one node at a time instead of one stack frame per level.
    static void destroyChildren(std::vector<std::unique_ptr<XMLElement>>& children);

    std::string name_;
    std::string text_;
    XMLAttributes attributes_;
    std::vector<std::unique_ptr<XMLElement>> children_;
};

}  // namespace codecs
