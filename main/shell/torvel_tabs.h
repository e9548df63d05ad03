#pragma once
// The tab strip over the map area: the welcome and map tabs (set 1), the back tab alone (set 2),
// the rubricator and map tabs (set 3). It remembers which main tab is active and raises an event
// when a tab is pressed; pressing the active main tab raises nothing.

#include "platform/ui/picture_box.h"

#include <QWidget>

#include <functional>
#include <string>

class torvel_tabs : public QWidget {
 public:
  explicit torvel_tabs(QWidget* parent = nullptr);

  void TabSet1();
  void TabSet2();
  void TabSet3();
  // "welcome" or "map" act as a press on that tab; anything else does nothing.
  void SetTabsState(const std::string& NewState);
  std::string GetTabsState() const { return ActiveTab; }
  // Which set shows: 1, 2 or 3.
  int ShownSet() const;
  // The strip as it was created: set 1 with the map tab active. Raises nothing, so no handler
  // runs and no user action is logged (the kiosk's idle reset).
  void ResetToStart();

  // The context tag: "edit" while the request form came from a card's edit link, else the
  // welcome browser's last link.
  std::string TabsContextTag;

  std::function<void()> ClickOnWelcome, ClickOnMap, ClickOnBack, ClickOnRubricator;

  platform::ui::PictureBox* iWelcome = nullptr;
  platform::ui::PictureBox* iMap = nullptr;
  platform::ui::PictureBox* iBack = nullptr;
  platform::ui::PictureBox* iRubricator = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pressWelcome();
  void pressMap();
  void setWidthNow(int width);

  std::string ActiveTab = "map";
};
