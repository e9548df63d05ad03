/*
 * Implements a tree of XML nodes, tags with attributes and children or plain texts, that is built
 * and edited in place, copied, and written out as XML or as text with tags replaced. A parent owns
 * its children through unique_ptr, so a node keeps its address while its siblings are added or
 * removed. Destruction, copying and both writers walk the tree with a stack of their own instead
 * of recursion, so deep nesting uses heap memory and not the call stack. Stored texts and
 * attribute values are raw; escaping happens on output.
 */
#include "main/codecs/xml_element.h"

#include <stdexcept>
#include <utility>

namespace codecs {

namespace {

// Tests whether lowerWord stands at position `at`, so "&AMP;" matches "&amp;". `at` must not
// exceed the text's size, or the subtraction wraps, and lowerWord must already be in lower case.
bool equalsNoCaseAscii(std::string_view text, size_t at, std::string_view lowerWord)
{
    if (text.size() - at < lowerWord.size())
        return false;
    for (size_t i = 0; i < lowerWord.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

}  // namespace

// Flattens the subtree into one list: a node hands its children over before it dies, so its
// destructor finds none and does not descend.
void XMLElement::destroyChildren(std::vector<std::unique_ptr<XMLElement>>& children)
{
    std::vector<std::unique_ptr<XMLElement>> pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<XMLElement> node = std::move(pending.back());
        pending.pop_back();
        for (auto& grandchild : node->children_)
            pending.push_back(std::move(grandchild));
        node->children_.clear();
    }
}

XMLElement::~XMLElement()
{
    if (!children_.empty())
        destroyChildren(children_);
}

// Drops the text but keeps attributes and children, unlike setText, which empties the whole node
// first.
void XMLElement::setName(std::string newName)
{
    name_ = std::move(newName);
    text_.clear();
}

void XMLElement::setText(std::string newText)
{
    Clear();
    text_ = std::move(newText);
}

XMLElement& XMLElement::Child(long index)
{
    if (index < 1 || index > ChildCount())
        throw std::out_of_range("XMLElement::Child: position out of range");
    return *children_[static_cast<size_t>(index - 1)];
}

const XMLElement& XMLElement::Child(long index) const
{
    return const_cast<XMLElement*>(this)->Child(index);
}

// The new node goes before the given 1-based position; with three children, 3 puts it before the
// last, while 0, a negative number or 4 appends it. The returned reference survives later growth
// of the list, since the vector moves pointers and not nodes.
XMLElement& XMLElement::CreateChild(long beforeIndex)
{
    auto child = std::make_unique<XMLElement>();
    XMLElement& created = *child;
    if (beforeIndex > 0 && beforeIndex <= ChildCount())
        children_.insert(children_.begin() + (beforeIndex - 1), std::move(child));
    else
        children_.push_back(std::move(child));
    return created;
}

void XMLElement::RemoveChild(long index)
{
    if (index < 1 || index > ChildCount())
        throw std::out_of_range("XMLElement::RemoveChild: position out of range");
    // Destroys the child with its subtree, so references into it end here, and later children move
    // down by one position.
    children_.erase(children_.begin() + (index - 1));
}

std::string XMLElement::Encode(std::string_view plainText)
{
    std::string out;
    out.reserve(plainText.size());
    for (char c : plainText) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // Attribute values are written between double quotes, so this character would end them
        // early; an apostrophe may pass as it is.
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string XMLElement::Decode(std::string_view xmlText)
{
    // A single left-to-right pass gives the same result as replacing the four references one
    // after the other, "&amp;" last: no replacement can form a new reference.
    std::string out;
    out.reserve(xmlText.size());
    size_t i = 0;
    while (i < xmlText.size()) {
        size_t amp = xmlText.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(xmlText.substr(i));
            break;
        }
        out.append(xmlText.substr(i, amp - i));
        if (equalsNoCaseAscii(xmlText, amp, "&quot;")) {
            out += '"';
            i = amp + 6;
        } else if (equalsNoCaseAscii(xmlText, amp, "&gt;")) {
            out += '>';
            i = amp + 4;
        } else if (equalsNoCaseAscii(xmlText, amp, "&lt;")) {
            out += '<';
            i = amp + 4;
        } else if (equalsNoCaseAscii(xmlText, amp, "&amp;")) {
            // Scanning resumes behind the reference, so "&amp;lt;" gives "&lt;" and is not decoded
            // a second time.
            out += '&';
            i = amp + 5;
        } else {
            // An unknown reference such as "&#39;" stays as written; stepping past its '&' keeps
            // the loop moving.
            out += '&';
            i = amp + 1;
        }
    }
    return out;
}

namespace {

// Whether the children of a tag write anything: a tag always writes itself, a text node only
// when its text is not empty.
bool childrenWriteNothing(const XMLElement& tag)
{
    for (long i = 1; i <= tag.ChildCount(); ++i) {
        const XMLElement& child = tag.Child(i);
        if (child.IsTag() || !child.Text().empty())
            return false;
    }
    return true;
}

}  // namespace

std::string XMLElement::ToXml() const
{
    struct Frame {
        const XMLElement* node;
        // 0 means that the start tag is still to be written; from 1 on it is the position of the
        // next child to visit.
        long nextChild;
    };
    std::string out;
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const XMLElement& node = *frame.node;
        if (node.IsText()) {
            out += Encode(node.text_);
            stack.pop_back();
            continue;
        }
        if (frame.nextChild == 0) {
            out += '<';
            out += node.name_;
            for (const auto& [key, value] : node.attributes_.pairs()) {
                out += ' ';
                out += key;
                out += "=\"";
                out += Encode(value);
                out += '"';
            }
            // A tag holding nothing but empty texts is closed here too, as "<a/>", without its
            // children being visited.
            if (childrenWriteNothing(node)) {
                out += "/>";
                stack.pop_back();
                continue;
            }
            out += '>';
            frame.nextChild = 1;
        }
        if (frame.nextChild <= node.ChildCount()) {
            const XMLElement* child = node.children_[static_cast<size_t>(frame.nextChild - 1)].get();
            // Must come before the push, which may move the stack's storage and leave `frame`
            // dangling.
            ++frame.nextChild;
            stack.push_back({child, 0});
            continue;
        }
        out += "</";
        out += node.name_;
        out += '>';
        stack.pop_back();
    }
    return out;
}

// Writes the texts, still escaped, and drops tags and attributes except where a replacement row
// matches the tag's name. A row with before and after set to "*" and no content turns x<b>y</b>
// into x*y*; with content, that stands in for the children.
std::string XMLElement::ToPlainText(const std::vector<XMLTagReplacement>& tagReplacements) const
{
    struct Frame {
        const XMLElement* node;
        size_t nextChild;
        // Points into the caller's replacement list, which outlives the walk; null when nothing is
        // to follow the children.
        const std::string* after;
    };
    std::string out;
    std::vector<Frame> stack{{this, 0, nullptr}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const XMLElement& node = *frame.node;
        if (node.IsText()) {
            out += Encode(node.text_);
            stack.pop_back();
            continue;
        }
        if (frame.nextChild == 0) {
            frame.nextChild = 1;
            for (const XMLTagReplacement& row : tagReplacements) {
                // Names are compared with regard to letter case, and the first matching row wins.
                if (row.name != node.name_)
                    continue;
                out += row.before;
                if (row.content) {
                    out += *row.content;
                    out += row.after;
                    // One past the last child, so the walk below skips the children and pops the
                    // frame.
                    frame.nextChild = node.children_.size() + 1;
                    frame.after = nullptr;
                } else {
                    frame.after = &row.after;
                }
                break;
            }
        }
        if (frame.nextChild <= node.children_.size()) {
            const XMLElement* child = node.children_[frame.nextChild - 1].get();
            ++frame.nextChild;
            stack.push_back({child, 0, nullptr});
            continue;
        }
        if (frame.after)
            out += *frame.after;
        stack.pop_back();
    }
    return out;
}

void XMLElement::Clear()
{
    name_.clear();
    text_.clear();
    attributes_.Clear();
    if (!children_.empty())
        destroyChildren(children_);
}

void XMLElement::CloneFrom(const XMLElement& element)
{
    if (&element == this)
        return;
    // Built aside first, so that cloning one of our own descendants reads it before Clear drops it.
    XMLElement copy;
    std::vector<std::pair<const XMLElement*, XMLElement*>> pending{{&element, &copy}};
    while (!pending.empty()) {
        auto [source, target] = pending.back();
        pending.pop_back();
        if (source->IsText()) {
            target->text_ = source->text_;
            continue;
        }
        target->name_ = source->name_;
        target->attributes_.CloneFrom(source->attributes_);
        target->children_.reserve(source->children_.size());
        // The empty nodes are made first and filled when their pair is taken from the list; the
        // order of filling does not matter, as their places are already fixed.
        for (size_t i = 0; i < source->children_.size(); ++i)
            target->children_.push_back(std::make_unique<XMLElement>());
        for (size_t i = 0; i < source->children_.size(); ++i)
            pending.push_back({source->children_[i].get(), target->children_[i].get()});
    }
    // From here on `element` must not be read, as it may have been one of the nodes that Clear
    // destroys.
    Clear();
    name_ = std::move(copy.name_);
    text_ = std::move(copy.text_);
    attributes_ = std::move(copy.attributes_);
    children_ = std::move(copy.children_);
}

}  // namespace codecs
