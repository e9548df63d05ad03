#include "main/shell/mdlSortStrings.h"

#include "platform/text/cp1251.h"

#include <array>

namespace mdlSortStrings {
namespace {

// Spans of at most this many positions beyond the first (61 elements) sort faster by insertion.
constexpr long kInsertionSpan = 60;

// Weights of the text comparison, by byte. Search keys join their fields with "|" and pad with
// blanks, so both must sort before every digit and letter for "12|" to come before "120|".
struct TextWeights {
  std::array<unsigned short, 256> weight{};
  TextWeights() {
    for (unsigned b = 0; b < 256; ++b) {
      const unsigned char l = platform::text::toLower(static_cast<unsigned char>(b));
      const bool letter = l != platform::text::toUpper(static_cast<unsigned char>(b)) || l >= 0xE0;
      unsigned rank = 0, within = l;
      if (l == ' ') {
        rank = 0;
      } else if (l == '|') {
        rank = 1;
      } else if (l >= '0' && l <= '9') {
        rank = 3;
      } else if (l >= 'a' && l <= 'z') {
        rank = 4;
      } else if (letter && l >= 0x80) {
        rank = 5;
        // ё goes between е and ж; the other letters of the code page keep their byte order.
        within = l == 0xB8 ? 0xE5 * 2 + 1 : l * 2;
      } else {
        rank = 2;
      }
      weight[b] = static_cast<unsigned short>(rank << 10 | within);
    }
  }
};

int compare(const std::string& a, const std::string& b, CompareMode mode) {
  const int c = mode == CompareMode::Text ? CompareText(a, b) : a.compare(b);
  return (c > 0) - (c < 0);
}

}  // namespace

int CompareText(std::string_view a, std::string_view b) {
  static const TextWeights table;
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int d = table.weight[static_cast<unsigned char>(a[i])] - table.weight[static_cast<unsigned char>(b[i])];
    if (d != 0) return d;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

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
