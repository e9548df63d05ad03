#include "main/shell/Form1.h"

#include "main/shell/log.h"
#include "main/shell/mdlMisc.h"
#include "main/shell/program_identity.h"
#include "main/shell/settings_keys.h"
#include "main/shell/startup.h"
#include "main/shell/torvel_main.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include <cmath>

namespace {

const QColor kBackground(218, 234, 232);

int pixels(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

Form1::Form1(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QString::fromUtf8(torvel_main::kPublishedName.data(),
                                   static_cast<qsizetype>(torvel_main::kPublishedName.size())));
}

void Form1::Form_Load() {
  applyStartFrame();
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kBackground);
  setPalette(palette);
  setAutoFillBackground(true);
  if (LoadHandler) LoadHandler(*this);
  if (!isVisible()) showFrame();
}

// Both sizes given: a normal window of that outer size. Otherwise kiosk mode has neither border nor
// caption, and a window stays maximised. "fullscreen" takes border and caption away in any case.
void Form1::applyStartFrame() {
  const auto& s = torvel_main::State();
  sized_ = s.StartWidth != 0 && s.StartHeight != 0;
  const bool frameless = s.FullScreenOn || (!sized_ && s.KioskModeOn);
  if (frameless) {
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowTitle(QString());
  }
  if (sized_) {
    setWindowState(Qt::WindowNoState);
    resize(pixels(s.StartWidth), pixels(s.StartHeight));
  } else {
    setWindowState(Qt::WindowMaximized);
  }
}

void Form1::showFrame() {
  show();
  if (!sized_) return;
  // The switches give the outer size; the frame is known only once the window is shown.
  const auto& s = torvel_main::State();
  const QSize frame = frameGeometry().size() - geometry().size();
  resize(pixels(s.StartWidth) - frame.width(), pixels(s.StartHeight) - frame.height());
}

void Form1::closeEvent(QCloseEvent* event) {
  event->accept();
  if (unloaded_) return;
  unloaded_ = true;
  if (UnloadHandler) {
    UnloadHandler(*this);
    return;
  }
  torvel_main::SaveUserActionLog();
  mdlMisc::SaveAppSetting(torvel_main::keys::Running, "False");
  torvel_main::ProgramExit().quit(0);
}

void Form1::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && !torvel_main::State().KioskModeOn) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}
