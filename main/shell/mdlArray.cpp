/*
 * Small operations on VbArray values, whose first index need not be 0: an index becomes a vector
 * offset by subtracting the lower bound, and an offset becomes an index by adding it. The
 * functions share no state.
 */
#include "main/shell/mdlArray.h"

#include "platform/text/cp1251.h"

namespace mdlArray {

std::string AppendToArray(StringArray& a, std::string_view text) {
  if (a.empty()) a.lowerBound = 0;
  a.items.emplace_back(text);
  return std::string(text);
}

// For bytes 10 20 30 40 50 at lower bound 0, start 1 and length 2 give 20 30, or 10 40 50 with
// remove.
bool ByteArraySlice(const ByteArray& source, ByteArray& target, long start, long length, bool remove) {
  if (source.empty()) return false;
  const long lb = source.lowerBound, ub = source.upperBound();
  const auto emptied = [&] {
    target = ByteArray{lb, {}};
    return false;
  };
  const auto whole = [&] {
    target = source;
    return true;
  };
  if (start < lb) start = lb;
  if (start > ub) return remove ? whole() : emptied();
  if (length < 0) length = ub - start + 1;
  if (length == 0) return remove ? whole() : emptied();
  // With upper bound 4, start 3 and length 10 are cut to length 2.
  if (start + length - 1 >= ub) {
    length = ub - start + 1;
    if (remove && start == lb) return emptied();
  }
  const auto from = source.items.begin() + (start - lb);
  // The result is built apart from the target, so both arguments may be the same array.
  ByteArray result{lb, {}};
  if (!remove) {
    result.items.assign(from, from + length);
  } else {
    result.items.assign(source.items.begin(), from);
    result.items.insert(result.items.end(), from + length, source.items.end());
  }
  target = std::move(result);
  return true;
}

double Interpolate(double p, double q, long step, long steps) {
  if (steps == 0) return 0;
  // Dividing as doubles keeps the fraction: step 1 of 4 from q = 2 to p = 10 gives 2.
  return static_cast<double>(step) / static_cast<double>(steps) * (p - q);
}

}  // namespace mdlArray

long FindInArray(const StringArray& a, std::string_view text, bool ignoreCase) {
  const std::string wanted = ignoreCase ? platform::text::lower(text) : std::string(text);
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    const bool equal = ignoreCase ? platform::text::lower(a.items[i]) == wanted : a.items[i] == wanted;
    if (equal) return a.lowerBound + static_cast<long>(i);
  }
  return -1;
}
