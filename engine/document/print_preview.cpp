/*
 * Works out how many sheets a poster needs and draws a scaled view of it. RecalcGlue turns paper,
 * sheet and glue sizes into the grid, while RecalcLayout turns paper and pane size into the scale,
 * the drawn rectangle and the picture factor. Paint changes none of this, so a setter that only
 * stores a value needs the matching recalculation afterwards. Initialize comes first, as it alone
 * takes the pane size.
 */
#include "engine/document/print_preview.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Sheets needed along one side of the poster.
int sheetsAlong(int paper, int sheet, int glueA, int glueB) {
  if (sheet >= paper) return 1;
  const int step = sheet - glueA - glueB;
  if (step <= 0) return 1;
  const int rest = paper - sheet;
  // The first sheet covers its full length, each further one adds a step, and a remainder costs
  // one more. Paper 841, sheet 210, glue 10 + 10: step 190, rest 631, so 3 steps with 61 left give
  // 3 + 2 = 5 sheets.
  return rest / step + (rest % step == 0 ? 1 : 2);
}

// Converting NaN or a value outside int's range would be undefined, so non-finite values become 0
// and the others are clamped first.
int toInt(double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -2.0e9, 2.0e9)) : 0; }

// Nothing sensible fits in a pane this small.
constexpr int kMinPane = 20;

}  // namespace

CVTXPrintPreview::CVTXPrintPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("25707"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CVTXPrintPreview::Initialize(QSize paper, QSize sheet, int top, int bottom, int left, int right) {
  paper_ = paper;
  sheet_ = sheet;
  top_ = top;
  bottom_ = bottom;
  left_ = left;
  right_ = right;
  paneWidth_ = width();
  paneHeight_ = height();
  RecalcGlue();
  RecalcLayout(false);
}

void CVTXPrintPreview::SetPaper(QSize paper) {
  paper_ = paper;
  RecalcGlue();
  RecalcLayout(true);
}

void CVTXPrintPreview::SetSheet(QSize sheet) {
  sheet_ = sheet;
  RecalcGlue();
  RecalcLayout(true);
}

void CVTXPrintPreview::SetMargins(int top, int bottom, int left, int right) {
  top_ = top;
  bottom_ = bottom;
  left_ = left;
  right_ = right;
  RecalcLayout(true);
}

void CVTXPrintPreview::SetGlue(int top, int left, int bottom, int right) {
  glueTop_ = top;
  glueLeft_ = left;
  glueBottom_ = bottom;
  glueRight_ = right;
}

void CVTXPrintPreview::RecalcGlue() {
  columns_ = sheetsAlong(paper_.width(), sheet_.width(), glueLeft_, glueRight_);
  rows_ = sheetsAlong(paper_.height(), sheet_.height(), glueTop_, glueBottom_);
}

void CVTXPrintPreview::RecalcLayout(bool redraw) {
  const int availW = paneWidth_ - 20;
  const int availH = paneHeight_ - 20;
  int drawnW = 0;
  int drawnH = 0;
  pixPerMM_ = 0;
  if (paper_.width() > 0 && paper_.height() > 0 && availW > 0 && availH > 0) {
    // True when the width limits the scale. A 320 x 320 pane leaves 300 x 300; for paper 210 x
    // 297, 297 * 300 is not below 210 * 300, so the height becomes 300 and the width 63000 / 297 =
    // 212. The products are 64-bit because they could overflow an int.
    if (static_cast<long long>(paper_.height()) * availW < static_cast<long long>(paper_.width()) * availH) {
      drawnW = availW;
      drawnH = static_cast<int>(static_cast<long long>(paper_.height()) * availW / paper_.width());
      pixPerMM_ = static_cast<double>(availW) / paper_.width();
    } else {
      drawnH = availH;
      drawnW = static_cast<int>(static_cast<long long>(paper_.width()) * availH / paper_.height());
      pixPerMM_ = static_cast<double>(availH) / paper_.height();
    }
  }
  // The 3 covers the far outline pixel and the two shadow lines, so paper and shadow are centred
  // together: (320 - 212 - 3) / 2 = 52.
  lp_ = (paneWidth_ - drawnW - 3) / 2;
  tp_ = (paneHeight_ - drawnH - 3) / 2;
  rp_ = lp_ + drawnW;
  bp_ = tp_ + drawnH;
  paperRect_ = QRect(QPoint(lp_, tp_), QPoint(rp_, bp_));
  const double fx = (image_.width() - left_ - right_) / printRect_.Width();
  const double fy = (image_.height() - bottom_ - top_) / printRect_.Height();
  // The smaller ratio fits the picture both ways: 160 x 267 between the margins and a rectangle of
  // 80 x 89 give 2 and 3, so 2. Margins that use up the extent give zero or less, and Paint then
  // omits the picture.
  factor_ = std::min(fx, fy);
  if (redraw) update();
}

void CVTXPrintPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter);
}

void CVTXPrintPreview::Paint(QPainter& painter) const {
  // A pane too small for the paper, or no picture to show, stays blank.
  if (paneWidth_ <= kMinPane || paneHeight_ <= kMinPane || pixPerMM_ <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const double k = pixPerMM_;
  const QPen black(Qt::black, 0);
  painter.fillRect(QRect(QPoint(lp_, tp_), QPoint(rp_ - 1, bp_ - 1)), Qt::white);
  painter.setPen(black);
  painter.drawPolyline(QPolygon({{lp_, tp_}, {rp_, tp_}, {rp_, bp_}, {lp_, bp_}, {lp_, tp_}}));
  painter.drawPolyline(QPolygon({{rp_ + 1, tp_ + 1}, {rp_ + 1, bp_ + 1}, {lp_ + 1, bp_ + 1}}));
  painter.drawPolyline(QPolygon({{rp_ + 2, tp_ + 2}, {rp_ + 2, bp_ + 2}, {lp_ + 2, bp_ + 2}}));

  const QColor glue(0xC0, 0xC0, 0xC0);
  // More bands than pixels cannot be told apart: the rest would only cost time.
  const int columns = std::min(columns_, paneWidth_ + 1);
  const int rows = std::min(rows_, paneHeight_ + 1);
  const int stepX = sheet_.width() - glueRight_ - glueLeft_;
  // There is one join fewer than there are sheets. Strip i is the right glue of sheet i: sheet 210
  // with glue 10 + 10 puts the strips at 200, 390 and 580 mm.
  for (int i = 1; i < columns; ++i) {
    const int x = lp_ + toInt(k * (sheet_.width() + static_cast<double>(stepX) * (i - 1) - glueRight_));
    const int w = std::max(1, toInt(glueRight_ * k));
    painter.fillRect(QRect(x, tp_ + 1, w, bp_ - tp_ - 2), glue);
  }
  const int stepY = sheet_.height() - glueBottom_ - glueTop_;
  for (int i = 1; i < rows; ++i) {
    const int y = tp_ + toInt(k * (sheet_.height() + static_cast<double>(stepY) * (i - 1) - glueBottom_));
    const int h = std::max(1, toInt(glueBottom_ * k));
    painter.fillRect(QRect(lp_ + 1, y, rp_ - lp_ - 2, h), glue);
  }

  const int x0 = lp_ + toInt(left_ * k) + 1;
  const int y0 = tp_ + toInt(top_ * k) + 1;
  if (std::isfinite(factor_) && factor_ > 0 && printRect_.Width() > 0 && printRect_.Height() > 0) {
    const int x1 = x0 + toInt(k * printRect_.Width() * factor_);
    const int y1 = y0 + toInt(factor_ * (k * printRect_.Height()));
    if (x1 > x0 && y1 > y0) {
      painter.setPen(black);
      painter.setBrush(QBrush(QColor(0x80, 0x80, 0x80), Qt::DiagCrossPattern));
      painter.setBackgroundMode(Qt::TransparentMode);
      // As the outline of a platform rectangle: from (x0, y0) up to but not on (x1, y1).
      painter.drawRect(QRect(x0, y0, x1 - 1 - x0, y1 - 1 - y0));
      painter.setBrush(Qt::NoBrush);
    }
  }

  QPen dotted(QColor(0xFF, 0x00, 0xFF), 0, Qt::DotLine);
  painter.setPen(dotted);
  // Mirrors x0 and y0, so a zero margin puts its line one pixel inside the outline.
  const int xr = rp_ - toInt(right_ * k) - 1;
  const int yb = bp_ - toInt(bottom_ * k) - 1;
  painter.drawLine(x0, tp_ + 1, x0, bp_ - 1);
  painter.drawLine(xr, tp_ + 1, xr, bp_ - 1);
  painter.drawLine(lp_ + 1, y0, rp_ - 1, y0);
  painter.drawLine(lp_ + 1, yb, rp_ - 1, yb);
  painter.restore();
}
