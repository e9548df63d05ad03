#include "updater/url_source.h"

namespace updater {
namespace {

class NoTransport final : public UrlSource {
 public:
  bool start(const std::string&, const std::string&, std::int64_t) override { return false; }
};

}  // namespace

std::unique_ptr<UrlSource> makeUrlSource() { return std::make_unique<NoTransport>(); }

}  // namespace updater
