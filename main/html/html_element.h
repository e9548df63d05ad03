#pragma once
// One record per tag or run of text of a page, as the parser cuts it and the layout fills it in.

#include "platform/gfx/color.h"

#include <cstdint>
#include <string>
#include <vector>

namespace html {

using platform::gfx::Color;
// Page pixels. Wider than the 32 bits a value may finally take, so that sums of large attribute
// values cannot overflow before the layout checks them.
using Long = std::int64_t;

// Tag type codes; a closing tag is its opening code + 1.
enum TagType : int {
  kText = 0,
  kUnknown = 1,
  kHead = 2, kHeadEnd = 3,
  kTitle = 4, kTitleEnd = 5,
  kBody = 6, kBodyEnd = 7,
  kComment = 8,
  kDashes = 9,
  kBold = 10, kBoldEnd = 11,
  kItalic = 12, kItalicEnd = 13,
  kUnderline = 14, kUnderlineEnd = 15,
  kParagraph = 16, kParagraphEnd = 17,
  kDiv = 18, kDivEnd = 19,
  kBreak = 20,
  kRule = 21,
  kList = 22, kListEnd = 23,
  kOrderedList = 24, kOrderedListEnd = 25,
  kListItem = 26,
  kTable = 27, kTableEnd = 28,
  kTableHead = 29, kTableHeadEnd = 30,
  kTableBody = 31, kTableBodyEnd = 32,
  kTableFoot = 33, kTableFootEnd = 34,
  kRow = 35, kRowEnd = 36,
  kCell = 37, kCellEnd = 38,
  kFont = 39, kFontEnd = 40,
  kAnchor = 41, kAnchorEnd = 42,
  kImage = 43,
  kBlockquote = 44, kBlockquoteEnd = 45,
  kHeading = 46, kHeadingEnd = 47,
  kBig = 48, kBigEnd = 49,
  kSmall = 50, kSmallEnd = 51,
  kCenter = 52, kCenterEnd = 53,
  kSub = 54, kSubEnd = 55,
  kSup = 56, kSupEnd = 57,
  kForm = 58, kFormEnd = 59,
  kScript = 60, kScriptEnd = 61,
  kStyle = 62, kStyleEnd = 63,
};

// How a type takes part in the element tree.
enum class TreeRole { kLeaf, kContainer, kCloser };
TreeRole treeRole(int tagType);

// Vertical alignment in a cell.
inline constexpr int kVAlignTop = 3;
inline constexpr int kVAlignCenter = 4;
inline constexpr int kVAlignBottom = 5;

struct HtmlElement {
  std::string Text;  // the whole tag from "<" to ">", or one run of text
  bool IsTag = false;
  int TagType = kText;
  std::string Id;              // ID or NAME: the target of "#name" links
  bool JoinsPrevious = false;  // text runs: no blank stood before the last tag before the run
  bool HasBackColor = false;
  std::vector<std::string> Words;  // text runs: the decoded text split at every blank
  std::string FontName;
  float FontSize = 0;
  Color ForeColor = 0;
  std::string Href;
  std::string Title;
  // The box in page pixels, written by the layout.
  Long Top = 0, Left = 0, Bottom = 0, Right = 0;
  Long Indent = 0;
  bool AlignCenter = false;
  bool AlignRight = false;
  std::string Src;
  std::string Alt;
  Long ImageWidth = 0, ImageHeight = 0;
  int HSpace = 0, VSpace = 0;
  bool Ordered = false;
  Long ItemNumber = 0;
  float Width = 0;  // a fraction of the free width when at most 1, else pixels
  Long ResolvedWidth = 0;
  float Height = 0;
  int Border = 0;
  int CellPadding = 0, CellSpacing = 0;
  int ColSpan = 0;
  Long ContentHeight = 0;
  Long RowHeight = 0;
  int VAlign = 0;
  Color BackColor = 0;
  // The element tree: children in document order; when an end tag closed this element, the entry
  // after the last child holds that end tag.
  int ChildCount = 0;
  std::vector<int> Children;
  int Parent = 0;
  int ChildPos = 0;
  int Index = 0;
};

}  // namespace html
