#pragma once
// The card ids that have a logotype, for the reader's look-up: built once from LogoIds (the
// lower-case ids start-up lists from the logotype folder; empty entries are left out).

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

class LogoIndex {
 public:
  LogoIndex() = default;
  explicit LogoIndex(std::span<const std::string> logoIds);

  // Without regard to case.
  bool Has(std::string_view cartId) const;

 private:
  std::unordered_set<std::string> ids_;
};
