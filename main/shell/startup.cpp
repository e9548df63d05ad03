/*
 * Turns the command line, the stored settings and a few marker files into one ProgramState, then
 * loads the main window and has the cards read. Main runs the helpers in a fixed order, and each
 * may read what an earlier one decided: the folders come before the log, kiosk mode before the
 * welcome page, editor mode before the cards. What the settings store reports in the meantime is
 * held back until the log mode is known. Main begins by resetting the shared state, so one process
 * can run it repeatedly.
 */
#include "main/shell/startup.h"

#include "main/codecs/install_id.h"
#include "main/shell/ShellE.h"
#include "main/shell/log.h"
#include "main/shell/mdlComputerInfo.h"
#include "main/shell/mdlFileSystem.h"
#include "main/shell/mdlMisc.h"
#include "main/shell/mdlProcess.h"
#include "main/shell/mdlTime.h"
#include "main/shell/settings_keys.h"
#include "main/shell/torvel_main.h"
#include "platform/settings/store.h"
#include "platform/text/cp1251.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifndef QELVARRU_VERSION
#error "the build passes the program's version as QELVARRU_VERSION"
#endif

namespace torvel_main {
namespace {

namespace text = platform::text;

// Set by Main from its context and not owned: the caller's object must outlive each later use
// through ProgramExit.
platform::sys::Exit* g_exit = nullptr;

// The development build is the program run under this name; it keeps its folders in its own
// settings.
constexpr std::string_view kDevelopmentName = "torvel2009";
// The blank belongs to the separator, so a dash inside a value does not cut it: "-html=a-b.html"
// stays one switch.
constexpr std::string_view kSwitchSeparator = " -";
// A page switch this short cannot name a page; it is taken for a typing slip.
constexpr std::size_t kShortestPage = 4;
// Below these screen sizes the map takes the whole window while the visitor works with it.
constexpr int kNarrowScreen = 1280;
constexpr int kLowScreen = 768;
constexpr double kKioskDragThreshold = 10;  // fingers on a touch screen wander more than a mouse
constexpr double kDeskDragThreshold = 5;

// Strips only the blank character, not tabs or line ends; a text of nothing but blanks gives an
// empty string.
std::string trimBlanks(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

// The program's file name, compared without regard to case, decides where the folders come from.
// AppFolder gets a trailing separator here, which the later steps rely on when they append file
// names directly.
void decideFolders(ProgramState& s, const std::string& programPath) {
  const std::string ownFolder = mdlFileSystem::WithTrailingBackslash(mdlFileSystem::FolderOf(programPath));
  const std::string ownData = DataFolderBeside(ownFolder);
  s.DevelopmentBuild = text::equalsNoCase(mdlFileSystem::BaseNameOf(programPath), kDevelopmentName);
  if (!s.DevelopmentBuild) {
    s.AppFolder = ownFolder;
    s.DataFolder = ownData;
    return;
  }
  // The folders worked out from the program's path serve as defaults, so a development build
  // without stored folders behaves like an ordinary one.
  const auto store = platform::settings::Store::user();
  s.AppFolder = mdlFileSystem::WithTrailingBackslash(
      store.getSetting(keys::DevelopmentApp, keys::DevelopmentSection, keys::DevelopmentAppFolder, ownFolder));
  s.DataFolder = mdlFileSystem::WithTrailingBackslash(
      store.getSetting(keys::DevelopmentApp, keys::DevelopmentSection, keys::DevelopmentDataFolder, ownData));
}

// The last run left "True" behind when it did not end cleanly; a second instance sees the first.
void detectUncleanExit(ProgramState& s, const std::string& programPath) {
  // Must be read before the save below, which would otherwise make each start look like one after
  // an unclean end.
  const std::string running = mdlMisc::GetAppSetting(keys::Running, "");
  // The count includes this run itself, hence more than one.
  if (text::equalsNoCase(running, "True") || mdlProcess::CountProcesses(programPath) > 1) s.LogModeOn = true;
  mdlMisc::SaveAppSetting(keys::Running, "True");
}

// Digits with an optional "." fraction; 0 when the value starts with anything else.
double leadingNumber(std::string_view value) {
  std::size_t end = 0;
  while (end < value.size() && value[end] >= '0' && value[end] <= '9') ++end;
  // Without a leading digit there is nothing for std::stod to parse, and it would throw; "-5" and
  // "abc" end here.
  if (end == 0) return 0;
  if (end < value.size() && value[end] == '.') {
    ++end;
    while (end < value.size() && value[end] >= '0' && value[end] <= '9') ++end;
  }
  // Only the scanned part is converted: "1024.5px" gives 1024.5 and "768;" gives 768.
  const double number = std::stod(std::string(value.substr(0, end)));
  return number < 1 ? 0 : number;  // no window is less than a pixel wide
}

// Splits at the first "=", so a page value may contain further ones. Unknown names are dropped
// silently, as are w, h and html without a value. For a repeated w or h the last one counts, even
// when it is unreadable and sets 0.
void applySwitch(Switches& out, std::string_view item) {
  const auto eq = item.find('=');
  const std::string_view name = item.substr(0, eq);
  const bool hasValue = eq != std::string_view::npos;
  const std::string_view value = hasValue ? item.substr(eq + 1) : std::string_view();
  if (text::equalsNoCase(name, "fullscreen")) {
    out.fullScreen = true;
  } else if (text::equalsNoCase(name, "log")) {
    out.log = true;
  } else if (text::equalsNoCase(name, "kiosk")) {
    out.kiosk = true;
  } else if (text::equalsNoCase(name, "w") && hasValue) {
    out.width = leadingNumber(value);
  } else if (text::equalsNoCase(name, "h") && hasValue) {
    out.height = leadingNumber(value);
  } else if (text::equalsNoCase(name, "html") && hasValue) {
    const std::string page = trimBlanks(value);
    // A page that is too short leaves an earlier html switch in force.
    if (page.size() >= kShortestPage) out.html = page;
  }
}

// Fills in only settings that are absent or empty, so a stored "0" survives. The two flags not
// listed here stay absent and therefore read as off.
void applyDefaults() {
  for (const auto key : {keys::WeeklyAutoUpdate, keys::Internet, keys::PhotoAutoDownload, keys::MapControls})
    if (mdlMisc::GetAppSetting(key, "").empty()) mdlMisc::SaveAppSetting(key, "1");
}

// Exactly "1" is on; "yes" or "True" counts as off.
bool flagOn(std::string_view key) { return mdlMisc::GetAppSetting(key, "") == "1"; }

void readFlags(ProgramState& s, const StartupUi& ui) {
  s.WeeklyAutoUpdateOn = flagOn(keys::WeeklyAutoUpdate);
  s.AntiAliasingOn = flagOn(keys::AntiAliasing);
  s.InternetOn = flagOn(keys::Internet);
  s.MapControlsOn = flagOn(keys::MapControls);
  s.PhotoAutoDownloadOn = flagOn(keys::PhotoAutoDownload);
  // The limits themselves are still large enough: 1280 × 768 leaves the map in its frame, 1279 ×
  // 1024 does not. A size of 0 × 0, which the toolkit's side returns without a screen, also
  // selects the full-window map.
  const StartupUi::Size screen = ui.ScreenSize();
  s.MapFullScreen =
      flagOn(keys::SwitchMapToFullScreen) || screen.width < kNarrowScreen || screen.height < kLowScreen;
}

// The machine id comes first because the stored installation id is checked against it. An id that
// is missing or does not fit this machine is replaced and saved, so the next start finds a
// matching one.
void decideIdentifiers(ProgramState& s) {
  s.MachineId = mdlComputerInfo::MachineId();
  s.InstallationId = mdlMisc::GetAppSetting(keys::LastOpenCartID, "");
  if (mdlCipher::IsValidInstallId(s.InstallationId, s.MachineId)) return;
  s.InstallationId = mdlCipher::NewInstallId(s.MachineId);
  mdlMisc::SaveAppSetting(keys::LastOpenCartID, s.InstallationId);
}

// Both log lines are written even without a card store, so the log has the same shape either way.
void readCards(const ProgramState& s, CardStoreHook* store) {
  LogEvent("Main    Read    <", false);
  if (store) {
    if (s.EditorModeOn)
      store->LoadText();
    else
      store->LoadArchive();
    store->MarkPhotoLinks();
  }
  LogEvent("Main    Read    >", false);
}

}  // namespace

// The object is created on first use and Main assigns over it, so references stay valid across
// runs while the contents change.
ProgramState& State() {
  static ProgramState state;
  return state;
}

platform::sys::Exit& ProgramExit() {
  static platform::sys::SystemExit fallback;
  return g_exit ? *g_exit : fallback;
}

// Joins the arguments with blanks and cuts the result at each " -". {"x", "-kiosk"} becomes " x
// -kiosk" and yields the items "x" and "kiosk". A value that was split at a blank into two
// arguments is thereby put together again.
Switches ParseCommandLine(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const auto& a : arguments) {
    if (!joined.empty()) joined += ' ';
    joined += a;
  }
  // A blank in front makes the first switch count with or without its dash.
  std::string line(1, ' ');
  line += trimBlanks(joined);
  Switches out;
  std::size_t start = 0;
  // A line that ends in " -" leaves start equal to the size; substr accepts that position and
  // gives an empty item.
  while (start <= line.size()) {
    const auto cut = line.find(kSwitchSeparator, start);
    const auto end = cut == std::string::npos ? line.size() : cut;
    const std::string item = trimBlanks(std::string_view(line).substr(start, end - start));
    if (!item.empty()) applySwitch(out, item);
    if (cut == std::string::npos) break;
    start = cut + kSwitchSeparator.size();
  }
  return out;
}

std::string ChooseStartPage(const std::string& appFolder, const std::string& page,
                            const std::string& welcomePageName) {
  if (page.empty()) return appFolder + "html/" + welcomePageName;
  const bool networkPath = page.compare(0, 2, "//") == 0;
  const bool drivePath = page.size() >= 3 && page.compare(1, 2, ":/") == 0;
  if (networkPath || drivePath) return page;
  // appFolder already ends in a separator, so one leading slash of the page is dropped.
  return appFolder + (page.front() == '/' ? page.substr(1) : page);
}

std::string DataFolderBeside(const std::string& appFolder) {
  // Keeps the size - 2 below from wrapping around.
  if (appFolder.size() < 2) return {};
  // Starting at size - 2 skips the trailing separator: in "/opt/qelvarru/" the search finds the
  // slash at index 4 and the result is "/opt/data/".
  const auto parentEnd = appFolder.find_last_of("\\/", appFolder.size() - 2);
  if (parentEnd == std::string::npos) return {};
  return appFolder.substr(0, parentEnd + 1) + "data/";
}

// Rewrites the file listing in place. A file that is not a .gif keeps its slot as an empty string,
// so the indexes still follow the listing.
StringArray ListLogoIds(const std::string& appFolder) {
  constexpr std::string_view kExtension = ".gif";
  constexpr std::size_t kCardIdLength = 6;  // "CA0001", "G12345"
  StringArray ids(0, {""});
  mdlFileSystem::ListFilesRecursive(ids, appFolder + "logotypes");
  for (long i = 1; i <= ids.upperBound(); ++i) {
    const std::string name = text::lower(mdlFileSystem::FileNameOf(ids[i]));
    // The length test must come first, since the subtraction would wrap around for a shorter name.
    if (name.size() < kExtension.size() || name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0) {
      ids[i].clear();
      continue;
    }
    const std::string stem = name.substr(0, name.size() - kExtension.size());
    // Only the last six characters of a longer name are the id: "logo_ca0001" gives "ca0001".
    ids[i] = stem.size() > kCardIdLength ? stem.substr(stem.size() - kCardIdLength) : stem;
  }
  return ids;
}

namespace {

// What the settings store says about a damaged file goes to standard error at once and, in log
// mode, to the log as well. The first settings are read before the log mode is known, so their
// reports wait for it.
std::vector<std::string>& pendingSettingsReports() {
  static std::vector<std::string> lines;
  return lines;
}

void reportSettingsToStandardError(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

void holdSettingsReportsUntilLogModeIsKnown() {
  // Drops what an earlier run in the same process may have left, so it is not logged twice.
  pendingSettingsReports().clear();
  platform::settings::setLogSink([](const std::string& line) {
    reportSettingsToStandardError(line);
    pendingSettingsReports().push_back(line);
  });
}

// Replays the held lines in their order, then replaces the sink so that later ones go straight to
// the log.
void logSettingsReportsFromNowOn() {
  for (const std::string& line : pendingSettingsReports()) LogEvent("Settings    " + line, false);
  pendingSettingsReports().clear();
  platform::settings::setLogSink([](const std::string& line) {
    reportSettingsToStandardError(line);
    LogEvent("Settings    " + line, false);
  });
}

}  // namespace

void Main(const StartupContext& context) {
  mdlTime::SetClock(context.clock);
  g_exit = &context.exit;
  ResetLog();
  // Has to precede decideFolders, which may already read settings.
  holdSettingsReportsUntilLogModeIsKnown();
  ProgramState& s = State();
  s = ProgramState();

  decideFolders(s, context.programPath);
  mdlFileSystem::MakeFolder(s.AppFolder + "log");
  detectUncleanExit(s, context.programPath);

  const Switches switches = ParseCommandLine(context.arguments);
  s.FullScreenOn = switches.fullScreen;
  // The switch can only add log mode; it never cancels what detectUncleanExit found.
  s.LogModeOn = s.LogModeOn || switches.log;
  s.KioskModeOn = switches.kiosk;
  s.StartWidth = switches.width;
  s.StartHeight = switches.height;

  LogEvent(std::string("Main    Start    Version    ") + QELVARRU_VERSION, true);
  logSettingsReportsFromNowOn();

  // An existing data folder is what turns editor mode on.
  s.EditorModeOn = !s.DataFolder.empty() && mdlFileSystem::PathKind(s.DataFolder) == 2;
  if (ULTRA::FileExists(s.AppFolder + "kiosk")) s.KioskModeOn = true;
  SetShellKioskMode(s.KioskModeOn);
  SetShellLogSink([](const std::string& line) { LogEvent(line, false); });
  s.WelcomePageName = s.KioskModeOn ? "welcome_k.html" : "welcome.html";
  if (s.LogModeOn && !s.KioskModeOn) context.ui.ShowLogWindow();
  s.DragThreshold = s.KioskModeOn ? kKioskDragThreshold : kDeskDragThreshold;

  // Before readFlags, so that a first run already sees the defaults as on.
  applyDefaults();
  readFlags(s, context.ui);
  s.StartPage = ChooseStartPage(s.AppFolder, switches.html, s.WelcomePageName);

  LogEvent("Main    Load    Form1    <", false);
  // The load handler runs before the identifiers, the logotype list and the cards are there.
  context.ui.LoadMainWindow();
  LogEvent("Main    Load    Form1    >", false);

  decideIdentifiers(s);
  s.LogoIds = ListLogoIds(s.AppFolder);
  readCards(s, context.hooks.cardStore);
  if (s.EditorModeOn && context.hooks.showEditor) context.hooks.showEditor();
}

}  // namespace torvel_main
