#pragma once
// An incremental XML reader for news feeds and the bank's rates document. Text arrives in
// fragments; every complete tag at the front of the buffer is consumed and either raised as
// events (the default) or added to a tree under RootElement(). A tag split across fragments is
// consumed once its end arrives.
//
// The reader is deliberately small and forgiving rather than a validating parser: text is handed
// on undecoded, end tags are not matched against start tags, comments, processing instructions and
// DOCTYPE are skipped, CDATA becomes plain text, and a "<" that starts no readable tag is either
// text (another "<" follows before any ">") or skipped with its "<...>" (counted in SkippedTags()),
// so that one odd tag never stops the rest of a feed from being read.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "main/codecs/xml_attributes.h"
#include "main/codecs/xml_element.h"

namespace codecs {

class XMLEngine {
public:
    XMLEngine() = default;
    XMLEngine(const XMLEngine&) = delete;
    XMLEngine& operator=(const XMLEngine&) = delete;

    // Events, raised synchronously inside AppendAndParse. In event mode every tag after the first
    // is preceded by FoundContents with the text in front of it (also when that text is empty).
    std::function<void(const std::string& tagName, const XMLAttributes& attributes)> FoundStartTag;
    std::function<void(const std::string& tagName)> FoundEndTag;
    std::function<void(const std::string& text)> FoundContents;

    XMLElement& RootElement() { return root_; }
    const XMLElement& RootElement() const { return root_; }

    // Text received and not yet consumed.
    std::string Buffer() const { return buffer_.substr(offset_); }

    bool BuildTreeDuringParse() const { return buildTree_; }
    void setBuildTreeDuringParse(bool newBuildTreeDuringParse) { buildTree_ = newBuildTreeDuringParse; }

    // Unreadable "<...>" runs skipped since InitializeBeforeParsing.
    long SkippedTags() const { return skippedTags_; }

    // Starts a new document: drops what is left of the last one and empties the tree.
    void InitializeBeforeParsing();
    // Ends a document: text still waiting in the buffer is dropped without an event.
    void CleanupAfterParsing();
    // Appends a fragment and consumes every complete tag at the front of the buffer.
    void AppendAndParse(std::string_view xmlFragment);

private:
    struct Tag {
        std::string name;
        XMLAttributes attributes;
        bool start = false;
        bool end = false;
        size_t lt = 0;      // position of its "<" in buffer_
        size_t after = 0;   // position just past its ">"
    };
    enum class Step { Tag, Consumed, Wait };

    Step parseNext(Tag& tag);
    Step parseTag(size_t lt, Tag& tag) const;
    Step skipUntil(size_t lt, size_t from, std::string_view terminator, bool keepAsText);
    Step skipDeclaration(size_t lt);
    Step judgeUnreadable(size_t lt);
    void keepTextBefore(size_t lt);
    std::string takeTextBefore(size_t lt);
    void deliver(Tag& tag, std::string textBefore);

    std::string buffer_;
    size_t offset_ = 0;          // buffer_ before this has been consumed
    std::string pendingText_;    // text consumed around skipped constructs, not yet delivered
    bool waiting_ = false;       // the last parse stopped at an incomplete construct
    bool buildTree_ = false;
    bool firstTagSeen_ = false;
    long skippedTags_ = 0;
    XMLElement root_;
    std::vector<XMLElement*> openElements_;
};

}  // namespace codecs
