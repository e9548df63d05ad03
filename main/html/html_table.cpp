// Tables: a stack of open table frames, column widths worked out when a table opens, cells that
// become the pass's margins, row and table heights learnt in the measuring pass and used for
// backgrounds, vertical alignment and 3-D borders in the drawing pass.

#include "main/html/html_layout.h"

#include <algorithm>
#include <span>

namespace html {
namespace {

// Columns past this many get no width of their own: no screen shows more columns than pixels, and
// the cap keeps a hostile COLSPAN from allocating gigabytes.
constexpr Long kMaxColumns = Long{1} << 16;

}  // namespace

// The pointer leads into the TableFrames vector, which tableStart may enlarge, so it must not be
// kept across the opening of a nested table. Null means that no table is open; the row, cell and
// end handlers use that to ignore stray tags.
HtmlLayout::TableFrame* HtmlLayout::innermostFrame() {
  if (s_.TableDepth <= 0) return nullptr;
  return &s_.TableFrames[static_cast<size_t>(s_.TableDepth - 1)];
}

void HtmlLayout::mDraw3DFrame(bool sunken, Long left, Long top, Long right, Long bottom) {
  // White edges would vanish on a white page, so the light side takes the button face colour
  // there.
  const Color light = surface_.backColor() == platform::gfx::kWhite ? platform::gfx::kButtonFace : platform::gfx::kWhite;
  const Color dark = platform::gfx::kButtonShadow;
  const Color first = sunken ? dark : light;
  const Color second = sunken ? light : dark;
  line(left, top, right, top, first);
  line(left, top, left, bottom, first);
  line(right, top, right, bottom, second);
  line(left, bottom, right + 1, bottom, second);  // one further, to fill the corner
}

void HtmlLayout::tableStart(int i) {
  HtmlElement& t = el(i);
  const Long padding = options_.defaultPadding;
  if (s_.PenY == 0) s_.PenY = options_.defaultSpacing;
  if (!s_.InTable) {
    // Only a table outside any other ends the current text line. It moves down when the pen is
    // below the top margin, or at that margin with something already printed to the right of the
    // left margin; otherwise it starts where the pen is.
    if (s_.PenY > padding || (s_.PenY == padding && surface_.penX() > static_cast<double>(s_.LeftMargin))) {
      s_.PenY += s_.LineHeight;
      s_.LineHeight = lineHeightOfFont();
      t.Top = s_.PenY;
    }
    s_.InTable = true;
  }
  const bool outermost = s_.TableDepth == 0;
  // The stack grows before the reference below is taken, because growing may move the frames.
  // Slots of closed tables are used again, so the frame is reset to drop the cell edges of an
  // earlier table.
  if (s_.TableFrames.size() <= static_cast<size_t>(s_.TableDepth)) s_.TableFrames.resize(static_cast<size_t>(s_.TableDepth) + 1);
  TableFrame& f = s_.TableFrames[static_cast<size_t>(s_.TableDepth)];
  f = TableFrame{};
  // A width above 1 is in pixels, anything else is a share of the room between the margins. With a
  // right limit of 400, a left margin of 0 and a padding of 10, a width of 0.5 gives 0.5 * (400 -
  // 20) = 190, and 1 gives the full 380.
  f.TableWidth = t.Width > 1 ? roundPx(t.Width)
                             : roundPx(static_cast<double>(t.Width) *
                                       static_cast<double>(s_.RightLimit - (2 * padding + s_.LeftMargin)));
  t.ResolvedWidth = f.TableWidth;
  // This reads the ResolvedWidth set just above and may raise it when the columns need more. The
  // frame keeps the earlier width until cellStart widens it to hold its cells.
  mComputeCellWidths(i);
  f.TableTop = s_.PenY;
  f.RowTop = t.Border + s_.PenY + t.CellSpacing;
  f.FrameBorder = t.Border;
  // The drawing pass takes the total that tableEnd stored while measuring, so the background and
  // frame can be painted before any row. The measuring pass starts from the given height or the
  // two borders, and rowEnd adds each row.
  f.TableHeight = s_.drawing ? t.ContentHeight : (t.Height > 1 ? roundPx(t.Height) : 2 * t.Border);
  f.FrameSpacing = t.CellSpacing;
  f.FramePadding = t.CellPadding;
  f.TableIndex = i;
  const Long uncentred = outermost ? s_.LeftMargin : s_.LeftMargin + f.FramePadding;
  f.TableLeft = uncentred;
  if (t.AlignCenter) {
    // A table 300 wide between 0 and 400 starts at 50. One wider than the room would start left of
    // the margin, so it falls back to the uncentred position.
    f.TableLeft = halve(s_.RightLimit - s_.LeftMargin - f.TableWidth) + s_.LeftMargin;
    if (f.TableLeft < s_.LeftMargin) f.TableLeft = uncentred;
  }
  if (s_.drawing) {
    if (t.HasBackColor) {
      box(f.TableLeft, f.TableTop, f.TableLeft + f.TableWidth - 1, f.TableTop + f.TableHeight + f.FrameSpacing - 1,
          t.BackColor);
    }
    if (f.FrameBorder > 0) {
      mDraw3DFrame(false, f.TableLeft, f.TableTop, f.TableLeft + f.TableWidth + 2,
                   f.TableTop + f.TableHeight + f.FrameSpacing - 2);
    }
  }
  // The flag is cleared so that cells do not inherit the centring around the table. The saved
  // value is read by tableEnd when a table nested in this one closes.
  f.Centered = t.AlignCenter && s_.CenterLines;
  s_.CenterLines = false;
  ++s_.TableDepth;
  if (!s_.drawing && options_.enableScroll && extent_.scrollWidth < padding + t.ResolvedWidth) {
    extent_.scrollWidth = padding + t.ResolvedWidth;
  }
}

void HtmlLayout::rowStart(int i) {
  TableFrame* f = innermostFrame();
  if (!f) return;  // a row outside any table is ignored
  HtmlElement& r = el(i);
  s_.PenX = s_.LeftMargin + s_.ListIndent;
  r.Indent = s_.ListIndent;
  // This is only the starting height; cellEnd raises it to the tallest cell while measuring.
  f->CurrentRowHeight = r.Height > 1 ? roundPx(r.Height) : f->FrameSpacing;
  f->CellOffset = f->FrameBorder + f->FrameSpacing;
  // A column count of 0 also tells cellEnd that the row has no cell to close yet.
  f->Column = 0;
}

void HtmlLayout::cellStart(int i) {
  TableFrame* f = innermostFrame();
  if (!f) return;  // a cell outside any table is ignored
  HtmlElement& d = el(i);
  s_.CenterLines = d.AlignCenter;
  s_.RightLines = d.AlignRight;
  // The cell becomes the margins of the text inside it. With the table at 0, border 1, spacing 2,
  // padding 4 and a cell 100 wide, the offset is 3, the text runs from 8 to 97, and the cell's
  // edges are 3 and 102. The next cell then starts at 1 + 2 + 102 = 105.
  s_.LeftMargin = f->TableLeft + f->CellOffset + f->FrameBorder + f->FramePadding;
  s_.RightLimit = roundPx(static_cast<double>(d.ResolvedWidth + f->TableLeft + f->CellOffset - 2 * f->FrameBorder -
                                              f->FramePadding));
  // Kept because a nested table changes RightLimit; tableEnd puts it back from here.
  f->CellRight = s_.RightLimit;
  s_.PenX = s_.LeftMargin;
  const size_t k = static_cast<size_t>(f->Column);
  if (f->EdgeLeft.size() <= k) {
    f->EdgeLeft.resize(k + 1);
    f->EdgeRight.resize(k + 1);
  }
  f->EdgeLeft[k] = f->TableLeft + f->CellOffset;
  f->EdgeRight[k] = f->FramePadding + s_.RightLimit + f->FrameBorder;
  // The frame widens to hold its cells, so a row that reaches past the table's width is still
  // counted in the scroll width.
  if (f->TableWidth < f->EdgeRight[k] - f->TableLeft) f->TableWidth = f->EdgeRight[k] - f->TableLeft;
  ++f->Column;
  if (!s_.drawing && options_.enableScroll && extent_.scrollWidth < f->TableWidth) extent_.scrollWidth = f->TableWidth;
  if (s_.drawing) {
    const int row = document_.mGetParent(i);
    // The row's full height is known only from the measuring pass, which is why backgrounds and
    // vertical alignment wait for the drawing pass.
    const Long h = row >= 0 ? el(row).RowHeight - (f->FrameBorder == 0 ? 1 : 0) : f->CurrentRowHeight;
    if (d.HasBackColor) {
      box(f->TableLeft + f->CellOffset + f->FrameBorder, f->RowTop + f->FrameBorder,
          f->FramePadding + s_.RightLimit - (f->FrameBorder == 0 ? 1 : 0), f->RowTop + h - f->FrameBorder, d.BackColor);
    }
    const double spacing = f->FrameSpacing;
    const double rowTop = static_cast<double>(f->RowTop);
    if (d.VAlign == kVAlignTop) {
      s_.PenY = roundPx(spacing / 2 + rowTop + f->FramePadding);
    } else if (d.VAlign == kVAlignCenter) {
      // In a row 40 high at 100, content 20 high starts at 110.
      s_.PenY = roundPx(static_cast<double>(h - d.ContentHeight) / 2 + rowTop);
    } else {
      s_.PenY = roundPx(static_cast<double>(h) + rowTop - static_cast<double>(d.ContentHeight) - spacing / 2 -
                        2.0 * f->FramePadding + 1);
    }
  } else {
    s_.PenY = f->FrameBorder + f->RowTop + f->FramePadding - 1;
    // The field holds the starting pen position until cellEnd subtracts it and leaves a height. A
    // cell that starts at 12 and ends on a line at 40, 13 high and without extra spacing, gives 40
    // + 13 - 12 = 41.
    d.ContentHeight = s_.PenY;
  }
}

void HtmlLayout::cellEnd(int i) {
  TableFrame* f = innermostFrame();
  if (!f || f->Column == 0) return;  // no cell to close
  const int cell = document_.mGetParent(i);
  if (!s_.drawing && cell >= 0) {
    el(cell).ContentHeight = s_.PenY + s_.LineHeight - el(cell).ContentHeight - options_.defaultSpacing;
  }
  const Long plain = lineHeightOfFont();
  // A taller line (an image) ended the cell: the row must reach below it.
  if (s_.LineHeight != plain && surface_.penY() < static_cast<double>(s_.PenY + s_.LineHeight)) {
    surface_.setPenY(static_cast<double>(s_.PenY + s_.LineHeight));
  }
  s_.LineHeight = plain;
  if (s_.drawing) {
    const int row = document_.mGetParent(cell);
    if (cell >= 0 && row >= 0) f->CurrentRowHeight = el(row).RowHeight;
  } else if (surface_.penY() - static_cast<double>(f->RowTop) > static_cast<double>(f->CurrentRowHeight)) {
    f->CurrentRowHeight = roundPx(surface_.penY() - static_cast<double>(f->RowTop));
  }
  f->CellOffset = f->FrameBorder + f->FrameSpacing + f->EdgeRight[static_cast<size_t>(f->Column - 1)] - f->TableLeft;
  s_.CenterLines = s_.RightLines = false;
  // The cell's own alignment ends with it, and the surroundings are searched again: an enclosing
  // DIV comes first, then an outer cell, then CENTER. The search gives an element index, negative
  // when nothing is found.
  if (const int div = document_.mblnHasAncestorOfType(i, kDiv); div >= 0) {
    s_.CenterLines = el(div).AlignCenter;
    s_.RightLines = el(div).AlignRight;
  } else if (const int outer = document_.mblnHasAncestorOfType(cell, kCell); cell >= 0 && outer >= 0) {
    s_.CenterLines = el(outer).AlignCenter;
    s_.RightLines = el(outer).AlignRight;
  } else if (document_.mblnHasAncestorOfType(i, kCenter) >= 0) {
    s_.CenterLines = true;
  }
}

void HtmlLayout::rowEnd(int i) {
  TableFrame* f = innermostFrame();
  if (!f) return;  // a row end outside any table is ignored
  // A pen that has not moved below the row's top still takes up one line.
  if (f->RowTop >= s_.PenY) s_.PenY += s_.LineHeight;
  s_.PenX = s_.LeftMargin + s_.ListIndent;
  const Long grow = f->CurrentRowHeight + f->FrameSpacing + f->FrameBorder;
  // The drawing pass started with the complete height, so adding the rows again would count them
  // twice.
  if (!s_.drawing && grow > 0) f->TableHeight += grow;
  if (f->FrameBorder > 0) {
    for (size_t c = 0; c < static_cast<size_t>(f->Column); ++c) {
      // Cell frames wait until the row ends, because their bottom depends on the tallest cell.
      mDraw3DFrame(true, f->EdgeLeft[c], f->RowTop, f->EdgeRight[c], f->RowTop + f->CurrentRowHeight);
    }
  }
  if (!s_.drawing) {
    if (const int row = document_.mGetParent(i); row >= 0) el(row).RowHeight = f->CurrentRowHeight;
  }
  f->RowTop += f->CurrentRowHeight + f->FrameSpacing + f->FrameBorder;
}

void HtmlLayout::tableEnd(int i) {
  if (!innermostFrame()) return;  // a table end outside any table is ignored
  // A copy, because the frame leaves the stack below while its position and height are still
  // needed.
  const TableFrame f = *innermostFrame();
  el(f.TableIndex).Bottom = f.TableTop + f.TableHeight - 1 + s_.LineHeight + options_.defaultSpacing;
  if (!s_.drawing) {
    if (const int table = document_.mGetParent(i); table >= 0) el(table).ContentHeight = f.TableHeight;
  }
  // The depth must drop before innermostFrame is asked again, so that the answer is the table
  // around this one.
  --s_.TableDepth;
  advanceLine();
  if (const TableFrame* o = innermostFrame()) {
    s_.LeftMargin = o->TableLeft + o->CellOffset + o->FramePadding;
    s_.PenX = s_.LeftMargin + s_.ListIndent;
    s_.RightLimit = o->CellRight;
    s_.CenterLines = o->Centered;
  } else {
    s_.LeftMargin = s_.PenX = options_.defaultPadding;
    s_.RightLimit = roundPx(surface_.width());
    s_.InTable = false;
  }
  // The next block starts right below the table: never above the table's own bottom, which its rows,
  // background and frame reach (a padding taken off here would put the next line, or a rule, over
  // the table's last row).
  const Long tableBottom = f.TableTop + f.TableHeight + f.FrameSpacing;
  drawnDownTo(tableBottom);
  s_.PenY = std::max(tableBottom,
                     f.TableTop + f.TableHeight - halve(f.FrameSpacing) + f.FrameBorder - options_.defaultPadding);
  // The pen already stands below the table, so no line height may be added to it. If a cell ends
  // right here, cellEnd sees that 0 differs from the font's height and brings the surface's pen
  // down to s_.PenY, which makes the outer row enclose the nested table.
  s_.LineHeight = 0;
}

void HtmlLayout::mComputeCellWidths(int table) {
  HtmlElement& t = el(table);
  // The counted children of an element (its closing tag, recorded after them, left out).
  auto children = [this](int parent) {
    const HtmlElement& p = el(parent);
    const size_t counted = std::min(p.Children.size(), static_cast<size_t>(std::max(p.ChildCount, 0)));
    return std::span<const int>(p.Children.data(), counted);
  };
  std::vector<int> rows;
  for (int c : children(table)) {
    if (el(c).TagType == kRow) rows.push_back(c);
  }
  if (rows.empty()) return;
  Long n = 0;
  for (int c : children(rows.front())) {
    if (el(c).TagType == kCell) n += el(c).ColSpan;
  }
  n = std::clamp<Long>(n, 0, kMaxColumns);
  // Spacing is taken off around each column: 300 pixels with three columns and a spacing of 2
  // leave 300 - 4 * 2 = 292.
  const double available = static_cast<double>(t.ResolvedWidth) - static_cast<double>(n + 1) * t.CellSpacing;
  int pattern = -1;
  // The first row without a spanning cell gives the column widths. If every row has one, the
  // columns share the room equally.
  for (int r : rows) {
    const auto cells = children(r);
    if (std::none_of(cells.begin(), cells.end(), [this](int c) { return el(c).ColSpan > 1; })) {
      pattern = r;
      break;
    }
  }
  std::vector<float> columns(static_cast<size_t>(n), 0.0f);
  if (pattern >= 0) {
    size_t c = 0;
    double fixed = 0;
    Long automatic = 0;
    for (int d : children(pattern)) {
      if (el(d).TagType != kCell) continue;
      if (c >= static_cast<size_t>(kMaxColumns)) break;
      // The column count comes from the first row, and the pattern row may hold more cells than
      // that.
      if (c >= columns.size()) columns.resize(c + 1, 0.0f);
      const double width = el(d).Width;
      // Below 1 is a share, exactly 1 means automatic, above 1 is in pixels. With 292 available,
      // widths of 0.25, 1 and 100 become 73, 119 and 100.
      if (width < 1) {
        columns[c] = static_cast<float>(width * available);
        fixed += columns[c];
      } else if (width == 1) {
        columns[c] = 1;  // marks a column that shares what the others leave
        ++automatic;
      } else {
        columns[c] = static_cast<float>(width);
        fixed += width;
      }
      ++c;
    }
    if (automatic > 0) {
      const Long share = roundPx(available - fixed) / automatic;
      for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
        if (columns[k] == 1) columns[k] = static_cast<float>(share);
      }
    }
  } else {
    for (size_t k = 0; k < static_cast<size_t>(n); ++k) columns[k] = static_cast<float>(available * (1.0 / static_cast<double>(n)));
  }
  double sum = 0;
  for (size_t k = 0; k < static_cast<size_t>(n); ++k) sum += columns[k];
  // A table with a pixel width grows when its columns need more: columns of 200 and 200 in a table
  // of 300 make it 400.
  if (sum > 1 && t.Width > 1 && sum > static_cast<double>(t.ResolvedWidth)) {
    t.ResolvedWidth = roundPx(sum);
  } else if (sum < static_cast<double>(t.ResolvedWidth) && sum != 0) {
    for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
      columns[k] = static_cast<float>(static_cast<double>(columns[k]) / sum * available);
    }
  }
  for (int r : rows) {
    Long c = 0;
    for (int d : children(r)) {
      HtmlElement& cell = el(d);
      if (cell.TagType != kCell) continue;
      // The widths are worked out each time the table opens, in every pass, so the sum must start
      // from zero.
      cell.ResolvedWidth = 0;
      Long k = 0;
      // A spanning cell adds up its columns: one over 73 and 119 gets 192. Stopping at the last
      // column also bounds the loop for a huge span.
      for (; k < cell.ColSpan && c < static_cast<Long>(columns.size()); ++k, ++c) {
        cell.ResolvedWidth = roundPx(static_cast<double>(columns[static_cast<size_t>(c)]) +
                                     static_cast<double>(cell.ResolvedWidth));
      }
      c += std::max<Long>(0, cell.ColSpan - k);  // columns past the last one add nothing
    }
  }
}

}  // namespace html
