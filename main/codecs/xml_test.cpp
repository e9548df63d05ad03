/*
 * Checks the reader's events and trees, the attribute collection and the element operations
 * against results written out by hand. Event tests attach a Recorder to an engine, feed it through
 * AppendAndParse and compare the recorded strings. Tree tests call setBuildTreeDuringParse(true)
 * before feeding, since an engine then fills RootElement() instead of raising events. Some tests
 * leave out InitializeBeforeParsing because a newly constructed engine already is in that state;
 * an engine used for a second document needs the call.
 */
#include <pthread.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "main/codecs/xml_engine.h"
#include "main/codecs/xml_test_fixtures.h"

namespace codecs {
namespace {

using ::testing::ElementsAre;

// Records the events of an engine as short strings: "S:name", "E:name", "C:text".
struct Recorder {
    std::vector<std::string> events;
    // One entry for each "S:" event, so the index counts start tags and not events. The entries
    // are copies, because the engine clears and refills the same attributes for the next tag.
    std::vector<XMLAttributes> attributes;

    // The handlers capture `this`, so the recorder must stay where it is, uncopied, for as long as
    // the engine parses.
    explicit Recorder(XMLEngine& engine)
    {
        engine.FoundStartTag = [this](const std::string& name, const XMLAttributes& attrs) {
            events.push_back("S:" + name);
            attributes.push_back(attrs);
        };
        engine.FoundEndTag = [this](const std::string& name) { events.push_back("E:" + name); };
        engine.FoundContents = [this](const std::string& text) { events.push_back("C:" + text); };
    }
};

// Feeds the document as a single fragment. Text after the last tag leaves no trace, as cleanup
// drops it without an event.
std::vector<std::string> eventsOf(std::string_view document)
{
    XMLEngine engine;
    Recorder recorder(engine);
    engine.InitializeBeforeParsing();
    engine.AppendAndParse(document);
    engine.CleanupAfterParsing();
    return recorder.events;
}

// Runs `work` on a thread with a small stack, so that recursion per nesting level would crash.
void runOnSmallStack(const std::function<void()>& work)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // With the 20000 levels of the deep nesting test, 512 KiB leaves about 26 bytes a level, too
    // little for a call frame each.
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    // pthread_create takes a plain function pointer, so the lambda captures nothing and gets
    // `work` through the void pointer. The reference stays valid because the join below waits for
    // the thread.
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// The outer XML tag is never closed, so the expected events end with that of rss.
constexpr std::string_view kFeedTable =
    "<XML><rss><channel><item><title>A &amp; B</title><link>u</link><img/></item></channel></rss>";

// Every tag but the first has a "C:" before it, empty between adjacent tags. The img tag is start
// and end in one, so nothing stands between its two events.
const std::vector<std::string> kFeedTableEvents = {
    "S:XML",
    "C:", "S:rss", "C:", "S:channel", "C:", "S:item", "C:", "S:title",
    "C:A &amp; B", "E:title",
    "C:", "S:link", "C:u", "E:link",
    "C:", "S:img", "E:img",
    "C:", "E:item", "C:", "E:channel", "C:", "E:rss",
};

TEST(XMLEngineEvents, FeedRaisesTheEventTableExactly)
{
    EXPECT_EQ(eventsOf(kFeedTable), kFeedTableEvents);
}

TEST(XMLEngineEvents, SplittingAtEveryByteChangesNothing)
{
    XMLEngine engine;
    Recorder recorder(engine);
    engine.InitializeBeforeParsing();
    // Most of these calls return early, as only a fragment with a ">" makes a waiting engine parse
    // again.
    for (char c : kFeedTable)
        engine.AppendAndParse(std::string(1, c));
    EXPECT_EQ(recorder.events, kFeedTableEvents);
}

TEST(XMLEngineEvents, TagSplitAcrossCallsIsRaisedWhenItsEndArrives)
{
    XMLEngine engine;
    Recorder recorder(engine);
    engine.InitializeBeforeParsing();
    engine.AppendAndParse("<");
    EXPECT_TRUE(recorder.events.empty());
    // A lone "<" may still become a tag, a comment or plain text, so it stays in the buffer
    // unconsumed.
    EXPECT_EQ(engine.Buffer(), "<");
    engine.AppendAndParse("a>");
    EXPECT_THAT(recorder.events, ElementsAre("S:a"));
}

TEST(XMLEngineEvents, TagSpellings)
{
    struct Case {
        std::string_view input;
        std::vector<std::string> events;
    };
    // Blanks are accepted after the "<" and after the "/" of an end tag, since parseTag skips
    // space in both places.
    const Case cases[] = {
        {"<a/>", {"S:a", "E:a"}},
        {"<a />", {"S:a", "E:a"}},
        {"< a >", {"S:a"}},
        {"<x></ a>", {"S:x", "C:", "E:a"}},
        {"<atom:link href=\"u\"/>", {"S:atom:link", "E:atom:link"}},
        {"<dc:creator>D</dc:creator>", {"S:dc:creator", "C:D", "E:dc:creator"}},
        {"<x-y.z_1>", {"S:x-y.z_1"}},
        {"lead<a>tail", {"S:a"}},  // no event for text before the first tag or after the last
        {"<a>\r\n\t<b>", {"S:a", "C:\r\n\t", "S:b"}},
        {"<a>x</b>", {"S:a", "C:x", "E:b"}},  // end tags are not matched
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventsOf(c.input), c.events) << c.input;
}

TEST(XMLEngineEvents, TextIsNotDecoded)
{
    EXPECT_THAT(eventsOf("<a>x &lt; &#65; &amp;amp;</a>"), ElementsAre("S:a", "C:x &lt; &#65; &amp;amp;", "E:a"));
}

TEST(XMLEngineEvents, CleanupDropsTheRestWithoutEvents)
{
    XMLEngine engine;
    Recorder recorder(engine);
    engine.InitializeBeforeParsing();
    // Text is handed out only together with the complete tag that follows it, so both "text" and
    // the cut "<b" are still in the buffer when cleanup runs.
    engine.AppendAndParse("<a>text<b");
    engine.CleanupAfterParsing();
    EXPECT_THAT(recorder.events, ElementsAre("S:a"));
    EXPECT_EQ(engine.Buffer(), "");
    engine.InitializeBeforeParsing();
    engine.AppendAndParse("<c>");
    EXPECT_THAT(recorder.events, ElementsAre("S:a", "S:c"));  // new document: "c" is its first tag
}

TEST(XMLEngineAttributes, ValuteIdIsFoundInAnyCase)
{
    XMLEngine engine;
    Recorder recorder(engine);
    engine.AppendAndParse("<Valute ID=\"R01235\">");
    ASSERT_EQ(recorder.attributes.size(), 1u);
    const XMLAttributes& attrs = recorder.attributes[0];
    // Lookup ignores case, while Key returns the spelling of the document. A missing key reads as
    // an empty string, the same as an empty value; Exists tells the two apart.
    EXPECT_EQ(attrs.item("ID"), "R01235");
    EXPECT_EQ(attrs.item("id"), "R01235");
    EXPECT_EQ(attrs.item("Name"), "");
    EXPECT_EQ(attrs.Key(1), "ID");
}

TEST(XMLEngineAttributes, ValuesAndRepeats)
{
    XMLEngine engine;
    Recorder recorder(engine);
    // The second x replaces the first and moves to the end, which puts x last among the keys.
    // Decoding is a single step, so the "&amp;lt;" in q becomes "&lt;" and not "<", and the
    // numeric reference in w stays as written.
    engine.AppendAndParse("<a x=\"1\" y = 'two' z=\"x &lt; y\" w=\"&#65;\" q='&QUOT;&amp;lt;' x=\"2\"/>");
    ASSERT_EQ(recorder.attributes.size(), 1u);
    const XMLAttributes& attrs = recorder.attributes[0];
    EXPECT_THAT(attrs.Keys(), ElementsAre("y", "z", "w", "q", "x"));
    EXPECT_EQ(attrs.item("x"), "2");
    EXPECT_EQ(attrs.item("y"), "two");
    EXPECT_EQ(attrs.item("z"), "x < y");
    EXPECT_EQ(attrs.item("w"), "&#65;");
    EXPECT_EQ(attrs.item("q"), "\"&lt;");
    EXPECT_EQ(attrs.Count(), 5);
}

TEST(XMLEngineAttributes, QuotedValueMayHoldAngleBrackets)
{
    XMLEngine engine;
    Recorder recorder(engine);
    // parseTag looks for the closing quote before anything else, so a bracket inside the value
    // cannot end the tag.
    engine.AppendAndParse("<a t=\"x>y<z\">");
    ASSERT_THAT(recorder.events, ElementsAre("S:a"));
    EXPECT_EQ(recorder.attributes[0].item("t"), "x>y<z");
}

TEST(XMLAttributesTest, CollectionOperations)
{
    XMLAttributes attrs;
    attrs.setItem("Alpha", "1");
    attrs.setItem("beta", "2");
    attrs.setItem("ALPHA", "3");  // same key in another case: replaced and moved to the end
    EXPECT_THAT(attrs.Keys(), ElementsAre("beta", "ALPHA"));
    std::string value;
    EXPECT_TRUE(attrs.Exists("alpha", &value));
    EXPECT_EQ(value, "3");
    EXPECT_FALSE(attrs.Exists("gamma"));
    // Positions are 1-based: with two keys, 0 and 3 are the nearest ones outside the range.
    EXPECT_THROW(attrs.Key(0), std::out_of_range);
    EXPECT_THROW(attrs.Key(3), std::out_of_range);
    // Removing a key that is not there does nothing.
    attrs.Remove("gamma");
    attrs.Remove("BETA");
    EXPECT_EQ(attrs.Count(), 1);

    XMLAttributes copy;
    copy.setItem("old", "x");
    attrs.setItem("later", "4");
    // CloneFrom replaces what the target held, so "old" is gone afterwards.
    copy.CloneFrom(attrs);
    EXPECT_THAT(copy.Keys(), ElementsAre("ALPHA", "later"));
    EXPECT_EQ(copy.item("later"), "4");
}

// Inputs that once stopped the reader for good: everything after them must still be read.
TEST(XMLEngineTolerance, FeedWithNamespacesCommentsCDataAndApostrophesYieldsAllItems)
{
    XMLEngine engine;
    std::vector<std::string> titles;
    std::vector<std::string> creators;
    std::string element;
    engine.FoundStartTag = [&](const std::string& name, const XMLAttributes&) { element = name; };
    engine.FoundEndTag = [&](const std::string&) { element.clear(); };
    // The text arrives before the event of the tag that ends it, so `element` still names the tag
    // the text stands in.
    engine.FoundContents = [&](const std::string& text) {
        if (element == "title")
            titles.push_back(text);
        if (element == "dc:creator")
            creators.push_back(text);
    };
    engine.InitializeBeforeParsing();
    engine.AppendAndParse(test::kRssFeed);
    engine.CleanupAfterParsing();
    EXPECT_THAT(titles, ElementsAre("News", "First & <foremost>", "Second", "Third &amp; last"));
    EXPECT_THAT(creators, ElementsAre("Desk", "Desk"));
    EXPECT_EQ(engine.SkippedTags(), 0);
}

TEST(XMLEngineTolerance, SkippedConstructsRaiseNothingAndAreNotTheFirstTag)
{
    // The entity value puts a ">" inside both quotes and the brackets of the DOCTYPE;
    // skipDeclaration tracks both and stops only at the last one. Skipped constructs never reach
    // deliver, so rss still counts as the first tag and gets no "C:" before it.
    EXPECT_THAT(eventsOf("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"<b>\">]><!-- <c> --><rss>"),
                ElementsAre("S:rss"));
    // Text around a comment is one text; CDATA is text as it stands.
    EXPECT_THAT(eventsOf("<a>x<!-- y -->z<![CDATA[<&amp;>]]>!</a>"), ElementsAre("S:a", "C:xz<&amp;>!", "E:a"));
}

TEST(XMLEngineTolerance, LessThanInTextIsText)
{
    // "< b" reads like a tag named b until the "<" of the end tag follows the name. That makes it
    // unreadable, and since this "<" comes before any ">", the first one is kept as text.
    EXPECT_THAT(eventsOf("<title>a < b</title><x>"), ElementsAre("S:title", "C:a < b", "E:title", "C:", "S:x"));
    EXPECT_THAT(eventsOf("<t>1 <= 2 <3</t>"), ElementsAre("S:t", "C:1 <= 2 <3", "E:t"));
}

TEST(XMLEngineTolerance, UnreadableTagsAreSkippedAndCounted)
{
    struct Case {
        std::string_view input;
        std::vector<std::string> events;
        long skipped;
    };
    // In order: a value without quotes, an attribute without a value, a slash at both ends, and
    // names that are empty or hold a byte outside the name table. A skipped tag does not split the
    // text around it, so the last case gives "xy" as one event with two skips.
    const Case cases[] = {
        {"<r><a t=x>text</a>", {"S:r", "C:text", "E:a"}, 1},
        {"<r><a nowrap>t</a>", {"S:r", "C:t", "E:a"}, 1},
        {"<r></a/>t<b>", {"S:r", "C:t", "S:b"}, 1},
        {"<r><>x<\xE9>y<b>", {"S:r", "C:xy", "S:b"}, 2},
    };
    for (const Case& c : cases) {
        XMLEngine engine;
        Recorder recorder(engine);
        engine.AppendAndParse(c.input);
        EXPECT_EQ(recorder.events, c.events) << c.input;
        EXPECT_EQ(engine.SkippedTags(), c.skipped) << c.input;
    }
}

TEST(XMLEngineTolerance, IncompleteConstructsWaitForMore)
{
    XMLEngine engine;
    Recorder recorder(engine);
    // The cuts fall inside an attribute, the opening and closing marks of the comment, the CDATA
    // terminator and the end tag. The digits 1 to 4 show that the text around the skipped parts is
    // joined in order.
    const std::vector<std::string_view> fragments = {"<r><a t=", "'x' u", "=\"<y>\"", ">1<!-", "- c -", "->2<![CDATA[3",
                                                     "]]", ">4<", "/a", ">"};
    for (std::string_view fragment : fragments)
        engine.AppendAndParse(fragment);
    EXPECT_THAT(recorder.events, ElementsAre("S:r", "C:", "S:a", "C:1234", "E:a"));
    // Index 0 belongs to r, the first start tag.
    EXPECT_EQ(recorder.attributes[1].item("u"), "<y>");
    EXPECT_EQ(engine.SkippedTags(), 0);
}

TEST(XMLEngineTolerance, MegabyteWithoutClosingBracketStaysLinearAndRecovers)
{
    XMLEngine engine;
    Recorder recorder(engine);
    // The open "<" followed by name characters could still become a tag, so the engine has to
    // wait. The fragments hold no ">", so each is only appended; reading the whole buffer again
    // for all 256 would go over more than 100 MB.
    engine.AppendAndParse("<a><");
    const std::string fragment(4096, 'x');
    for (int i = 0; i < 256; ++i)
        engine.AppendAndParse(fragment);
    EXPECT_THAT(recorder.events, ElementsAre("S:a"));
    // The new "<" shows that the earlier one started no tag, so the whole run becomes the text in
    // front of b.
    engine.AppendAndParse("<b>");
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[1].size(), 2 + 1 + 256u * 4096);  // "C:" + "<" + the run
    EXPECT_EQ(recorder.events[2], "S:b");
}

TEST(XMLEngineTree, BuildsNodesForTagsAndTexts)
{
    XMLEngine engine;
    engine.setBuildTreeDuringParse(true);
    engine.InitializeBeforeParsing();
    engine.AppendAndParse("<a k=\"v\">t<b/></a>");
    const XMLElement& root = engine.RootElement();
    EXPECT_EQ(root.name(), "a");
    EXPECT_EQ(root.Attributes().item("k"), "v");
    // A text node is added before each tag after the first, end tags included. The third child is
    // the empty text in front of the end tag of a, and ToXml writes nothing for it.
    ASSERT_EQ(root.ChildCount(), 3);
    EXPECT_TRUE(root.Child(1).IsText());
    EXPECT_EQ(root.Child(1).Text(), "t");
    EXPECT_TRUE(root.Child(2).IsTag());
    EXPECT_EQ(root.Child(2).name(), "b");
    EXPECT_EQ(root.Child(2).ChildCount(), 0);
    EXPECT_TRUE(root.Child(3).IsText());
    EXPECT_EQ(root.Child(3).Text(), "");
    EXPECT_EQ(root.ToXml(), "<a k=\"v\">t<b/></a>");
}

TEST(XMLEngineTree, EndTagWithNothingOpenIsIgnored)
{
    XMLEngine engine;
    engine.setBuildTreeDuringParse(true);
    // The first tag is start and end in one, so the root is closed at once. With nothing open,
    // later nodes are still added under the root.
    engine.AppendAndParse("<a/></x><b>u</b>");
    const XMLElement& root = engine.RootElement();
    EXPECT_EQ(root.name(), "a");
    ASSERT_EQ(root.ChildCount(), 3);  // the empty texts before </x> and before <b>, then b
    EXPECT_EQ(root.Child(3).name(), "b");
    EXPECT_EQ(root.Child(3).Child(1).Text(), "u");
}

TEST(XMLEngineTree, DeepNestingNeedsNoStackPerLevel)
{
    constexpr int kDepth = 20000;
    runOnSmallStack([&] {
        std::string document;
        for (int i = 0; i < kDepth; ++i)
            document += "<n>";
        document += "x";
        for (int i = 0; i < kDepth; ++i)
            document += "</n>";
        XMLEngine engine;
        engine.setBuildTreeDuringParse(true);
        engine.AppendAndParse(document);
        std::string xml = engine.RootElement().ToXml();
        // The sizes match because no level is childless, so none is shortened to "/>", and the
        // empty text nodes write nothing.
        EXPECT_EQ(xml.size(), document.size());
        EXPECT_EQ(engine.RootElement().ToPlainText(), "x");
        XMLElement copy;
        copy.CloneFrom(engine.RootElement());
        EXPECT_EQ(copy.ToXml(), xml);
        engine.InitializeBeforeParsing();  // the tree is dropped here, the copy at scope end
        EXPECT_EQ(engine.RootElement().ChildCount(), 0);
    });
}

TEST(XMLElementText, EncodeAndDecode)
{
    EXPECT_EQ(XMLElement::Encode("x<y"), "x&lt;y");
    // An existing reference gets no special treatment: its "&" is encoded like any other.
    EXPECT_EQ(XMLElement::Encode("&lt;"), "&amp;lt;");
    EXPECT_EQ(XMLElement::Encode("\"a>b\""), "&quot;a&gt;b&quot;");
    EXPECT_EQ(XMLElement::Decode("&AMP;lt;"), "&lt;");
    // Other references and a lone "&" pass through unchanged.
    EXPECT_EQ(XMLElement::Decode("&Quot;&gt;&lT;&amp;&apos;&#65;&"), "\"><&&apos;&#65;&");
}

TEST(XMLElementText, ToXmlWritesChildlessTagsShort)
{
    XMLElement a;
    a.setName("a");
    EXPECT_EQ(a.ToXml(), "<a/>");
    a.CreateChild().setText("");
    a.CreateChild().setText("");
    EXPECT_EQ(a.ToXml(), "<a/>");  // empty text children write nothing
    // The higher position goes first, because removing child 1 would move child 2 down to its
    // place.
    a.RemoveChild(2);
    a.RemoveChild(1);
    a.CreateChild().setName("b");
    a.Attributes().setItem("q", "1\"<&");
    EXPECT_EQ(a.ToXml(), "<a q=\"1&quot;&lt;&amp;\"><b/></a>");
    // Position 1 puts the text in front of b; the default of 0 would append it.
    a.CreateChild(1).setText("x>y");
    EXPECT_EQ(a.ToXml(), "<a q=\"1&quot;&lt;&amp;\">x&gt;y<b/></a>");
    EXPECT_THROW(a.RemoveChild(3), std::out_of_range);
    EXPECT_THROW(a.Child(0), std::out_of_range);
}

TEST(XMLElementText, ToPlainTextUsesTheFirstMatchingRow)
{
    XMLEngine engine;
    engine.setBuildTreeDuringParse(true);
    engine.AppendAndParse("<p>a<b>bold</b><br/><i>x</i>&lt;</p>");
    const XMLElement& root = engine.RootElement();
    // The engine stores the text undecoded as "&lt;", and writing it encodes the "&" once more.
    EXPECT_EQ(root.ToPlainText(), "aboldx&amp;lt;");  // text nodes are written encoded
    // The second b row is never reached. An empty content string is not the same as none: the i
    // row drops the "x", while nullopt in the first b row keeps the children.
    const std::vector<XMLTagReplacement> table = {
        {"b", "[", std::nullopt, "]"},
        {"br", "", std::string("\n"), ""},
        {"b", "(", std::nullopt, ")"},
        {"i", "", std::string(), ""},
    };
    EXPECT_EQ(root.ToPlainText(table), "a[bold]\n&amp;lt;");
}

TEST(XMLElementText, CloneIsDeepAndSetTextMakesATextNode)
{
    XMLElement source;
    source.setName("a");
    source.Attributes().setItem("k", "v");
    source.CreateChild().setName("b");
    source.Child(1).CreateChild().setText("t");
    XMLElement copy;
    copy.CloneFrom(source);
    // Changed only after the copy was made, so a node shared by both trees would show up in the
    // comparison below.
    source.Child(1).Child(1).setText("changed");
    EXPECT_EQ(copy.ToXml(), "<a k=\"v\"><b>t</b></a>");

    // The source belongs to the target here, so CloneFrom must not destroy the old children before
    // it has copied from them.
    copy.CloneFrom(copy.Child(1));  // cloning one's own descendant
    EXPECT_EQ(copy.ToXml(), "<b>t</b>");

    copy.setText("plain");
    EXPECT_TRUE(copy.IsText());
    EXPECT_EQ(copy.ChildCount(), 0);
    EXPECT_EQ(copy.Attributes().Count(), 0);
    // The node turns from text back into a tag; setName empties the text, so a node does not keep
    // both.
    copy.setName("n");
    EXPECT_EQ(copy.Text(), "");
}

}  // namespace
}  // namespace codecs
