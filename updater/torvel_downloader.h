#pragma once
// Reads URLs into byte arrays without blocking the window, each read named by the caller's key,
// optionally with a time-out; completion, failure and progress come back as events on the UI
// thread. Several reads may run at once; each needs its own key, which names both the read and its
// timer.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/scheduler.h"

namespace updater {

// The transport under the downloader: one asynchronous URL read per name. A reply other than 2xx,
// a read that stalls, and a body over the byte cap all end in `failed`.
class UrlSource {
 public:
  virtual ~UrlSource() = default;
  // False when the read cannot start (a bad address, a name in use); nothing is reported then.
  virtual bool start(const std::string& name, const std::string& url, std::int64_t maxBytes) = 0;

  std::function<void(const std::string& name, std::int64_t read, std::int64_t expected)> progress;
  std::function<void(const std::string& name, std::string bytes)> complete;
  std::function<void(const std::string& name, const std::string& why)> failed;
  // When set before start, the body is handed over here as it arrives and `complete` brings only
  // what was not (a source may also bring it all at the end); false stops the read.
  std::function<bool(const std::string& name, std::string_view bytes)> piece;
};

class torvel_downloader {
 public:
  torvel_downloader(UrlSource& source, platform::ui::Scheduler& scheduler);
  ~torvel_downloader();
  torvel_downloader(const torvel_downloader&) = delete;
  torvel_downloader& operator=(const torvel_downloader&) = delete;

  // Starts reading `href` under the name `key`; a time-out above 0 (seconds) loads a new timer
  // element whose Tag is the key. No cached copy is used. The body may not exceed `maxBytes`.
  void Start(const std::string& key, const std::string& href, int timeoutSeconds = 0,
             std::int64_t maxBytes = kDefaultMaxBytes);

  std::function<void(const std::string& key, std::string data)> Complete;
  // When set, reads started afterwards hand their bytes here as they arrive (see UrlSource::piece).
  std::function<bool(const std::string& key, std::string_view bytes)> Piece;
  std::function<void(const std::string& key)> Error;
  // Why the last read of that key failed, as the transport said ("Connection refused", "HTTP 404",
  // …); "" when it did not fail or a time-out ended it.
  std::string FailureText(const std::string& key) const;
  std::function<void(const std::string& key, std::int64_t lMax, std::int64_t lRead)> Progress;

  // The timer elements (element 0 exists from the start and is never used), for the curious.
  struct TimerElement {
    std::string tag;
    bool enabled = false;
  };
  const std::vector<TimerElement>& tmrTimeout() const { return timers_; }

  // What one read may bring at most when the caller names no cap.
  static constexpr std::int64_t kDefaultMaxBytes = 16 * 1024 * 1024;

 private:
  void stopTimer(const std::string& key);

  UrlSource& source_;
  platform::ui::Scheduler& scheduler_;
  std::vector<TimerElement> timers_;
  std::vector<platform::ui::Scheduler::TaskId> tasks_;
  std::map<std::string, std::string> failures_;
};

}  // namespace updater
