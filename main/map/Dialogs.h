#pragma once
// The standard dialogs behind properties: a caller makes an object, sets what the dialog needs,
// calls one Show operation and reads what the dialog filled in. Texts are system text
// (Windows-1251) all the way to the backend, which alone turns them into the toolkit's.
//
// The file dialogs work on a request laid out as the platform's file-dialog record: a file buffer
// of 255 bytes holding the initial name padded with NULs, a title buffer of 255 NULs, the filter
// as NUL-ended texts with one more NUL after them. Help pages open with the desktop's opener; there
// is no help engine to pass commands to. The shell's dialogs (shut down, restart, run, format, icon
// picker, object properties) have no counterpart here: they start nothing and report a cancel.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace torvel_map {

// A cancelled dialog, reported to callers that asked for it with CancelError.
class DialogCancelled : public std::runtime_error {
 public:
  DialogCancelled() : std::runtime_error("the dialog was cancelled") {}
};

// The file-dialog request.
struct FileRequest {
  static constexpr std::size_t kBufferLength = 255;
  std::int32_t owner = 0;
  std::int32_t flags = 0;
  std::string filter;  // "desc\0patterns\0...\0\0"
  std::int32_t filterIndex = 0;
  std::string file;       // kBufferLength bytes; the chosen full path comes back here
  std::string fileTitle;  // kBufferLength bytes; the chosen name comes back here
  std::string initialDir;
  std::string title;
  std::string defaultExt;
};

struct FontChoice {
  std::string name;
  std::int32_t tenthsOfPoint = 0;
  bool bold = false, italic = false, underline = false, strikeOut = false;
  std::uint32_t colour = 0;  // red in the low byte
};

// What the toolkit offers. A result of 0 or less, or false, is a cancel (or a dialog that could
// not open).
class DialogsBackend {
 public:
  virtual ~DialogsBackend() = default;
  virtual int OpenFile(FileRequest& request) = 0;
  virtual int SaveFile(FileRequest& request) = 0;
  virtual bool ChooseColor(std::int32_t owner, std::int32_t flags, std::uint32_t& colour) = 0;
  virtual bool ChooseFont(std::int32_t owner, FontChoice& font) = 0;
  // `path` receives the chosen folder.
  virtual bool BrowseFolder(std::int32_t owner, const std::string& top, const std::string& prompt,
                            std::int32_t options, std::string& path) = 0;
  // False with `error` set when no printer can be read; else the dialog's answer.
  virtual bool PrintDialog(std::int32_t owner, std::int32_t flags, bool& confirmed, std::string& error) = 0;
  virtual void About(std::int32_t owner, const std::string& appName, const std::string& prompt) = 0;
  // A modal warning box.
  virtual void Warning(const std::string& text, const std::string& title) = 0;
  // Opens a help page (a web address or a local file) with the desktop's opener; false when it
  // could not be handed over (a backend without an opener opens nothing).
  virtual bool OpenHelp(const std::string& helpFile) {
    (void)helpFile;
    return false;
  }
};

// The toolkit's own dialogs, modal on the active window.
std::unique_ptr<DialogsBackend> QtDialogsBackend();

class Dialogs {
 public:
  // Without a backend, the toolkit's.
  explicit Dialogs(DialogsBackend* backend = nullptr);
  ~Dialogs();

  bool CancelError = false;
  std::int32_t hOwner = 0;
  std::int32_t flags = 0;
  std::string DialogTitle;
  std::string DialogPrompt;
  std::string AppName;
  std::int32_t hIcon = 0;
  bool Bold = false;
  std::string FontName;
  std::int32_t FontSize = 0;
  bool Italic = false;
  bool StrikeThru = false;
  bool Underline = false;
  std::string DefaultExt;
  std::string FileName;
  std::string FileTitle;
  std::string Filter;  // "desc|patterns|desc|patterns"
  std::int32_t FilterIndex = 0;
  std::string InitDir;  // empty: the program's folder
  std::int32_t HelpCommand = 0;
  std::string HelpFile;
  std::int32_t HelpKey = 0;
  std::uint32_t RGBResult = 0;

  static constexpr std::int32_t kHelpKey = 257;
  static constexpr std::int32_t kFormatCancelled = -2;

  void ShowShutDown() {}
  void ShowRestart() {}
  void ShowRun() {}
  std::int32_t ShowFormat(std::int32_t /*iDrive*/, std::int32_t /*iCapacity*/, std::int32_t /*iFormatType*/) {
    return kFormatCancelled;
  }
  void ShowIcon(bool /*LargeIcon*/) {}
  // The chosen folder goes to InitDir; a cancel leaves it. Returns InitDir.
  std::string ShowFolder(const std::string& TopFolder, const std::string& mDialogPrompt);
  void ShowObjectProp(const std::string& /*sObjectName*/, const std::string& /*sTab*/) {}
  void ShowAbout();
  // A cancel throws DialogCancelled when CancelError is true; FileName and FileTitle stay.
  void ShowOpen();
  // CancelError becomes true on a cancel, false otherwise; nothing is thrown.
  void ShowSave();
  // Opens HelpFile's page; one that cannot be opened is said in a warning. HelpCommand has no
  // meaning without a help engine.
  void ShowHelp();
  void ShowColor();
  void ShowFont();
  void ShowPrinter();

  // The request the next file dialog gets.
  FileRequest PrepareFileRequest() const;
  // The last dialog's result.
  int LastResult() const { return lastResult_; }

 private:
  // Takes FileTitle and FileName from the buffers of a confirmed request.
  void takeChoice(const FileRequest& request);
  DialogsBackend& backend_;
  std::unique_ptr<DialogsBackend> own_;
  int lastResult_ = 0;
};

}  // namespace torvel_map
