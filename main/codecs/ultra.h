#pragma once
// ULTRA: the byte stream cipher of the card and rubricator archives.
//
// Three keyed permutation tables of prime sizes run with ciphertext feedback: every cipher byte
// enters the keystream step of the next byte. The updater enciphers, the main program deciphers;
// both key the cipher afresh for every archive file. The stream runs on across calls, so a buffer
// handled in pieces gives the same bytes as one call over the whole.
//
// There is no integrity check: wrong keys give wrong bytes, and callers notice only through what
// the bytes are expected to hold.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

class ULTRA {
 public:
  // Keys are cp1251 texts, one byte per character. Key 1 must not be empty
  // (std::invalid_argument, and the object is left unkeyed); key 2 may be.
  void SetKeys(std::string_view key1, std::string_view key2);

  std::uint8_t KeystreamByte(std::uint8_t feedback);
  std::uint8_t DecryptByte(std::uint8_t c);
  void DecryptBytes(std::span<std::uint8_t> data);
  std::uint8_t EncryptByte(std::uint8_t p);
  void EncryptBytes(std::span<std::uint8_t> data);

  bool keyed() const { return keyed_; }

 private:
  // Prime table sizes; every sum in a step stays below 1,200.
  static constexpr int kSize1 = 463;
  static constexpr int kSize2 = 251;
  static constexpr int kSize3 = 181;

  void requireKeys() const;
  template <typename Body>
  void Walks(Body body);

  std::array<std::uint16_t, kSize1> t1_{};
  std::array<std::uint16_t, kSize2> t2_{};
  std::array<std::uint16_t, kSize3> t3_{};
  std::uint16_t i1_ = 0, j1_ = 0, i2_ = 0, j2_ = 0, i3_ = 0, j3_ = 0;
  std::uint8_t feedback_ = 0;
  bool keyed_ = false;
};
