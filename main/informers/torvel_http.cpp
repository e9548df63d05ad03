/*
 * Connects a URL reader's three callbacks to a time-stamped log and to the caller's handlers.
 * Start logs the request and passes it to the reader; progress, completion and failure come back
 * through the lambdas, each logging its line before raising its event. The lambdas hold this, so
 * the object must stay at one address.
 */
#include "main/informers/torvel_http.h"

#include "main/shell/mdlTime.h"
#include "platform/ui/scheduler.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace informers {

torvel_http::torvel_http(platform::ui::Scheduler* scheduler, std::int64_t byteCap)
    : reader_(scheduler ? *scheduler : platform::ui::eventLoopScheduler()), cap_(byteCap) {
  reader_.onProgress = [this](const std::string& tag, std::int64_t read, std::int64_t expected) {
    // Capped at 2,147,483,647 so that larger counts don't wrap; the percentage is then worked out
    // from the capped values.
    const auto r = static_cast<std::int32_t>(std::min<std::int64_t>(read, INT32_MAX));
    const auto m = static_cast<std::int32_t>(std::min<std::int64_t>(expected, INT32_MAX));
    AddLogLine("Progress    " + tag + "    " + std::to_string(r) + "/" + std::to_string(m));
    if (Progress) Progress(tag, Procent(r, m), r, m);
  };
  reader_.onComplete = [this](const std::string& tag, std::string bytes) {
    AddLogLine("Complete    " + tag);
    if (Complete) Complete(tag, bytes);
  };
  reader_.onFailure = [this](const std::string& tag, const std::string&) {
    AddLogLine("Error    " + tag);
    if (Error) Error(tag);
  };
}

std::int32_t torvel_http::Procent(std::int64_t read, std::int64_t max) {
  const double p = std::floor(static_cast<double>(read) / (static_cast<double>(max) + 0.001) * 100.0);
  // Checked before the cast, because converting a double outside the int32 range is undefined.
  if (p > std::numeric_limits<std::int32_t>::max() || p < std::numeric_limits<std::int32_t>::min()) return 0;
  return static_cast<std::int32_t>(p);
}

void torvel_http::Start(std::string_view url, std::string_view tag) {
  const std::string u(url), t(tag);
  // Logged first, so a refusal's line follows the start it belongs to.
  AddLogLine("Start    " + t + "    " + u);
  const std::string refusal = reader_.start(t, u, cap_);
  // A second download under a running tag is refused without a trace.
  if (refusal == "bad address") AddLogLine("Start    ERROR#" + std::to_string(kBadAddressError) + "    " + t + "    " + u);
}

void torvel_http::AddLogLine(const std::string& text) {
  const platform::sys::DateTime now = mdlTime::CurrentClock().localNow();
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  lines_.push_back(std::string(stamp) + "    " + text);
}

}  // namespace informers
