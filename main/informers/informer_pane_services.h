#pragma once
// The main window's seams for the info pane: its start during the load and the two service
// buttons. The pane fills the main window's PaneInfo area.

#include "main/informers/torvel_metarviz.h"
#include "main/shell/informer_services.h"

#include <string>

namespace informers {

class torvel_infopane;

class InfoPaneServices : public InformerServices {
 public:
  // The hosts from the user's settings, the event loop's scheduler.
  InfoPaneServices();
  InfoPaneServices(InformerContext context, std::string homeStation);

  void PaneInfoStart(Form1& form) override;
  void Refresh(Form1& form) override;
  void RefreshWWiz(Form1& form) override;

  torvel_infopane* Pane() const { return pane_; }

 private:
  InformerContext context_;
  std::string homeStation_;
  torvel_infopane* pane_ = nullptr;  // owned by Form1.PaneInfo
};

}  // namespace informers
