// Feeds arbitrary card texts through the reader into the page builder, and arbitrary texts to the
// phone formatter and the working-hours reader: none may crash, and every page is whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "main/cards/cart_to_html.h"
#include "main/cards/map_object_lookup.h"
#include "main/cards/rubric_names.h"
#include "main/cards/working_hours.h"

namespace {

class OneStreet final : public MapObjectLookup {
 public:
  std::string Street(std::int32_t) const override { return "S<t>"; }
  std::string House(std::int32_t id) const override { return id % 2 ? "1&" : ""; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const OneStreet map;
  static RubricNames rubrics = [] {
    RubricNames r;
    r.Set(101, "r<1>");
    return r;
  }();
  static std::vector<std::string> badPhones;
  badPhones.clear();

  CardPageEnv env;
  env.appFolder = "/a\"&/";
  env.map = &map;
  env.rubrics = &rubrics;
  env.badPhones = &badPhones;
  CartReaderContext context;
  context.map = &map;
  context.buildPage = torvel_main::MakePageBuilder(env);

  CartRecord card;
  if (!torvel_main::ReadCart(card, CartSource::Text(std::string(bytes), "CA0001.txt"), context)) {
    if (!card.PageHtml.starts_with("<html><body>\r\n<b>") || !card.PageHtml.ends_with("</body></html>"))
      __builtin_trap();
  }

  (void)torvel_main::FormatPhone(bytes, "n", PhoneConfig{}, badPhones);
  const auto reading = torvel_main::ReadWorkingHours(bytes);
  (void)torvel_main::DrawWorkingHours(reading.Week);
  return 0;
}
