/*
 * Stateless text helpers: pairs of hex digits are checked and joined into a colour number, and
 * simple character scans do the digit test and the shortening of blank runs.
 */
#include "main/shell/text_helpers.h"

#include <stdexcept>

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int hexPair(std::string_view text, std::size_t at) {
  // A position past the end gives -1 like a wrong character, so short texts throw too.
  const int hi = at < text.size() ? hexValue(text[at]) : -1;
  const int lo = at + 1 < text.size() ? hexValue(text[at + 1]) : -1;
  if (hi < 0 || lo < 0) throw std::invalid_argument("not a colour text: " + std::string(text));
  return hi * 16 + lo;
}

}  // namespace

namespace torvel_main {

std::int32_t HexToColor(std::string_view colourText) {
  // "eeeed7" gives 238 + 256 * 238 + 65536 * 215 = 14151406; characters after the sixth are
  // ignored.
  return hexPair(colourText, 0) + 256 * hexPair(colourText, 2) + 65536 * hexPair(colourText, 4);
}

}  // namespace torvel_main

namespace mdlTime {

bool IsAllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace mdlTime

namespace mdlStrings {

std::string CollapseSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Compares with the previous input character, so the first blank of a run stays.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i == 0 || text[i] != ' ' || text[i - 1] != ' ') out += text[i];
  return out;
}

}  // namespace mdlStrings
