/*
 * Opens the two feed windows at load and, at the end, closes them before the usage upload starts,
 * whose environment can quit the program with code 0.
 */
#include "main/informers/site_services.h"

#include "main/informers/Form8.h"
#include "main/informers/site_feeds.h"
#include "main/shell/Form1.h"
#include "main/shell/torvel_main.h"
#include "main/shell/web_services.h"

namespace informers {

SiteInformerServices::SiteInformerServices(PageBuilder buildPage) : buildPage_(std::move(buildPage)) {}

SiteInformerServices::~SiteInformerServices() = default;

void SiteInformerServices::LoadSiteFeeds(Form1& form) {
  // form9a_ stands for both windows, so a second call keeps the existing pair.
  if (form9a_) return;
  const torvel_main::ProgramState& state = torvel_main::State();
  const web_services::WebServices site = web_services::readWebServices();
  SiteFeedEnv env;
  env.scheduler = &form.Scheduler();
  env.siteHost = site.siteHost;
  env.sitePort = site.sitePort;
  env.machineId = state.MachineId;
  env.installationId = state.InstallationId;
  form9a_ = std::make_unique<informers::Form9a>(env, form.CardData(), buildPage_);
  // The callback holds form by reference, so form must outlive form9b_.
  form9b_ = std::make_unique<informers::Form9b>(env, [&form](const std::string& row) { form.PitLaneAdd(row); });
}

void SiteInformerServices::Form8(Form1& form) {
  // The feeds' sockets go before the program ends.
  form9a_.reset();
  form9b_.reset();
  // Kept as a member so the object outlives this call.
  form8_ = std::make_unique<informers::Form8>(ProgramUsageUploadEnv([&form] { form.ProgramEnd().quit(0); }));
  form8_->SendUsageLogs();
}

}  // namespace informers
