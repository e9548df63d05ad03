#pragma once
// The program's dynamic arrays: elements from a lower bound the creator chooses (0 in this
// program, 1 where a caller dimensions it so). "Empty" means no element at all.

#include <cstdint>
#include <string>
#include <vector>

template <class T>
struct VbArray {
  long lowerBound = 0;
  std::vector<T> items;

  VbArray() = default;
  VbArray(long lower, std::vector<T> values) : lowerBound(lower), items(std::move(values)) {}

  long upperBound() const { return lowerBound + static_cast<long>(items.size()) - 1; }
  bool empty() const { return items.empty(); }
  // Indexes outside the bounds throw std::out_of_range.
  T& operator[](long index) { return items.at(static_cast<std::size_t>(index - lowerBound)); }
  const T& operator[](long index) const { return items.at(static_cast<std::size_t>(index - lowerBound)); }

  friend bool operator==(const VbArray&, const VbArray&) = default;
};

using StringArray = VbArray<std::string>;
using ByteArray = VbArray<std::uint8_t>;
