/*
 * Computes sine by a fixed number of series terms and derives cosine from it by a quarter turn.
 * Fixed-point values are turned into text with integer arithmetic alone, while doubles and angles
 * go through to_chars, which ignores the locale.
 */
#include "tools/citygen/fixmath.h"

#include <charconv>
#include <cmath>

namespace citygen {

namespace {

// Reduces to [-pi, pi]; the city never asks for angles beyond a few turns.
double reduce(double x) {
  while (x > kPi) x -= 2 * kPi;
  while (x < -kPi) x += 2 * kPi;
  return x;
}

}  // namespace

double sinSeries(double radians) {
  const double x = reduce(radians);
  double term = x;
  double sum = x;
  for (int k = 1; k < 24; ++k) {
    // Each term comes from the one before: k = 1 turns x into -x^3/6, and k = 2 turns that into
    // x^5/120.
    term *= -x * x / ((2.0 * k) * (2.0 * k + 1));
    sum += term;
  }
  return sum;
}

double cosSeries(double radians) { return sinSeries(radians + kPi / 2); }

std::int64_t toFixed(double value) { return std::llround(value / kUnit); }

std::string fixedText(std::int64_t value) {
  std::string sign = value < 0 ? "-" : "";
  const std::uint64_t magnitude = value < 0 ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
  const std::uint64_t whole = magnitude / 100000000u;
  std::uint64_t fraction = magnitude % 100000000u;
  std::string text = sign + std::to_string(whole);
  if (fraction == 0) return text;
  std::string digits = std::to_string(fraction);
  // Restores the leading zeros that to_string drops: -40000 has fraction "40000", padded to
  // "00040000" and trimmed to "0004", giving "-0.0004".
  digits.insert(0, 8 - digits.size(), '0');
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

std::string doubleText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string angleText(int tenths) {
  if (tenths == 0) return "0";
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, tenthsToRadians(tenths), std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

}  // namespace citygen
