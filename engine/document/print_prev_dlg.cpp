/*
 * Runs a modal print dialog and then prints a document rectangle as a poster spread over
 * overlapping sheets. Edits in the fields pass through the change handlers into the settings. From
 * there, fitted mode goes from sheet counts to poster size to scale, while preset mode goes from
 * scale to sheet counts to poster size. PrintRect loads the margins, shows the dialog, stores the
 * margins back and fixes the print scale, then has runPages make each sheet current, let the
 * document draw itself and add the cut marks. The conversion methods share the print scale,
 * printer resolution and current sheet, so those must be set before the document draws. While
 * ready_ is false the change handlers do nothing, which keeps half-built state from being
 * recalculated.
 */
#include "engine/document/print_prev_dlg.h"

#include "engine/document/document.h"
#include "engine/document/strings.h"
#include "engine/shapes/view_transform.h"
#include "platform/gfx/canvas.h"
#include "platform/text/qstring.h"
#include "platform/ui/hemlo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using VTXGlobalNS::FormatVTXString;
using VTXGlobalNS::LoadVTXString;

// An up-down control beside its buddy edit: it steps the buddy's number within its range, with its
// two buttons or the arrow keys in the buddy.
class UpDownControl : public QWidget {
 public:
  UpDownControl(const QString& id, const QString& text, QLineEdit* buddy, QWidget* parent)
      : QWidget(parent), buddy_(buddy) {
    setObjectName(id);
    setAccessibleName(text);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
      b->setFixedSize(16, 10);
      // Clicking an arrow leaves the keyboard focus in the field being edited.
      b->setFocusPolicy(Qt::NoFocus);
      box->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
    // The arrow keys are caught on their way to the buddy, since this control does not take the
    // focus itself.
    buddy_->installEventFilter(this);
  }
  // Accepts the bounds in either order, because std::clamp in Step needs low <= high; a negative
  // paper size would otherwise give a reversed range. The buddy's text is not adjusted to the new
  // range.
  void SetRange(int low, int high) {
    low_ = std::min(low, high);
    high_ = std::max(low, high);
  }
  int Low() const { return low_; }
  int High() const { return high_; }
  // Writes through setText, so the buddy emits textChanged and the dialog reacts as if the number
  // had been typed. Text that is not a number counts as the low bound: with a range of 1 to 100
  // and an empty field, up gives 2 and down gives 1.
  void Step(int by) {
    // The buttons go dead by themselves when the control is disabled, but keys arrive through the
    // buddy's filter and need this check.
    if (!isEnabled()) return;
    bool ok = false;
    const long long v = buddy_->text().trimmed().toLongLong(&ok);
    const long long next = std::clamp<long long>((ok ? v : low_) + by, low_, high_);
    buddy_->setText(QString::number(next));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == buddy_ && event->type() == QEvent::KeyPress && !buddy_->isReadOnly()) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Up || key == Qt::Key_Down) {
        Step(key == Qt::Key_Up ? 1 : -1);
        // Consumes the key, so the line edit does not handle it as well.
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  // Not owned: the edit belongs to its own Qt parent.
  QLineEdit* buddy_;
  QToolButton* up_;
  QToolButton* down_;
  int low_ = 0;
  int high_ = 100;
};

namespace {

// Upper limit that readControls puts on the sheets across and on the sheets down, each taken
// alone.
constexpr int kMaxSheets = 100;
// The scissors of the cut marks: a symbol-font glyph on the original printer, the same picture
// from a font every system here has.
constexpr char32_t kScissors = U'\u2702';

// Converts towards zero without leaving the range of int, where a plain cast would be undefined.
// NaN and infinity give 0, and anything beyond two billion either way is held there.
int truncInt(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9));
}

// Also false for NaN and infinity, so a division by an empty rectangle is caught here.
bool finitePositive(double v) { return std::isfinite(v) && v > 0; }

// The leading decimal digits of a text; 0 when there are none.
int leadingNumber(const QString& text) {
  long long v = 0;
  for (const QChar ch : text) {
    if (!ch.isDigit()) break;
    // Capped after each digit, so a very long number stays at the largest int instead of
    // overflowing.
    v = std::min<long long>(v * 10 + ch.digitValue(), std::numeric_limits<int>::max());
  }
  return static_cast<int>(v);
}

// Takes the first main window found among the top-level widgets and gives an empty title when
// there is none.
std::string mainWindowTitle() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(w)) return platform::text::fromQString(w->windowTitle());
  }
  return {};
}

QLineEdit* makeEdit(const char* id, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(id));
  e->setMaximumWidth(60);
  return e;
}

}  // namespace

// The defaults set here are the outside calls that the setters can replace. The title is held as a
// function, so it is looked up when a job is printed and not when the dialog is built.
CPrintPrevDlg::CPrintPrevDlg(CVTXDocumentCOM* document, QWidget* parent)
    : QDialog(parent), document_(document), choice_(DefaultPrinterChoice()), factory_(MakePrintTarget),
      chooser_(ChoosePrinter), runner_([](CPrintPrevDlg& d) { return d.exec(); }),
      message_([this](const std::string& text) {
        QMessageBox::warning(this, windowTitle(), platform::text::toQString(text));
      }),
      title_(mainWindowTitle) {
  setObjectName(QStringLiteral("25706"));
  setWindowTitle(QStringLiteral("Print"));
  buildControls();
  if (choice_) printer_ = factory_(*choice_);
  // Registered last, once the controls and the preview exist, because the document can call the
  // conversions from here on.
  if (document_) document_->SetPrinterMapping(this);
}

// Withdraws the mapping so the document is not left with a pointer to a destroyed dialog; a
// document given to the constructor must therefore outlive it.
CPrintPrevDlg::~CPrintPrevDlg() {
  if (document_) document_->SetPrinterMapping(nullptr);
}

// Creates the controls as Qt children, which the dialog frees, and connects the signals only after
// the widgets they use exist.
void CPrintPrevDlg::buildControls() {
  auto* grid = new QGridLayout(this);

  auto* scaleBox = new QGroupBox(QStringLiteral("Scale"), this);
  auto* scaleLayout = new QGridLayout(scaleBox);
  calculated_ = new QRadioButton(QStringLiteral("&Calculated"), scaleBox);
  calculated_->setObjectName(QStringLiteral("25729"));
  preset_ = new QRadioButton(QStringLiteral("Pr&eset"), scaleBox);
  preset_->setObjectName(QStringLiteral("25730"));
  sheetsXEdit_ = makeEdit("25731", scaleBox);
  sheetsYEdit_ = makeEdit("25732", scaleBox);
  sheetsXSpin_ = new UpDownControl(QStringLiteral("25733"), QStringLiteral("Spin1"), sheetsXEdit_, scaleBox);
  sheetsYSpin_ = new UpDownControl(QStringLiteral("25734"), QStringLiteral("Spin2"), sheetsYEdit_, scaleBox);
  scaleEdit_ = makeEdit("25713", scaleBox);
  scaleEdit_->setMaximumWidth(120);
  auto* apply = new QPushButton(QStringLiteral("&Apply"), scaleBox);
  apply->setObjectName(QStringLiteral("25740"));
  auto* widthLabel = new QLabel(QStringLiteral("&Width:"), scaleBox);
  widthLabel->setBuddy(sheetsXEdit_);
  auto* heightLabel = new QLabel(QStringLiteral("&Height:"), scaleBox);
  heightLabel->setBuddy(sheetsYEdit_);
  scaleLayout->addWidget(calculated_, 0, 0, 1, 4);
  scaleLayout->addWidget(widthLabel, 1, 0);
  scaleLayout->addWidget(sheetsXEdit_, 1, 1);
  scaleLayout->addWidget(sheetsXSpin_, 1, 2);
  scaleLayout->addWidget(new QLabel(QStringLiteral("pages"), scaleBox), 1, 3);
  scaleLayout->addWidget(heightLabel, 2, 0);
  scaleLayout->addWidget(sheetsYEdit_, 2, 1);
  scaleLayout->addWidget(sheetsYSpin_, 2, 2);
  scaleLayout->addWidget(new QLabel(QStringLiteral("pages"), scaleBox), 2, 3);
  scaleLayout->addWidget(preset_, 3, 0, 1, 4);
  scaleLayout->addWidget(new QLabel(QStringLiteral("1:"), scaleBox), 4, 0);
  scaleLayout->addWidget(scaleEdit_, 4, 1, 1, 2);
  scaleLayout->addWidget(apply, 4, 3);

  auto* marginBox = new QGroupBox(QStringLiteral("Margins"), this);
  auto* marginLayout = new QGridLayout(marginBox);
  leftEdit_ = makeEdit("25721", marginBox);
  topEdit_ = makeEdit("25720", marginBox);
  rightEdit_ = makeEdit("25719", marginBox);
  bottomEdit_ = makeEdit("25718", marginBox);
  leftSpin_ = new UpDownControl(QStringLiteral("25724"), QStringLiteral("Spin3"), leftEdit_, marginBox);
  topSpin_ = new UpDownControl(QStringLiteral("25722"), QStringLiteral("Spin1"), topEdit_, marginBox);
  rightSpin_ = new UpDownControl(QStringLiteral("25725"), QStringLiteral("Spin4"), rightEdit_, marginBox);
  bottomSpin_ = new UpDownControl(QStringLiteral("25723"), QStringLiteral("Spin2"), bottomEdit_, marginBox);
  // Keeps each label with its edit and spin, so that the label's shortcut key moves the focus to
  // the matching field.
  const std::pair<const char*, std::pair<QLineEdit*, UpDownControl*>> margins[] = {
      {"&Left:", {leftEdit_, leftSpin_}},
      {"&Top:", {topEdit_, topSpin_}},
      {"&Right:", {rightEdit_, rightSpin_}},
      {"&Bottom:", {bottomEdit_, bottomSpin_}}};
  int row = 0;
  for (const auto& [label, controls] : margins) {
    auto* l = new QLabel(QString::fromLatin1(label), marginBox);
    l->setBuddy(controls.first);
    marginLayout->addWidget(l, row, 0);
    marginLayout->addWidget(controls.first, row, 1);
    marginLayout->addWidget(controls.second, row, 2);
    marginLayout->addWidget(new QLabel(QStringLiteral("mm"), marginBox), row, 3);
    ++row;
  }

  auto* gridBox = new QGroupBox(QStringLiteral("Grid"), this);
  auto* gridLayout = new QVBoxLayout(gridBox);
  gridCheck_ = new QCheckBox(QStringLiteral("Print &grid"), gridBox);
  gridCheck_->setObjectName(QStringLiteral("25741"));
  gridLayout->addWidget(gridCheck_);

  auto* rangeBox = new QGroupBox(QStringLiteral("Range"), this);
  auto* rangeLayout = new QHBoxLayout(rangeBox);
  onlyCheck_ = new QCheckBox(QStringLiteral("&Only pages"), rangeBox);
  onlyCheck_->setObjectName(QStringLiteral("25737"));
  fromEdit_ = makeEdit("25735", rangeBox);
  toEdit_ = makeEdit("25736", rangeBox);
  fromSpin_ = new UpDownControl(QStringLiteral("25738"), QStringLiteral("Spin1"), fromEdit_, rangeBox);
  toSpin_ = new UpDownControl(QStringLiteral("25739"), QStringLiteral("Spin2"), toEdit_, rangeBox);
  rangeLayout->addWidget(onlyCheck_);
  rangeLayout->addWidget(new QLabel(QStringLiteral("From"), rangeBox));
  rangeLayout->addWidget(fromEdit_);
  rangeLayout->addWidget(fromSpin_);
  rangeLayout->addWidget(new QLabel(QStringLiteral("to"), rangeBox));
  rangeLayout->addWidget(toEdit_);
  rangeLayout->addWidget(toSpin_);

  // Kept from the original layout, hidden: the printer's name and paper, and the pages group.
  auto* pagesBox = new QGroupBox(QStringLiteral("Pages"), this);
  auto* printerBox = new QGroupBox(QStringLiteral("Printer"), this);
  auto* printerLayout = new QGridLayout(printerBox);
  // Although hidden, the name field and the paper label are still written by
  // UpdatePrinterProperties, so they have to exist.
  printerName_ = makeEdit("25727", printerBox);
  printerName_->setReadOnly(true);
  auto* paper = new QLabel(QStringLiteral("A4"), printerBox);
  paper->setObjectName(QStringLiteral("25728"));
  // Held as a plain QWidget pointer and cast back to QLabel when the paper text is written, so it
  // must stay a QLabel.
  paperLabel_ = paper;
  printerLayout->addWidget(new QLabel(QStringLiteral("&Name:"), printerBox), 0, 0);
  printerLayout->addWidget(printerName_, 0, 1);
  printerLayout->addWidget(new QLabel(QStringLiteral("Paper:"), printerBox), 1, 0);
  printerLayout->addWidget(paper, 1, 1);
  for (QWidget* w : {static_cast<QWidget*>(pagesBox), static_cast<QWidget*>(printerBox)}) {
    w->setEnabled(false);
    w->hide();
  }

  auto* previewBox = new QGroupBox(QStringLiteral("Preview"), this);
  auto* previewLayout = new QVBoxLayout(previewBox);
  preview_ = new CVTXPrintPreview(previewBox);
  preview_->setFixedSize(240, 240);
  previewLayout->addWidget(preview_);

  auto* printer = new QPushButton(QStringLiteral("&Printer..."), this);
  // event() recognises this button by its object name to choose the F1 hint, so the two must
  // change together.
  printer->setObjectName(QStringLiteral("25712"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("2"));

  grid->addWidget(scaleBox, 0, 0);
  grid->addWidget(marginBox, 1, 0);
  grid->addWidget(gridBox, 2, 0);
  grid->addWidget(rangeBox, 3, 0, 1, 2);
  grid->addWidget(previewBox, 0, 1, 3, 1);
  grid->addWidget(pagesBox, 4, 0);
  grid->addWidget(printerBox, 4, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(printer);
  grid->addLayout(buttons, 0, 2, 4, 1);

  connect(ok, &QPushButton::clicked, this, &CPrintPrevDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CPrintPrevDlg::reject);
  connect(printer, &QPushButton::clicked, this, [this] { OnPrinter(); });
  // The Apply button only takes the focus: leaving the scale field applies it.
  connect(apply, &QPushButton::clicked, this, [apply] { apply->setFocus(Qt::OtherFocusReason); });
  // Connected to clicked, which setChecked does not emit, so setting the buttons from code does
  // not run the mode switch.
  connect(calculated_, &QRadioButton::clicked, this, [this] { OnPrnSmode(0); });
  connect(preset_, &QRadioButton::clicked, this, [this] { OnPrnSmode(1); });
  connect(onlyCheck_, &QCheckBox::clicked, this, [this] { OnPrnPartial(); });
  connect(gridCheck_, &QCheckBox::clicked, this, [this](bool on) { printGrid_ = on; });
  // textChanged also fires when code sets the text. That is why writeControls blocks signals and
  // why the handlers test ready_.
  connect(topEdit_, &QLineEdit::textChanged, this, [this] { OnChangeMargin(topEdit_, top_); });
  connect(bottomEdit_, &QLineEdit::textChanged, this, [this] { OnChangeMargin(bottomEdit_, bottom_); });
  connect(leftEdit_, &QLineEdit::textChanged, this, [this] { OnChangeMargin(leftEdit_, left_); });
  connect(rightEdit_, &QLineEdit::textChanged, this, [this] { OnChangeMargin(rightEdit_, right_); });
  connect(sheetsXEdit_, &QLineEdit::textChanged, this, [this] { OnChangePrnSheets(); });
  connect(sheetsYEdit_, &QLineEdit::textChanged, this, [this] { OnChangePrnSheets(); });
  // Leaving the scale field is noticed through this filter, which sees its FocusOut event.
  scaleEdit_->installEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// Printer

void CPrintPrevDlg::SetPrinterChoice(std::optional<PrinterChoice> choice) {
  // Only the choice and the target change here. Sheet size, resolution and orientation stay those
  // of the former printer until UpdatePrinterProperties runs.
  choice_ = std::move(choice);
  printer_ = choice_ ? factory_(*choice_) : nullptr;
}

// Reopens the current printer through the new factory, so the target that is measured and the one
// that is printed on come from the same source.
void CPrintPrevDlg::SetTargetFactory(TargetFactory factory) {
  factory_ = std::move(factory);
  printer_ = choice_ ? factory_(*choice_) : nullptr;
}

// Copies the printer's geometry into the fields the layout works with. Without a printer it
// changes nothing and still returns true, so the last known sheet size stays in use.
bool CPrintPrevDlg::UpdatePrinterProperties() {
  if (!printer_) return true;
  const PrinterProperties p = printer_->Properties();
  printerName_->setText(platform::text::toQString(p.name));
  // Any value other than 2 counts as portrait.
  orientation_ = p.orientation == 2 ? 2 : 1;
  static_cast<QLabel*>(paperLabel_)
      ->setText(platform::text::toQString(
          p.formName + " - " + LoadVTXString(orientation_ == 2 ? VTXGlobalNS::IDS_PRINT_LANDSCAPE
                                                                : VTXGlobalNS::IDS_PRINT_PORTRAIT)));
  // Has to follow the orientation, which decides how the glue strips are assigned.
  applyGlue();
  offsetX_ = p.offsetX;
  offsetY_ = p.offsetY;
  printableW_ = p.printableWidth;
  printableH_ = p.printableHeight;
  // A printer that reports no size keeps the last resolution rather than dividing by nothing.
  if (p.printableWidthMM > 0 && p.printableWidth > 0) dotsPerMMX_ = p.printableWidth / p.printableWidthMM;
  if (p.printableHeightMM > 0 && p.printableHeight > 0) dotsPerMMY_ = p.printableHeight / p.printableHeightMM;
  // Page pixels become whole millimetres, rounded to nearest: 2096 pixels at 10 dots per mm give
  // 209.6, and adding 0.5 before truncation makes 210. The resolution must be updated first.
  sheetW_ = truncInt(p.pageWidth / dotsPerMMX_ + 0.5);
  sheetH_ = truncInt(p.pageHeight / dotsPerMMY_ + 0.5);
  return true;
}

// The glue widths are kept for portrait. In landscape the left and top strips trade places, and so
// do the right and bottom ones.
void CPrintPrevDlg::applyGlue() {
  if (orientation_ == 2)
    preview_->SetGlue(glueLeft_, glueTop_, glueRight_, glueBottom_);
  else
    preview_->SetGlue(glueTop_, glueLeft_, glueBottom_, glueRight_);
}

// ---------------------------------------------------------------------------------------------
// Arithmetic

void CPrintPrevDlg::SetPrintRect(const CDRect& rect) {
  // Stores the rectangle without recalculating; scale and sheet counts follow when CalcScale or
  // CalcSheets next runs.
  rect_ = rect;
  preview_->SetPrintRect(rect);
}

// The order is top, right, bottom, left, while the preview's SetMargins is called with top,
// bottom, left, right. All are ints, so a mix-up compiles silently. Nothing is recalculated here.
void CPrintPrevDlg::SetMargins(int top, int right, int bottom, int left) {
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  left_ = left;
}

// Works out the poster size from sheet size, sheet counts and glue. In fitted mode it must run
// before CalcScale, which divides this size; in preset mode it must run after CalcSheets, which
// supplies the counts.
void CPrintPrevDlg::CalcPaperSize() {
  const int gl = preview_->GetGlueLeft(), gr = preview_->GetGlueRight();
  const int gt = preview_->GetGlueTop(), gb = preview_->GetGlueBottom();
  // Sheet counts worked out for a tiny preset scale can be huge (the range check refuses them on
  // OK); the poster they make must still be a number.
  const auto poster = [](long long sheet, long long sheets, long long glue) {
    // Neighbouring sheets overlap by both glue strips, so each joint is subtracted once: 3 sheets
    // of 210 mm with strips of 10 + 10 mm make 630 - 2 * 20 = 590 mm.
    return static_cast<int>(std::clamp(sheet * sheets - glue * (sheets - 1), -1'000'000'000LL, 1'000'000'000LL));
  };
  paperW_ = poster(sheetW_, sheetsX_, gl + gr);
  paperH_ = poster(sheetH_, sheetsY_, gt + gb);
  // In fitted mode the picture is given the whole poster. In preset mode CalcSheets has already
  // passed on the smaller size that is really needed.
  if (mode_ == 0) preview_->SetPaperPrn(paperW_, paperH_);
  preview_->SetPaper({paperW_, paperH_});
  // The spins stop each margin at half the poster, so two opposite margins set with them cannot
  // use up more than the paper. Typed values are not held to this.
  topSpin_->SetRange(0, paperH_ / 2);
  bottomSpin_->SetRange(0, paperH_ / 2);
  leftSpin_->SetRange(0, paperW_ / 2);
  rightSpin_->SetRange(0, paperW_ / 2);
}

// Fits the rectangle into the poster inside its margins and keeps the tighter direction. With 160
// mm left for 20 m (8 mm per metre) and 267 mm left for 10 m (26.7), 8 wins and the scale is
// 1:125.
void CPrintPrevDlg::CalcScale() {
  const double fx = (paperW_ - left_ - right_) / rect_.Width();
  const double fy = (paperH_ - bottom_ - top_) / rect_.Height();
  const double s = 1000.0 / std::min(fx, fy);
  // No picture, or margins that leave no paper, have no scale: 0 says so, and OK refuses it.
  scale_ = finitePositive(fx) && finitePositive(fy) && finitePositive(s) ? s : 0;
  // A new layout renumbers the pages, so the range goes back to the full poster and any range
  // typed before is dropped.
  from_ = 1;
  to_ = sheetsX_ * sheetsY_;
  writeControls();
  fromSpin_->SetRange(1, to_);
  toSpin_->SetRange(1, to_);
}

// Goes the other way from CalcScale: the scale is given and the sheets follow from it. An unusable
// scale leaves the former counts and page range in place.
void CPrintPrevDlg::CalcSheets() {
  if (!finitePositive(scale_)) return;
  const auto needed = [this](double length, int a, int b) {
    // Paper needed in mm, margins included: 10 m at 1:100 is 100 mm, and margins of 25 + 25 make
    // it 150. The cap keeps the sum within int when the denominator is tiny.
    return a + b + truncInt(std::min(length * 1000.0 / scale_, 1.0e8));
  };
  const int needW = needed(rect_.Width(), left_, right_);
  const int needH = needed(rect_.Height(), bottom_, top_);
  if (mode_ == 1) preview_->SetPaperPrn(needW, needH);
  const auto sheets = [](int need, int sheet, int a, int b) {
    if (need <= sheet) return 1;
    const int step = sheet - a - b;
    if (step <= 0) return 1;
    // Each further sheet adds its size less both glue strips. For 500 mm on 210 mm sheets with 10
    // + 10 mm of glue, the step is 190 and 480 / 190 + 1 gives 3; two sheets would reach only 400
    // mm.
    return (need - a - b) / step + 1;
  };
  sheetsX_ = sheets(needW, sheetW_, preview_->GetGlueLeft(), preview_->GetGlueRight());
  sheetsY_ = sheets(needH, sheetH_, preview_->GetGlueTop(), preview_->GetGlueBottom());
  from_ = 1;
  // Multiplied as long long, because two large counts can exceed int before the cap applies.
  to_ = static_cast<int>(std::min<long long>(static_cast<long long>(sheetsX_) * sheetsY_, 1 << 30));
  writeControls();
  fromSpin_->SetRange(1, to_);
  toSpin_->SetRange(1, to_);
}

// Millimetres of paper per metre of document, so a preset of 1:100 gives 10. Fitted mode works it
// out again from paper and margins and does not read scale_. An empty rectangle or a zero
// denominator gives no finite value, so callers check the result.
double CPrintPrevDlg::ComputePrintScale() const {
  if (mode_ == 1) return 1000.0 / scale_;
  return std::min((paperW_ - left_ - right_) / rect_.Width(), (paperH_ - bottom_ - top_) / rect_.Height());
}

// Goes from document metres to poster millimetres, then to the current sheet, then to pixels
// counted from the printable area's corner. On column 1 of 210 mm sheets with 20 mm of glue in
// all, a point 200 mm across the poster lands at 200 - 190 = 10 mm; at 10 dots per mm and an
// offset of 50 that is pixel 50. Needs printScale_ and the current sheet to be set.
CPoint CPrintPrevDlg::DocToPDC(double x, double y) const {
  double ymm = (y - rect_.top) * printScale_ + top_;
  if (curRow_ != 0) ymm -= curRow_ * (sheetH_ - preview_->GetGlueBottom() - preview_->GetGlueTop());
  double xmm = (x - rect_.left) * printScale_ + left_;
  if (curColumn_ != 0) xmm -= curColumn_ * (sheetW_ - preview_->GetGlueRight() - preview_->GetGlueLeft());
  return {truncInt(xmm * dotsPerMMX_) - offsetX_, truncInt(ymm * dotsPerMMY_) - offsetY_};
}

// Takes poster millimetres that already include the margin and applies the same sheet step as
// DocToPDC; the two must stay equal or items placed through one would drift from the other.
double CPrintPrevDlg::PaperToSheetX(double x) const {
  return curColumn_ == 0 ? x : x - curColumn_ * (sheetW_ - preview_->GetGlueRight() - preview_->GetGlueLeft());
}

double CPrintPrevDlg::PaperToSheetY(double y) const {
  return curRow_ == 0 ? y : y - curRow_ * (sheetH_ - preview_->GetGlueBottom() - preview_->GetGlueTop());
}

// Truncates before subtracting the offset, as DocToPDC does, so both put the same position on the
// same pixel.
CPoint CPrintPrevDlg::SheetToPDC(double x, double y) const {
  return {truncInt(x * dotsPerMMX_) - offsetX_, truncInt(y * dotsPerMMY_) - offsetY_};
}

// Converts an extent and not a position, so margins, sheet and printer offset play no part.
CSize CPrintPrevDlg::SizeDocToPDC(double width, double height) const {
  return {truncInt(dotsPerMMX_ * printScale_ * width), truncInt(dotsPerMMY_ * printScale_ * height)};
}

// Leaves out the glue strips at inner joints, so that neighbouring sheets meet without printing
// anything twice. With 210 mm sheets and strips of 10 + 10 mm, column 0 stops at 200 mm, and
// column 1 starts at its own 10 mm, which is 190 + 10 = 200 mm on the poster. Outer edges run to
// the limit of the printable area.
QRect CPrintPrevDlg::SheetClip(int column, int row) {
  const int columns = preview_->GetColumns(), rows = preview_->GetRows();
  int l = column == 0 ? 0 : truncInt(preview_->GetGlueLeft() * dotsPerMMX_) - offsetX_;
  int r = column == columns - 1 ? printableW_
                                : truncInt((sheetW_ - preview_->GetGlueRight()) * dotsPerMMX_) - offsetX_;
  int t = row == 0 ? 0 : truncInt(preview_->GetGlueTop() * dotsPerMMY_) - offsetY_;
  int b = row == rows - 1 ? printableH_ : truncInt((sheetH_ - preview_->GetGlueBottom()) * dotsPerMMY_) - offsetY_;
  // Must come before the DocToPDC calls below, which convert for the current sheet. The sheet
  // stays current afterwards, and runPages relies on that for drawing and cut marks.
  SetCurrentSheet(column, row);
  const CPoint br = DocToPDC(rect_.right, rect_.bottom);
  const CPoint tl = DocToPDC(rect_.left, rect_.top);
  r = std::min(r, br.x);
  b = std::min(b, br.y);
  l = std::max(l, tl.x);
  t = std::max(t, tl.y);
  // Left, top, right and bottom as the edges they are: the width is right − left.
  return QRect(l, t, r - l, b - t);
}

// Builds marks only for the left and top edges, where a sheet joins an earlier one; the first
// sheet of the poster gets none. Works on the sheet that SheetClip last made current.
std::vector<CutMark> CPrintPrevDlg::CutMarks(const QRect& clip) const {
  std::vector<CutMark> marks;
  // The edges come from origin plus size, matching how SheetClip built the rectangle;
  // QRect::right() and bottom() would each give one less.
  const int L = clip.x(), T = clip.y(), R = clip.x() + clip.width(), B = clip.y() + clip.height();
  QFont labelFont(QStringLiteral("Liberation Sans"));
  // Six points in printer pixels: at 10 dots per mm, 6 * 10 * 25.4 / 72 is 21.2, so 21. At least
  // 1, since Qt refuses a pixel size of 0.
  labelFont.setPixelSize(std::max(1, truncInt(6.0 * dotsPerMMY_ * 25.4 / 72.0)));
  const int labelHeight = QFontMetrics(labelFont).height();
  const auto scissors = [](QRect rect, int angle, int align) {
    CutMark m;
    m.kind = CutMark::Kind::Scissors;
    m.rect = rect;
    m.angle = angle;
    m.align = align;
    m.text = "\"";
    return m;
  };
  if (curColumn_ > 0) {
    CutMark line;
    line.line = QLine(L - 2, 0, L - 2, printableH_);
    marks.push_back(line);
    // Corners may run right to left or bottom to top in these boxes; drawCutMarks normalises them
    // before use.
    marks.push_back(scissors(QRect(QPoint(L, T), QPoint(0, B)), 270, 0));
    marks.push_back(scissors(QRect(QPoint(0, T), QPoint(L, B)), 90, Qt::AlignRight | Qt::AlignBottom));
    CutMark label;
    label.kind = CutMark::Kind::Label;
    // One label height left of the cut line, so the turned text fills the space just beside it.
    // The rect stays null, which tells drawCutMarks to draw from this point.
    label.origin = QPoint(L - labelHeight - 2, printableH_ / 2);
    label.angle = 90;
    // Column and row numbers in the labels count from 1, while curColumn_ and curRow_ count from
    // 0.
    label.text = FormatVTXString(VTXGlobalNS::IDS_PRINT_LEFT, {std::to_string(curColumn_ + 1)});
    marks.push_back(label);
  }
  if (curRow_ > 0) {
    CutMark line;
    line.line = QLine(0, T - 2, printableW_, T - 2);
    marks.push_back(line);
    marks.push_back(scissors(QRect(QPoint(L, 0), QPoint(R, T - 2)), 0, Qt::AlignBottom));
    marks.push_back(scissors(QRect(QPoint(L, T - 2), QPoint(R, 0)), 180, Qt::AlignRight));
    CutMark label;
    label.kind = CutMark::Kind::Label;
    label.rect = QRect(QPoint(L, 0), QPoint(R, T - 4));
    label.align = Qt::AlignHCenter | Qt::AlignBottom;
    label.text = FormatVTXString(VTXGlobalNS::IDS_PRINT_UP, {std::to_string(curRow_ + 1)});
    marks.push_back(label);
  }
  return marks;
}

void CPrintPrevDlg::drawCutMarks(QPainter& painter, const std::vector<CutMark>& marks) const {
  painter.save();
  // The marks lie in the glue strips, outside the clip used for the picture.
  painter.setClipping(false);
  QPen pen(Qt::black, 1, Qt::DashDotLine);
  QFont scissorsFont(QStringLiteral("DejaVu Sans"));
  scissorsFont.setPixelSize(std::max(1, truncInt(10.0 * dotsPerMMY_ * 25.4 / 72.0)));
  // Must match the font in CutMarks, whose height decided how far the side label stands from the
  // line.
  QFont labelFont(QStringLiteral("Liberation Sans"));
  labelFont.setPixelSize(std::max(1, truncInt(6.0 * dotsPerMMY_ * 25.4 / 72.0)));
  for (const CutMark& m : marks) {
    if (m.kind == CutMark::Kind::Line) {
      painter.setPen(pen);
      painter.drawLine(m.line);
      continue;
    }
    painter.setPen(Qt::black);
    const bool isScissors = m.kind == CutMark::Kind::Scissors;
    painter.setFont(isScissors ? scissorsFont : labelFont);
    const QString text = isScissors ? QString::fromUcs4(&kScissors, 1) : platform::text::toQString(m.text);
    // Saved for each mark, so that one mark's shift and rotation do not carry over to the next.
    painter.save();
    if (!isScissors && m.rect.isNull()) {
      painter.translate(m.origin);
      // Qt turns clockwise for positive angles, while the marks count counter-clockwise, hence the
      // minus sign.
      painter.rotate(-m.angle);
      painter.drawText(QPoint(0, QFontMetrics(labelFont).ascent()), text);
    } else {
      const QRect box = m.rect.normalized();
      // A quarter turn swaps the sides of the text box: for a strip 40 wide and 300 high, the text
      // is laid out in 300 by 40 around the centre and then rotated onto the strip.
      const bool across = m.angle == 90 || m.angle == 270;
      const int w = across ? box.height() : box.width();
      const int h = across ? box.width() : box.height();
      painter.translate(box.center());
      painter.rotate(-m.angle);
      // Text larger than a narrow strip is still drawn in full instead of being cut at the box.
      painter.drawText(QRect(-w / 2, -h / 2, w, h), m.align | Qt::TextDontClip | Qt::TextSingleLine, text);
    }
    painter.restore();
  }
  painter.restore();
}

// ---------------------------------------------------------------------------------------------
// Controls

void CPrintPrevDlg::writeControls() {
  // Written quietly: sheet counts worked out for a preset scale must not refit the scale, or the
  // scale the user asked for would be lost; only typed counts refit it.
  for (QWidget* w : findChildren<QWidget*>()) w->blockSignals(true);
  calculated_->setChecked(mode_ == 0);
  preset_->setChecked(mode_ == 1);
  sheetsXEdit_->setText(QString::number(sheetsX_));
  sheetsYEdit_->setText(QString::number(sheetsY_));
  // Fifteen significant digits, because readControls later takes the scale back from this text.
  scaleEdit_->setText(QString::number(scale_, 'g', 15));
  leftEdit_->setText(QString::number(left_));
  topEdit_->setText(QString::number(top_));
  rightEdit_->setText(QString::number(right_));
  bottomEdit_->setText(QString::number(bottom_));
  gridCheck_->setChecked(printGrid_);
  onlyCheck_->setChecked(onlyPages_);
  fromEdit_->setText(QString::number(from_));
  toEdit_->setText(QString::number(to_));
  // Signals are switched on outright and not put back to their former state, so a child that a
  // caller had blocked comes out unblocked.
  for (QWidget* w : findChildren<QWidget*>()) w->blockSignals(false);
}

// Parses into local copies and stores them only when every field is good, so a bad field leaves
// all settings as they were. Stops at the first bad field, so one message is shown.
bool CPrintPrevDlg::readControls() {
  const auto readInt = [this](QLineEdit* edit, int& out, std::optional<std::pair<int, int>> range) {
    bool ok = false;
    const long long v = edit->text().trimmed().toLongLong(&ok);
    if (!ok) {
      message(LoadVTXString(VTXGlobalNS::IDS_PARSE_INT));
    } else if (range && (v < range->first || v > range->second)) {
      message(FormatVTXString(VTXGlobalNS::IDS_PARSE_INT_RANGE,
                              {std::to_string(range->first), std::to_string(range->second)}));
      ok = false;
    } else if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
      message(LoadVTXString(VTXGlobalNS::IDS_PARSE_INT));
      ok = false;
    }
    if (!ok) {
      edit->setFocus(Qt::OtherFocusReason);
      edit->selectAll();
      return false;
    }
    out = static_cast<int>(v);
    return true;
  };
  int sx = sheetsX_, sy = sheetsY_, l = left_, t = top_, r = right_, b = bottom_, f = from_, to = to_;
  if (!readInt(sheetsXEdit_, sx, std::pair{1, kMaxSheets}) || !readInt(sheetsYEdit_, sy, std::pair{1, kMaxSheets}))
    return false;
  bool ok = false;
  const double s = scaleEdit_->text().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(s)) {
    message(LoadVTXString(VTXGlobalNS::IDS_PARSE_REAL));
    scaleEdit_->setFocus(Qt::OtherFocusReason);
    return false;
  }
  if (!readInt(leftEdit_, l, std::nullopt) || !readInt(topEdit_, t, std::nullopt) ||
      !readInt(rightEdit_, r, std::nullopt) || !readInt(bottomEdit_, b, std::nullopt) ||
      !readInt(fromEdit_, f, std::nullopt) || !readInt(toEdit_, to, std::nullopt))
    return false;
  sheetsX_ = sx;
  sheetsY_ = sy;
  scale_ = s;
  SetMargins(t, r, b, l);
  from_ = f;
  to_ = to;
  mode_ = preset_->isChecked() ? 1 : 0;
  printGrid_ = gridCheck_->isChecked();
  onlyPages_ = onlyCheck_->isChecked();
  return true;
}

// With an empty sink the text is dropped silently; the callers still refuse the action.
void CPrintPrevDlg::message(const std::string& text) {
  if (message_) message_(text);
}

// Fitted mode: the sheet counts are the input and the scale is a result. Only the editing state
// changes; mode_ and the figures are left to the caller.
void CPrintPrevDlg::SetCalcScale() {
  sheetsXEdit_->setReadOnly(false);
  sheetsYEdit_->setReadOnly(false);
  scaleEdit_->setReadOnly(true);
  sheetsXSpin_->setEnabled(true);
  sheetsYSpin_->setEnabled(true);
}

void CPrintPrevDlg::SetCustomScale() {
  sheetsXEdit_->setReadOnly(true);
  sheetsYEdit_->setReadOnly(true);
  scaleEdit_->setReadOnly(false);
  sheetsXSpin_->setEnabled(false);
  sheetsYSpin_->setEnabled(false);
}

// Sets the flag and the fields together, so the range can be edited exactly when it is in force.
void CPrintPrevDlg::EnableFromTo(bool on) {
  onlyPages_ = on;
  fromEdit_->setReadOnly(!on);
  toEdit_->setReadOnly(!on);
  fromSpin_->setEnabled(on);
  toSpin_->setEnabled(on);
}

// Brings fields, printer measurements and preview into step each time the dialog is opened. Mode,
// scale and sheet counts carry over from the last run, while the page range starts anew.
void CPrintPrevDlg::OnInitDialog() {
  ready_ = false;
  // Goes back to one copy at each opening; choosing a printer in the dialog can raise it again.
  copies_ = 1;
  onlyPages_ = false;
  writeControls();
  sheetsXSpin_->SetRange(1, 1000);
  sheetsYSpin_->SetRange(1, 1000);
  // Has to precede the preview's set-up, which takes the sheet size measured here.
  UpdatePrinterProperties();
  preview_->Initialize({210, 297}, {sheetW_, sheetH_}, top_, bottom_, left_, right_);
  if (mode_ == 0) {
    SetCalcScale();
    CalcPaperSize();
    CalcScale();
  } else {
    SetCustomScale();
    CalcSheets();
    CalcPaperSize();
  }
  ready_ = true;
  EnableFromTo(false);
  // setChecked does not emit clicked, so OnPrnPartial does not run and the box stays in step with
  // onlyPages_.
  onlyCheck_->setChecked(false);
}

void CPrintPrevDlg::OnPrinter() {
  if (!chooser_) return;
  const PrinterChoice current = choice_ ? *choice_ : PrinterChoice{};
  const std::optional<PrinterChoice> chosen = chooser_(this, current);
  // Cancelling the chooser leaves printer, copies and layout untouched.
  if (!chosen) return;
  SetPrinterChoice(*chosen);
  copies_ = std::max(1, chosen->copies);
  // The new printer may have another sheet size or orientation, so it is measured before the
  // layout is worked out again.
  UpdatePrinterProperties();
  applyGlue();
  preview_->SetSheet({sheetW_, sheetH_});
  if (mode_ == 0) {
    CalcPaperSize();
    CalcScale();
  } else {
    CalcSheets();
    CalcPaperSize();
  }
}

void CPrintPrevDlg::OnChangeMargin(QLineEdit* edit, int& field) {
  if (!ready_) return;
  const int value = leadingNumber(edit->text());
  // Text changes that leave the number alone, such as "25" to "25x", cause no recalculation and no
  // rewriting of the field.
  if (value == field) return;
  field = value;
  // In fitted mode the poster keeps its size and only the scale gives way. In preset mode the
  // scale holds, so wider margins can need more sheets and hence a larger poster.
  if (mode_ == 0) {
    CalcScale();
  } else {
    CalcSheets();
    CalcPaperSize();
  }
  preview_->SetMargins(top_, bottom_, left_, right_);
}

// Switches which fields can be edited but keeps the current figures; they change with the next
// edit that recalculates.
void CPrintPrevDlg::OnPrnSmode(int mode) {
  if (mode == mode_) return;
  mode_ = mode;
  if (mode == 0)
    SetCalcScale();
  else
    SetCustomScale();
}

// Runs for typed or stepped counts only, as writeControls blocks the signal for its own writes.
void CPrintPrevDlg::OnChangePrnSheets() {
  if (!ready_) return;
  if (!readControls()) return;
  CalcPaperSize();
  CalcScale();
}

void CPrintPrevDlg::OnKillfocusPrnScale() {
  if (!ready_ || !readControls()) return;
  // By now readControls has stored the entered scale. Returning here keeps the last sheet layout,
  // and in preset mode accept refuses such a scale again.
  if (!(scale_ > 0)) {
    message(LoadVTXString(VTXGlobalNS::IDS_PRINT_INCORRECT_SCALE));
    return;
  }
  CalcSheets();
  CalcPaperSize();
}

void CPrintPrevDlg::OnPrnPartial() { EnableFromTo(!onlyPages_); }

bool CPrintPrevDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scaleEdit_ && event->type() == QEvent::FocusOut) OnKillfocusPrnScale();
  // The event is passed on, so the edit still handles its own loss of focus.
  return QDialog::eventFilter(watched, event);
}

bool CPrintPrevDlg::event(QEvent* event) {
  // Qt hands a key press up to the dialog only when the focused child has ignored it.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
    QWidget* focus = focusWidget();
    const bool printer = focus && focus->objectName() == QLatin1String("25712");
    Hemlo::ShowHint(this,
                    LoadVTXString(printer ? VTXGlobalNS::IDS_PRINT_HELP_PRINTER : VTXGlobalNS::IDS_PRINT_HELP_NONE),
                    QCursor::pos());
  }
  return QDialog::event(event);
}

void CPrintPrevDlg::accept() {
  // Reads the fields again because margins and page range may hold text that the handlers did not
  // check.
  if (!readControls()) return;
  const double scale = ComputePrintScale();
  // Tests the rectangle, the print scale and its denominator, so that PrintRect gets a finite,
  // positive scale. Returning before QDialog::accept is what keeps the dialog open.
  if (!(rect_.Width() > 0 && rect_.Height() > 0) || !finitePositive(scale) || !finitePositive(mode_ == 1 ? scale_ : 1000.0 / scale)) {
    message(LoadVTXString(VTXGlobalNS::IDS_PRINT_INCORRECT_SCALE));
    return;
  }
  QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Print runs

void CPrintPrevDlg::PrinterSetup() {
  if (!choice_) {
    message(LoadVTXString(VTXGlobalNS::IDS_PRINT_SETUP_NO_PRINTER));
    return;
  }
  ready_ = false;
  // Margins must be loaded before OnInitDialog, which writes them into the controls and bases the
  // layout on them.
  loadRecord();
  OnInitDialog();
  (void)runner_(*this);
  ready_ = false;
  storeRecord();
}

// Only the margins are taken from the record; the orientation comes from the printer, though
// storeRecord writes it back. Without a document the margins already set are kept.
void CPrintPrevDlg::loadRecord() {
  if (!document_) return;
  const CVTXPrintRecord& r = document_->GetPrintRecord();
  SetMargins(r.topMargin, r.rightMargin, r.bottomMargin, r.leftMargin);
}

void CPrintPrevDlg::storeRecord() {
  if (!document_) return;
  // What was edited stays, OK or not, and the next save of the document keeps the margins.
  CVTXPrintRecord& r = document_->GetPrintRecord();
  r.topMargin = top_;
  r.rightMargin = right_;
  r.bottomMargin = bottom_;
  r.leftMargin = left_;
  r.orientation = static_cast<std::int16_t>(orientation_);
}

// With a document present, its recorded margins replace any set through SetMargins before the
// call. The result is also false when a target cannot be made or a job cannot be started or ended.
bool CPrintPrevDlg::PrintRect(const CDRect& rect) {
  if (!choice_) {
    message(LoadVTXString(VTXGlobalNS::IDS_PRINT_NO_PRINTER));
    return false;
  }
  ready_ = false;
  SetPrintRect(rect);
  loadRecord();
  OnInitDialog();
  const int result = runner_(*this);
  ready_ = false;
  // Comes before the test of the result, so margins edited in a cancelled dialog are kept too.
  storeRecord();
  if (result != QDialog::Accepted) return false;

  // Restores the cursor in its destructor, so each early return below does so as well.
  struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  } wait;
  // Fixed before any page is drawn, because DocToPDC and SizeDocToPDC multiply by it.
  printScale_ = ComputePrintScale();
  if (!finitePositive(printScale_)) return false;
  std::unique_ptr<PrintTarget> target = factory_(*choice_);
  if (!target) return false;
  const std::string title = title_ ? title_() : std::string();
  // Each copy is a job of its own. If one fails while its pages are printed, it is aborted and no
  // further copies are started; those finished earlier are not undone.
  for (int copy = 1; copy <= copies_; ++copy) {
    const std::string name = FormatVTXString(VTXGlobalNS::IDS_PRINT_COPY, {title, std::to_string(copy)});
    if (!target->StartJob(name, copy, copies_)) return false;
    if (!runPages(*target)) {
      target->Abort();
      return false;
    }
    if (!target->EndJob()) return false;
  }
  return true;
}

bool CPrintPrevDlg::runPages(PrintTarget& target) {
  const int columns = preview_->GetColumns(), rows = preview_->GetRows();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // Pages are numbered from 1 along each row, then down: with 3 sheets across, the first sheet
      // of the second row is page 4.
      const int page = r * sheetsX_ + c + 1;
      if (onlyPages_ && (page < from_ || page > to_)) continue;
      // Also makes this sheet current, so it must come before the document draws and before
      // CutMarks is called.
      const QRect clip = SheetClip(c, r);
      if (!target.StartPage()) return false;
      QPainter& painter = target.Painter();
      target.SetClip(clip);
      if (document_) {
        platform::gfx::PainterCanvas canvas(painter);
        document_->Print(canvas, rect_);
      }
      // Lifted before the cut marks, which go into the strips outside the clip.
      target.ResetClip();
      drawCutMarks(painter, CutMarks(clip));
      if (!target.EndPage()) return false;
    }
  }
  return true;
}
