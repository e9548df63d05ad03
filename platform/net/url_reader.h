#pragma once
// Asynchronous reads of URLs into byte arrays, as the informers and the updater use them: each read
// has a caller's name, reports progress while it runs and ends with exactly one completion (the
// bytes) or failure (a short text), all on the user-interface thread. Several reads run at once.
//
//   platform::net::UrlReader reader;                        // needs a QCoreApplication
//   reader.onProgress = [](const std::string& name, std::int64_t read, std::int64_t expected) {};
//   reader.onComplete = [](const std::string& name, std::string bytes) {};
//   reader.onFailure = [](const std::string& name, const std::string& why) {};
//   if (auto refusal = reader.start("2", "http://host/downloads/update1/update.z"); !refusal.empty()) …
//
// Reads always go to the network (no cache). Only 2xx answers count as content: any other status
// fails as "HTTP <code>", so an error page is never taken for data. At most 5 redirects are
// followed, never from https to http. A read that gets no byte for 60 s fails ("timed out"); one
// that would pass its byte cap stops ("more than <cap> bytes"). Failure texts: "HTTP <code>",
// "timed out", "more than <cap> bytes", "too many redirects", "not HTTP", "cut short", "too many
// interim answers" (a flood of 1xx heads), or the network's own text (for example "Connection
// refused"). Answers are read by platform/net/http_message.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::ui {
class Scheduler;
}

namespace platform::net {

class UrlReader {
 public:
  static constexpr std::int64_t kDefaultCap = 16 * 1024 * 1024;
  static constexpr int kIdleTimeoutMs = 60'000;
  static constexpr int kMaxRedirects = 5;

  // Time-outs run on `scheduler` (the event loop's by default).
  UrlReader();
  explicit UrlReader(platform::ui::Scheduler& scheduler);
  // Running reads end without a report.
  ~UrlReader();
  UrlReader(const UrlReader&) = delete;
  UrlReader& operator=(const UrlReader&) = delete;

  // Starts a read; "" when it started, else why not: "bad address" (not http or https, or no host)
  // or "name in use" (a read of that name is running). A refused start reports nothing later.
  std::string start(std::string_view name, std::string_view url, std::int64_t cap = kDefaultCap);
  // Stops the read of that name; nothing is reported for it afterwards. Unknown names are ignored.
  void cancel(std::string_view name);
  bool running(std::string_view name) const;
  std::size_t runningCount() const;

  // `expected` is 0 while the size is unknown (no Content-Length, chunked answers).
  std::function<void(const std::string& name, std::int64_t read, std::int64_t expected)> onProgress;
  // When set, the body goes here piece by piece as it arrives (memory stays bounded whatever its
  // size) and onComplete gets only what is left (nothing); false stops the read ("not stored").
  std::function<bool(const std::string& name, std::string_view piece)> onBody;
  std::function<void(const std::string& name, std::string bytes)> onComplete;
  std::function<void(const std::string& name, const std::string& failure)> onFailure;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::net
