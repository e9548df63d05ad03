// Our reader against expat on well-formed documents of the kind the informers read.
#include <expat.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/codecs/xml_engine.h"
#include "main/codecs/xml_test_fixtures.h"
#include "platform/text/cp1251.h"

namespace codecs {
namespace {

using Events = std::vector<std::string>;

// An empty string counts as blank too, because all_of holds for an empty range; addText needs this
// for the empty texts between adjacent tags.
bool isBlank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// The map hands out its keys sorted, so the order of attributes in the document does not matter:
// y=2 written before x=1 on a tag "a" still gives "S:a{x=1;y=2;}".
std::string startEvent(const std::string& name, const std::map<std::string, std::string>& attributes)
{
    std::string event = "S:" + name + "{";
    for (const auto& [key, value] : attributes)
        event += key + "=" + value + ";";
    return event + "}";
}

// Both sides report text the same way: joined between two tags, dropped when blank.
void addText(Events& events, const std::string& text)
{
    // Our reader raises a text event before every tag after the first, even an empty one, while
    // expat calls back only when there is character data. Dropping blanks removes that difference.
    if (!isBlank(text))
        events.push_back("T:" + text);
}

// Reached by the expat callbacks through the user data pointer. `text` collects character data
// until the next tag moves it into `events`.
struct ExpatRun {
    Events events;
    std::string text;
};

Events expatEvents(std::string_view document)
{
    ExpatRun run;
    // The documents are ASCII; naming a single-byte encoding here overrides their declared
    // windows-1251, which expat does not know by itself.
    XML_Parser parser = XML_ParserCreate("ISO-8859-1");
    // The callbacks are lambdas without captures, so that they convert to the C function pointers
    // expat takes; the run can reach them only this way.
    XML_SetUserData(parser, &run);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** atts) {
            auto& run = *static_cast<ExpatRun*>(data);
            // The text is flushed before the tag's own event, which keeps the list in document
            // order.
            addText(run.events, run.text);
            run.text.clear();
            std::map<std::string, std::string> attributes;
            // expat passes names and values alternately in one null-terminated array, hence the
            // step of two. Keys are lowercased here and in ourEvents, so their case is not
            // compared.
            for (size_t i = 0; atts[i]; i += 2)
                attributes[platform::text::lower(atts[i])] = atts[i + 1];
            run.events.push_back(startEvent(name, attributes));
        },
        [](void* data, const XML_Char* name) {
            auto& run = *static_cast<ExpatRun*>(data);
            addText(run.events, run.text);
            run.text.clear();
            run.events.push_back(std::string("E:") + name);
        });
    // expat may split one stretch of text over several calls, for example around a reference, so
    // the pieces are only appended here and judged at the next tag.
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        static_cast<ExpatRun*>(data)->text.append(text, static_cast<size_t>(length));
    });
    // XML_TRUE marks the final chunk, so a document that ends too early is an error as well.
    // ASSERT_EQ cannot be used in a function that returns a value, and the parser still has to be
    // freed.
    XML_Status status = XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE);
    EXPECT_EQ(status, XML_STATUS_OK) << XML_ErrorString(XML_GetErrorCode(parser)) << " in\n" << document;
    XML_ParserFree(parser);
    return run.events;
}

// `cuts` is taken by reference so that its state moves on and successive documents are split
// differently.
Events ourEvents(std::string_view document, std::mt19937& cuts)
{
    Events events;
    XMLEngine engine;
    engine.FoundStartTag = [&](const std::string& name, const XMLAttributes& attrs) {
        std::map<std::string, std::string> attributes;
        for (const auto& [key, value] : attrs.pairs())
            attributes[platform::text::lower(key)] = value;
        events.push_back(startEvent(name, attributes));
    };
    engine.FoundEndTag = [&](const std::string& name) { events.push_back("E:" + name); };
    // The engine hands text on undecoded while expat resolves references, so the text is decoded
    // here before comparing.
    engine.FoundContents = [&](const std::string& text) { addText(events, XMLElement::Decode(text)); };
    engine.InitializeBeforeParsing();
    // Cut into random fragments: the result must not depend on where the downloads split.
    size_t at = 0;
    while (at < document.size()) {
        // The last fragment may be shorter, since substr stops at the end of the document; `at`
        // may then pass the size, which ends the loop.
        size_t length = std::uniform_int_distribution<size_t>(1, 40)(cuts);
        engine.AppendAndParse(document.substr(at, length));
        at += length;
    }
    engine.CleanupAfterParsing();
    // The count survives CleanupAfterParsing; only InitializeBeforeParsing resets it.
    EXPECT_EQ(engine.SkippedTags(), 0);
    return events;
}

// Generates documents of the subset the feeds and the rates service use.
class FeedGenerator {
public:
    explicit FeedGenerator(unsigned seed) : rng_(seed) {}

    std::string document()
    {
        std::string out;
        // The order is fixed by XML: the declaration may stand only at the very start, and the
        // DOCTYPE must precede the root element. The root often has another name than "rss", which
        // expat accepts because it does not validate.
        if (chance(2))
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        if (chance(4))
            out += "<!DOCTYPE rss>\n";
        if (chance(3))
            out += "<!-- feed -->\n";
        element(out, 0);
        out += "\n";
        return out;
    }

private:
    bool chance(int oneIn) { return std::uniform_int_distribution<int>(1, oneIn)(rng_) == 1; }
    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    // `items` must not be empty, or the range would run from 0 to -1.
    template <typename T>
    const T& pick(const std::vector<T>& items) { return items[static_cast<size_t>(number(0, static_cast<int>(items.size()) - 1))]; }

    std::string text(bool inAttribute, char quote)
    {
        static const std::vector<std::string> pieces = {"news", "City", "35,7174", " ", "-", "&amp;", "&lt;",
                                                        "&gt;", "&quot;", ">", "'", "\"", "http://x.org/a?b=1", "R01235"};
        std::string out;
        for (int n = number(0, 6); n > 0; --n) {
            std::string piece = pick(pieces);
            // The enclosing quote would end the value early, so that piece is left out; the other
            // kind of quote and ">" may stay.
            if (inAttribute && piece.size() == 1 && piece[0] == quote)
                continue;
            out += piece;
        }
        // Only element text gets a line break: XML turns one inside an attribute value into a
        // space, which parseTag does not do.
        if (!inAttribute && chance(4))
            out += "\n";
        return out;
    }

    // Writes one element and, by recursion, its descendants. The root at depth 0 is never closed
    // short, while depth 5 always is, which bounds the recursion.
    void element(std::string& out, int depth)
    {
        static const std::vector<std::string> names = {"rss", "channel", "item", "title", "link", "description",
                                                       "pubDate", "guid", "atom:link", "dc:creator", "media:content",
                                                       "Valute", "NumCode", "x-y", "a.b", "_u", "CharCode"};
        static const std::vector<std::string> keys = {"ID", "href", "rel", "type", "version", "xmlns:atom", "Date",
                                                      "isPermaLink", "url", "name"};
        const std::string& name = pick(names);
        out += "<" + name;
        std::vector<std::string> used;
        for (int n = number(0, 3); n > 0; --n) {
            const std::string& key = pick(keys);
            // A repeated attribute is not well-formed and expat would reject the document, so a
            // key drawn twice is passed over.
            if (std::find(used.begin(), used.end(), key) != used.end())
                continue;
            used.push_back(key);
            char quote = chance(2) ? '"' : '\'';
            out += (chance(3) ? "\n  " : " ") + key + (chance(5) ? " = " : "=") + quote + text(true, quote) + quote;
        }
        if (chance(5))
            out += " ";
        if (depth > 4 || (depth > 0 && chance(6))) {
            out += "/>";
            return;
        }
        out += ">";
        for (int n = number(depth < 2 ? 3 : 0, 6); n > 0; --n) {
            // Values 4 and 5 fall to the default, so a third of the draws nest an element and
            // another third write text.
            switch (number(0, 5)) {
            case 0:
                out += "<!-- c - c -->";
                break;
            case 1:
                out += "<![CDATA[" + std::string(chance(2) ? "<b>bold</b>" : "a > b < c") + "]]>";
                break;
            case 2:
            case 3:
                out += text(false, 0);
                break;
            default:
                element(out, depth + 1);
            }
        }
        out += "</" + name + (chance(5) ? " >" : ">");
    }

    std::mt19937 rng_;
};

TEST(XMLEngineAgainstExpat, GeneratedFeedsGiveTheSameEvents)
{
    FeedGenerator generator(20090307);
    std::mt19937 cuts(5);
    // Fixed seeds repeat the same documents and cuts on each run, so the index printed on failure
    // can be used to find the document again.
    for (int i = 0; i < 200; ++i) {
        std::string document = generator.document();
        Events expected = expatEvents(document);
        ASSERT_EQ(ourEvents(document, cuts), expected) << "document " << i << ":\n" << document;
    }
}

TEST(XMLEngineAgainstExpat, FixturesGiveTheSameEvents)
{
    std::mt19937 cuts(7);
    for (std::string_view document : {test::kRssFeed, test::kRates})
        EXPECT_EQ(ourEvents(document, cuts), expatEvents(document)) << document;
}

}  // namespace
}  // namespace codecs
