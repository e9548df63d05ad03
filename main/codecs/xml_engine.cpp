#include "main/codecs/xml_engine.h"

#include <array>
#include <cstring>
#include <utility>

namespace codecs {

namespace {

constexpr std::array<bool, 256> makeNameTable()
{
    std::array<bool, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = table[c - 'A' + 'a'] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    // Namespaced, hyphenated and dotted names (atom:link, dc:creator, xml:lang) are common in feeds.
    table['_'] = table[':'] = table['-'] = table['.'] = true;
    return table;
}
constexpr std::array<bool, 256> kNameChar = makeNameTable();

inline bool isNameChar(char c) { return kNameChar[static_cast<unsigned char>(c)]; }
inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCDataOpen = "<![CDATA[";

// True when `text` from `at` is a (possibly cut) beginning of `word`; `complete` tells whether all of it is there.
bool startsWith(std::string_view text, size_t at, std::string_view word, bool& complete)
{
    size_t available = std::min(word.size(), text.size() - at);
    complete = available == word.size();
    return text.compare(at, available, word.substr(0, available)) == 0;
}

}  // namespace

void XMLEngine::InitializeBeforeParsing()
{
    CleanupAfterParsing();
    root_.Clear();
    skippedTags_ = 0;
}

void XMLEngine::CleanupAfterParsing()
{
    buffer_.clear();
    offset_ = 0;
    pendingText_.clear();
    waiting_ = false;
    openElements_.clear();
    firstTagSeen_ = false;
}

void XMLEngine::AppendAndParse(std::string_view xmlFragment)
{
    if (offset_ > 0 && offset_ * 2 >= buffer_.size()) {
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    buffer_.append(xmlFragment);
    // Whatever stopped the last parse can only be resolved by a ">" (the end of a tag, of a
    // comment, or of an unreadable "<...>"), so without a new one there is nothing to re-read.
    // This keeps a long run without ">" linear in the number of fragments.
    if (waiting_ && std::memchr(xmlFragment.data(), '>', xmlFragment.size()) == nullptr)
        return;
    waiting_ = false;
    Tag tag;
    for (;;) {
        Step step = parseNext(tag);
        if (step == Step::Wait) {
            waiting_ = true;
            return;
        }
        if (step == Step::Consumed)
            continue;
        std::string textBefore = takeTextBefore(tag.lt);
        offset_ = tag.after;
        deliver(tag, std::move(textBefore));
    }
}

XMLEngine::Step XMLEngine::parseNext(Tag& tag)
{
    size_t lt = buffer_.find('<', offset_);
    if (lt == std::string::npos)
        return Step::Wait;
    std::string_view text = buffer_;
    bool complete = false;
    if (startsWith(text, lt, kCommentOpen, complete)) {
        if (!complete)
            return Step::Wait;
        return skipUntil(lt, lt + kCommentOpen.size(), "-->", false);
    }
    if (startsWith(text, lt, kCDataOpen, complete)) {
        if (!complete)
            return Step::Wait;
        return skipUntil(lt, lt + kCDataOpen.size(), "]]>", true);
    }
    if (lt + 1 < text.size() && text[lt + 1] == '!')
        return skipDeclaration(lt);
    if (lt + 1 < text.size() && text[lt + 1] == '?')
        return skipUntil(lt, lt + 2, "?>", false);
    Step step = parseTag(lt, tag);
    if (step == Step::Consumed)
        return judgeUnreadable(lt);
    return step;
}

// Reads the tag whose "<" is at `lt`. Consumed here means "not a readable tag".
XMLEngine::Step XMLEngine::parseTag(size_t lt, Tag& tag) const
{
    std::string_view text = buffer_;
    const size_t size = text.size();
    size_t i = lt + 1;
    auto skipSpace = [&] {
        while (i < size && isSpace(text[i]))
            ++i;
        return i < size;
    };
    auto readName = [&](size_t& begin) {
        begin = i;
        while (i < size && isNameChar(text[i]))
            ++i;
        return i - begin;
    };
    constexpr Step kUnreadable = Step::Consumed;

    if (!skipSpace())
        return Step::Wait;
    tag.start = text[i] != '/';
    tag.end = !tag.start;
    if (tag.end)
        ++i;
    if (!skipSpace())
        return Step::Wait;
    size_t nameBegin = 0;
    size_t nameLength = readName(nameBegin);
    if (i == size)
        return Step::Wait;
    if (nameLength == 0)
        return kUnreadable;
    tag.name.assign(text.substr(nameBegin, nameLength));
    tag.attributes.Clear();

    for (;;) {
        if (!skipSpace())
            return Step::Wait;
        size_t keyBegin = 0;
        size_t keyLength = readName(keyBegin);
        if (keyLength == 0)
            break;
        if (!skipSpace())
            return Step::Wait;
        if (text[i] != '=')
            return kUnreadable;
        ++i;
        if (!skipSpace())
            return Step::Wait;
        char quote = text[i];
        if (quote != '"' && quote != '\'')
            return kUnreadable;
        size_t close = text.find(quote, i + 1);
        if (close == std::string_view::npos)
            return Step::Wait;
        tag.attributes.setItem(text.substr(keyBegin, keyLength),
                               XMLElement::Decode(text.substr(i + 1, close - i - 1)));
        i = close + 1;
    }
    if (text[i] == '/' && tag.start) {
        tag.end = true;
        ++i;
        if (!skipSpace())
            return Step::Wait;
    }
    if (text[i] != '>')
        return kUnreadable;
    tag.lt = lt;
    tag.after = i + 1;
    return Step::Tag;
}

XMLEngine::Step XMLEngine::skipUntil(size_t lt, size_t from, std::string_view terminator, bool keepAsText)
{
    size_t close = buffer_.find(terminator, from);
    if (close == std::string::npos)
        return Step::Wait;
    keepTextBefore(lt);
    if (keepAsText)
        pendingText_.append(buffer_, from, close - from);
    offset_ = close + terminator.size();
    return Step::Consumed;
}

// A DOCTYPE or other "<!" declaration ends at the first ">" outside its internal subset "[...]"
// and outside quotes.
XMLEngine::Step XMLEngine::skipDeclaration(size_t lt)
{
    int depth = 0;
    char quote = 0;
    for (size_t i = lt + 2; i < buffer_.size(); ++i) {
        char c = buffer_[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (c == '>' && depth == 0) {
            keepTextBefore(lt);
            offset_ = i + 1;
            return Step::Consumed;
        }
    }
    return Step::Wait;
}

// A "<" that starts no readable tag: text when another "<" comes before any ">", otherwise the
// whole "<...>" is skipped. Until one of the two arrives it may still be text, so we wait.
XMLEngine::Step XMLEngine::judgeUnreadable(size_t lt)
{
    size_t next = buffer_.find_first_of("<>", lt + 1);
    if (next == std::string::npos)
        return Step::Wait;
    if (buffer_[next] == '<') {
        keepTextBefore(lt + 1);
        return Step::Consumed;
    }
    keepTextBefore(lt);
    offset_ = next + 1;
    ++skippedTags_;
    return Step::Consumed;
}

// Moves the unconsumed text in front of `end` into the pending text.
void XMLEngine::keepTextBefore(size_t end)
{
    pendingText_.append(buffer_, offset_, end - offset_);
    offset_ = end;
}

std::string XMLEngine::takeTextBefore(size_t lt)
{
    if (pendingText_.empty())
        return buffer_.substr(offset_, lt - offset_);
    std::string text = std::move(pendingText_);
    pendingText_.clear();
    text.append(buffer_, offset_, lt - offset_);
    return text;
}

void XMLEngine::deliver(Tag& tag, std::string textBefore)
{
    if (!buildTree_) {
        if (firstTagSeen_) {
            if (FoundContents)
                FoundContents(textBefore);
        } else {
            firstTagSeen_ = true;
        }
        if (tag.start && FoundStartTag)
            FoundStartTag(tag.name, tag.attributes);
        if (tag.end && FoundEndTag)
            FoundEndTag(tag.name);
        return;
    }

    XMLElement* node = nullptr;
    if (firstTagSeen_) {
        XMLElement& parent = openElements_.empty() ? root_ : *openElements_.back();
        parent.CreateChild().setText(std::move(textBefore));
        if (tag.start) {
            node = &parent.CreateChild();
            node->setName(tag.name);
            node->Attributes() = std::move(tag.attributes);
        }
    } else {
        firstTagSeen_ = true;
        root_.setName(tag.name);
        root_.Attributes() = std::move(tag.attributes);
        node = &root_;
    }
    if (tag.start)
        openElements_.push_back(node);
    // An end tag closes whatever is open, whatever its name; one with nothing open is ignored.
    if (tag.end && !openElements_.empty())
        openElements_.pop_back();
}

}  // namespace codecs
