#pragma once
// One layout pass over a loaded document (internal to the renderer): walks the elements from the
// body, keeps a pen and the pass state, lays out text runs, lists, images and tables, draws on the
// surface and writes every element's box.

#include "main/html/html_document.h"
#include "main/html/html_renderer.h"
#include "platform/gfx/surface.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace html {

// A value a pass cannot go on with (a pixel value beyond 32 bits); it ends the pass.
class LayoutFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HtmlLayout {
 public:
  HtmlLayout(HtmlDocument& document, const HtmlOptions& options, platform::gfx::Surface& surface,
             const LoadImageHandler& loadImage, const LogSink& log, LayoutExtent& extent);

  // measuring: learns table, row and cell heights; drawing: uses them. Both draw.
  void mLayoutAndDraw(bool drawing);

 private:
  struct TableFrame {
    bool Centered = false;
    int FrameBorder = 0;
    Long TableLeft = 0, TableTop = 0, TableWidth = 0, TableHeight = 0;
    Long RowTop = 0, CurrentRowHeight = 0, CellOffset = 0, CellRight = 0;
    int Column = 0;
    std::vector<Long> EdgeLeft, EdgeRight;
    int FramePadding = 0, FrameSpacing = 0;
    int TableIndex = 0;
  };

  struct PassState {
    bool drawing = false;
    Long PenX = 0, PenY = 0, LeftMargin = 0, RightLimit = 0;
    Long ListIndent = 0, ContinuationIndent = 0, LineHeight = 0, ListStep = 0;
    float BaseFontSize = 0;
    bool CenterLines = false, RightLines = false, JustBroke = false, LinkPending = false;
    int OpenAnchor = -1;
    Long AnchorRight = 0;
    bool Skipping = false;
    bool InTable = false;
    int TableDepth = 0;
    std::vector<TableFrame> TableFrames;
    int ListDepth = 0;
    std::vector<bool> ListOrdered = {false};
    std::vector<Long> ListCounter = {0};
    // Where the last text run's text ended, while no tag has come after it.
    std::optional<Long> textEndX;
  };

  HtmlElement& el(int i) { return document_.Elements[static_cast<size_t>(i)]; }
  int count() const { return document_.ElementCount(); }

  // Layout and painting.
  int layoutElement(int i);
  void applyTag(int i);
  void listItem(int i);
  void image(int i);
  void mTileBackground(Long offset);
  void restoreAlignment(int closing);
  void advanceLine();

  // Text runs and fonts.
  void mResetFont();
  void mApplyInlineStyle(int i);
  void mLayoutTextRun(int& index, Long leftMargin, Long rightInset);
  // A word was printed from `left` to `right` on the current line, whose pieces start at `firstPiece`.
  void notePrinted(size_t firstPiece, double left, double right, double height);

  // Tables.
  void tableStart(int i);
  void tableEnd(int i);
  void rowStart(int i);
  void rowEnd(int i);
  void cellStart(int i);
  void cellEnd(int i);
  void mComputeCellWidths(int table);
  void mDraw3DFrame(bool sunken, Long left, Long top, Long right, Long bottom);
  TableFrame* innermostFrame();

  // Measuring and drawing helpers.
  double w(std::string_view text) { return surface_.textWidth(text); }
  double h(std::string_view text) { return surface_.textHeight(text); }
  Long lineHeightOfFont();
  Long listStepOfFont();
  void line(Long x1, Long y1, Long x2, Long y2, Color color);
  // What the pass drew: a piece that a click can hit, or only how far down the drawing reaches.
  void drawnPiece(Long left, Long top, Long right, Long bottom, int anchor);
  void drawnDownTo(Long bottom) { extent_.contentBottom = std::max(extent_.contentBottom, bottom); }
  void box(Long left, Long top, Long right, Long bottom, Color color);
  std::shared_ptr<const platform::gfx::Picture> requestPicture(const std::string& source);
  int scriptEndAfter(int i) const;

  HtmlDocument& document_;
  const HtmlOptions& options_;
  platform::gfx::Surface& surface_;
  const LoadImageHandler& loadImage_;
  const LogSink& log_;
  LayoutExtent& extent_;
  PassState s_;
  std::vector<int> nextScriptEnd_;  // for each element, the first /SCRIPT at or after it, or -1
};

// Pixels: rounding half to even, checked to fit 32 bits; halving toward zero.
Long roundPx(double value);
inline Long halve(Long value) { return value / 2; }

}  // namespace html
