// Text runs: a text element and the following text and inline tags, broken into lines between a
// left margin and a right limit, aligned, and printed word by word.

#include "main/html/html_layout.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace html {
namespace {

// The tests are ranges over the tag numbers, so inserting or reordering tags in that enumeration
// can change which ones stay inside a text run.
bool isInlineStyleTag(int type) {
  return (type >= kBold && type <= kUnderlineEnd) || (type >= kFont && type <= kAnchorEnd) ||
         (type >= kBig && type <= kSmallEnd) || (type >= kSub && type <= kSupEnd);
}

// A non-breaking space is printed and measured as one blank once placed.
std::string shown(const std::string& word) {
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t hit = word.find("&nbsp;", pos);
    if (hit == std::string::npos) break;
    out.append(word, pos, hit - pos);
    out.push_back(' ');
    // Steps over the six characters of the entity, so "5&nbsp;000" becomes "5 000".
    pos = hit + 6;
  }
  out.append(word, pos, std::string::npos);
  return out;
}

}  // namespace

void HtmlLayout::mResetFont() {
  surface_.setFontFace(options_.defaultFontName);
  surface_.setFontSize(options_.defaultFontSize);
  surface_.setForeColor(document_.TextColor);
  surface_.setBold(false);
  surface_.setItalic(false);
  surface_.setUnderline(false);
}

// A text run applies each of its inline tags twice, once while breaking lines and once while
// printing. The run itself restores the font and the pending link between the two.
void HtmlLayout::mApplyInlineStyle(int i) {
  const HtmlElement& e = el(i);
  switch (e.TagType) {
    case kBold: case kBoldEnd:
      surface_.setBold(e.TagType == kBold);
      break;
    case kItalic: case kItalicEnd:
      surface_.setItalic(e.TagType == kItalic);
      break;
    case kUnderline: case kUnderlineEnd:
      surface_.setUnderline(e.TagType == kUnderline);
      break;
    case kFont:
      // Each part is tried on its own: an unknown face or a bad size leaves that part as it was.
      surface_.setFontFace(e.FontName);
      surface_.setFontSize(e.FontSize);
      surface_.setForeColor(e.ForeColor);
      // Remembered as the size that the end of a BIG or SMALL returns to.
      s_.BaseFontSize = e.FontSize;
      s_.LineHeight = lineHeightOfFont();
      s_.ListStep = listStepOfFont();
      break;
    case kFontEnd:
      // The whole font goes back to the defaults, so bold, italic and underline still open here
      // end as well.
      mResetFont();
      s_.BaseFontSize = options_.defaultFontSize;  // the line height stays that of the font
      break;
    case kAnchor:
      surface_.setForeColor(document_.LinkColor);
      // The underline is not set yet: the printing loop switches it on at the link's first word
      // that is not empty.
      s_.LinkPending = true;
      break;
    case kAnchorEnd:
      surface_.setUnderline(false);
      surface_.setForeColor(document_.TextColor);
      s_.LinkPending = false;
      break;
    case kBig: case kSmall:
      surface_.setFontSize(e.FontSize);
      break;
    case kBigEnd: case kSmallEnd:
      s_.LineHeight = lineHeightOfFont();
      surface_.setFontSize(s_.BaseFontSize);
      surface_.setBold(false);
      s_.LineHeight = lineHeightOfFont();
      s_.ListStep = listStepOfFont();
      break;
    default:
      break;
  }
}

// `firstPiece` is the number of boxes before the current line, so pieces are joined within one
// line only. A link broken over two lines gives two boxes, and plain text, a link and plain text
// on one line give three.
void HtmlLayout::notePrinted(size_t firstPiece, double left, double right, double height) {
  // Words of one anchor printed one after another on a line make one piece, with the blanks between.
  const int anchor = s_.OpenAnchor;
  const Long top = s_.PenY;
  if (extent_.boxes.size() > firstPiece && extent_.boxes.back().anchor == anchor) {
    PageBox& last = extent_.boxes.back();
    last.right = std::max(last.right, static_cast<Long>(std::ceil(right)));
    last.bottom = std::max(last.bottom, top + static_cast<Long>(std::ceil(height)));
    return;
  }
  // Fractions are rounded outwards, so a word from 10.4 to 50.2 gets the box from 10 to 51.
  drawnPiece(static_cast<Long>(std::floor(left)), top, static_cast<Long>(std::ceil(right)),
             top + static_cast<Long>(std::ceil(height)), anchor);
}

// Works in two stages: the first measures and splits the run into lines, the second prints them.
// `index` must name a text element on entry; on return it names the element that ended the run, or
// the element count at the end of the document.
void HtmlLayout::mLayoutTextRun(int& index, Long leftMargin, Long rightInset) {
  struct Line {
    int firstElement, firstWord, lastElement, lastWord;
    // A position on the page, not a width: it starts at the line's left side and grows with each
    // word.
    Long extent;
  };
  const platform::gfx::FontState savedFont = surface_.font();
  const bool savedLinkPending = s_.LinkPending;
  Long runIndent = el(index).Indent;
  const Long rightLimit = s_.RightLimit;
  const int n = count();

  // Breaking into lines, measuring only.
  std::vector<Line> lines;
  int e = index;
  int w = 0;
  int after = n;
  bool runOver = false;
  while (true) {
    // The first line goes on from the pen, since the run may follow other content on the same
    // line; later lines start at the margin with the indent.
    Line ln{e, w, e, w, lines.empty() ? s_.PenX : leftMargin + runIndent};
    bool textEmpty = true;
    bool endsBlank = false;
    bool full = false;
    while (!full && !runOver) {
      const std::vector<std::string>& words = el(e).Words;
      for (; w < static_cast<int>(words.size()); ++w) {
        const std::string& word = words[static_cast<size_t>(w)];
        const bool separator = !el(e).JoinsPrevious && !textEmpty && !endsBlank;
        const double fit = separator ? this->w(word + " ") : this->w(word);
        // With the line at 390, a limit of 400 and no inset, a word of 12 goes to the next line.
        // The first word is placed whatever its width; otherwise a word wider than the room would
        // open new lines without end.
        if (static_cast<double>(ln.extent) + fit + static_cast<double>(rightInset) >= static_cast<double>(rightLimit) &&
            !textEmpty) {
          // The word index is not advanced, so the next line begins with this same word.
          full = true;
          break;
        }
        ln.lastElement = e;
        ln.lastWord = w;
        if (w > 0 || separator) {
          ln.extent = roundPx(static_cast<double>(ln.extent) + this->w(" "));
          textEmpty = false;
          endsBlank = true;
        }
        ln.extent = roundPx(static_cast<double>(ln.extent) + this->w(shown(word)));
        if (!word.empty()) {
          textEmpty = false;
          endsBlank = false;
        }
      }
      if (full) break;
      // The element's words are placed: look at what follows.
      while (true) {
        ++e;
        w = 0;
        if (e >= n) {
          runOver = true;
          break;
        }
        const HtmlElement& next = el(e);
        if (!next.IsTag) break;
        if (isInlineStyleTag(next.TagType)) {
          // The style is applied while measuring too, so that the following words are measured in
          // the font they are printed in.
          mApplyInlineStyle(e);
          ln.lastElement = e;
          continue;
        }
        if (next.TagType == kUnknown) {
          ln.lastElement = e;
          continue;
        }
        if (next.TagType == kScript) {
          const int end = scriptEndAfter(e);
          // A script without an end swallows the rest of the document: `after` keeps the element
          // count.
          if (end < 0) {
            runOver = true;
            break;
          }
          e = end;
          continue;
        }
        // Any other tag ends the run and is handed back to the caller through `index`.
        runOver = true;
        after = e;
        break;
      }
    }
    // A blank at the line's end does not show, so it must not shift centred or right-aligned text.
    if (endsBlank) ln.extent = roundPx(static_cast<double>(ln.extent) - this->w(" "));
    lines.push_back(ln);
    if (runOver) break;
  }

  // Printing.
  index = after;
  // Breaking the lines has already applied the run's tags; without this, the first words would be
  // printed in the style of the last ones.
  surface_.setFont(savedFont);
  s_.LinkPending = savedLinkPending;
  bool blankPut = false;
  Long lastLineEnd = s_.PenX;
  for (size_t n0 = 0; n0 < lines.size(); ++n0) {
    const Line& ln = lines[n0];
    const double extent = static_cast<double>(ln.extent);
    const size_t firstPiece = extent_.boxes.size();
    if (n0 == 0 && s_.PenX != leftMargin && s_.PenX + rightInset != leftMargin) {
      runIndent -= rightInset;  // the run starts in the middle of a line: the pen stays
    } else if (s_.RightLines) {
      // With a left margin of 10, a limit of 400 and a line measured to 110, the text is 100 wide
      // and starts at 300, ending at the limit. Centred, the same line starts at (400 - 110) / 2 +
      // 10 = 155 and leaves 145 on both sides.
      s_.PenX = rightLimit + leftMargin - ln.extent - rightInset;
    } else if (!s_.CenterLines) {
      s_.PenX = leftMargin + runIndent;
    } else {
      s_.PenX = roundPx((static_cast<double>(rightLimit) - extent) / 2 + static_cast<double>(leftMargin));
    }
    int k = ln.firstElement;
    while (true) {
      // Tags at this point of the line take the pen position and change the font.
      while (k <= ln.lastElement && el(k).IsTag) {
        HtmlElement& tag = el(k);
        tag.Left = s_.PenX;
        tag.Top = s_.PenY;
        tag.Indent = s_.ContinuationIndent;
        tag.Bottom = s_.LineHeight + s_.PenY + options_.defaultSpacing;
        tag.Right = s_.PenX;
        if (isInlineStyleTag(tag.TagType)) {
          mApplyInlineStyle(k);
          if (options_.enableAnchors && tag.TagType == kAnchor) {
            // Pieces printed from here on carry this anchor's index until its end tag, which is
            // what hit-testing reads. With anchors disabled the link is still styled but gets no
            // pieces of its own.
            s_.OpenAnchor = k;
            s_.AnchorRight = s_.PenX;
            tag.Left = s_.PenX;
          } else if (options_.enableAnchors && tag.TagType == kAnchorEnd && s_.OpenAnchor >= 0) {
            el(s_.OpenAnchor).Bottom = s_.LineHeight + s_.PenY + options_.defaultSpacing;
            el(s_.OpenAnchor).Right = s_.AnchorRight;
            s_.OpenAnchor = -1;
          }
        } else if (tag.TagType == kScript) {
          const int end = scriptEndAfter(k);
          k = end < 0 ? n : end;
        }
        ++k;
      }
      if (k <= ln.lastElement) {
        const HtmlElement& text = el(k);
        const int firstWord = k == ln.firstElement ? ln.firstWord : 0;
        for (int wi = firstWord; wi < static_cast<int>(text.Words.size()); ++wi) {
          const std::string& word = text.Words[static_cast<size_t>(wi)];
          surface_.setPen(static_cast<double>(s_.PenX), static_cast<double>(s_.PenY));
          // A blank belongs between words, not at the start of a line, nor before an element's
          // first word when it joins the previous text.
          if (s_.PenX > leftMargin + runIndent && (!text.JoinsPrevious || wi != 0)) {
            if (s_.LinkPending) {
              // The blank before a link is stepped over, so the link's underline does not cover it.
              if (!blankPut) {
                surface_.setPenX(surface_.penX() + this->w(" "));
                blankPut = true;
              }
            } else if (!word.empty() && !blankPut) {
              // On a right-aligned or centred line the blank is left out while the pen is within a
              // pixel of the computed start, as it would push the line off its place.
              const double x = static_cast<double>(s_.PenX) - 1;
              const bool atRightStart =
                  x <= static_cast<double>(rightLimit + leftMargin - ln.extent - rightInset);
              const bool atCentreStart =
                  x <= (static_cast<double>(rightLimit) - extent) / 2 + static_cast<double>(leftMargin);
              bool leaveOut = false;
              if (s_.RightLines && s_.CenterLines) {
                leaveOut = atRightStart && atCentreStart;
              } else if (s_.RightLines) {
                leaveOut = atRightStart;
              } else if (s_.CenterLines) {
                leaveOut = atCentreStart;
              }
              if (!leaveOut) {
                surface_.print(" ");
                blankPut = true;
              }
            }
          }
          // Repeated for each word while the link is pending, so the left edge follows the pen up
          // to the first word that prints.
          if (s_.LinkPending && options_.enableAnchors && s_.OpenAnchor >= 0) el(s_.OpenAnchor).Left = s_.PenX;
          if (!word.empty()) {
            if (s_.LinkPending) {
              surface_.setUnderline(options_.underlineLinks);
              s_.LinkPending = false;
            }
            // Read after the blank is placed, so a new piece starts at the word itself.
            const double wordLeft = surface_.penX();
            surface_.print(shown(word));
            blankPut = false;
            notePrinted(firstPiece, wordLeft, surface_.penX(), surface_.textHeight(word));
          }
          s_.PenX = roundPx(surface_.penX());
          if (s_.OpenAnchor >= 0) s_.AnchorRight = s_.PenX;
          // The last line element may be a tag after the last word; the text elements before it
          // then print to their end, as all their words were placed on this line.
          if (k == ln.lastElement && wi == ln.lastWord) break;
        }
      }
      // An unclosed script has moved `k` past the last element, so the index is checked first.
      if (k < n && el(k).TagType != kComment) {
        el(k).Bottom = s_.PenY + 2 * s_.LineHeight + options_.defaultSpacing;
        el(k).Right = s_.PenX;
      }
      ++k;
      if (k > ln.lastElement) break;
    }
    lastLineEnd = s_.PenX;
    // The line's pieces reach down to where the next line starts.
    for (size_t p = firstPiece; p < extent_.boxes.size(); ++p) {
      extent_.boxes[p].bottom = std::max(extent_.boxes[p].bottom, s_.PenY + s_.LineHeight);
      drawnDownTo(extent_.boxes[p].bottom);
    }
    s_.PenY += s_.LineHeight;
    // The surface's pen goes below the line as well; cellEnd reads it to find how far down the
    // cell reaches.
    surface_.setPenY(static_cast<double>(s_.PenY));
    s_.PenX = leftMargin + runIndent;
  }
  // Takes back the last step, so that what follows can go on beside the last line. The surface's
  // pen stays below it.
  s_.PenY -= s_.LineHeight;
  extent_.layoutHeight = s_.PenY;
  s_.JustBroke = false;
  // PenX is already back at the margin, so the end of the last line is passed on separately.
  s_.textEndX = lastLineEnd;
}

}  // namespace html
