/*
 * Creates the info pane inside the main window when asked to start it, with hosts and home station
 * read from the settings or passed in, and forwards the two refresh calls to it.
 */
#include "main/informers/informer_pane_services.h"

#include "main/informers/torvel_infopane.h"
#include "main/shell/Form1.h"
#include "main/shell/web_services.h"

namespace informers {

namespace {

InformerContext contextFrom(const web_services::WebServices& services) {
  return {services.weatherUrl, services.ratesUrl, services.siteHost, nullptr};
}

}  // namespace

InfoPaneServices::InfoPaneServices() {
  const web_services::WebServices services = web_services::readWebServices();
  context_ = contextFrom(services);
  homeStation_ = services.homeStation;
}

InfoPaneServices::InfoPaneServices(InformerContext context, std::string homeStation)
    : context_(std::move(context)), homeStation_(std::move(homeStation)) {}

void InfoPaneServices::PaneInfoStart(Form1& form) {
  // A second start, or a window without the area, does nothing, so there is at most one pane.
  if (pane_ || !form.PaneInfo) return;
  pane_ = new torvel_infopane(context_, homeStation_, form.PaneInfo);
  pane_->show();
  pane_->Start();
}

void InfoPaneServices::Refresh(Form1&) {
  // Before the start there is no pane, and the call is ignored.
  if (pane_) pane_->Refresh();
}

void InfoPaneServices::RefreshWWiz(Form1&) {
  if (pane_) pane_->RefreshWWiz();
}

}  // namespace informers
