/*
 * The constructor pairs a hidden picture with the settings key that remembers it, and Form_Load
 * walks those pairs to decide whether the window opens at all. Closing the hint hides it, and the
 * hide event then hands activation to the parent's window.
 */
#include "main/shell/Form9.h"

#include "main/shell/mdlMisc.h"
#include "main/shell/mdlMisc_window.h"
#include "main/shell/settings_keys.h"
#include "platform/ui/mouse.h"
#include "platform/ui/resources.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QScreen>

Form9::Form9(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form9"));
  setWindowTitle(QString::fromUtf8("Подсказка"));
  setFixedSize(600, 401);
  auto* picture = new platform::ui::PictureBox(this);
  picture->setObjectName(QStringLiteral("imgBanner0"));
  // One row down: 1 + 400 ends exactly at the window's 401 rows.
  picture->move(0, 1);
  platform::ui::resizeNow(picture, 600, 400);
  picture->setImage(platform::ui::bitmapResource("HINTSCROLL"));
  picture->onMouseUp = [this](const platform::ui::MouseEvent&) { close(); };
  picture->hide();
  imgBanner.push_back({picture, std::string(torvel_main::keys::HelpMouseScroll)});
}

bool Form9::Form_Load() {
  // The loop returns at the first picture still due, so one call shows one hint at most.
  for (Banner& banner : imgBanner) {
    // Anything but exactly "No" counts as shown.
    if (mdlMisc::GetAppSetting(banner.tag, "No") != "No") continue;
    mdlMisc::SaveAppSetting(banner.tag, "Yes");
    banner.picture->show();
    mdlMisc::SetTopMost(this, true);
    // Centred on the screen.
    if (const QScreen* screen = this->screen())
      move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    activateWindow();
    return true;
  }
  // Reached only when no picture was due; callers read this through Unloaded().
  unloaded_ = true;
  hide();
  return false;
}

void Form9::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The keyboard goes back to the window below: a bare X server has no window manager to pass it on.
void Form9::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A spontaneous hide comes from the window system, so only a hide by the program itself moves
  // the activation.
  if (!event->spontaneous() && parentWidget()) parentWidget()->window()->activateWindow();
}
