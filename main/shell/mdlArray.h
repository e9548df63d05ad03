#pragma once
// Array helpers: emptiness tests, append, search, byte slices and the step offset of animations.

#include "main/shell/vb_array.h"

#include <string>
#include <string_view>

namespace mdlArray {

template <class T>
bool ArrayHasItems(const VbArray<T>& a) {
  return !a.empty();
}

template <class T>
bool ArrayIsEmpty(const VbArray<T>& a) {
  return a.empty();
}

// Adds the text after the last element (an empty array becomes one element at index 0); returns
// the text.
std::string AppendToArray(StringArray& a, std::string_view text);

// Fills `target` with `length` bytes of `source` from `start` (negative length: to the end), or,
// with `remove`, with `source` less that range. The target keeps the source's lower bound. True
// when the target holds a result; false when it was emptied (nothing to copy, or everything
// removed) or the source is empty.
bool ByteArraySlice(const ByteArray& source, ByteArray& target, long start, long length, bool remove);

// The offset reached after `step` of `steps` equal steps on the way from q to p; 0 when there
// are no steps.
double Interpolate(double p, double q, long step, long steps);

}  // namespace mdlArray

// The index of the first element equal to the text (both lower-cased when `ignoreCase`); -1 when
// there is none.
long FindInArray(const StringArray& a, std::string_view text, bool ignoreCase);
