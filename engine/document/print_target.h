#pragma once
// Printers: a system printer (through the desktop's print service, CUPS), or a file, one PDF with a
// page per sheet or one PNG image per sheet. The print dialog sees a printer only through
// PrintTarget, so tests put a recording printer in its place.

#include <QPageSize>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QWidget;

// What the print settings need to know of a printer, in its device units.
struct PrinterProperties {
  std::string name;      // shown in the dialog's printer name field
  std::string formName;  // "A4"
  int orientation = 1;   // 1 portrait, 2 landscape
  // Where the printable area starts on the physical page.
  int offsetX = 0;
  int offsetY = 0;
  // The printable area.
  int printableWidth = 0;
  int printableHeight = 0;
  double printableWidthMM = 0;
  double printableHeightMM = 0;
  // The physical page.
  int pageWidth = 0;
  int pageHeight = 0;
};

// One printer: it measures itself and runs jobs of pages.
class PrintTarget {
 public:
  virtual ~PrintTarget() = default;
  virtual PrinterProperties Properties() const = 0;
  // A job of copy `copy` (1-based) of `copies`; false when it cannot start.
  virtual bool StartJob(const std::string& name, int copy, int copies) = 0;
  // A new page; false when it cannot be started.
  virtual bool StartPage() = 0;
  // The page's painter, valid from StartPage to EndPage; device units, origin at the printable
  // area's corner.
  virtual QPainter& Painter() = 0;
  virtual void SetClip(const QRect& clip) = 0;
  virtual void ResetClip() = 0;
  // False when the page could not be written: the job must then be aborted.
  virtual bool EndPage() = 0;
  virtual bool EndJob() = 0;
  virtual void Abort() = 0;
};

// The printer's settings, chosen in the printer dialog.
struct PrinterChoice {
  std::string printer;  // a system printer's name (system code page); empty: the file below
  std::string file;     // system code page; ".png" writes images, anything else a PDF
  QPageSize::PageSizeId pageSize = QPageSize::A4;
  int orientation = 1;  // 1 portrait, 2 landscape
  int copies = 1;
  int dpi = 300;

  friend bool operator==(const PrinterChoice&, const PrinterChoice&) = default;
};

// The printer named by the engine setting Settings\PrintFile: print.pdf in the user's documents
// folder when the setting is absent; none when it is empty.
std::optional<PrinterChoice> DefaultPrinterChoice();

// The file of copy `copy` of `copies`: "-n" goes before the extension when there are several.
std::string PrintFileForCopy(const std::string& file, int copy, int copies);

std::unique_ptr<PrintTarget> MakeFilePrintTarget(const PrinterChoice& choice);
// The system printer the choice names, else the file.
std::unique_ptr<PrintTarget> MakePrintTarget(const PrinterChoice& choice);

// The system's printers by name (system code page), the default one first.
std::vector<std::string> SystemPrinters();

// Our printer dialog (printer or file, paper, orientation, copies, resolution); nothing when
// cancelled.
using PrinterChooser = std::function<std::optional<PrinterChoice>(QWidget* parent, const PrinterChoice& current)>;
std::optional<PrinterChoice> ChoosePrinter(QWidget* parent, const PrinterChoice& current);
