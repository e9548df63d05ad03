/*
 * Answers the card directory's lookups from the map object table and the photo catalogue, holding
 * both by reference so that later changes show through. Ids and slots are range-checked here, so a
 * bad one gives an empty string or no action.
 */
#include "main/map/card_tables.h"

#include "platform/text/cp1251.h"

namespace torvel_data {
namespace {

bool validId(std::int32_t id) { return id >= 1 && id <= MapObjectTable::kUpperBound; }

}  // namespace

std::string CardMapLookup::Street(std::int32_t objectId) const {
  return validId(objectId) ? table_.at(objectId).street : std::string();
}

std::string CardMapLookup::House(std::int32_t objectId) const {
  return validId(objectId) ? table_.at(objectId).house : std::string();
}

// Slots count from 1.
int CardPhotoCatalogue::FindSlot(std::string_view photoId) const {
  for (int slot = 1; slot <= torvel_data::PhotoCatalogue::kSlots; ++slot)
    if (platform::text::equalsNoCase(catalogue_.slot(slot).photoId, photoId)) return slot;
  return -1;
}

void CardPhotoCatalogue::SetLinked(int slot) {
  if (slot < 1 || slot > torvel_data::PhotoCatalogue::kSlots) return;
  catalogue_.slot(slot).linked = true;
}

// Unlinked slots are passed over, so a later linked slot with the same id still counts.
bool CardPhotoCatalogue::Linked(std::string_view photoId) const {
  for (int slot = 1; slot <= torvel_data::PhotoCatalogue::kSlots; ++slot) {
    const auto& photo = catalogue_.slot(slot);
    if (photo.linked && platform::text::equalsNoCase(photo.photoId, photoId)) return true;
  }
  return false;
}

}  // namespace torvel_data
