#pragma once
// The photo viewer's downloads through the informers' HTTP control, on the program's web site.

#include <memory>

#include "main/map/download_control.h"
#include "main/shell/web_services.h"

namespace platform::ui {
class Scheduler;
}

namespace torvel_map {

std::unique_ptr<DownloadControl> SiteDownloadControl(platform::ui::Scheduler* scheduler,
                                                     web_services::WebServices site);

}  // namespace torvel_map
