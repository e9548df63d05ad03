#pragma once
// The card table: every card of the directory, numbered from 1 in reading order. A card's number
// is its card index, by which the search, the result list, the card pane and the map markers name
// it. Indexes outside 1..Count() throw std::out_of_range.

#include <cstdint>
#include <vector>

#include "main/cards/cart_record.h"

class CartTable {
 public:
  long Count() const { return static_cast<long>(cards_.size()); }
  bool Empty() const { return cards_.empty(); }

  CartRecord& operator[](long index) { return cards_.at(slot(index)); }
  const CartRecord& operator[](long index) const { return cards_.at(slot(index)); }

  // Returns the new card's index.
  long Append(CartRecord card) {
    cards_.push_back(std::move(card));
    return Count();
  }
  void Clear() { cards_.clear(); }
  void Reserve(long count) { cards_.reserve(static_cast<std::size_t>(count)); }

  auto begin() { return cards_.begin(); }
  auto end() { return cards_.end(); }
  auto begin() const { return cards_.begin(); }
  auto end() const { return cards_.end(); }

 private:
  // Index 0 and negative indexes map past the end, so that at() refuses them.
  static std::size_t slot(long index) { return index >= 1 ? static_cast<std::size_t>(index - 1) : SIZE_MAX; }

  std::vector<CartRecord> cards_;
};
