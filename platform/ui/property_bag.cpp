/*
 * The map's transparent comparator finds the key without building a std::string.
 */
#include "platform/ui/property_bag.h"

namespace platform::ui {

const PropertyBag::Value* PropertyBag::find(std::string_view key) const {
  auto found = values_.find(key);
  return found == values_.end() ? nullptr : &found->second;
}

}  // namespace platform::ui
