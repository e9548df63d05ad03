/*
 * Finds alias folders in the user's settings and feeds them to the general path resolver. Pairs
 * are numbered from 0, as in "Alias Name 0" with "Alias Path 0", and the first matching name
 * decides.
 */
#include "engine/document/aliases.h"
#include "engine/document/utilities.h"

#include "platform/settings/store.h"
#include "platform/text/cp1251.h"

#include <string>

namespace VTXGlobalNS {

std::optional<std::string> LookupSettingsAlias(std::string_view name) {
  using namespace platform::settings;
  const RegKey key(Store::user(), Hive::CurrentUser, kAliasesKey);
  std::uint32_t count = 0;
  if (key.readNumber("Count", count) != Status::Ok) return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string aliasName;
    if (key.readText("Alias Name " + std::to_string(i), aliasName) != Status::Ok) {
      // Count may claim more pairs than were written; the list ends at the first gap.
      break;
    }
    if (!platform::text::equalsNoCase(aliasName, name)) continue;
    std::string aliasPath;
    // A matching name without a readable path ends the search, so a later duplicate is not tried.
    if (key.readText("Alias Path " + std::to_string(i), aliasPath) != Status::Ok) return std::nullopt;
    return aliasPath;
  }
  return std::nullopt;
}

std::string PathFromAlias(std::string_view path) { return PathFromAlias(path, LookupSettingsAlias); }

}  // namespace VTXGlobalNS
