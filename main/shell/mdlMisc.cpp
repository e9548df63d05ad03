/*
 * Reads and writes the program's settings under one fixed application and section, and capitalises
 * text through the cp1251 tables.
 */
#include "main/shell/mdlMisc.h"

#include "platform/settings/store.h"
#include "platform/text/cp1251.h"

namespace mdlMisc {

std::string GetAppSetting(std::string_view key, std::string_view defaultValue) {
  return platform::settings::Store::user().getSetting(kAppName, kAppSection, key, defaultValue);
}

bool SaveAppSetting(std::string_view key, std::string_view value) {
  return platform::settings::Store::user().saveSetting(kAppName, kAppSection, key, value);
}

std::string Capitalize(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps Cyrillic bytes, 0x80 and above, from becoming negative.
  if (!out.empty()) out[0] = static_cast<char>(platform::text::toUpper(static_cast<unsigned char>(out[0])));
  return out;
}

}  // namespace mdlMisc
