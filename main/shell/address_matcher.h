#pragma once
// The developers' address matcher: from a file of new card data, the street and house number
// pairs that no map object has, one "street<TAB>number<CR><LF>" line each. Address lines start
// with "5"; lines starting with "1" to "4" are skipped; any other line (an empty one too) is shown
// to the developer, and the matcher goes on.

#include "main/map/mapobjecttable.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torvel_devtools {

struct AddressMatch {
  std::vector<std::string> streets;  // in the order met
  std::vector<std::string> numbers;  // per street: "10, 12, " …
  std::string report;
};

// `text` is system text; `show` receives each line that is neither an address nor skipped.
AddressMatch MatchAddresses(std::string_view text, const torvel_data::MapObjectTable& table,
                            const std::function<void(const std::string&)>& show);

}  // namespace torvel_devtools
