#include "main/shell/mdlSortStrings.h"

#include "platform/text/cp1251.h"

namespace mdlSortStrings {
namespace {

// Spans of at most this many positions beyond the first (61 elements) sort faster by insertion.
constexpr long kInsertionSpan = 60;

int compare(const std::string& a, const std::string& b, CompareMode mode) {
  const int c = mode == CompareMode::Text ? platform::text::compareNoCase(a, b) : a.compare(b);
  return (c > 0) - (c < 0);
}

}  // namespace

void SortStrings(StringArray& a, bool ascending, bool caseSensitive) {
  if (a.items.size() < 2) return;
  const int direction = ascending ? 1 : -1;
  const CompareMode mode = caseSensitive ? CompareMode::Binary : CompareMode::Text;
  const long last = static_cast<long>(a.items.size()) - 1;
  if (last <= kInsertionSpan)
    InsertionSortStrings(a.items, 0, last, direction, mode);
  else
    MergeSortStrings(a.items, 0, last, direction, mode);
}

void InsertionSortStrings(std::vector<std::string>& a, long first, long last, int direction, CompareMode mode) {
  for (long i = first + 1; i <= last; ++i) {
    std::string item = std::move(a[i]);
    long j = i - 1;
    while (j >= first && compare(a[j], item, mode) == direction) {
      a[j + 1] = std::move(a[j]);
      --j;
    }
    a[j + 1] = std::move(item);
  }
}

void MergeRuns(std::vector<std::string>& a, long first, long middle, long last, int direction, CompareMode mode,
               std::vector<std::string>& work) {
  work.assign(a.begin() + first, a.begin() + last + 1);
  long i = 0, j = middle - first + 1, k = first;
  const long leftEnd = middle - first, rightEnd = last - first;
  while (i <= leftEnd && j <= rightEnd) {
    // Take the right element only when the left one would sort after it: equal ones keep order.
    if (compare(work[i], work[j], mode) == direction)
      a[k++] = std::move(work[j++]);
    else
      a[k++] = std::move(work[i++]);
  }
  while (i <= leftEnd) a[k++] = std::move(work[i++]);
  while (j <= rightEnd) a[k++] = std::move(work[j++]);
}

void MergeSortStrings(std::vector<std::string>& a, long first, long last, int direction, CompareMode mode) {
  if (first >= last) return;
  const long middle = first + (last - first) / 2;
  MergeSortStrings(a, first, middle, direction, mode);
  MergeSortStrings(a, middle + 1, last, direction, mode);
  std::vector<std::string> work;
  MergeRuns(a, first, middle, last, direction, mode, work);
}

}  // namespace mdlSortStrings
