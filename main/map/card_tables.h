#pragma once
// The card directory's view of the map tables: street and house by map object id for the card
// reader, and the photo catalogue's slots for the photo links of start-up. Until the map view draws
// the city, a builder that draws nothing lets the map records fill the tables on their own.

#include <cstdint>
#include <string>
#include <string_view>

#include "main/cards/map_object_lookup.h"
#include "main/cards/photo_catalogue.h"
#include "main/map/mapbuilder.h"
#include "main/map/mapobjecttable.h"
#include "main/map/photocatalogue.h"

namespace torvel_data {

class CardMapLookup final : public ::MapObjectLookup {
 public:
  explicit CardMapLookup(const MapObjectTable& table) : table_(table) {}
  std::string Street(std::int32_t objectId) const override;
  std::string House(std::int32_t objectId) const override;

 private:
  const MapObjectTable& table_;
};

class CardPhotoCatalogue final : public ::PhotoCatalogue {
 public:
  explicit CardPhotoCatalogue(torvel_data::PhotoCatalogue& catalogue) : catalogue_(catalogue) {}
  int FindSlot(std::string_view photoId) const override;
  void SetLinked(int slot) override;
  bool Linked(std::string_view photoId) const override;

 private:
  torvel_data::PhotoCatalogue& catalogue_;
};

// Accepts every record and draws nothing.
class TableOnlyBuilder final : public MapBuilder {
 public:
  void AddPoly(const std::vector<double>&, const std::vector<double>&, double, double, double,
               std::int32_t) override {}
  void AddPoly2(const std::vector<double>&, const std::vector<double>&, double, std::int32_t, std::int32_t,
                std::int32_t) override {}
  void AddLine(const std::vector<double>&, const std::vector<double>&, double, double, double, double,
               double) override {}
  void AddText(double, double, double, const std::string&, double, std::int32_t, double) override {}
};

}  // namespace torvel_data
