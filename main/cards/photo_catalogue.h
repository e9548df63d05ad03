#pragma once
// What start-up needs of the photo catalogue: finding a photo's slot and marking that an
// organisation shares the photo with a building card. The map data fills the real catalogue.

#include <string_view>

class PhotoCatalogue {
 public:
  virtual ~PhotoCatalogue() = default;
  // The first slot whose photo id equals the id without regard to case; -1 when none does.
  virtual int FindSlot(std::string_view photoId) const = 0;
  virtual void SetLinked(int slot) = 0;
  // Whether any slot holding this photo id (without regard to case) is marked linked.
  virtual bool Linked(std::string_view photoId) const = 0;
};
