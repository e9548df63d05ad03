/*
 * Shows one of three tab arrangements in a strip 59 pixels high and reports presses through
 * callbacks. The arrangement is held only in the pictures' hidden flags, while ActiveTab
 * separately records the selected tab and stops repeated presses. Mouse presses on the pictures
 * come in through the event filter, and SetTabsState takes the same path from code.
 */
#include "main/shell/torvel_tabs.h"

#include "platform/ui/repaint_lock.h"
#include "platform/ui/resources.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

platform::ui::PictureBox* tab(QWidget* parent, const char* name, int x, int width, const char* picture) {
  auto* box = new platform::ui::PictureBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->move(x, 0);
  platform::ui::resizeNow(box, width, 59);
  box->setImage(platform::ui::bitmapResource(picture));
  return box;
}

}  // namespace

torvel_tabs::torvel_tabs(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Tabs"));
  iWelcome = tab(this, "iWelcome", 0, 238, "iWelcome1");
  iBack = tab(this, "iBack", 0, 238, "iBack2");
  iRubricator = tab(this, "iRubricator", 0, 238, "iRubricator1");
  // The map tab covers the right 22 pixels of the left tab.
  iMap = tab(this, "iMap", 216, 165, "iMap2");
  iBack->hide();
  iRubricator->hide();
  for (QWidget* w : {iWelcome, iMap, iBack, iRubricator}) w->installEventFilter(this);
  setWidthNow(iMap->x() + iMap->width());
}

void torvel_tabs::setWidthNow(int width) {
  platform::ui::resizeNow(this, width, 59);
  repaint();
  // The strip changes before a slow step (a page load, a panel state): show it now.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void torvel_tabs::TabSet1() {
  iBack->hide();
  iRubricator->hide();
  iMap->show();
  iWelcome->show();
  setWidthNow(iMap->x() + iMap->width());
}

void torvel_tabs::TabSet2() {
  iWelcome->hide();
  iMap->hide();
  iRubricator->hide();
  iBack->show();
  setWidthNow(iBack->width());
}

void torvel_tabs::TabSet3() {
  iWelcome->hide();
  iBack->hide();
  iRubricator->show();
  iMap->show();
  setWidthNow(iMap->x() + iMap->width());
}

int torvel_tabs::ShownSet() const {
  // isHidden reads each picture's own flag, so the answer holds even while the window itself is
  // not shown.
  if (!iBack->isHidden()) return 2;
  return iRubricator->isHidden() ? 1 : 3;
}

void torvel_tabs::ResetToStart() {
  TabsContextTag.clear();
  // Set directly and not through pressMap, so the strip returns to its start without running a
  // callback.
  ActiveTab = "map";
  iMap->setImage(platform::ui::bitmapResource("iMap2"));
  iWelcome->setImage(platform::ui::bitmapResource("iWelcome1"));
  iMap->raise();
  TabSet1();
}

void torvel_tabs::SetTabsState(const std::string& NewState) {
  // Unknown names do nothing, and neither does the tab that is already active.
  if (NewState == "welcome") pressWelcome();
  if (NewState == "map") pressMap();
}

void torvel_tabs::pressWelcome() {
  if (ActiveTab == "welcome") return;
  // Recorded before the callback, so a handler that asks for this state again returns at once.
  ActiveTab = "welcome";
  iWelcome->setImage(platform::ui::bitmapResource("iWelcome2"));
  iMap->setImage(platform::ui::bitmapResource("iMap1"));
  iWelcome->raise();
  repaint();
  if (ClickOnWelcome) ClickOnWelcome();
}

void torvel_tabs::pressMap() {
  if (ActiveTab == "map") return;
  ActiveTab = "map";
  iMap->setImage(platform::ui::bitmapResource("iMap2"));
  iWelcome->setImage(platform::ui::bitmapResource("iWelcome1"));
  iMap->raise();
  repaint();
  if (ClickOnMap) ClickOnMap();
}

bool torvel_tabs::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress) return false;
  if (watched == iWelcome) {
    pressWelcome();
  } else if (watched == iMap) {
    pressMap();
  } else if (watched == iBack) {
    if (ClickOnBack) ClickOnBack();
  } else if (watched == iRubricator) {
    // The strip already shows the back tab when the handler runs.
    TabSet2();
    if (ClickOnRubricator) ClickOnRubricator();
  }
  // True keeps the press from the picture itself, even when the tab was already active.
  return watched == iWelcome || watched == iMap || watched == iBack || watched == iRubricator;
}
