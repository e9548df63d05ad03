#pragma once
// CPrintPrevDlg: the document's print dialog and print engine in one. It keeps the print settings
// between runs (margins, fitted or preset scale, sheets across and down, glue strips, page range,
// printed grid, printer), shows them with a preview, prints the document's area as a poster of
// sheets that overlap by glue strips with cut marks and sheet labels, and converts document points
// to printer pixels of the sheet being printed for the document's drawing code.
//
// Units: margins, glue, sheet and paper sizes are whole millimetres; the print rectangle is in
// document metres; the print scale is millimetres of paper per metre; the preset scale is the
// denominator S of 1:S.

#include "engine/document/print_preview.h"
#include "engine/document/print_target.h"
#include "engine/document/printer_mapping.h"
#include "engine/shapes/geometry.h"

#include <QDialog>
#include <QLine>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CVTXDocumentCOM;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QPainter;
class QPushButton;
class UpDownControl;

// One element of the cut marks on a sheet, in printer pixels.
struct CutMark {
  enum class Kind { Line, Scissors, Label };
  Kind kind = Kind::Line;
  QLine line;        // Line
  QRect rect;        // Scissors and centred labels: the text box (may be given right-to-left)
  QPoint origin;     // labels drawn from a point (rect empty)
  int angle = 0;     // degrees, counter-clockwise
  int align = 0;     // Qt::Alignment flags
  std::string text;  // labels
};

class CPrintPrevDlg : public QDialog, public PrinterMapping {
 public:
  using TargetFactory = std::function<std::unique_ptr<PrintTarget>(const PrinterChoice&)>;
  // Shows the dialog modally; answers QDialog::Accepted or Rejected.
  using Runner = std::function<int(CPrintPrevDlg&)>;
  using MessageSink = std::function<void(const std::string&)>;

  // Reads the default printer from the engine settings. The document (not owned) prints through
  // this object's conversions from now on.
  explicit CPrintPrevDlg(CVTXDocumentCOM* document, QWidget* parent = nullptr);
  ~CPrintPrevDlg() override;

  // --- the printer stand-in and the dialog's outside calls, for hosts and tests ---
  // Replaces the printer (none: no printer is installed).
  void SetPrinterChoice(std::optional<PrinterChoice> choice);
  const std::optional<PrinterChoice>& GetPrinterChoice() const { return choice_; }
  void SetTargetFactory(TargetFactory factory);
  void SetPrinterChooser(PrinterChooser chooser) { chooser_ = std::move(chooser); }
  void SetRunner(Runner runner) { runner_ = std::move(runner); }
  void SetMessageSink(MessageSink sink) { message_ = std::move(sink); }
  // The main window title that names print jobs; by default the first main window's.
  void SetTitleSource(std::function<std::string()> title) { title_ = std::move(title); }

  // --- print runs ---
  // Shows the dialog for the rectangle and prints it on OK. True when every copy was written;
  // false when cancelled, without printer, or when a page could not be written.
  bool PrintRect(const CDRect& rect);
  // Shows the dialog to change the settings only (kept whatever it ends with).
  void PrinterSetup();
  // OK: the fields are read once more; bad fields or no print scale keep the dialog open.
  void accept() override;

  // --- conversions (PrinterMapping) ---
  CPoint DocToPDC(double x, double y) const override;
  double GetPrintScale() const override { return printScale_; }
  double GetDotsPerMMX() const override { return dotsPerMMX_; }
  double GetDotsPerMMY() const override { return dotsPerMMY_; }
  bool IsPrintGrid() const override { return printGrid_; }
  double PaperToSheetX(double x) const;
  double PaperToSheetY(double y) const;
  CPoint SheetToPDC(double x, double y) const;
  CSize SizeDocToPDC(double width, double height) const;

  // --- the arithmetic behind the dialog ---
  bool UpdatePrinterProperties();
  void CalcPaperSize();
  void CalcScale();
  void CalcSheets();
  // The print scale of the current settings: fitted, or 1000 ÷ S in preset mode.
  double ComputePrintScale() const;
  // The clip of sheet (c, r) in printer pixels, narrowed to the print rectangle; makes (c, r) current.
  QRect SheetClip(int column, int row);
  // The cut marks of the current sheet around its clip.
  std::vector<CutMark> CutMarks(const QRect& clip) const;
  void SetCurrentSheet(int column, int row) {
    curColumn_ = column;
    curRow_ = row;
  }

  // --- settings ---
  int GetTopMargin() const { return top_; }
  int GetRightMargin() const { return right_; }
  int GetBottomMargin() const { return bottom_; }
  int GetLeftMargin() const { return left_; }
  void SetMargins(int top, int right, int bottom, int left);
  int GetOrientation() const { return orientation_; }
  double GetScaleDenominator() const { return scale_; }
  void SetScaleDenominator(double s) { scale_ = s; }
  int GetScaleMode() const { return mode_; }
  void SetScaleMode(int mode) { mode_ = mode == 1 ? 1 : 0; }
  int GetSheetsAcross() const { return sheetsX_; }
  int GetSheetsDown() const { return sheetsY_; }
  void SetSheets(int across, int down) {
    sheetsX_ = across;
    sheetsY_ = down;
  }
  bool IsOnlyPages() const { return onlyPages_; }
  void SetPageRange(bool only, int from, int to) {
    onlyPages_ = only;
    from_ = from;
    to_ = to;
  }
  int GetFromPage() const { return from_; }
  int GetToPage() const { return to_; }
  void SetPrintGrid(bool on) { printGrid_ = on; }
  int GetCopies() const { return copies_; }
  void SetCopies(int copies) { copies_ = copies < 1 ? 1 : copies; }
  int GetPaperWidth() const { return paperW_; }
  int GetPaperHeight() const { return paperH_; }
  int GetSheetWidth() const { return sheetW_; }
  int GetSheetHeight() const { return sheetH_; }
  const CDRect& GetPrintRect() const { return rect_; }
  void SetPrintRect(const CDRect& rect);
  CVTXPrintPreview& Preview() { return *preview_; }
  bool IsPrinterAvailable() const { return choice_.has_value(); }
  bool AreControlsReady() const { return ready_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  // The dialog's start: fields into the controls, printer measured, preview laid out.
  void OnInitDialog();
  void OnPrinter();
  void OnChangeMargin(QLineEdit* edit, int& field);
  void OnPrnSmode(int mode);
  void OnChangePrnSheets();
  void OnKillfocusPrnScale();
  void OnPrnPartial();
  void SetCalcScale();
  void SetCustomScale();
  void EnableFromTo(bool on);
  void applyGlue();
  // Fields to controls, or back with the range checks; false with the message given.
  void writeControls();
  bool readControls();
  void message(const std::string& text);
  // The margins kept in the document's print record.
  void loadRecord();
  void storeRecord();
  bool runPages(PrintTarget& target);
  void drawCutMarks(QPainter& painter, const std::vector<CutMark>& marks) const;

  CVTXDocumentCOM* document_;
  std::optional<PrinterChoice> choice_;
  std::unique_ptr<PrintTarget> printer_;
  TargetFactory factory_;
  PrinterChooser chooser_;
  Runner runner_;
  MessageSink message_;
  std::function<std::string()> title_;
  bool ready_ = false;
  bool initialised_ = false;

  int curColumn_ = 0, curRow_ = 0;
  int offsetX_ = 0, offsetY_ = 0;
  int sheetW_ = 210, sheetH_ = 297;
  double dotsPerMMX_ = 1, dotsPerMMY_ = 1;
  int printableW_ = 0, printableH_ = 0;
  int paperW_ = 210, paperH_ = 297;
  int top_ = 15, right_ = 25, bottom_ = 15, left_ = 25;
  double scale_ = 1.0;
  int mode_ = 0;
  int sheetsX_ = 1, sheetsY_ = 1;
  bool onlyPages_ = false;
  int from_ = 0, to_ = 0;
  bool printGrid_ = false;
  int copies_ = 1;
  int glueTop_ = 10, glueBottom_ = 20, glueLeft_ = 10, glueRight_ = 10;  // portrait
  int orientation_ = 1;
  CDRect rect_;
  double printScale_ = 0;

  CVTXPrintPreview* preview_ = nullptr;
  QRadioButton* calculated_ = nullptr;
  QRadioButton* preset_ = nullptr;
  QLineEdit* sheetsXEdit_ = nullptr;
  QLineEdit* sheetsYEdit_ = nullptr;
  UpDownControl* sheetsXSpin_ = nullptr;
  UpDownControl* sheetsYSpin_ = nullptr;
  QLineEdit* scaleEdit_ = nullptr;
  QLineEdit* leftEdit_ = nullptr;
  QLineEdit* topEdit_ = nullptr;
  QLineEdit* rightEdit_ = nullptr;
  QLineEdit* bottomEdit_ = nullptr;
  UpDownControl* leftSpin_ = nullptr;
  UpDownControl* topSpin_ = nullptr;
  UpDownControl* rightSpin_ = nullptr;
  UpDownControl* bottomSpin_ = nullptr;
  QCheckBox* gridCheck_ = nullptr;
  QCheckBox* onlyCheck_ = nullptr;
  QLineEdit* fromEdit_ = nullptr;
  QLineEdit* toEdit_ = nullptr;
  UpDownControl* fromSpin_ = nullptr;
  UpDownControl* toSpin_ = nullptr;
  QLineEdit* printerName_ = nullptr;
  QWidget* paperLabel_ = nullptr;
};
