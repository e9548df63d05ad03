/*
 * Lays out a page in one walk over its element records, moving a pen held in the pass state s_ and
 * drawing on the surface as it goes. mLayoutAndDraw resets that state, finds the body and gives
 * each element to layoutElement, which sends text to mLayoutTextRun and tags to applyTag. Boxes
 * are written back into the elements, while the extent collects drawn pieces and page sizes. The
 * scroll width is found with drawing off and kept with drawing on, so the measuring pass has to
 * come first. An exception ends the walk early but not the final size calculation.
 */
#include "main/html/html_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace html {
namespace {

// Drawing calls get coordinates clamped to this far outside any picture; nothing out there shows.
constexpr Long kFarAway = Long{1} << 30;

// The clamp comes before the cast, since a Long may not fit an int.
int toSurface(Long value) { return static_cast<int>(std::clamp(value, -kFarAway, kFarAway)); }

constexpr char kBullet[] = "\x95  ";  // bullet and two blanks, CP1251

}  // namespace

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
Long roundPx(double value) {
  const double rounded = std::nearbyint(value);
  // Written as a negated range test so that NaN, which fails every comparison, also throws. The
  // cast below then has a value that fits 32 bits.
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max())) {
    throw LayoutFault("pixel value out of range");
  }
  return static_cast<Long>(rounded);
}

HtmlLayout::HtmlLayout(HtmlDocument& document, const HtmlOptions& options, platform::gfx::Surface& surface,
                       const LoadImageHandler& loadImage, const LogSink& log, LayoutExtent& extent)
    : document_(document), options_(options), surface_(surface), loadImage_(loadImage), log_(log), extent_(extent) {
  // Filled from the back, so one walk gives every element the nearest script end at or after it.
  // With five elements and a script end at 3, entries 0 to 3 hold 3 and entry 4 holds -1. The
  // table describes the document as it is at construction.
  nextScriptEnd_.assign(static_cast<size_t>(count()), -1);
  int next = -1;
  for (int i = count() - 1; i >= 0; --i) {
    if (el(i).IsTag && el(i).TagType == kScriptEnd) next = i;
    nextScriptEnd_[static_cast<size_t>(i)] = next;
  }
}

// Looks at the entry of the following element, so a script end at i itself does not count. The
// result is -1 when none follows or i is the last element.
int HtmlLayout::scriptEndAfter(int i) const {
  return i + 1 < static_cast<int>(nextScriptEnd_.size()) ? nextScriptEnd_[static_cast<size_t>(i + 1)] : -1;
}

// Measures the font set at the moment of the call, so it has to be called again after a change of
// font or size.
Long HtmlLayout::lineHeightOfFont() { return roundPx(h("X") + options_.defaultSpacing); }
Long HtmlLayout::listStepOfFont() { return roundPx(2 * w("W")); }

void HtmlLayout::line(Long x1, Long y1, Long x2, Long y2, Color color) {
  surface_.line(toSurface(x1), toSurface(y1), toSurface(x2), toSurface(y2), color);
}

// Records a box together with the element index of the link it belongs to; anchor is -1 once a
// link has been closed.
void HtmlLayout::drawnPiece(Long left, Long top, Long right, Long bottom, int anchor) {
  extent_.boxes.push_back({left, top, right, bottom, anchor});
  drawnDownTo(bottom);
}

void HtmlLayout::box(Long left, Long top, Long right, Long bottom, Color color) {
  surface_.box(toSurface(left), toSurface(top), toSurface(right), toSurface(bottom), color);
}

// A null result, also when no handler is set, means that there is no picture. image() then draws
// an empty frame and mTileBackground draws nothing.
std::shared_ptr<const platform::gfx::Picture> HtmlLayout::requestPicture(const std::string& source) {
  if (!loadImage_) return nullptr;
  return loadImage_(source, options_.documentPath);
}

// The pen moves by the height of the finished line before the next line gets the height of the
// font. Under an image 50 high the pen drops by 50, even if a text line takes 20.
void HtmlLayout::advanceLine() {
  s_.PenY += s_.LineHeight;
  s_.LineHeight = lineHeightOfFont();
}

void HtmlLayout::mLayoutAndDraw(bool drawing) {
  s_ = PassState{};
  s_.drawing = drawing;
  surface_.clear(document_.PageBackColor);
  // Kept in the drawing pass, so that the width image() found while measuring is not lost.
  if (!drawing) extent_.scrollWidth = options_.viewportWidth;
  extent_.scrollHeight = options_.viewportHeight;
  extent_.contentBottom = 0;
  extent_.boxes.clear();
  int current = -1;
  try {
    // The font has to be set first, as the line height and list step below are measured from it.
    mResetFont();
    s_.PenX = s_.PenY = s_.LeftMargin = options_.defaultPadding;
    s_.RightLimit = roundPx(surface_.width());
    s_.LineHeight = lineHeightOfFont();
    s_.ListStep = listStepOfFont();
    s_.BaseFontSize = options_.defaultFontSize;
    if (!document_.BackgroundImage.empty()) mTileBackground(0);
    // Everything before the body tag is passed over. Without a body tag the index runs to the end
    // and nothing is laid out.
    int i = 1;
    while (i < count() && !(el(i).IsTag && el(i).TagType == kBody)) ++i;
    while (i < count()) {
      // Remembered for the log line, since i is out of scope in the handler.
      current = i;
      i = layoutElement(i);
      // The range grows as soon as the pen comes within 10 pixels of its end. At a height of 300,
      // a pen at 291 with a line of 20 gives 311.
      if (s_.PenY > extent_.scrollHeight - 10) extent_.scrollHeight = s_.PenY + s_.LineHeight;
    }
  } catch (const std::exception& fault) {
    // The rest of the page keeps the boxes of the previous pass; the pass end still runs.
    if (log_) log_("HTML layout stopped at element " + std::to_string(current) + ": " + fault.what());
  }
  // The page reaches below its last drawn line by its padding, at least; the scroll range takes
  // the whole page.
  extent_.layoutHeight = std::max(s_.PenY + s_.LineHeight + 2, extent_.contentBottom + options_.defaultPadding);
  extent_.scrollHeight = std::max(extent_.scrollHeight, extent_.layoutHeight);
}

// Places one element and returns the index of the next to handle. A text run may use up several
// elements, a tag uses one.
int HtmlLayout::layoutElement(int i) {
  HtmlElement& e = el(i);
  e.Top = s_.PenY;
  e.Indent = 0;
  e.Left = s_.PenX;
  // A cell keeps its own flag, because restoreAlignment later reads it back as the cell's
  // alignment.
  if (e.TagType != kCell) e.AlignCenter = e.AlignCenter || s_.CenterLines;
  if (!e.IsTag) {
    if (s_.Skipping) return i + 1;
    // A closed table leaves the line height at 0 so that the next block starts right below it;
    // text that follows with no block tag between would print all its lines on top of each other
    // and reach below the page's height. It gets the line height of its font instead.
    if (s_.LineHeight == 0) s_.LineHeight = lineHeightOfFont();
    e.Indent = s_.ContinuationIndent;
    Long leftMargin = s_.LeftMargin;
    Long rightInset = options_.defaultSpacing;
    if (s_.InTable) {
      if (const TableFrame* f = innermostFrame()) {
        // Inside a table, text stays half the frame's spacing away from both the left and the
        // right side.
        rightInset = halve(f->FrameSpacing);
        leftMargin += rightInset;
      }
    }
    int next = i;
    mLayoutTextRun(next, leftMargin, rightInset);
    return next;
  }
  applyTag(i);
  // Cleared after applyTag, not before: image() still needs the end of the preceding text to
  // continue on its line.
  s_.textEndX.reset();
  if (e.TagType != kComment) {
    e.Bottom = s_.PenY + s_.LineHeight + options_.defaultSpacing;
    e.Right = s_.AnchorRight;
  }
  return i + 1;
}

// Finds the alignment that applies again after a closed paragraph or div. A div around it decides
// first, then a cell, then a center tag. With none of them the values set by the caller stay.
void HtmlLayout::restoreAlignment(int closing) {
  if (const int div = document_.mblnHasAncestorOfType(closing, kDiv); div >= 0) {
    s_.CenterLines = el(div).AlignCenter;
    s_.RightLines = el(div).AlignRight;
  } else if (const int cell = document_.mblnHasAncestorOfType(closing, kCell); cell >= 0) {
    s_.CenterLines = el(cell).AlignCenter;
    s_.RightLines = el(cell).AlignRight;
  } else if (document_.mblnHasAncestorOfType(closing, kCenter) >= 0) {
    s_.CenterLines = true;
  }
}

// Applies a tag's effect on the pen, font and margins. JustBroke tells that a block end has
// already moved to a new line, so that the next block end in a row does not leave another empty
// line.
void HtmlLayout::applyTag(int i) {
  HtmlElement& e = el(i);
  const Long spacing = options_.defaultSpacing;
  const Long padding = options_.defaultPadding;
  switch (e.TagType) {
    case kBold: case kBoldEnd: case kItalic: case kItalicEnd: case kUnderline: case kUnderlineEnd:
      mApplyInlineStyle(i);
      break;
    case kParagraph: case kDiv:
      s_.PenX = s_.LeftMargin + s_.ListIndent;
      s_.PenY += s_.LineHeight;
      s_.ContinuationIndent = e.Indent = s_.ListIndent;
      s_.LineHeight = lineHeightOfFont();
      s_.RightLines = e.AlignRight;
      s_.CenterLines = e.AlignCenter;
      // Narrows the limit only when it is the full surface width; a limit set by a table cell
      // stays as it is. With a width of 300 and a padding of 10 it becomes 290, and the end tag
      // turns 290 back into 300.
      if (surface_.width() == s_.RightLimit) s_.RightLimit = surface_.width() - padding;
      break;
    case kParagraphEnd: case kDivEnd:
      s_.CenterLines = s_.RightLines = false;
      restoreAlignment(i);
      s_.PenX = s_.LeftMargin + s_.ListIndent;
      s_.ContinuationIndent = e.Indent = s_.ListIndent;
      // The end that skips its line also clears the flag. Of three ends in a row the first and the
      // third advance.
      if (s_.JustBroke) {
        s_.JustBroke = false;
      } else {
        advanceLine();
        s_.JustBroke = true;
      }
      if (surface_.width() - padding == s_.RightLimit) s_.RightLimit = surface_.width();
      break;
    case kBreak:
      s_.PenX = s_.LeftMargin + s_.ListIndent;
      advanceLine();
      s_.ContinuationIndent = e.Indent = s_.PenX - s_.LeftMargin;
      s_.JustBroke = true;
      break;
    case kRule:
      s_.PenX = s_.LeftMargin;
      e.Top = s_.PenY;
      line(s_.LeftMargin, s_.PenY, s_.RightLimit - padding, s_.PenY, surface_.font().color);
      drawnDownTo(s_.PenY + 1);
      s_.PenY += spacing + 1;
      break;
    case kList: case kOrderedList: {
      ++s_.ListDepth;
      const size_t depth = static_cast<size_t>(s_.ListDepth);
      // Lists start at depth 1, so the first one needs two slots. The vectors do not shrink, and
      // an ordered list restarts the counter of its depth.
      if (s_.ListOrdered.size() <= depth) {
        s_.ListOrdered.resize(depth + 1, false);
        s_.ListCounter.resize(depth + 1, 0);
      }
      s_.ListOrdered[depth] = e.TagType == kOrderedList;
      if (e.TagType == kOrderedList) s_.ListCounter[depth] = 0;
      // Uses the indent before it grows. With a step of 20 and no indent yet, continued lines
      // start at 40 and items at 20.
      s_.ContinuationIndent = e.Indent = s_.ListIndent + 2 * s_.ListStep;
      s_.ListIndent += s_.ListStep;
      // Only the outermost list moves to a new line; nested ones leave that to their items.
      if (s_.ListDepth != 1 || s_.JustBroke) {
        s_.JustBroke = false;
      } else {
        advanceLine();
        s_.JustBroke = true;
      }
      break;
    }
    case kListEnd: case kOrderedListEnd:
      if (s_.ListDepth <= 0) break;  // no list open: nothing to close
      s_.ListOrdered[static_cast<size_t>(s_.ListDepth)] = false;
      --s_.ListDepth;
      // The step may have changed with the font since the list was opened, so the difference could
      // fall below 0.
      s_.ListIndent = std::max<Long>(0, s_.ListIndent - s_.ListStep);
      s_.ContinuationIndent = e.Indent = s_.ListIndent;
      if (s_.ListDepth != 0 || s_.JustBroke) {
        s_.JustBroke = false;
      } else {
        advanceLine();
        s_.JustBroke = true;
      }
      break;
    case kListItem:
      listItem(i);
      break;
    case kTable:
      tableStart(i);
      break;
    case kTableEnd:
      tableEnd(i);
      break;
    case kRow:
      rowStart(i);
      break;
    case kRowEnd:
      rowEnd(i);
      break;
    case kCell:
      cellStart(i);
      break;
    case kCellEnd:
      cellEnd(i);
      break;
    case kFont:
      surface_.setFontFace(e.FontName);
      surface_.setFontSize(e.FontSize);
      surface_.setForeColor(e.ForeColor);
      // Headings, big and small text return to this size when they end.
      s_.BaseFontSize = e.FontSize;
      break;
    case kFontEnd:
      mResetFont();
      s_.BaseFontSize = options_.defaultFontSize;
      s_.LineHeight = lineHeightOfFont();
      s_.ListStep = listStepOfFont();
      break;
    case kAnchor:
      if (!options_.enableAnchors) break;
      if (!e.Href.empty()) {
        surface_.setForeColor(document_.LinkColor);
        s_.LinkPending = true;
      }
      // Also noted for an anchor without an address, so that its end tag can complete its box.
      s_.OpenAnchor = i;
      s_.AnchorRight = s_.PenX;
      break;
    case kAnchorEnd:
      if (!options_.enableAnchors) break;
      surface_.setUnderline(false);
      s_.LinkPending = false;
      surface_.setForeColor(document_.TextColor);
      // The opening element gets its lower right corner only here, where the end of its text is
      // known. An end tag without a start changes no element.
      if (s_.OpenAnchor >= 0) {
        el(s_.OpenAnchor).Bottom = s_.PenY + s_.LineHeight - spacing;
        el(s_.OpenAnchor).Right = s_.AnchorRight;
        s_.OpenAnchor = -1;
      }
      break;
    case kImage:
      image(i);
      break;
    case kBlockquote:
      s_.PenY += s_.LineHeight;
      if (!s_.JustBroke) {
        s_.PenY += s_.LineHeight;
        s_.LineHeight = lineHeightOfFont();
      }
      s_.PenX = s_.LeftMargin + s_.ListStep;
      s_.ListIndent += s_.ListStep;
      s_.ContinuationIndent = e.Indent = s_.ListIndent;
      break;
    case kBlockquoteEnd:
      advanceLine();
      s_.PenX -= s_.ListStep;
      s_.ListIndent -= s_.ListStep;
      s_.ContinuationIndent = e.Indent = s_.ListIndent;
      break;
    case kHeading:
      s_.PenX = s_.LeftMargin + s_.ListIndent;
      surface_.setFontSize(e.FontSize);
      surface_.setBold(true);
      // Measured after size and weight are set, so the line fits the heading and not the text
      // before it.
      s_.LineHeight = lineHeightOfFont();
      s_.ListStep = listStepOfFont();
      // A heading at the very top of the page gets no empty line above it.
      if (!s_.InTable && surface_.penY() > padding) s_.PenY += s_.LineHeight;
      break;
    case kHeadingEnd: case kBigEnd: case kSmallEnd:
      s_.PenX = s_.LeftMargin + s_.ListIndent;
      s_.PenY += s_.LineHeight;
      surface_.setFontSize(s_.BaseFontSize);
      surface_.setBold(false);
      s_.LineHeight = lineHeightOfFont();
      s_.ListStep = listStepOfFont();
      break;
    case kBig: case kSmall:
      surface_.setFontSize(e.FontSize);
      break;
    case kCenter:
      s_.CenterLines = true;
      break;
    case kCenterEnd:
      s_.CenterLines = false;
      break;
    case kScript: case kStyle:
      s_.Skipping = true;
      break;
    case kFormEnd: case kScriptEnd: case kStyleEnd:
      s_.Skipping = false;
      break;
    default:
      break;
  }
}

void HtmlLayout::listItem(int i) {
  HtmlElement& e = el(i);
  s_.PenX = s_.LeftMargin + s_.ListIndent;
  advanceLine();
  e.Top = s_.PenY;
  e.Indent = s_.ListIndent;
  const size_t depth = static_cast<size_t>(s_.ListDepth);
  // An item outside any list stands at depth 0, which is never numbered.
  const bool ordered = depth > 0 && s_.ListOrdered[depth];
  surface_.setPen(static_cast<double>(s_.LeftMargin + e.Indent), static_cast<double>(s_.PenY));
  double markerWidth = 0;
  if (ordered) {
    e.Ordered = true;
    // Counted in the pass state, which starts afresh in each pass, so both passes give an item the
    // same number.
    e.ItemNumber = ++s_.ListCounter[depth];
    surface_.print(std::to_string(e.ItemNumber) + ". ");
    // A fixed width instead of that of the printed number, so that the text of items 9 and 10
    // starts at the same x.
    markerWidth = w("W. ");
  } else {
    surface_.print(kBullet);
    markerWidth = w(kBullet);
  }
  drawnDownTo(s_.PenY + s_.LineHeight);
  s_.PenX = roundPx(static_cast<double>(s_.PenX) + markerWidth);
  s_.ContinuationIndent = s_.PenX;
}

// Places a picture, or an empty frame when there is none, and moves the pen to its right side.
// Sizes left at 0 are filled in on the element itself, so a later pass finds them set.
void HtmlLayout::image(int i) {
  HtmlElement& e = el(i);
  const Long padding = options_.defaultPadding;
  const auto picture = requestPicture(e.Src);
  if (!options_.inlineImages) {
    if (s_.PenY > padding && !s_.InTable && !s_.JustBroke) {
      s_.PenY += s_.LineHeight;
      e.Top = s_.PenY;
      // With the height at 0, the image alone decides the height of its line.
      s_.LineHeight = 0;
    }
  } else if (!s_.InTable && s_.textEndX) {
    // Right after text the image follows the text on its line; after a tag it starts at the pen.
    s_.PenX = *s_.textEndX;
  }
  // Without a picture, a missing size becomes 24 and a border of 1 makes the box visible. Sizes
  // given by the page are kept.
  if (!picture) {
    if (e.ImageWidth == 0) e.ImageWidth = 24;
    if (e.ImageHeight == 0) e.ImageHeight = 24;
    e.Border = 1;
  } else {
    if (e.ImageWidth == 0) e.ImageWidth = picture->width;
    if (e.ImageHeight == 0) e.ImageHeight = picture->height;
  }
  if (s_.CenterLines || e.AlignCenter) {
    e.AlignCenter = true;
    // With limits 10 and 290 and an image 100 wide, the left edge is 90 + 10 = 100. An image wider
    // than the space would come out left of the margin and is held at the margin instead.
    s_.PenX = std::max(s_.LeftMargin, halve(s_.RightLimit - s_.LeftMargin - e.ImageWidth) + s_.LeftMargin);
  }
  s_.PenX += e.HSpace;
  // The recorded box includes the border on both sides: an empty 24 by 24 frame takes 26 by 26.
  drawnPiece(s_.PenX, s_.PenY + e.VSpace, s_.PenX + e.ImageWidth + 2 * e.Border,
             s_.PenY + e.VSpace + e.ImageHeight + 2 * e.Border, s_.OpenAnchor);
  if (e.Border > 0) {
    mDraw3DFrame(true, s_.PenX, s_.PenY + e.VSpace, s_.PenX + e.ImageWidth + e.Border,
                 s_.PenY + e.VSpace + e.ImageHeight + e.Border);
  }
  s_.PenX += e.Border;
  if (picture) {
    surface_.drawPicture(*picture, toSurface(s_.PenX), toSurface(s_.PenY + e.VSpace), toSurface(e.ImageWidth),
                         toSurface(e.ImageHeight));
  }
  s_.PenX += e.ImageWidth + e.Border + e.HSpace;
  const Long height = 2 * e.Border + e.ImageHeight + 2 * e.VSpace;
  if (s_.LineHeight < height + padding) s_.LineHeight = height;
  s_.AnchorRight = s_.PenX;
  if (!s_.drawing && options_.enableScroll && extent_.scrollWidth < padding + s_.PenX) {
    extent_.scrollWidth = padding + s_.PenX;
  }
}

// Covers the surface with the background picture, shifted up by the offset within one tile height.
// Both loops include their last index, which makes up for counts rounded down. A surface 100 high
// with tiles of 30 gives 4 rows, drawn at 0, 30, 60, 90 and 120; with an offset of 10 they run
// from -10 to 110 and still reach the bottom.
void HtmlLayout::mTileBackground(Long offset) {
  const auto picture = requestPicture(document_.BackgroundImage);
  if (!picture) return;
  const Long tileWidth = picture->width;
  const Long tileHeight = picture->height;
  if (tileWidth <= 0 || tileHeight <= 0) return;  // nothing to tile with
  const Long rows = roundPx(static_cast<double>(surface_.height()) / static_cast<double>(tileHeight) + 1);
  const Long cols = roundPx(static_cast<double>(surface_.width()) / static_cast<double>(tileWidth));
  for (Long r = 0; r <= rows; ++r) {
    for (Long c = 0; c <= cols; ++c) {
      surface_.drawPicture(*picture, toSurface(tileWidth * c), toSurface(tileHeight * r - offset % tileHeight),
                           toSurface(tileWidth), toSurface(tileHeight));
    }
  }
}

}  // namespace html
