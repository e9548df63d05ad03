#pragma once
// The update program's one window: the server row with the caption line, "Закрыть" and
// "Начать обновление". It shows what the run tells it; with QELVAR_UNATTENDED=1 every caption also
// goes to standard output.

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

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
  void End(int code) override;

  // Called by End (the program's main leaves its event loop there).
  std::function<void(int)> onEnd;
  // True while files are being put in place: "Закрыть" and the window's close are refused then.
  std::function<bool()> closeRefused;

  torvel_update_list* UpdateServers0;
  QPushButton* cmdClose;
  QPushButton* cmdStart;
  UpdaterStatusWindow* statusWindow() const { return status_.get(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  platform::ui::Scheduler& scheduler_;
  bool unattended_;
  updater::UpdaterRun* run_ = nullptr;
  std::unique_ptr<UpdaterStatusWindow> status_;
};
