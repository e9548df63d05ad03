/*
 * Turns saved usage logs into compact coded uploads when the program ends, then shuts the program
 * down. SendUsageLogs drives the work: it asks PrepareUsageLog for one log at a time, wraps the
 * result with UploadBody, posts it and deletes the log according to the reply. PrepareUsageLog
 * takes paths from a list gathered once per window, unpacks a file, has UploadTextOf shorten its
 * lines through the prefix table, and packs the result again. The two share currentLogPath_ and
 * uploadText_, which are valid together only after PrepareUsageLog returns true. The hooks in env_
 * supply the post, the clock and the quit action, and the constructor fills in the first two when
 * they are empty.
 */
#include "main/informers/Form8.h"

#include "main/codecs/packed_text.h"
#include "main/informers/torvel_socketmaster.h"
#include "main/shell/log.h"
#include "main/shell/mdlFileSystem.h"
#include "main/shell/mdlMisc.h"
#include "main/shell/mdlTime.h"
#include "main/shell/settings_keys.h"
#include "main/shell/torvel_main.h"
#include "main/shell/web_services.h"
#include "platform/text/cp1251.h"
#include "platform/text/qstring.h"

#include <QFont>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace informers {

namespace {

// The separator of a log line's fields.
constexpr std::string_view kGap = "    ";

// One row of the prefix table. Where one prefix begins another, the longer row must come first:
// with "FormLoad    Time" ahead of "FormLoad    Time    ", the uploaded value would keep four
// leading blanks.
struct CodeRule {
  std::string_view prefix;
  std::string_view code;  // "" drops the line without trace
};

// Tested in this order; the first prefix a logged text starts with decides. The forms with ">" and
// a single blank are the same events as other versions of the program wrote them.
constexpr CodeRule kCodeTable[] = {
    {"Map    Building    gis|", "1a"},
    {"Map>Building gis|", "1a"},
    {"Map    Area    gis|", "1b"},
    {"Map>Area gis|", "1b"},
    {"Map    Photo ", "1c"},
    {"Map>Photo ", "1c"},
    {"Carts    Click    ", "2a"},
    {"Carts>", "2a"},
    {"Cart    Show    ", "2a"},
    {"Cart    Hyperlink    ", "2c"},
    {"Cart>Hyperlink ", "2c"},
    {"Search    ", "3a"},
    {"Logo    Hyperlink    ", "8a"},
    {"Logo>Hyperlink", "8a"},
    {"Tabs    ", "8b"},
    {"Tabs>", "8b"},
    {"Main    Start    Version    ", "8c"},
    {"Main    Start    Version ", "8c"},
    {"Start>Version ", "8c"},
    {"FormLoad    Time    ", "8d"},
    {"FormLoad    Time", "8d"},
    {"WelcomeWindow    Hyperlink    ", "8e"},
    {"FormLoad    <", ""},
    {"FormLoad    >", ""},
    {"Map    Scale", ""},
    {"Form    Resize", ""},
    {"Weather", ""},
    {"Cart    Load", ""},
    {"ShellE", ""},
};

// Folds A to Z only and leaves other bytes as they are, so the result does not depend on the
// locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

// Accepts names in either case, so "AUS 1.TXT" passes, while "aus.txt" fails because the blank
// after "aus" is required.
bool isUsageLogName(std::string_view name) {
  const std::string n = lowerAscii(name);
  return n.starts_with("aus ") && n.ends_with(".txt");
}

}  // namespace

// Hooks already set by the caller are kept. The default post copies host and port into itself, so
// it does not depend on env_ afterwards. The list and the text box belong to this widget through
// Qt's parent ownership, while NSM is owned by its unique_ptr.
Form8::Form8(UsageUploadEnv env, QWidget* parent) : QWidget(parent), env_(std::move(env)) {
  if (!env_.post) {
    env_.post = [host = env_.siteHost, port = env_.sitePort](std::string_view body) {
      return modWinInet::Post(host, port, web_services::kUsageUploadPath, body);
    };
  }
  if (!env_.secondsNow) env_.secondsNow = [] { return mdlTime::SecondsNow(); };
  setObjectName(QStringLiteral("Form8"));
  setWindowState(Qt::WindowMinimized);
  setAttribute(Qt::WA_ShowWithoutActivating);
  const QFont trace(QStringLiteral("Lucida Console"), 8);
  auto* layout = new QVBoxLayout(this);
  l = new QListWidget(this);
  l->setFont(trace);
  t = new QPlainTextEdit(this);
  t->setFont(trace);
  t->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(l);
  layout->addWidget(t);
  NSM = std::make_unique<torvel_socketmaster>();
  NSM->captionSink = [this](const std::string& caption) { setWindowTitle(platform::text::toQString(caption)); };
}

// Defined here because the header only forward-declares torvel_socketmaster, and unique_ptr needs
// the complete type to delete it.
Form8::~Form8() = default;

// Clears rest before looking at text, so a failed match leaves it empty and text must not be a
// view into rest.
bool Form8::MatchPrefix(std::string_view text, std::string_view prefix, std::string& rest, bool ignoreCase) {
  rest.clear();
  if (text.size() < prefix.size()) return false;
  const std::string_view head = text.substr(0, prefix.size());
  if (ignoreCase ? !platform::text::equalsNoCase(head, prefix) : head != prefix) return false;
  rest.assign(text.substr(prefix.size()));
  return true;
}

std::string Form8::UploadTextOf(std::string_view installationId, std::string_view log,
                                const std::function<void(std::string_view line)>& unmatched) {
  std::string text;
  text.reserve(installationId.size() + 2 + log.size());
  text += installationId;
  text += "\r\n";
  // CR LF ends a line as the log writer puts it; a lone CR or LF is a break all the same, so no
  // line break reaches a field of the upload text.
  std::size_t at = 0;
  // Also runs with at equal to the size, where the line is empty and at moves past the end, so an
  // empty log yields just the id and its CR LF.
  while (at <= log.size()) {
    std::size_t end = log.size();
    if (at < log.size()) {
      const void* lf = std::memchr(log.data() + at, '\n', log.size() - at);
      if (lf) end = static_cast<std::size_t>(static_cast<const char*>(lf) - log.data());
      // Searches only up to the LF found above, so whichever break comes first ends the line.
      const void* cr = std::memchr(log.data() + at, '\r', end - at);
      if (cr) end = static_cast<std::size_t>(static_cast<const char*>(cr) - log.data());
    }
    const std::string_view line = log.substr(at, end - at);
    // Steps over the break: in "a\r\nb" the line ends at 1 and the next begins at 3, while a lone
    // CR or LF advances by one. The size test keeps the look-ahead inside the log.
    at = end + ((end + 1 < log.size() && log[end] == '\r' && log[end + 1] == '\n') ? 2 : 1);
    if (line.empty()) continue;
    // The first gap splits the time from the event. "12:00    Tabs    3" gives the time "12:00"
    // and the event "Tabs    3", which matches code 8b and is written as "12:00|8b|3".
    const std::size_t gap = line.find(kGap);
    const CodeRule* rule = nullptr;
    std::string_view logged;
    if (gap != std::string_view::npos) {
      logged = line.substr(gap + kGap.size());
      for (const CodeRule& r : kCodeTable) {
        // The first letter rules out most rows before a comparison is made.
        if (logged.empty() || logged[0] != r.prefix[0] || !logged.starts_with(r.prefix)) continue;
        rule = &r;
        break;
      }
    }
    // A null rule means no gap or no matching prefix, and the line is reported. A rule with an
    // empty code is a known event that is dropped silently below.
    if (!rule) {
      if (unmatched) unmatched(line);
      continue;
    }
    if (rule->code.empty()) continue;
    text += "\r\n";
    text += line.substr(0, gap);
    text += '|';
    text += rule->code;
    text += '|';
    text += logged.substr(rule->prefix.size());
  }
  return text;
}

// The hash in a= is taken over exactly the text sent in x1=, so any change to that text has to
// happen before this call.
std::string Form8::UploadBody(std::string_view uploadText, std::string_view machineId,
                              std::string_view installationId) {
  std::string body = "a=" + mdlCipher::ShortHash16(uploadText);
  body += "&b=";
  body += machineId;
  body += "&c=";
  body += installationId;
  body += "&d=zulu&x1=";
  body += uploadText;
  return body;
}

void Form8::TraceLine(const std::string& text) {
  l->addItem(platform::text::toQString(mdlTime::UtcStampText() + std::string(kGap) + text));
  l->setCurrentRow(l->count() - 1);
}

// Unlike TraceLine alone, this also writes to the program's log, so the message outlives the
// window.
void Form8::note(const std::string& text) {
  TraceLine(text);
  torvel_main::LogEvent("Upload    " + text, false);
}

void Form8::listPendingLogs() {
  // Set before the scan, so the folder is read once per window and logs left on disk are not
  // picked up again in this run.
  listed_ = true;
  StringArray found(1, {""});
  mdlFileSystem::ListFilesRecursive(found, mdlFileSystem::WithTrailingBackslash(env_.appFolder + "log"));
  // Index 1 holds the blank entry the array was created with, so found paths start at 2.
  for (long k = 2; k <= found.upperBound(); ++k)
    if (isUsageLogName(mdlFileSystem::FileNameOf(found[k]))) pending_.push_back(found[k]);
  // The name carries the local time of saving; the newest goes last, to be tried first.
  std::sort(pending_.begin(), pending_.end(), [](const std::string& a, const std::string& b) {
    const std::string na = lowerAscii(mdlFileSystem::FileNameOf(a));
    const std::string nb = lowerAscii(mdlFileSystem::FileNameOf(b));
    return na != nb ? na < nb : a < b;
  });
}

// Loops until one log is fully prepared. Oversized files and those that fail to unpack are
// deleted, while files that cannot be read or packed again stay on disk for a later run. The paths
// are cleared first, so a false return leaves both results empty.
bool Form8::PrepareUsageLog() {
  currentLogPath_.clear();
  uploadText_.clear();
  if (!listed_) listPendingLogs();
  while (!pending_.empty()) {
    const std::string path = pending_.back();
    // Removed before any processing, so whatever happens to this log, it is not tried twice and
    // the loop is bound to end.
    pending_.pop_back();
    // Checked before reading, so an oversized file is never loaded into memory.
    if (mdlFileSystem::FileSize64(path) > static_cast<double>(kMaxLogBytes)) {
      note("Damaged    '" + path + "'");
      mdlFileSystem::DeleteFile(path);
      continue;
    }
    std::string packed;
    try {
      packed = mdlFileSystem::ReadFileToString(path);
    } catch (...) {
      note("Unreadable    '" + path + "'");
      continue;
    }
    std::string log;
    if (mdlCipher::UnpackText(packed, log) != 0) {
      note("Damaged    '" + path + "'");
      mdlFileSystem::DeleteFile(path);
      continue;
    }
    const std::string text = UploadTextOf(env_.installationId, log, [this](std::string_view line) {
      TraceLine("!!!!!!    " + std::string(line));
    });
    std::string repacked;
    if (mdlCipher::PackText(text, repacked) != 0) {
      note("Not packed    '" + path + "'");
      continue;
    }
    // Done before the text is stored, so the hash in UploadBody covers the form without line
    // breaks.
    std::erase_if(repacked, [](char c) { return c == '\r' || c == '\n'; });
    uploadText_ = std::move(repacked);
    currentLogPath_ = path;
    return true;
  }
  return false;
}

// Reaches QuitProgram in kiosk mode too, and after each way out of the loop.
void Form8::SendUsageLogs() {
  if (env_.developmentBuild) show();
  if (!env_.kioskMode) {
    const double t0 = env_.secondsNow();
    // The limit is tested only between logs: one begun at 14.9 s still runs through its post, and
    // the next test then ends the loop.
    while (env_.secondsNow() - t0 < kUploadSeconds) {
      const bool found = PrepareUsageLog();
      char elapsed[32];
      std::snprintf(elapsed, sizeof elapsed, "%.3f", env_.secondsNow() - t0);
      TraceLine(std::string(elapsed) + std::string(kGap) + "'" + currentLogPath_ + "'");
      if (!found) break;
      const modWinInet::PostResult reply =
          env_.post(UploadBody(uploadText_, env_.machineId, env_.installationId));
      // Either marker deletes the log, BAD included, so a rejected log is not sent again. An
      // answer with neither marker keeps the file, and the loop goes on to the next log.
      if (reply.body.find("Reply = BAD") != std::string::npos || reply.body.find("Reply = OK") != std::string::npos)
        mdlFileSystem::DeleteFile(currentLogPath_);
      t->appendPlainText(platform::text::toQString("\r\n\r\n" + reply.body));
      // No server answered: the others would wait just as long for nothing.
      if (!reply.answered) break;
    }
  }
  QuitProgram();
}

// The setting is written first because the quit hook may end the program.
void Form8::QuitProgram() {
  mdlMisc::SaveAppSetting(torvel_main::keys::Running, "False");
  if (env_.quit) env_.quit();
}

// Leaves post and secondsNow empty on purpose, since the Form8 constructor supplies them from
// siteHost and sitePort and from the program clock. The state is copied here, so start-up must
// have filled it before this call.
UsageUploadEnv ProgramUsageUploadEnv(std::function<void()> quit) {
  const torvel_main::ProgramState& state = torvel_main::State();
  const web_services::WebServices site = web_services::readWebServices();
  UsageUploadEnv env;
  env.appFolder = state.AppFolder;
  env.kioskMode = state.KioskModeOn;
  env.developmentBuild = state.DevelopmentBuild;
  env.machineId = state.MachineId;
  env.installationId = state.InstallationId;
  env.siteHost = site.siteHost;
  env.sitePort = static_cast<std::uint16_t>(site.sitePort);
  env.quit = std::move(quit);
  return env;
}

}  // namespace informers
