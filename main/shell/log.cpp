/*
 * Builds log lines and keeps the user-action list, all in one shared state object created on first
 * use. LogEvent stamps a text once and can pass the same line both to the log-mode outputs and to
 * the list. SaveUserActionLog later joins the list, packs it and writes it out, reporting its own
 * failures through LogEvent as plain lines. ResetLog must run before a new run logs, because the
 * list and the chosen file name otherwise carry on.
 */
#include "main/shell/log.h"

#include "main/codecs/packed_text.h"
#include "main/shell/mdlArray.h"
#include "main/shell/mdlFileSystem.h"
#include "main/shell/mdlTime.h"
#include "main/shell/torvel_main.h"
#include "platform/sys/path.h"

#include <fcntl.h>
#include <unistd.h>

#include <exception>

namespace torvel_main {
namespace {

constexpr std::string_view kFieldGap = "    ";  // fields of a log line are separated by four blanks
constexpr std::string_view kLineEnd = "\r\n";

struct LogState {
  StringArray userActions;
  double lastActivity = 0;
  std::string filePath;
  LogWindowSink window;
};

// A function-local static is built at the first call, so logging works even while other static
// objects are still being set up.
LogState& log() {
  static LogState state;
  return state;
}

std::string logFolder() { return State().AppFolder + "log"; }

// Opened and closed for every line, so that a crash loses at most the line being written.
void appendLine(const std::string& path, const std::string& line) {
  const std::string native = platform::sys::resolveNoCase(platform::sys::nativePath(path));
  const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string bytes = line;
  bytes += kLineEnd;
  // One write keeps the line whole when two runs append to the same file.
  [[maybe_unused]] const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

void writeToLogMode(const std::string& line) {
  LogState& s = log();
  if (s.window) {
    try {
      s.window(line);
    } catch (const std::exception&) {  // a log window that is gone only loses the line
    }
  }
  // The name is fixed by the first line written and reused until ResetLog clears it, so one run
  // stays in one file.
  if (s.filePath.empty()) s.filePath = logFolder() + "/log " + mdlTime::LocalFileStamp() + ".txt";
  appendLine(s.filePath, line);
}

// Line ends go only between entries: "a" and "b" give "a\r\nb", and an empty list gives an empty
// text.
std::string joinedUserActions() {
  std::string text;
  const auto& entries = log().userActions.items;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += kLineEnd;
    text += entries[i];
  }
  return text;
}

}  // namespace

void LogEvent(std::string_view text, bool activity) {
  LogState& s = log();
  if (activity) s.lastActivity = mdlTime::SecondsNow();
  // The idle clock above has already moved by now, so it restarts even with log mode off.
  if (!activity && !State().LogModeOn) return;
  std::string line = mdlTime::UtcStampText();
  line += kFieldGap;
  line += text;
  if (State().LogModeOn) writeToLogMode(line);
  if (activity) mdlArray::AppendToArray(s.userActions, line);
}

void SaveUserActionLog() {
  const std::string text = joinedUserActions();
  std::string packed;
  const bool packedOk = mdlCipher::PackText(text, packed) == 0;
  mdlFileSystem::MakeFolder(logFolder());
  const std::string stem = logFolder() + "/aus " + mdlTime::LocalFileStamp();
  try {
    if (packedOk) {
      mdlFileSystem::WriteStringToFile(stem + ".txt", packed);
      return;
    }
    mdlFileSystem::WriteStringToFile(stem + ".failed", text);
    // Passing false keeps this message out of the list that was just saved and leaves the idle
    // clock alone.
    LogEvent("Main    SaveUserActionLog    PackText failed, kept as    " + stem + ".failed", false);
  } catch (const std::exception& e) {
    LogEvent(std::string("Main    SaveUserActionLog    ") + e.what(), false);
  }
}

void SetLogWindowSink(LogWindowSink sink) { log().window = std::move(sink); }

const StringArray& UserActionList() { return log().userActions; }

double LastActivityTime() { return log().lastActivity; }
void SetLastActivityTime(double seconds) { log().lastActivity = seconds; }

const std::string& LogFilePath() { return log().filePath; }

// The window sink stays set, as it belongs to the window and not to the run.
void ResetLog() {
  LogState& s = log();
  s.userActions = StringArray();
  s.lastActivity = 0;
  s.filePath.clear();
}

}  // namespace torvel_main
