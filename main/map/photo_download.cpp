/*
 * Wraps the informers' HTTP control as a DownloadControl. Start turns a site path into a full
 * address through site_ and hands it to http_ with the tag; progress, completion and errors come
 * back from http_ through the matching callbacks.
 */
#include "main/map/photo_download.h"

#include "main/informers/torvel_http.h"

namespace torvel_map {

namespace {

class SiteDownload final : public DownloadControl {
 public:
  // The handlers capture this, so the object must stay at one address while http_ can fire; the
  // factory keeps it on the heap.
  SiteDownload(platform::ui::Scheduler* scheduler, web_services::WebServices site)
      : http_(scheduler), site_(std::move(site)) {
    // Each event is passed on only while someone listens; the viewer may go first.
    http_.Progress = [this](const std::string& tag, std::int32_t p, std::int32_t read, std::int32_t max) {
      if (Progress) Progress(tag, p, read, max);
    };
    http_.Complete = [this](const std::string& tag, const std::string& bytes) {
      if (Complete) Complete(tag, bytes);
    };
    http_.Error = [this](const std::string& tag) {
      if (Error) Error(tag);
    };
  }
  void Start(const std::string& sitePath, const std::string& tag) override { http_.Start(site_.siteUrl(sitePath), tag); }

 private:
  informers::torvel_http http_;
  web_services::WebServices site_;
};

}  // namespace

std::unique_ptr<DownloadControl> SiteDownloadControl(platform::ui::Scheduler* scheduler,
                                                     web_services::WebServices site) {
  return std::make_unique<SiteDownload>(scheduler, std::move(site));
}

}  // namespace torvel_map
