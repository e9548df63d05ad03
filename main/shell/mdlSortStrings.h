#pragma once
// The stable string sort used for search results and the editor's lists: insertion sort for short
// spans, merge sort for long ones; equal elements keep their order.

#include "main/shell/vb_array.h"

#include <string>
#include <string_view>
#include <vector>

namespace mdlSortStrings {

enum class CompareMode {
  Binary,  // by character codes: case counts
  Text,    // without regard to case: blank < "|" < other signs < digits < Latin < Cyrillic (ё after е)
};

// The Text comparison: <0, 0 or >0; a text sorts before any longer text it begins.
int CompareText(std::string_view a, std::string_view b);

// Sorts the whole array in place.
void SortStrings(StringArray& a, bool ascending, bool caseSensitive);

// Over positions first..last of the vector; direction +1 ascending, -1 descending.
void InsertionSortStrings(std::vector<std::string>& a, long first, long last, int direction, CompareMode mode);
void MergeSortStrings(std::vector<std::string>& a, long first, long last, int direction, CompareMode mode);
void MergeRuns(std::vector<std::string>& a, long first, long middle, long last, int direction, CompareMode mode,
               std::vector<std::string>& work);

}  // namespace mdlSortStrings
