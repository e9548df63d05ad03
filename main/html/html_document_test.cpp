/*
 * Feeds short HTML pages to the parser and compares the resulting element array, tree, colours and
 * cut reason with expected values. A page goes through parse(), which loads a fresh document, and
 * find() or texts() then picks out elements by their exact source text, so the tests share no
 * state. Fixed indexes count the wrappers the parser adds: in a page without its own, <HTML> is 0,
 * <BODY> is 1 and the page's first element is 2. Name lookup and character decoding are also
 * called directly, without a document.
 */
#include "main/html/html_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace html {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives the document back by value, so a caller may keep it or read one field from the temporary.
// Without options the defaults apply, and several tests rely on those: font size 8, Tahoma, text
// colour 0x333333.
HtmlDocument parse(std::string_view text, HtmlOptions options = {}) {
  HtmlDocument doc;
  doc.load(text, options);
  return doc;
}

// The first element whose text is exactly `text`.
HtmlElement find(const HtmlDocument& doc, std::string_view text) {
  // Returns a copy, not a reference into the array: callers pass a temporary document that is gone
  // after the statement, and their const reference then keeps the copy alive.
  for (const auto& e : doc.Elements) {
    if (e.Text == text) return e;
  }
  // A miss marks the test as failed but does not stop it; the blank element lets the remaining
  // checks run without reading past the array.
  ADD_FAILURE() << "no element " << text;
  static HtmlElement none;
  return none;
}

std::vector<std::string> texts(const HtmlDocument& doc) {
  std::vector<std::string> out;
  for (const auto& e : doc.Elements) out.push_back(e.Text);
  return out;
}

TEST(HtmlParser, EmptyPageIsWrappedAndReadsBackNormalised) {
  const HtmlDocument doc = parse("");
  EXPECT_EQ(doc.DocumentHTML, "<HTML><BODY></BODY></HTML>");
  ASSERT_EQ(doc.ElementCount(), 4);
  EXPECT_THAT(texts(doc), ElementsAre("<HTML>", "<BODY>", "</BODY>", "</HTML>"));
  std::vector<int> types;
  for (const auto& e : doc.Elements) types.push_back(e.TagType);
  // <HTML> and </HTML> share type 1, while <BODY> and </BODY> have 6 and 7. The tree tests below
  // depend on that difference.
  EXPECT_THAT(types, ElementsAre(1, 6, 7, 1));
  EXPECT_EQ(doc.BodyIndex, 1);

  // Only the wrappers that are missing are added.
  EXPECT_EQ(parse("<body bgcolor=red>x").DocumentHTML, "<HTML><body bgcolor=red>x</HTML>");
  // An <HTML> tag with attributes does not count as the wrapper, so a plain one is put before it
  // and the page's own stays as an ordinary element. A <body> with attributes does count, and then
  // no </BODY> is added either.
  const HtmlDocument lang = parse("<HTML lang=ru>x");
  EXPECT_EQ(lang.DocumentHTML, "<HTML><BODY><HTML lang=ru>x</BODY></HTML>");
  EXPECT_EQ(lang.Elements[0].Text, "<HTML>");
}

TEST(HtmlParser, TextRunsKeepEmptyWordsAndWhetherTheyJoinThePreviousText) {
  const HtmlDocument doc = parse("a <b>bold</b> word");
  EXPECT_EQ(doc.DocumentHTML, "<HTML><BODY>a <b>bold</b> word</BODY></HTML>");
  // The nine are <HTML>, <BODY>, "a ", <b>, "bold", </b>, " word", </BODY> and </HTML>, which puts
  // the three text runs at 2, 4 and 6.
  ASSERT_EQ(doc.ElementCount(), 9);
  const HtmlElement& a = doc.Elements[2];
  const HtmlElement& bold = doc.Elements[4];
  const HtmlElement& word = doc.Elements[6];
  // Words are split at each blank and empty ones are kept, so a blank at the end of a run shows as
  // a last empty word and one at the start as a first empty word.
  EXPECT_THAT(a.Words, ElementsAre("a", ""));
  EXPECT_TRUE(a.JoinsPrevious);
  EXPECT_THAT(bold.Words, ElementsAre("bold"));
  EXPECT_FALSE(bold.JoinsPrevious);
  EXPECT_THAT(word.Words, ElementsAre("", "word"));
  EXPECT_TRUE(word.JoinsPrevious);
  for (const HtmlElement* run : {&a, &bold, &word}) {
    EXPECT_FALSE(run->IsTag);
    EXPECT_EQ(run->TagType, kText);
  }
  EXPECT_EQ(doc.Elements[3].TagType, kBold);
  EXPECT_EQ(doc.Elements[5].TagType, kBoldEnd);
}

TEST(HtmlParser, BlanksTabsAndLineEndsAreNormalised) {
  // Long runs of blanks are not always squeezed to one: nine leave two, while eight leave one.
  EXPECT_EQ(parse("<p>a" + std::string(9, ' ') + "b").DocumentHTML, "<HTML><BODY><p>a  b</BODY></HTML>");
  EXPECT_EQ(parse("<p>a" + std::string(8, ' ') + "b").DocumentHTML, "<HTML><BODY><p>a b</BODY></HTML>");
  EXPECT_EQ(parse("<p>a\r\n\tb").DocumentHTML, "<HTML><BODY><p>a b</BODY></HTML>");
}

TEST(HtmlParser, CharacterReferencesDecodeAndNeverFail) {
  struct Case {
    std::string text;
    std::string shown;  // the run's words joined by blanks
  };
  // The character after the digits is used up whatever it is, so "&#65x;" gives "A" and leaves the
  // ";", while "&#66" at the end of the run has none and stays as written. Decoding is done once:
  // "&amp;lt;" ends as "&lt;". Names are case-sensitive. The "&#;" case gives a zero byte, so its
  // expected string needs an explicit length; built from a plain literal it would end at that
  // byte.
  const std::vector<Case> cases = {
      {"&#65;&#66", "A&#66"},
      {"x&#;y", std::string("x\0y", 3)},
      {"&amp;lt;", "&lt;"},
      {"&LT;", "&LT;"},
      {"&lt;&gt;&quot;&copy;", "<>\"\xA9"},
      {"&agrave;", "\xE0"},
      {"&#65x;", "A;"},
      {"x &#300; y", "x  y"},       // no character, but the run survives
      {"&#8212;", "\x97"},          // em dash in CP1251
      {"&#1040;", "\xC0"},          // Cyrillic capital A
      {"&#1234;z", "z"},
      {"&#99999999999999999999;z", "z"},  // long digit runs saturate
      {"&nbsp;", "&nbsp;"},
  };
  for (const auto& c : cases) {
    const HtmlDocument doc = parse("<p>" + c.text);
    // Index 3 is the run after <HTML>, <BODY> and <p>.
    const HtmlElement& run = doc.Elements[3];
    std::string shown;
    // Joining with blanks reverses the split, so empty words become visible: "x", "", "y" gives "x
    // y" with two blanks.
    for (size_t i = 0; i < run.Words.size(); ++i) shown += (i ? " " : "") + run.Words[i];
    EXPECT_EQ(shown, c.shown) << c.text;
  }
  // CR LF counts as one line end and gives one blank; a CR on its own is left in place.
  EXPECT_EQ(mstrDecodeEntities("a\r\nb\nc\td\re"), "a b c d\re");
  // References in attributes decode the same way, and later attributes survive.
  const HtmlDocument link = parse("<a href=\"x&#300;y\" title=t&#65; alt=&#1040;>");
  const HtmlElement& a = find(link, "<a href=\"x&#300;y\" title=t&#65; alt=&#1040;>");
  EXPECT_EQ(a.Href, "xy");
  // The title keeps its reference as written, unlike the HREF and ALT values beside it.
  EXPECT_EQ(a.Title, "t&#65;");
  EXPECT_EQ(a.Alt, "\xC0");
}

TEST(HtmlParser, AttributesApplyByTheTable) {
  HtmlOptions options;
  options.defaultFontSize = 8;
  {
    const HtmlElement& td = find(parse("<table><tr><td bgcolor=#FFCC00 width=50%>", options),
                                 "<td bgcolor=#FFCC00 width=50%>");
    // Colours hold red in the lowest byte, so #FFCC00 becomes 0x00CCFF.
    EXPECT_EQ(td.BackColor, 0x0000CCFFu);
    EXPECT_TRUE(td.HasBackColor);
    // A percentage is stored as a fraction and a pixel width as the number itself, with "px"
    // ignored: 50% gives 0.5 and 600px gives 600. A width that was not set is 1.
    EXPECT_FLOAT_EQ(td.Width, 0.5f);
    EXPECT_EQ(td.ColSpan, 1);
    EXPECT_EQ(td.VAlign, kVAlignCenter);
  }
  EXPECT_FLOAT_EQ(find(parse("<table width=600px>"), "<table width=600px>").Width, 600);
  EXPECT_FLOAT_EQ(find(parse("<table>"), "<table>").Width, 1);

  struct ColorCase {
    const char* value;
    Color color;
  };
  // Red comes from the first two digits, green from the third and fourth, blue from the last two,
  // and short values overlap: "bad" reads as BA, 0D and AD, giving 0xAD0DBA, and "F00" as F0, 0
  // and 00. "grey" is neither a known name nor hexadecimal, so it gives black.
  for (const auto& c : std::vector<ColorCase>{{"GRAY", 0x808080}, {"grey", 0}, {"F00", 0x0000F0},
                                              {"#FF8000", 0x0080FF}, {"bad", 0xAD0DBA}, {"", 0}}) {
    const std::string tag = std::string("<font color=") + c.value + ">";
    EXPECT_EQ(find(parse(tag), tag).ForeColor, c.color) << c.value;
  }
  // One or two digits give no colour: the attribute and those after it are dropped.
  const HtmlElement& bad = find(parse("<font size=5 color=F face=Arial>"), "<font size=5 color=F face=Arial>");
  // SIZE stands before the bad COLOR and still applies; FACE stands after it and is lost, so the
  // order of attributes matters here.
  EXPECT_FLOAT_EQ(bad.FontSize, 8 + 2.4f);
  EXPECT_EQ(bad.FontName, "Tahoma");
  EXPECT_EQ(bad.ForeColor, 0x333333u);

  struct SizeCase {
    const char* tag;
    float size;
  };
  // One size step is 1.2 and size 3 is the default: size=5 adds 2 steps, 2.4. A signed value
  // counts steps from the default, and a heading adds 7 minus its level, so h1 adds 6 steps, 7.2.
  // A value that is no number leaves the size alone.
  for (const auto& c : std::vector<SizeCase>{{"<font size=5>", 8 + 2.4f}, {"<font size=+2>", 8 + 2.4f},
                                             {"<font size=-1>", 8 - 1.2f}, {"<font size=big>", 8},
                                             {"<h1>", 8 + 7.2f}, {"<h6>", 8 + 1.2f},
                                             {"<big>", 9}, {"<small>", 7}}) {
    EXPECT_NEAR(find(parse(c.tag, options), c.tag).FontSize, c.size, 1e-5) << c.tag;
  }

  // An attribute without "=" joins the next name, so neither applies.
  EXPECT_FLOAT_EQ(find(parse("<td nowrap width=30>"), "<td nowrap width=30>").Width, 1);
  EXPECT_FLOAT_EQ(find(parse("<td width=30 nowrap>"), "<td width=30 nowrap>").Width, 30);

  const HtmlElement& img = find(parse("<img src=a.gif width=100px alt=x>"), "<img src=a.gif width=100px alt=x>");
  EXPECT_EQ(img.Src, "a.gif");
  // An image width with "px" is not read, unlike a table's, and ends the attributes there: SRC
  // before it is kept, ALT after it stays empty.
  EXPECT_EQ(img.ImageWidth, 0);
  EXPECT_EQ(img.Alt, "");

  const HtmlElement& font = find(parse("<font face=\"Arial, sans\" title='a b=c'id=top>"),
                                 "<font face=\"Arial, sans\" title='a b=c'id=top>");
  // The first name of a font list is taken. A comma in first place leaves no name before it, and
  // the whole value is kept, as the ",x" case shows.
  EXPECT_EQ(font.FontName, "Arial");
  EXPECT_EQ(font.Title, "a b=c");
  EXPECT_EQ(font.Id, "top");
  EXPECT_EQ(find(parse("<font face=,x>"), "<font face=,x>").FontName, ",x");
  EXPECT_EQ(find(parse("<a href=\"x y>"), "<a href=\"x y>").Href, "x y");  // unclosed quote
}

TEST(HtmlParser, DocumentColoursAndBackgroundComeFromAnyTag) {
  HtmlOptions options;
  options.backColor = 0x123456;
  const HtmlDocument doc = parse("<body bgcolor=navy text=white link=yellow><td background=a.gif>", options);
  // Navy is 000080 in RGB order, hence 0x800000 with red in the low byte.
  EXPECT_EQ(doc.PageBackColor, 0x800000u);
  EXPECT_EQ(doc.TextColor, 0xFFFFFFu);
  EXPECT_EQ(doc.LinkColor, 0x00FFFFu);
  EXPECT_TRUE(doc.Elements[doc.BodyIndex].HasBackColor);
  EXPECT_EQ(doc.BackgroundImage, "a.gif");
  const HtmlDocument plain = parse("x", options);
  EXPECT_EQ(plain.PageBackColor, 0x123456u);
  EXPECT_EQ(plain.TextColor, 0x333333u);
  EXPECT_EQ(plain.LinkColor, 0x996600u);
}

TEST(HtmlParser, TagNamesAndSplitting) {
  EXPECT_EQ(mstrTagID("<td width=5>"), "TD");
  EXPECT_EQ(mstrTagID("</P>"), "/P");
  EXPECT_EQ(mstrTagID("<br/>"), "BR/");
  EXPECT_EQ(mstrTagID("< P>"), "");
  EXPECT_EQ(mstrTagID("<!-- note -->"), "!--");

  struct TypeCase {
    const char* tag;
    int type;
  };
  // The name runs up to a blank or ">", so "<br/>" is the unknown name "BR/" while "<br />" is a
  // break, and a comment needs a blank after "<!--". Looking up the exact text also proves that a
  // comment with tags inside stays one element.
  for (const auto& c : std::vector<TypeCase>{{"<br/>", kUnknown}, {"<br />", kBreak}, {"<!--x-->", kUnknown},
                                             {"<!-- <b>x</b> -->", kComment}, {"<TH>", kCell},
                                             {"<noframes>", kBody}, {"<Strong>", kBold}, {"<h3>", kHeading}}) {
    EXPECT_EQ(find(parse(std::string("<p>") + c.tag), c.tag).TagType, c.type) << c.tag;
  }

  // A "<" inside text swallows up to the next ">" as one unknown tag.
  EXPECT_THAT(texts(parse("<p>a < b and c > d")),
              ElementsAre("<HTML>", "<BODY>", "<p>", "a ", "< b and c >", " d", "</BODY>", "</HTML>"));
  // An unclosed comment drops the rest; a lone "<" is dropped and its text kept.
  EXPECT_THAT(texts(parse("<p>a<!-- b <i>c")), ElementsAre("<HTML>", "<BODY>", "<p>", "a"));
  EXPECT_THAT(texts(parse("<HTML><BODY>a<b<c")), ElementsAre("<HTML>", "<BODY>", "a", "b"));
}

// Inserted end tags are upper-case, which tells them from the lower-case ones written in the
// nested-table page.
TEST(HtmlParser, MissingEndTagsAreInsertedAsFreshRecords) {
  const HtmlDocument rows = parse("<TABLE><TR><TD bgcolor=red>a<TD>b</TR></TABLE>");
  EXPECT_THAT(texts(rows), ElementsAre("<HTML>", "<BODY>", "<TABLE>", "<TR>", "<TD bgcolor=red>", "a", "</TD>",
                                       "<TD>", "b", "</TD>", "</TR>", "</TABLE>", "</BODY>", "</HTML>"));
  EXPECT_EQ(rows.Elements[6].TagType, kCellEnd);
  EXPECT_EQ(rows.Elements[9].TagType, kCellEnd);
  // An inserted end tag takes nothing from the cell it closes; a copied record would carry the red
  // background along.
  EXPECT_FALSE(rows.Elements[6].HasBackColor);
  EXPECT_FALSE(rows.Elements[9].HasBackColor);
  // Insertions shift the later elements, so each Index must be renumbered to match its place.
  for (int i = 0; i < rows.ElementCount(); ++i) EXPECT_EQ(rows.Elements[i].Index, i);

  EXPECT_THAT(texts(parse("<P>a<P>b<TABLE>")),
              ElementsAre("<HTML>", "<BODY>", "<P>", "a", "</P>", "<P>", "b", "</P>", "<TABLE>", "</BODY>", "</HTML>"));
  EXPECT_THAT(texts(parse("<P>a</P><P>b<TABLE>")),
              ElementsAre("<HTML>", "<BODY>", "<P>", "a", "</P>", "<P>", "b", "<TABLE>", "</BODY>", "</HTML>"));

  // Rows and cells are closed only by elements of their own table level.
  EXPECT_THAT(texts(parse("<table><tr><td>a<table><tr><td>b</table><td>c</table>")),
              ElementsAre("<HTML>", "<BODY>", "<table>", "<tr>", "<td>", "a", "<table>", "<tr>", "<td>", "b",
                          "</TD>", "</TR>", "</table>", "</TD>", "<td>", "c", "</TD>", "</TR>", "</table>",
                          "</BODY>", "</HTML>"));

  // The body index follows the insertions before it.
  const HtmlDocument body = parse("<HTML><P>a<P>b<BODY>c</HTML>");
  // <BODY> starts out at 5, and the </P> inserted before the second <P> pushes it further on.
  EXPECT_EQ(body.Elements[body.BodyIndex].Text, "<BODY>");
}

TEST(HtmlParser, TreeClosesTheInnermostLevelWhicheverTagCloses) {
  const HtmlDocument doc = parse("<B>x</I>y</B>");
  // 0 <HTML>, 1 <BODY>, 2 <B>, 3 x, 4 </I>, 5 y, 6 </B>, 7 </BODY>, 8 </HTML>
  const auto& e = doc.Elements;
  // Children includes the tag that closed the level, ChildCount does not: </I> is listed under <B>
  // but not counted.
  EXPECT_THAT(e[2].Children, ElementsAre(3, 4));
  EXPECT_EQ(e[2].ChildCount, 1);
  EXPECT_THAT(e[1].Children, ElementsAre(2, 5, 6));
  EXPECT_EQ(e[1].ChildCount, 2);
  EXPECT_EQ(e[5].Parent, 1);
  EXPECT_EQ(e[0].ChildCount, 1);  // </B> closed BODY's level, so </BODY> ends the root's
  EXPECT_THAT(e[0].Children, ElementsAre(1, 7));
  EXPECT_EQ(doc.mGetNextSibling(2), 5);
  // The closing tag at 6 is in the same child list but is not given as a sibling.
  EXPECT_EQ(doc.mGetNextSibling(5), -1);
  EXPECT_EQ(doc.mGetFirstChild(2), 3);
  EXPECT_EQ(doc.mGetParent(3), 2);
  EXPECT_EQ(doc.mGetParent(1), -1);
  // The result is the ancestor's index, here 1 for <BODY>, and -1 for none. It must be compared
  // with -1, since -1 used as a condition is true.
  EXPECT_EQ(doc.mblnHasAncestorOfType(3, kBody), 1);
  EXPECT_EQ(doc.mblnHasAncestorOfType(3, kTable), -1);
}

TEST(HtmlParser, UnclosedContainersHoldEverythingAfterThemWithoutRecursion) {
  std::string page;
  for (int i = 0; i < 20000; ++i) page += "<B>";
  page += "end";
  const HtmlDocument doc = parse(page);
  // The five others are <HTML>, <BODY>, "end", </BODY> and </HTML>. The first <B> is at 2, so the
  // text is at 20002.
  ASSERT_EQ(doc.ElementCount(), 20000 + 5);
  const int text = 20000 + 2;
  EXPECT_EQ(doc.Elements[text].Text, "end");
  EXPECT_EQ(doc.mblnHasAncestorOfType(text, kBody), 1);
  EXPECT_EQ(doc.Elements[2].ChildCount, 1);
  // The innermost B holds "end" and is closed by </BODY>; the next one out holds it and </HTML>.
  EXPECT_THAT(doc.Elements[text - 1].Children, ElementsAre(text, text + 1));
  EXPECT_EQ(doc.Elements[text - 1].ChildCount, 1);
  // </HTML> is counted as a child here because it shares its type with <HTML>; </BODY> one level
  // further in is not.
  EXPECT_EQ(doc.Elements[text - 2].ChildCount, 2);
}

// Pages beyond the limits are cut where layout would stop being quick, and say why.
TEST(HtmlParser, DeepTablesAndHugePagesAreCut) {
  std::string nested;
  for (int i = 0; i < 20000; ++i) nested += "<TABLE><TR><TD>";
  const HtmlDocument deep = parse(nested + "x");
  int tables = 0;
  for (const auto& e : deep.Elements) tables += e.TagType == kTable;
  EXPECT_EQ(tables, HtmlDocument::kMaxTableNesting);
  EXPECT_THAT(deep.CutReason, HasSubstr("tables nested more than 32 deep"));

  std::string side;  // as many tables one after the other are no nesting
  for (int i = 0; i < 100; ++i) side += "<TABLE><TR><TD>x</TD></TR></TABLE>";
  EXPECT_EQ(parse(side).CutReason, "");

  std::string huge;
  while (huge.size() < 3 * HtmlDocument::kMaxPageBytes) huge += "<A HREF=\"x.html\">link</A> ";
  const HtmlDocument cut = parse(huge);
  EXPECT_THAT(cut.CutReason, HasSubstr("bytes cut at"));
  // The limit applies to the page's own text; the wrappers added around it take 26 bytes more, so
  // the check leaves some room.
  EXPECT_LE(cut.DocumentHTML.size(), HtmlDocument::kMaxPageBytes + 64);
  EXPECT_EQ(cut.Elements.back().Text, "</HTML>");  // whole tags only
  EXPECT_EQ(parse("<B>small</B>").CutReason, "");
}

TEST(HtmlParser, AnchorsAreListedOnlyWhenEnabled) {
  const char* page = "<a name=top></a><a href=x>x</a>";
  EXPECT_EQ(parse(page).Anchors.size(), 2u);
  // An anchor with only a NAME is listed too. Its Top is still -1 after parsing.
  EXPECT_EQ(parse(page).Elements[parse(page).Anchors[0]].Top, -1);
  HtmlOptions off;
  off.enableAnchors = false;
  EXPECT_TRUE(parse(page, off).Anchors.empty());
}

}  // namespace
}  // namespace html
