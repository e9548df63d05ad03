/*
 * Keeps the catalogue in a vector one longer than the slot count, so a slot number is its own
 * index, and range-checks each access.
 */
#include "main/map/photocatalogue.h"

#include <stdexcept>

namespace torvel_data {

PhotoCatalogue::PhotoCatalogue() : slots_(kSlots + 1) {}

void PhotoCatalogue::clear() { slots_.assign(kSlots + 1, PhotoRecord{}); }

// Borrows the const overload's check; the cast is allowed because this object is not const.
PhotoRecord& PhotoCatalogue::slot(int number) {
  return const_cast<PhotoRecord&>(static_cast<const PhotoCatalogue&>(*this).slot(number));
}

const PhotoRecord& PhotoCatalogue::slot(int number) const {
  if (number < 1 || number > kSlots)
    throw std::out_of_range("photo catalogue slot " + std::to_string(number) + " is outside 1.." +
                            std::to_string(kSlots));
  return slots_[static_cast<std::size_t>(number)];
}

}  // namespace torvel_data
