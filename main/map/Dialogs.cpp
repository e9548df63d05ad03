#include "main/map/Dialogs.h"

#include <cmath>

#include "main/shell/torvel_main.h"

namespace torvel_map {

namespace {

// No hook procedure and no template: the toolkit's dialogs have neither.
constexpr std::int32_t kHookAndTemplateBits = 0x20 | 0x40 | 0x80;
constexpr std::int32_t kColorFlagsMask = 0xF;
constexpr std::int32_t kPrinterFlagsMask = 0x1C0FFF;
// Folder browsing: file-system folders only, unless the caller asks for more.
constexpr std::int32_t kBrowseFolders = 1;
constexpr std::int32_t kBrowseMask = 0x7001;
constexpr std::int32_t kBrowseWider = 0x1000;
constexpr std::size_t kFolderBuffer = 260;

// The text before the first NUL of a buffer; nothing when it holds none.
bool beforeNul(const std::string& buffer, std::string& out) {
  const std::size_t nul = buffer.find('\0');
  if (nul == std::string::npos) return false;
  out = buffer.substr(0, nul);
  return true;
}

}  // namespace

Dialogs::Dialogs(DialogsBackend* backend)
    : backend_(backend ? *backend : *(own_ = QtDialogsBackend())) {}

Dialogs::~Dialogs() = default;

FileRequest Dialogs::PrepareFileRequest() const {
  FileRequest r;
  r.owner = hOwner;
  r.flags = flags & ~kHookAndTemplateBits;
  r.defaultExt = DefaultExt;
  r.initialDir = InitDir.empty() ? torvel_main::State().AppFolder : InitDir;
  // A name longer than the buffer is cut there without its NUL; the dialog then refuses it.
  r.file = FileName.substr(0, FileRequest::kBufferLength);
  r.file.resize(FileRequest::kBufferLength, '\0');
  r.fileTitle.assign(FileRequest::kBufferLength, '\0');
  r.filter = Filter;
  for (char& c : r.filter)
    if (c == '|') c = '\0';
  r.filter.append(2, '\0');
  r.filterIndex = FilterIndex;
  r.title = DialogTitle;
  return r;
}

void Dialogs::takeChoice(const FileRequest& request) {
  std::string text;
  if (beforeNul(request.fileTitle, text)) FileTitle = text;
  if (beforeNul(request.file, text)) FileName = text;
}

void Dialogs::ShowSave() {
  CancelError = false;
  FileRequest r = PrepareFileRequest();
  // A name that does not fit the buffer cannot reach the dialog: the dialog fails, a cancel.
  lastResult_ = FileName.size() > FileRequest::kBufferLength ? 0 : backend_.SaveFile(r);
  if (lastResult_ <= 0) {
    CancelError = true;
    return;
  }
  takeChoice(r);
}

void Dialogs::ShowOpen() {
  FileRequest r = PrepareFileRequest();
  lastResult_ = FileName.size() > FileRequest::kBufferLength ? 0 : backend_.OpenFile(r);
  if (lastResult_ <= 0) {
    if (CancelError) throw DialogCancelled();
    return;
  }
  takeChoice(r);
}

std::string Dialogs::ShowFolder(const std::string& TopFolder, const std::string& mDialogPrompt) {
  const std::int32_t masked = flags & kBrowseMask;
  const std::int32_t options = masked >= kBrowseWider ? masked : kBrowseFolders;
  std::string path;
  if (backend_.BrowseFolder(hOwner, TopFolder, mDialogPrompt, options, path) && path.size() < kFolderBuffer) {
    std::string text;
    path.push_back('\0');
    if (beforeNul(path, text)) InitDir = text;
  }
  return InitDir;
}

void Dialogs::ShowHelp() {
  HelpKey = kHelpKey;
  if (HelpFile.empty()) return;
  if (!backend_.OpenHelp(HelpFile)) backend_.Warning("The help page cannot be opened: " + HelpFile, "Help");
}

void Dialogs::ShowAbout() {
  // An empty name goes as a text of one NUL, so the box gets an empty text rather than none.
  if (AppName.empty()) AppName = std::string(1, '\0');
  backend_.About(hOwner, AppName, DialogPrompt);
}

void Dialogs::ShowColor() {
  std::uint32_t colour = RGBResult;
  lastResult_ = backend_.ChooseColor(hOwner, flags & kColorFlagsMask, colour) ? 1 : 0;
  if (lastResult_ == 0) {
    if (CancelError) throw DialogCancelled();
    return;
  }
  RGBResult = colour;
}

void Dialogs::ShowFont() {
  constexpr int kTenths = 10;
  FontChoice f;
  f.name = FontName;
  f.tenthsOfPoint = FontSize * kTenths;
  f.bold = Bold;
  f.italic = Italic;
  f.underline = Underline;
  f.strikeOut = StrikeThru;
  f.colour = RGBResult;
  lastResult_ = backend_.ChooseFont(hOwner, f) ? 1 : 0;
  if (lastResult_ == 0) {
    if (CancelError) throw DialogCancelled();
    return;
  }
  Italic = f.italic;
  Underline = f.underline;
  StrikeThru = f.strikeOut;
  FontSize = f.tenthsOfPoint / kTenths;
  RGBResult = f.colour;
  Bold = f.bold;
  FontName = f.name.substr(0, 79);  // the face name buffer holds 80 with its NUL
}

void Dialogs::ShowPrinter() {
  bool confirmed = false;
  std::string error;
  if (!backend_.PrintDialog(hOwner, flags & kPrinterFlagsMask, confirmed, error)) {
    backend_.Warning(error, "Printer Error");
    return;
  }
  lastResult_ = confirmed ? 1 : 0;
  if (!confirmed && CancelError) throw DialogCancelled();
}

}  // namespace torvel_map
