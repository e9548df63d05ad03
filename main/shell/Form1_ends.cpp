// The main window's outer behaviour: the tab handlers, the request form, the two 2-second timers,
// Escape, the logo link, the size rule and the one unload.

#include "main/html/torvel_welcome.h"
#include "main/shell/Form1.h"
#include "main/shell/ShellE.h"
#include "main/shell/log.h"
#include "main/shell/mdlHook.h"
#include "main/shell/mdlMisc.h"
#include "main/shell/mdlTime.h"
#include "main/shell/open_web_link.h"
#include "main/shell/settings_keys.h"
#include "main/shell/startup.h"
#include "main/shell/torvel_main.h"
#include "main/shell/updater_program.h"
#include "main/shell/weekly_update.h"
#include "main/shell/window_size.h"
#include "platform/settings/store.h"
#include "platform/ui/repaint_lock.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include <cstdio>
#include <exception>
#include <random>

namespace {

void log(const std::string& text, bool activity = false) { torvel_main::LogEvent(text, activity); }

// A daemon action that fails (a missing engine object, an unwritable setting) is logged and the
// next action runs.
template <class Action>
void trapped(const char* name, Action action) {
  try {
    if (!action()) log(std::string("Daemon    ") + name + "    Failed");
  } catch (const std::exception& e) {
    log(std::string("Daemon    ") + name + "    Failed    " + e.what());
  }
}

bool parseStamp(std::string_view text, platform::sys::DateTime& t) {
  if (text.size() != 19) return false;
  char tail = 0;
  const std::string s(text);
  if (std::sscanf(s.c_str(), "%4d.%2d.%2d %2d:%2d:%2d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                  &tail) != 6)
    return false;
  for (size_t i : {4u, 7u}) if (s[i] != '.') return false;
  if (s[10] != ' ' || s[13] != ':' || s[16] != ':') return false;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59) return false;
  // A day beyond its month's end would move to the next month: unreadable.
  platform::sys::DateTime back = platform::sys::civilFromMs(platform::sys::msFromCivil(t));
  return back.day == t.day && back.month == t.month && t.hour >= 0 && t.minute >= 0 && t.second >= 0;
}

std::int64_t dayNumber(platform::sys::DateTime t) {
  t.hour = t.minute = t.second = t.millisecond = 0;
  return platform::sys::msFromCivil(t) / 86'400'000;
}

}  // namespace

namespace torvel_main {

int DaysSinceWeeklyUpdate(std::string_view stored, const platform::sys::DateTime& nowLocal) {
  platform::sys::DateTime last;
  if (!parseStamp(stored, last)) parseStamp(kNoWeeklyUpdate, last);
  platform::sys::DateTime now = nowLocal;
  now.millisecond = 0;
  // A time still to come cannot be the last update: the clock was set back, or the value is wrong.
  if (platform::sys::msFromCivil(last) > platform::sys::msFromCivil(now)) parseStamp(kNoWeeklyUpdate, last);
  return static_cast<int>(dayNumber(now) - dayNumber(last));
}

}  // namespace torvel_main

void InformerServices::Form8(Form1& form) {
  mdlMisc::SaveAppSetting(torvel_main::keys::Running, "False");
  form.ProgramEnd().quit(0);
}

void InformerServices::PitLaneAdd(Form1&, const std::string& row) { torvel_main::LogEvent("PitLane    " + row, false); }

void QtWindowServices::HookForm(Form1& form) { mdlHookForm::HookForm(form); }
void QtWindowServices::HookMap(Form1& form) { mdlHookMap::HookMap(form); }
void QtWindowServices::UnhookForm(Form1& form) { mdlHookForm::UnhookForm(form); }
void QtWindowServices::UnhookMap(Form1& form) { mdlHookMap::UnhookMap(form); }
void QtWindowServices::LoadHint(Form1& form) {
  form.HintWindow = std::make_unique<Form9>(&form);
  if (!form.HintWindow->Form_Load()) form.HintWindow.reset();
}

void Form1::wireEnds() {
  Tabs->ClickOnWelcome = [this] { Tabs_ClickOnWelcome(); };
  Tabs->ClickOnMap = [this] { Tabs_ClickOnMap(); };
  Tabs->ClickOnBack = [this] { Tabs_ClickOnBack(); };
  Tabs->ClickOnRubricator = [this] { Tabs_ClickOnRubricator(); };

  tmrCheck.onTick = [this] { tmrCheck_Timer(); };
  tmrDaemon.onTick = [this] { tmrDaemon_Timer(); };

  // Escape clicks the Escape button wherever the focus is; the button sits left of the visible area.
  cmdEsc = new QPushButton(QStringLiteral("x"), this);
  cmdEsc->setObjectName(QStringLiteral("cmdEsc"));
  cmdEsc->setGeometry(-40, 0, 34, 34);
  cmdEsc->setFocusPolicy(Qt::NoFocus);
  connect(cmdEsc, &QPushButton::clicked, this, [this] { cmdEsc_Click(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, cmdEsc, &QPushButton::click);

  cmdRefreshPane = new QPushButton(QString::fromUtf8("Обновить Pane"), this);
  cmdRefreshPane->setObjectName(QStringLiteral("cmdRefreshPane"));
  cmdRefreshPane->setGeometry(0, 0, 160, 34);
  cmdRefreshPane->hide();
  connect(cmdRefreshPane, &QPushButton::clicked, this, [this] { Informers().Refresh(*this); });
  cmdRefreshPaneWWiz = new QPushButton(QString::fromUtf8("Обновить погодные информеры"), this);
  cmdRefreshPaneWWiz->setObjectName(QStringLiteral("cmdRefreshPaneWWiz"));
  cmdRefreshPaneWWiz->setGeometry(170, 0, 260, 34);
  cmdRefreshPaneWWiz->hide();
  connect(cmdRefreshPaneWWiz, &QPushButton::clicked, this, [this] { Informers().RefreshWWiz(*this); });

  Logo->onMouseUp = [this](const platform::ui::MouseEvent&) { Logo_Click(); };
}

// ---- Tabs -------------------------------------------------------------------------------------

void Form1::Tabs_ClickOnWelcome() {
  log("Tabs    Welcome", true);
  ShowKeyboard(0);
  TabsShowWelcome();
}

void Form1::TabsShowWelcome() {
  Interface("100000");
  Tabs->SetTabsState("welcome");
  WelcomeWindow->resize(MapWindow->width(), WelcomeWindow->height());
  WelcomeWindow->show();
}

void Form1::Tabs_ClickOnMap() {
  log("Tabs    Map", true);
  TabsShowMap();
}

void Form1::TabsShowMap() {
  WelcomeWindow->hide();
  if (!torvel_main::State().MapFullScreen) Interface("0z1zzz");
  // Switching the tab in code raises its event: the map handler then runs this once more.
  Tabs->SetTabsState("map");
}

void Form1::Tabs_ClickOnRubricator() {
  log("Tabs    Rubricator", true);
  Interface("100000");
  Tabs->TabSet2();
  WelcomeWindow->resize(MapWindow->width(), WelcomeWindow->height());
  WelcomeWindow->show();
}

void Form1::Tabs_ClickOnBack() {
  log("Tabs    Back", true);
  if (Tabs->TabsContextTag == "edit") {
    RequestsWindow->hide();
    Tabs->TabSet1();
    Tabs->TabsContextTag.clear();
    return;
  }
  if (WelcomeWindow->PageHistory().size() < 2) {
    // No page to step back to: the rubricator tab showed the page a rubric was chosen on, the
    // first of the history. Back then is the map the visitor came from, rubricator tab and all.
    SettingsWindow->hide();
    RequestsWindow->hide();
    if (GetTabsState() == "map") Tabs->TabSet3();
    else Tabs->TabSet1();
    TabsShowMap();
    // The rubric link's "3" left nothing to restore the panes from: they show what the card
    // pane holds.
    if (CurrentPanelState.find('z') != std::string::npos)
      Interface(OrgFrame->x() != 0 ? "000111" : tSearch->text().trimmed().isEmpty() ? "011000" : "001101");
    return;
  }
  WelcomeWindow->OpenPrev();
  if (SettingsWindow->isVisible()) SettingsWindow->hide();
  if (RequestsWindow->isVisible()) RequestsWindow->hide();
}

bool Form1::MapCovered() const {
  return !WelcomeWindow->isHidden() || !SettingsWindow->isHidden() || !RequestsWindow->isHidden();
}

void Form1::ShowMapForResults() {
  if (GetTabsState() == "map" && !MapCovered()) return;
  SettingsWindow->hide();
  RequestsWindow->hide();
  // The strip keeps a way back to the page that covered the map: the rubricator tab shows it
  // again. A back tab over the map would step through pages no one sees.
  if (Tabs->TabsContextTag == "edit") {
    Tabs->TabsContextTag.clear();
    Tabs->TabSet1();
  } else if (Tabs->ShownSet() == 2) {
    Tabs->TabSet3();
  }
  TabsShowMap();
}

void Form1::TabsShowSettings() {
  Tabs->SetTabsState("welcome");
  platform::ui::resizeNow(SettingsWindow, MapWindow->width(), SettingsWindow->height());
  SettingsWindow->raise();
  SettingsWindow->show();
}

void Form1::RequestsWindowShow() {
  RequestsWindow->resize(MapWindow->width(), RequestsWindow->height());
  RequestsWindow->show();
  RequestsWindow->raise();
}

void Form1::RequestsWindowHide() { RequestsWindow->hide(); }

// ---- Timers -----------------------------------------------------------------------------------

void Form1::tmrCheck_Timer() {
  if (shuttingDown_) return;
  namespace k = torvel_main::keys;
  // One reading of the settings file serves the whole tick.
  const platform::settings::Node settings = platform::settings::Store::user().load();
  using platform::settings::Store;
  if (Store::settingIn(settings, k::SiteApp, k::SiteSection, k::SiteCommand, "") == "please quit") {
    Form_Unload();
    return;
  }
  const auto& s = torvel_main::State();
  if (!s.WeeklyAutoUpdateOn || !s.InternetOn || WeeklyUpdateStarted) return;
  // The first check waits about half a minute, so the start-up's own work is done.
  if (++CheckTicks <= 15) return;
  weeklyCheck(Store::settingIn(settings, mdlMisc::kAppName, mdlMisc::kAppSection, k::LastWeeklyUpdate,
                               torvel_main::kNoWeeklyUpdate));
}

void Form1::weeklyCheck(const std::string& last) {
  namespace k = torvel_main::keys;
  if (torvel_main::DaysSinceWeeklyUpdate(last, mdlTime::CurrentClock().localNow()) < 7) return;
  mdlMisc::SaveAppSetting(k::RunOnceCartsOnly, "True");
  mdlMisc::SaveAppSetting(k::UpdaterWindowState, "Minimize");
  const std::string program = torvel_main::UpdaterProgram(torvel_main::State().AppFolder);
  if (!torvel_main::StartProgram(static_cast<std::intptr_t>(winId()), program, "", "", 7)) {
    // A later full run from the welcome page must not find a cards-only request waiting.
    log("Updater    NotStarted    " + program);
    mdlMisc::SaveAppSetting(k::RunOnceCartsOnly, "");
    mdlMisc::SaveAppSetting(k::UpdaterWindowState, "");
  }
  // Once per run; the next start tries again when this one did not update.
  WeeklyUpdateStarted = true;
}

void Form1::tmrDaemon_Timer() {
  if (shuttingDown_ || !torvel_main::State().KioskModeOn) return;
  namespace k = torvel_main::keys;
  trapped("Heartbeat", [] { return mdlMisc::SaveAppSetting(k::KioskWatchdog, mdlTime::LocalSettingStamp()); });
  KioskSeconds += 2;
  if (KioskSeconds > 3600) {
    if (!ReloadAsked) {
      trapped("Reload", [this] {
        ReloadAsked = mdlMisc::SaveAppSetting(k::KioskAskForReload, "set blank screen please");
        return ReloadAsked;
      });
    } else if (mdlMisc::GetAppSetting(k::KioskAskForReload, "") == "ok") {
      tmrDaemon.setEnabled(false);
      Form_Unload();
      return;
    }
  }
  trapped("IdleReset", [this] {
    idleReset();
    return true;
  });
}

void Form1::idleReset() {
  if (mdlTime::SecondsNow() - torvel_main::LastActivityTime() <= 240) return;
  // The reset repeats only after another 240 s without activity, also when a step below fails.
  torvel_main::SetLastActivityTime(mdlTime::SecondsNow());
  {
    // The next visitor sees one repaint: the start screen, with nothing of the last one left.
    const platform::ui::RepaintLock frozen(this);
    if (torvel_main::State().KioskModeOn) trapped("IdleReset    Start", [this] {
        returnToStart();
        return true;
      });
    // A map that cannot be reset still gets the rest of the reset.
    if (Doc && Wnd) trapped("IdleReset    View", [this] {
        torvel_map::SetInitialView(*Doc, *Wnd);
        return true;
      });
    ShowKeyboard(0);
    SearchModeTag.clear();
    tSearch->clear();
  }
}

// The screen the program started with, for the next kiosk visitor: whatever a visitor left open
// goes, and the map takes its start place before the view is set from its width.
void Form1::returnToStart() {
  CardPane().StopSlide(*this);
  MapView().ReturnToStart(*this);
  RequestsWindow->hide();
  SettingsWindow->hide();
  WelcomeWindow->hide();
  const std::string& startPage = torvel_main::State().StartPage;
  if (!startPage.empty()) WelcomeWindow->OpenFirstPage(startPage);
  Tabs->ResetToStart();
  // The service buttons wait for a first Escape again, so one Escape never ends the kiosk.
  cmdRefreshPane->hide();
  cmdRefreshPaneWWiz->hide();
  EscapeCount = 0;
  SavedPanelState.clear();
  Interface("011000");
  // No caret blinks in the search box of the start screen.
  tSearch->clearFocus();
  // An empty box changes nothing when cleared: the empty search still takes the list and the
  // stars away.
  SearchModeTag.clear();
  if (tSearch->text().isEmpty()) RunSearch();
}

// ---- Escape, logo, unload ----------------------------------------------------------------------

void Form1::cmdEsc_Click() {
  if (shuttingDown_) return;
  ++EscapeCount;
  if (EscapeCount == 1 && torvel_main::State().KioskModeOn) {
    cmdRefreshPane->show();
    cmdRefreshPaneWWiz->show();
    return;
  }
  Form_Unload();
}

void Form1::Logo_Click() {
  const std::string link = Logo->toolTipText();
  log("Logo    Hyperlink    " + link, true);
  torvel_main::OpenWebLink(static_cast<std::intptr_t>(winId()), link);
}

void Form1::Form_Unload() {
  if (shuttingDown_ || unloaded_) return;
  shuttingDown_ = true;
  unloaded_ = true;
  tmrCheck.setEnabled(false);
  tmrDaemon.setEnabled(false);
  if (UnloadHandler) {
    UnloadHandler(*this);
    return;
  }
  log("FormUnload    <");
  hide();
  log("FormUnload    Scroll    <");
  Informers().TickerDone(*this);
  log("FormUnload    Scroll    >");
  log("FormUnload    Window    <");
  releaseWindow();
  log("FormUnload    Window    >");
  log("FormUnload    Materials    <");
  releaseDocument();
  log("FormUnload    Materials    >");
  log("FormUnload    CDV20    <");
  if (services_.editor->EditorOpen()) services_.editor->Unload();
  log("FormUnload    CDV20    >");
  if (!torvel_main::State().DevelopmentBuild) {
    log("FormUnload    UnhookForm    <");
    services_.windows->UnhookForm(*this);
    log("FormUnload    UnhookForm    >");
    log("FormUnload    UnhookMap    <");
    services_.windows->UnhookMap(*this);
    log("FormUnload    UnhookMap    >");
  }
  log("FormUnload    >", true);
  // A text that continues no search text, so a pending one is entered into the user-action list.
  static std::mt19937 random{std::random_device{}()};
  char number[32];
  std::snprintf(number, sizeof number, "%.7g", std::uniform_real_distribution<double>(0, 1)(random));
  services_.search->AUSSaveUserSearch(*this, number);
  log("FormUnload    Aus    <");
  torvel_main::SaveUserActionLog();
  log("FormUnload    Aus    >");
  Informers().Form8(*this);
}

// ---- Size rule ---------------------------------------------------------------------------------

QSize Form1::AvailableScreenSize() const {
  if (services_.availableScreen) return services_.availableScreen();
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->availableSize() : QSize();
}

void Form1::ApplyMinimumSize() {
  if (!FormHooked) return;
  setMinimumSize(torvel_main::MinimumTrackSize(ProgramSetSize, AvailableScreenSize()));
}

void Form1::SetProgramSize(int width, int height) {
  const QSize set = torvel_main::ProgramSetSize(width, height);
  ProgramSetSize = set;
  setWindowState(Qt::WindowNoState);
  ApplyMinimumSize();
  resize(set);
}
