#pragma once
// What the card reader needs of the map object table: the street and house number of a
// building, by map object id. The map data fills the real table; tests use a small stand-in.

#include <cstdint>
#include <string>

class MapObjectLookup {
 public:
  // Map object ids run from 1 to this; a card's "idx " naming a number beyond it has no building.
  static constexpr std::int32_t kMaxObjectId = 22844;

  virtual ~MapObjectLookup() = default;
  // System text; empty when the object has none (or the id is unknown).
  virtual std::string Street(std::int32_t objectId) const = 0;
  virtual std::string House(std::int32_t objectId) const = 0;
};
