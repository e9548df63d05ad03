#pragma once
// Downloads into memory, each under a tag the caller chooses: progress while it runs, then the
// bytes or a failure, and a time-stamped log of what happened. Several tags may run at once.
//
//   torvel_http http;
//   http.Complete = [](const std::string& tag, const std::string& bytes) { … };
//   http.Start(services.largePhotoUrl(id), id);

#include "platform/net/url_reader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {
class Scheduler;
}

namespace informers {

class torvel_http {
 public:
  // A start refused for its address: the only start failure that is logged.
  static constexpr int kBadAddressError = 689;

  explicit torvel_http(platform::ui::Scheduler* scheduler = nullptr,
                       std::int64_t byteCap = platform::net::UrlReader::kDefaultCap);

  // Logs the start and starts the read; failures to start raise no event.
  void Start(std::string_view url, std::string_view tag);

  // lProcent = whole part of read ÷ (expected + 0.001) × 100; 0 when that leaves 32 bits.
  std::function<void(const std::string& tag, std::int32_t procent, std::int32_t read, std::int32_t max)> Progress;
  std::function<void(const std::string& tag, const std::string& bytes)> Complete;
  // A failed read: no connection, a reply that is no success (an error page is no photo), a cut
  // or oversized body, a time-out.
  std::function<void(const std::string& tag)> Error;

  // The log list, oldest first; the newest line is the selected one.
  const std::vector<std::string>& l() const { return lines_; }
  int selected() const { return static_cast<int>(lines_.size()) - 1; }
  std::size_t running() const { return reader_.runningCount(); }

  static std::int32_t Procent(std::int64_t read, std::int64_t max);

 private:
  void AddLogLine(const std::string& text);

  platform::net::UrlReader reader_;
  std::int64_t cap_;
  std::vector<std::string> lines_;
};

}  // namespace informers
