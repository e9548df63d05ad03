#pragma once
// Reproducible pseudo-random bytes, the same as reference_bytes.py yields, so that fixtures
// written by the Python reference scripts can name their inputs by seed and length.

#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> referenceBytes(std::uint64_t seed, std::size_t length) {
  std::vector<std::uint8_t> out(length);
  std::uint64_t x = seed;
  for (auto& byte : out) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    byte = std::uint8_t(x >> 56);
  }
  return out;
}
