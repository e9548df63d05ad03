/*
 * Runs print jobs on a system printer or into files behind one interface, and lets the user choose
 * between them. A PrinterChoice comes from the settings or the dialog, and MakePrintTarget turns
 * it into a target by whether a printer is named. A job then goes StartJob, StartPage, drawing
 * through Painter, EndPage for each sheet, and EndJob. Abort drops an open job and also runs at
 * the start of a job and on destruction, so it has to leave a finished one alone.
 */
#include "engine/document/print_target.h"

#include "engine/document/utilities.h"
#include "platform/settings/store.h"
#include "platform/text/qstring.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSpinBox>
#include <QStandardPaths>

#include <algorithm>

namespace {

// The margins are zero, so for a file the printable area is the whole page and the offsets in its
// properties are 0.
QPageLayout layoutOf(const PrinterChoice& choice) {
  return QPageLayout(QPageSize(choice.pageSize),
                     choice.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                     QPageLayout::Millimeter);
}

// A value out of range is replaced, not moved to the nearest limit: both 50 and 5000 become 300.
int validDpi(int dpi) { return dpi >= 72 && dpi <= 2400 ? dpi : 300; }

// A printer's measures from its page layout: the whole page and its printable area in device
// units, the printable area in millimetres.
PrinterProperties propertiesOf(const std::string& name, const QPageLayout& layout, const QRect& full,
                               const QRect& paint, const QRectF& paintMM) {
  PrinterProperties p;
  p.name = name;
  p.formName = platform::text::fromQString(layout.pageSize().name());
  p.orientation = layout.orientation() == QPageLayout::Landscape ? 2 : 1;
  p.offsetX = paint.left() - full.left();
  p.offsetY = paint.top() - full.top();
  p.printableWidth = paint.width();
  p.printableHeight = paint.height();
  p.printableWidthMM = paintMM.width();
  p.printableHeightMM = paintMM.height();
  p.pageWidth = full.width();
  p.pageHeight = full.height();
  return p;
}

bool endsWithPng(const std::string& file) {
  return QFileInfo(platform::text::toQString(file)).suffix().compare("png", Qt::CaseInsensitive) == 0;
}

// Writes a job as one PDF (one page per sheet) or as PNG images (one per sheet).
class FilePrintTarget final : public PrintTarget {
 public:
  explicit FilePrintTarget(PrinterChoice choice) : choice_(std::move(choice)) {
    // Corrected once here, so that the measures from Properties and the pages of a job use the
    // same resolution.
    choice_.dpi = validDpi(choice_.dpi);
    png_ = endsWithPng(choice_.file);
  }
  // Ends the painter while the device it draws on still exists, and discards a job that never
  // reached EndJob.
  ~FilePrintTarget() override { Abort(); }

  PrinterProperties Properties() const override {
    const QPageLayout layout = layoutOf(choice_);
    return propertiesOf(choice_.file, layout, layout.fullRectPixels(choice_.dpi), layout.paintRectPixels(choice_.dpi),
                        layout.paintRect(QPageLayout::Millimeter));
  }

  bool StartJob(const std::string& name, int copy, int copies) override {
    Abort();
    path_ = platform::text::toQString(PrintFileForCopy(choice_.file, copy, copies));
    page_ = 0;
    if (!png_) {
      pdf_ = std::make_unique<QPdfWriter>(path_);
      pdf_->setTitle(platform::text::toQString(name));
      pdf_->setResolution(choice_.dpi);
      pdf_->setPageLayout(layoutOf(choice_));
    }
    return true;
  }

  bool StartPage() override {
    ++page_;
    if (pdf_) {
      // One painter stays active through the whole PDF: it begins with the first page, and later
      // pages only ask the writer for a new one. PNG output begins the painter anew on a fresh
      // image for each page.
      if (page_ == 1) return painter_.begin(pdf_.get());
      return painter_.isActive() && pdf_->newPage();
    }
    const QPageLayout layout = layoutOf(choice_);
    const QRect paint = layout.paintRectPixels(choice_.dpi);
    image_ = QImage(paint.size(), QImage::Format_RGB32);
    // The image is null when its memory cannot be allocated, and a painter could not begin on it.
    if (image_.isNull()) return false;
    image_.fill(Qt::white);
    // Dots per inch become dots per metre, rounded: 300 / 0.0254 + 0.5 = 11811.5, stored as 11811.
    image_.setDotsPerMeterX(static_cast<int>(choice_.dpi / 0.0254 + 0.5));
    image_.setDotsPerMeterY(static_cast<int>(choice_.dpi / 0.0254 + 0.5));
    return painter_.begin(&image_);
  }

  QPainter& Painter() override { return painter_; }
  void SetClip(const QRect& clip) override { painter_.setClipRect(clip); }
  void ResetClip() override { painter_.setClipping(false); }

  bool EndPage() override {
    // A PDF page stays open here; the next newPage or the end of the job closes it.
    if (pdf_) return painter_.isActive();
    painter_.end();
    const QFileInfo info(path_);
    // The page number goes before the last extension: page 3 of out/poster-2.png is saved as
    // out/poster-2_p3.png. Even a single sheet gets its _p1.
    const QString file = info.path() + '/' + info.completeBaseName() + QStringLiteral("_p%1.").arg(page_) + info.suffix();
    const bool ok = image_.save(file, "PNG");
    image_ = QImage();
    return ok;
  }

  bool EndJob() override {
    bool ok = true;
    if (pdf_) {
      // A PDF job without pages fails here, because its painter was never begun.
      ok = painter_.isActive() && painter_.end();
      // Without a writer, a later Abort no longer sees an open job and keeps the finished file.
      pdf_.reset();
    }
    return ok;
  }

  void Abort() override {
    if (painter_.isActive()) painter_.end();
    // A half-written PDF is no print: it goes.
    if (pdf_) {
      pdf_.reset();
      // Removed only once a page was started; before that the job has drawn nothing, and a file
      // already at this path is kept.
      if (page_ > 0) QFile::remove(path_);
    }
    image_ = QImage();
  }

 private:
  PrinterChoice choice_;
  bool png_ = false;
  QString path_;
  int page_ = 0;
  std::unique_ptr<QPdfWriter> pdf_;
  QImage image_;
  // Declared after the writer and the image, so it is destroyed before the devices it paints on.
  QPainter painter_;
};

// A printer of the system. Each copy is a job of its own, as the file printer writes a file per
// copy; a printer that goes away or refuses a page ends the job as a failure.
class SystemPrintTarget final : public PrintTarget {
 public:
  explicit SystemPrintTarget(PrinterChoice choice) : choice_(std::move(choice)), printer_(QPrinter::HighResolution) {
    choice_.dpi = validDpi(choice_.dpi);
    // The name is set before resolution and layout, since switching to another printer may change
    // both.
    printer_.setPrinterName(platform::text::toQString(choice_.printer));
    printer_.setResolution(choice_.dpi);
    printer_.setPageLayout(layoutOf(choice_));
  }
  ~SystemPrintTarget() override { Abort(); }

  PrinterProperties Properties() const override {
    // In QPrinter's terms paperRect is the whole sheet and pageRect its printable part. Both are
    // asked of the printer, which may not follow the chosen layout exactly.
    return propertiesOf(choice_.printer, printer_.pageLayout(), printer_.paperRect(QPrinter::DevicePixel).toRect(),
                        printer_.pageRect(QPrinter::DevicePixel).toRect(), printer_.pageRect(QPrinter::Millimeter));
  }

  bool StartJob(const std::string& name, int, int) override {
    Abort();
    // A printer removed since it was chosen: the toolkit would quietly print to nowhere.
    const QString printer = platform::text::toQString(choice_.printer);
    // QPrinter ignores a name it does not know and stays on the printer it had, so isValid alone
    // could be answering for a different one. Looking up the chosen name settles that.
    if (!printer_.isValid() || QPrinterInfo::printerInfo(printer).isNull() ||
        printer_.outputFormat() != QPrinter::NativeFormat)
      return false;
    printer_.setDocName(platform::text::toQString(name));
    page_ = 0;
    return true;
  }

  bool StartPage() override {
    ++page_;
    if (page_ == 1) return painter_.begin(&printer_);
    return painter_.isActive() && printer_.newPage() && printer_.printerState() != QPrinter::Error;
  }

  QPainter& Painter() override { return painter_; }
  void SetClip(const QRect& clip) override { painter_.setClipRect(clip); }
  void ResetClip() override { painter_.setClipping(false); }
  bool EndPage() override { return painter_.isActive() && printer_.printerState() != QPrinter::Error; }

  bool EndJob() override {
    const bool ok = painter_.isActive() && painter_.end();
    page_ = 0;
    // The state is read after the painter has ended, so an error raised while finishing the job
    // still counts.
    return ok && printer_.printerState() != QPrinter::Error;
  }

  void Abort() override {
    // After EndJob the painter is inactive, so the calls from StartJob and the destructor do not
    // touch a job already handed over.
    if (!painter_.isActive()) return;
    // Nothing of a broken job reaches the printer.
    printer_.abort();
    // Comes after the abort, because ending the painter first would complete the job normally.
    painter_.end();
    page_ = 0;
  }

 private:
  PrinterChoice choice_;
  QPrinter printer_;
  QPainter painter_;
  int page_ = 0;
};

}  // namespace

std::vector<std::string> SystemPrinters() {
  std::vector<std::string> names;
  const QString standard = QPrinterInfo::defaultPrinterName();
  if (!standard.isEmpty()) names.push_back(platform::text::fromQString(standard));
  for (const QString& name : QPrinterInfo::availablePrinterNames())
    if (name != standard) names.push_back(platform::text::fromQString(name));
  return names;
}

// Does not check that the named printer exists; for a missing one StartJob returns false.
std::unique_ptr<PrintTarget> MakePrintTarget(const PrinterChoice& choice) {
  if (choice.printer.empty()) return MakeFilePrintTarget(choice);
  return std::make_unique<SystemPrintTarget>(choice);
}

std::optional<PrinterChoice> DefaultPrinterChoice() {
  using namespace platform::settings;
  std::string file;
  const Status status = RegKey(Store::user(), Hive::CurrentUser, VTXGlobalNS::kSettingsKey).readText("PrintFile", file);
  // An empty setting means no printer at all, whereas one that cannot be read falls through to the
  // default file.
  if (status == Status::Ok && file.empty()) return std::nullopt;
  if (status != Status::Ok) {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents folder the file goes to the current directory, as ./print.pdf.
    file = platform::text::fromQString((docs.isEmpty() ? QStringLiteral(".") : docs) + QStringLiteral("/print.pdf"));
  }
  PrinterChoice choice;
  choice.file = file;
  return choice;
}

std::string PrintFileForCopy(const std::string& file, int copy, int copies) {
  if (copies <= 1) return file;
  const std::string suffix = "-" + std::to_string(copy);
  const std::size_t slash = file.find_last_of('/');
  const std::size_t dot = file.rfind('.');
  // The suffix goes at the end when the name has no extension: the only dot belongs to a folder,
  // as in my.dir/poster, or the name starts with it. Without a slash, npos + 1 wraps to 0, so the
  // last test also catches a leading dot there. Otherwise copy 2 of out/poster.pdf becomes
  // out/poster-2.pdf.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return file + suffix;
  return file.substr(0, dot) + suffix + file.substr(dot);
}

std::unique_ptr<PrintTarget> MakeFilePrintTarget(const PrinterChoice& choice) {
  return std::make_unique<FilePrintTarget>(choice);
}

std::optional<PrinterChoice> ChoosePrinter(QWidget* parent, const PrinterChoice& current) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Print Setup"));
  auto* form = new QFormLayout(&dialog);
  // The file first, then the system's printers.
  auto* printer = new QComboBox(&dialog);
  printer->setObjectName(QStringLiteral("printer"));
  // The file entry has to stay at index 0 with empty data: the lambda below tests the index, and
  // the empty name later makes MakePrintTarget choose the file.
  printer->addItem(QStringLiteral("File (PDF or PNG)"), QString());
  for (const std::string& name : SystemPrinters()) {
    printer->addItem(platform::text::toQString(name), platform::text::toQString(name));
    // If the current printer is no longer listed, the combo box stays on the file entry.
    if (name == current.printer) printer->setCurrentIndex(printer->count() - 1);
  }
  auto* file = new QLineEdit(platform::text::toQString(current.file), &dialog);
  file->setObjectName(QStringLiteral("file"));
  const auto fileOnlyForFile = [printer, file] { file->setEnabled(printer->currentIndex() == 0); };
  QObject::connect(printer, &QComboBox::currentIndexChanged, &dialog, fileOnlyForFile);
  fileOnlyForFile();
  auto* paper = new QComboBox(&dialog);
  for (const QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::A3, QPageSize::A5, QPageSize::Letter, QPageSize::Legal}) {
    paper->addItem(QPageSize(id).name(), static_cast<int>(id));
    // A size missing from the list leaves the first entry, A4, selected; likewise a resolution
    // missing below leaves 150.
    if (id == current.pageSize) paper->setCurrentIndex(paper->count() - 1);
  }
  auto* orientation = new QComboBox(&dialog);
  orientation->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
  orientation->setCurrentIndex(current.orientation == 2 ? 1 : 0);
  auto* copies = new QSpinBox(&dialog);
  copies->setRange(1, 999);
  copies->setValue(std::max(1, current.copies));
  auto* dpi = new QComboBox(&dialog);
  for (const int d : {150, 300, 600}) {
    dpi->addItem(QString::number(d), d);
    if (d == current.dpi) dpi->setCurrentIndex(dpi->count() - 1);
  }
  form->addRow(QStringLiteral("&Printer:"), printer);
  form->addRow(QStringLiteral("&File:"), file);
  form->addRow(QStringLiteral("&Paper:"), paper);
  form->addRow(QStringLiteral("&Orientation:"), orientation);
  form->addRow(QStringLiteral("&Copies:"), copies);
  form->addRow(QStringLiteral("&Resolution:"), dpi);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  // The dialog lives on the stack and owns its widgets, so their values can still be read after it
  // closes.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  PrinterChoice choice;
  choice.printer = platform::text::fromQString(printer->currentData().toString());
  // Kept even when a system printer is chosen, so the path is there again when the dialog is next
  // opened with this choice.
  choice.file = platform::text::fromQString(file->text());
  choice.pageSize = static_cast<QPageSize::PageSizeId>(paper->currentData().toInt());
  choice.orientation = orientation->currentIndex() == 1 ? 2 : 1;
  choice.copies = copies->value();
  choice.dpi = dpi->currentData().toInt();
  return choice;
}
