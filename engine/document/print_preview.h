#pragma once
// CVTXPrintPreview: the preview pane of the print dialog. It draws, scaled to fit the pane, the
// poster assembled from all sheets with its shadow, the glue strips where sheets overlap, the
// margin lines and a hatched rectangle for the picture, and works out the grid of sheets that the
// dialog prints. It prints nothing itself.

#include "engine/shapes/geometry.h"

#include <QRect>
#include <QWidget>

class QPainter;

class CVTXPrintPreview : public QWidget {
 public:
  explicit CVTXPrintPreview(QWidget* parent = nullptr);

  // Paper and sheet sizes in millimetres; takes the pane's size from the widget as it is now.
  void Initialize(QSize paper, QSize sheet, int top, int bottom, int left, int right);
  void SetPaper(QSize paper);
  void SetSheet(QSize sheet);
  // The extent in which picture and margins are laid out; nothing is recomputed.
  void SetPaperPrn(int width, int height) { image_ = {width, height}; }
  void SetMargins(int top, int bottom, int left, int right);
  void SetPrintRect(const CDRect& rect) { printRect_ = rect; }
  void SetGlue(int top, int left, int bottom, int right);

  // The grid of sheets: a sheet no larger than its two glue strips steps nowhere, so it gives one
  // sheet that way.
  void RecalcGlue();
  void RecalcLayout(bool redraw);
  // Draws the pane in its own pixels.
  void Paint(QPainter& painter) const;

  QSize GetPaper() const { return paper_; }
  QSize GetImage() const { return image_; }
  QSize GetSheet() const { return sheet_; }
  int GetColumns() const { return columns_; }
  int GetRows() const { return rows_; }
  int GetGlueTop() const { return glueTop_; }
  int GetGlueLeft() const { return glueLeft_; }
  int GetGlueBottom() const { return glueBottom_; }
  int GetGlueRight() const { return glueRight_; }
  QRect GetPaperRect() const { return paperRect_; }  // left, top and right/bottom as stored
  double GetPixPerMM() const { return pixPerMM_; }
  double GetPictureFactor() const { return factor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int paneWidth_ = 0;
  int paneHeight_ = 0;
  QSize paper_{210, 297};
  QSize image_{210, 297};
  QSize sheet_{210, 297};
  CDRect printRect_;
  int top_ = 0, right_ = 0, bottom_ = 0, left_ = 0;
  int glueTop_ = 10, glueLeft_ = 10, glueBottom_ = 20, glueRight_ = 10;
  int columns_ = 1;
  int rows_ = 1;
  // Left, top, right, bottom of the drawn paper (right and bottom inclusive of the outline).
  int lp_ = 0, tp_ = 0, rp_ = 0, bp_ = 0;
  QRect paperRect_;
  double pixPerMM_ = 0;
  double factor_ = 0;
};
