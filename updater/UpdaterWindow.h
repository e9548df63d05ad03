#pragma once
// The update program's one window: the server row with the caption line, "Закрыть" and
// "Начать обновление". It shows what the run tells it; with QELVAR_UNATTENDED=1 every new caption
// also goes to standard output, once. Hidden developer controls sit outside the visible area.

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/scheduler.h"
#include "updater/UpdateRun.h"
#include "updater/UpdaterStatusWindow.h"
#include "updater/torvel_update_list.h"

class UpdaterWindow : public QWidget, public updater::RunFace {
 public:
  UpdaterWindow(platform::ui::Scheduler& scheduler, bool unattended, QWidget* parent = nullptr);
  ~UpdaterWindow() override;

  // The run the window shows; the start button is forwarded to it.
  void attach(updater::UpdaterRun& run) { run_ = &run; }
  // Fills the row once per run: "Интернет", the base and the logo.
  void FillRow(const std::string& base);

  void SetCaption(const std::string& cp1251) override;
  void EnableStart(bool on) override;
  void OpenStatusWindow() override;
  void ShowListText(const std::string& cp1251) override;
  void End(int code) override;

  // The developers' trace: every step may hand it an English line; the window keeps none.
  void AddToList(std::string_view line) { (void)line; }

  // Called by End (the program's main leaves its event loop there).
  std::function<void(int)> onEnd;
  // True while files are being put in place: "Закрыть" and the window's close are refused then.
  std::function<bool()> closeRefused;

  torvel_update_list* UpdateServers0;
  QPushButton* cmdClose;
  QPushButton* cmdStart;
  UpdaterStatusWindow* statusWindow() const { return status_.get(); }

  // Developer controls, never shown: the last list received or written, and one line per download
  // record ("State Started Path") that Timer1 (100 ms) fills while a developer enables it.
  QPlainTextEdit* txtUpdateFileContent;
  QListWidget* lstFiles;
  platform::ui::Timer Timer1;
  static std::string FileLine(const updater::UpdateFileRecord& record);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  platform::ui::Scheduler& scheduler_;
  bool unattended_;
  updater::UpdaterRun* run_ = nullptr;
  std::unique_ptr<UpdaterStatusWindow> status_;
  std::string printed_;  // the caption last written to standard output
};
