/*
 * Lower-cases ids both when storing them and when asking, so a plain hash look-up ignores case.
 */
#include "main/cards/logo_index.h"

#include "platform/text/cp1251.h"

LogoIndex::LogoIndex(std::span<const std::string> logoIds) {
  for (const std::string& id : logoIds)
    if (!id.empty()) ids_.insert(platform::text::lower(id));
}

bool LogoIndex::Has(std::string_view cartId) const {
  return !cartId.empty() && ids_.contains(platform::text::lower(cartId));
}
