#pragma once
// The document model of the HTML view and its parser. A page in the program's HTML subset becomes a
// flat array of element records (one per tag, one per run of text), with tag types, attributes,
// inserted missing end tags, the list of links and a tree over the array. The parser never fails:
// malformed input always gives some element array. No toolkit types here: text stays CP1251 bytes.

#include "main/html/html_element.h"
#include "main/html/html_options.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace html {

class HtmlDocument {
 public:
  // Beyond these a page is cut, so that laying it out stays quick: bytes of the page's text, and
  // tables open inside each other (each level lays out the ones within it again).
  static constexpr std::size_t kMaxPageBytes = 512 * 1024;
  static constexpr int kMaxTableNesting = 32;

  // Replaces the whole document state with the page `text`; the options' font, colour, anchor,
  // image-centring and table-border values are frozen into the elements.
  void load(std::string_view text, const HtmlOptions& options);

  // Tree queries; each gives an element index, or -1 when there is none. The root and its direct
  // children have no parent.
  int mGetParent(int element) const;
  int mblnHasAncestorOfType(int element, int tagType) const;
  int mGetFirstChild(int element) const;
  int mGetNextSibling(int element) const;

  int ElementCount() const { return static_cast<int>(Elements.size()); }

  std::string DocumentHTML;  // the normalised text
  std::vector<HtmlElement> Elements;
  std::vector<int> Anchors;  // indexes of the A elements, when anchors are enabled
  Color TextColor = 0;
  Color LinkColor = 0;
  Color PageBackColor = 0;
  std::string BackgroundImage;
  int BodyIndex = 0;
  // Why the last page was cut short ("" when it was whole), for one log line.
  std::string CutReason;

 private:
  void mCutDeepNesting();
  void mSplitElements();
  void mClassifyElement(HtmlElement& element, const HtmlOptions& options);
  void mApplyTagAttributes(HtmlElement& element, const HtmlOptions& options);
  void mCloseImplicitTags();
  void mCollectAnchors(const HtmlOptions& options);
  void mBuildHierarchy();
};

// The tag's name, upper-cased: "<td width=5>" gives "TD", "</P>" gives "/P", "<br/>" gives "BR/".
std::string mstrTagID(std::string_view tagText);

// The attribute pairs of a tag: names upper-cased, values as written.
struct TagAttributes {
  std::vector<std::string> AttrNames;
  std::vector<std::string> AttrValues;
};
TagAttributes mintExtractTagAttributes(std::string_view tagText);

// Decimal character references decoded into CP1251 bytes (a code point the code page lacks gives
// nothing), then CR LF, LF and tab turned into blanks. Never fails.
std::string mstrDecodeEntities(std::string_view text);

// One of the sixteen HTML colour names, without regard to case; black for any other name.
Color mlngNamedColor(std::string_view name);

// The colour of a BGCOLOR, COLOR, LINK or TEXT value; nothing when the value is one or two
// hexadecimal digits (no colour can be read from it).
std::optional<Color> parseColor(std::string_view value);

}  // namespace html
