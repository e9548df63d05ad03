#pragma once
// The program's last window: it condenses each pending usage log ("aus …" files under log/) into
// short coded lines, posts it to the web site, deletes the logs the site answered, marks the run
// as ended cleanly and ends the program. Nothing is uploaded in kiosk mode.
//
// The exit must stay short: each log is posted at most once per exit, newest first; the first post
// that reaches no server at all ends the loop (the site is unreachable, the other logs wait for the
// next exit); no new log is begun 15 s after the first.

#include "platform/net/wininet_post.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QListWidget;
class QPlainTextEdit;

namespace informers {

class torvel_socketmaster;

// What the window needs of the program. Without `post` the window posts to siteHost:sitePort;
// without `secondsNow` it reads the program's clock; without `quit` it only writes the setting.
struct UsageUploadEnv {
  std::string appFolder;       // logs lie under appFolder + "log/"
  bool kioskMode = false;
  bool developmentBuild = false;
  std::string machineId;
  std::string installationId;
  std::string siteHost;
  std::uint16_t sitePort = 80;
  // One post of a body to the usage path of the site.
  std::function<modWinInet::PostResult(std::string_view body)> post;
  std::function<double()> secondsNow;  // mdlTime::SecondsNow
  std::function<void()> quit;          // ends the program
};

class Form8 : public QWidget {
 public:
  // No new log is begun once this many seconds have passed since the first.
  static constexpr double kUploadSeconds = 15;
  // A packed log this large cannot unpack under the packed text's ceiling: it is damaged.
  static constexpr std::int64_t kMaxLogBytes = 24LL * 1024 * 1024;

  explicit Form8(UsageUploadEnv env, QWidget* parent = nullptr);
  ~Form8() override;

  // The window's load: uploads (unless in kiosk mode), then QuitProgram.
  void SendUsageLogs();
  // Finds the next pending usage log and prepares its upload text; false when none is left.
  bool PrepareUsageLog();
  // Writes "Running" = "False" and ends the program.
  void QuitProgram();
  // Adds "<UTC stamp>    <text>" to the list and selects it.
  void TraceLine(const std::string& text);

  // True with `rest` = the text after `prefix` when the text starts with it.
  static bool MatchPrefix(std::string_view text, std::string_view prefix, std::string& rest, bool ignoreCase);
  // The upload text of an unpacked log: the installation id, CR LF, then per kept line CR LF and
  // "time|code|value". Lines that match no code are handed to `unmatched` whole.
  static std::string UploadTextOf(std::string_view installationId, std::string_view log,
                                  const std::function<void(std::string_view line)>& unmatched = {});
  // The POST body for an upload text: a=, b=, c=, d=zulu, x1=.
  static std::string UploadBody(std::string_view uploadText, std::string_view machineId,
                                std::string_view installationId);

  const std::string& CurrentLogPath() const { return currentLogPath_; }
  const std::string& UploadText() const { return uploadText_; }
  QListWidget* l = nullptr;
  QPlainTextEdit* t = nullptr;
  // The socket POST control of the window; the upload does not use it.
  std::unique_ptr<torvel_socketmaster> NSM;

 private:
  void listPendingLogs();
  // A log skipped or deleted: in the trace and as a plain log line.
  void note(const std::string& text);

  UsageUploadEnv env_;
  std::string currentLogPath_;
  std::string uploadText_;  // the packed text with its line breaks removed (field x1)
  std::vector<std::string> pending_;  // newest last; filled on the first PrepareUsageLog
  bool listed_ = false;
};

// The environment of this run: start-up's state, the site settings, the blocking POST, the
// program's clock and `quit`.
UsageUploadEnv ProgramUsageUploadEnv(std::function<void()> quit);

}  // namespace informers
