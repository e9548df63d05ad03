// The toolkit's dialogs standing in for the platform's common dialogs.

#include "main/map/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>

#include "platform/sys/messagebox.h"
#include "platform/sys/path.h"
#include "platform/sys/shell.h"
#include "platform/text/cp1251.h"

namespace torvel_map {

namespace {

// Texts reach this backend in the system code page and go through UTF-16 into the toolkit's
// strings; nearly every caption, filter and path handed to a dialog here passes through this
// function.
QString shown(std::string_view text) { return QString::fromStdU16String(platform::text::toUtf16(text)); }

// Null when no window of the program is active; the dialog then opens without a parent. The owner
// number in the requests plays no part.
QWidget* ownerWindow() { return QApplication::activeWindow(); }

// "desc\0a;b;\0desc2\0*.*\0\0" as the toolkit's filters "desc (a b)".
QStringList nameFilters(const std::string& filter) {
  // Pieces are cut at each NUL, and an empty piece ends the list: that is how the double NUL at
  // the end of the filter is recognised.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < filter.size()) {
    const std::size_t nul = filter.find('\0', start);
    if (nul == std::string::npos || nul == start) break;
    parts.push_back(filter.substr(start, nul - start));
    start = nul + 1;
  }
  QStringList out;
  // Pieces go in pairs, so a last description without patterns is dropped.
  // "JPEG\0*.jpg;*.jpeg;\0All\0*.*\0\0" gives "JPEG (*.jpg *.jpeg)" and "All (*.*)"; skipping
  // empty parts removes the one after the closing semicolon.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = shown(parts[i + 1]).split(';', Qt::SkipEmptyParts);
    out << shown(parts[i]) + " (" + patterns.join(' ') + ")";
  }
  return out;
}

// The chosen path into the request's buffers; false when it does not fit them.
bool fill(FileRequest& r, const QString& chosen) {
  // The toolkit returns an empty name on a cancel.
  if (chosen.isEmpty()) return false;
  const std::string path = platform::sys::systemPath(chosen.toStdString());
  const std::string name = platform::sys::systemPath(QFileInfo(chosen).fileName().toStdString());
  // At most 254 bytes pass, so the padding below leaves at least one NUL, which takeChoice needs
  // to find the end of the text. The check stands before the first write, so a refused path leaves
  // the request as it was.
  if (path.size() >= FileRequest::kBufferLength) return false;
  r.file = path;
  r.file.resize(FileRequest::kBufferLength, '\0');
  r.fileTitle = name;
  r.fileTitle.resize(FileRequest::kBufferLength, '\0');
  return true;
}

int fileDialog(FileRequest& r, bool save) {
  constexpr std::int32_t kOverwritePrompt = 0x2;
  // The name ends at the first NUL; a buffer filled to its last byte has none and is taken whole.
  const std::string initialName = r.file.substr(0, r.file.find('\0'));
  QString start = shown(platform::sys::nativePath(r.initialDir));
  if (!initialName.empty()) start += "/" + shown(initialName);
  const QStringList filters = nameFilters(r.filter);
  QString selected;
  // The index counts from 1: 2 picks filters[1]. Zero or a number past the list leaves the choice
  // of filter to the toolkit.
  if (r.filterIndex >= 1 && r.filterIndex <= filters.size()) selected = filters[r.filterIndex - 1];
  QFileDialog::Options options;
  // The toolkit asks before overwriting unless told not to, so the question is switched off when
  // the caller's flags lack that bit.
  if (save && !(r.flags & kOverwritePrompt)) options |= QFileDialog::DontConfirmOverwrite;
  const QString chosen = save ? QFileDialog::getSaveFileName(ownerWindow(), shown(r.title), start,
                                                             filters.join(";;"), &selected, options)
                              : QFileDialog::getOpenFileName(ownerWindow(), shown(r.title), start,
                                                             filters.join(";;"), &selected, options);
  // A cancel and a path too long for the buffer both come back as 0, and the caller cannot tell
  // them apart.
  return fill(r, chosen) ? 1 : 0;
}

class QtBackend final : public DialogsBackend {
 public:
  int OpenFile(FileRequest& r) override { return fileDialog(r, false); }
  int SaveFile(FileRequest& r) override { return fileDialog(r, true); }

  bool ChooseColor(std::int32_t, std::int32_t, std::uint32_t& colour) override {
    // Red sits in the low byte: 0x123456 is red 0x56, green 0x34, blue 0x12. The result is packed
    // in the same order.
    const QColor initial(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    const QColor c = QColorDialog::getColor(initial, ownerWindow());
    // A cancel yields an invalid colour; the caller's value then stays.
    if (!c.isValid()) return false;
    colour = static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
             (static_cast<std::uint32_t>(c.blue()) << 16);
    return true;
  }

  bool ChooseFont(std::int32_t, FontChoice& f) override {
    QFont initial(shown(f.name));
    // Sizes travel in tenths, so 140 is 14 points; zero or less keeps the toolkit's default size.
    if (f.tenthsOfPoint > 0) initial.setPointSizeF(f.tenthsOfPoint / 10.0);
    initial.setBold(f.bold);
    initial.setItalic(f.italic);
    initial.setUnderline(f.underline);
    initial.setStrikeOut(f.strikeOut);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, ownerWindow());
    // A font comes back even on a cancel, so only this flag tells whether to copy it.
    if (!ok) return false;
    f.name = platform::text::fromUtf16(chosen.family().toStdU16String());
    // 12.5 points become 125; the cast cuts off anything finer than a tenth.
    f.tenthsOfPoint = static_cast<std::int32_t>(chosen.pointSizeF() * 10);
    f.bold = chosen.bold();
    f.italic = chosen.italic();
    f.underline = chosen.underline();
    f.strikeOut = chosen.strikeOut();
    return true;
  }

  bool BrowseFolder(std::int32_t, const std::string& top, const std::string& prompt, std::int32_t,
                    std::string& path) override {
    const QString chosen =
        QFileDialog::getExistingDirectory(ownerWindow(), shown(prompt), shown(platform::sys::nativePath(top)));
    if (chosen.isEmpty()) return false;
    path = platform::sys::systemPath(chosen.toStdString());
    return true;
  }

  bool PrintDialog(std::int32_t, std::int32_t, bool& confirmed, std::string& error) override {
    // Checked before the dialog is built, so the caller gets a text to show; confirmed is not
    // touched on this path.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
      error = "No printers are installed.";
      return false;
    }
    QPrinter printer;
    QPrintDialog dialog(&printer, ownerWindow());
    confirmed = dialog.exec() == QDialog::Accepted;
    // True says only that the dialog was shown; whether it was accepted is in confirmed.
    return true;
  }

  void About(std::int32_t, const std::string& appName, const std::string& prompt) override {
    // ShowAbout sends an empty name as a single NUL; cutting at the first NUL turns it back into
    // an empty text.
    const std::string name = appName.substr(0, appName.find('\0'));
    QMessageBox::about(ownerWindow(), shown(name), shown(name) + "\n" + shown(prompt));
  }

  void Warning(const std::string& text, const std::string& title) override {
    platform::sys::MessageBoxRequest request;
    request.text = text;
    request.title = title;
    request.icon = platform::sys::MsgIcon::Exclamation;
    platform::sys::messageBox(request, ownerWindow());
  }

  bool OpenHelp(const std::string& helpFile) override {
    // Any result other than Started counts as a failure, which ShowHelp turns into a warning.
    return platform::sys::shellOpen({helpFile, {}, {}}) == platform::sys::ShellResult::Started;
  }
};

}  // namespace

// The backend class is local to this file, so this is the way to obtain one; each call makes a new
// object that the caller owns.
std::unique_ptr<DialogsBackend> QtDialogsBackend() { return std::make_unique<QtBackend>(); }

}  // namespace torvel_map
