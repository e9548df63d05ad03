#include "updater/url_source.h"

#include "platform/net/url_reader.h"

namespace updater {
namespace {

// The program's one asynchronous URL read; its transfer rules (2xx only, the idle time-out, the
// byte cap) are the updater's too.
class NetSource final : public UrlSource {
 public:
  NetSource() {
    reader_.onProgress = [this](const std::string& name, std::int64_t read, std::int64_t expected) {
      if (progress) progress(name, read, expected);
    };
    reader_.onComplete = [this](const std::string& name, std::string bytes) {
      if (complete) complete(name, std::move(bytes));
    };
    reader_.onFailure = [this](const std::string& name, const std::string& why) {
      if (failed) failed(name, why);
    };
  }

  bool start(const std::string& name, const std::string& url, std::int64_t maxBytes) override {
    reader_.onBody = nullptr;
    if (piece)
      reader_.onBody = [this](const std::string& n, std::string_view bytes) { return piece && piece(n, bytes); };
    return reader_.start(name, url, maxBytes).empty();
  }

 private:
  platform::net::UrlReader reader_;
};

}  // namespace

std::unique_ptr<UrlSource> makeUrlSource() { return std::make_unique<NetSource>(); }

}  // namespace updater
