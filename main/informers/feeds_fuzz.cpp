// Hostile answers of the outside services the informers read: the weather table (METAR), the
// exchange rates and the news feeds, each with its date conversion. None may crash or hang.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "main/informers/mdlTimeConversions.h"
#include "main/informers/torvel_cbr.h"
#include "main/informers/torvel_metar.h"
#include "main/informers/torvel_rssnews.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      informers::parseMetar(text);
      break;
    case 1:
      informers::parseRates(informers::prepareRatesText(text));
      break;
    default:
      informers::ParseFeed(text, [](const std::string& date) {
        const auto parsed = mdlTimeConversions::ParseRfc822Date(date);
        return parsed ? mdlTimeConversions::FormatFeedDate(*parsed) : std::string();
      });
      mdlTimeConversions::FormatLocaleDateText(text);
      break;
  }
  return 0;
}
