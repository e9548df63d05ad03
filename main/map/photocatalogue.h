#pragma once
// The map's photo catalogue: slots 1..797, some empty, filled once after the map is built.

#include <cstdint>
#include <string>
#include <vector>

namespace torvel_data {

struct PhotoRecord {
  std::string photoId;  // eight lower-case hex digits; the photo's file name without ".jpg"
  std::string author;   // empty, a person's name, or a card id
  std::string description;
  std::string date;  // a date in words, or empty
  std::string size;  // the large picture's size in words ("61 кбайт")
  bool linked = false;
};

class PhotoCatalogue {
 public:
  static constexpr int kSlots = 797;

  PhotoCatalogue();
  // Empties every slot.
  void clear();
  // Slot by number; outside 1..kSlots throws std::out_of_range.
  PhotoRecord& slot(int number);
  const PhotoRecord& slot(int number) const;

 private:
  std::vector<PhotoRecord> slots_;  // index 0 unused
};

}  // namespace torvel_data
