#pragma once
// The Base64 variant of packed texts: the URL- and filename-safe alphabet of RFC 4648, "*" as the
// pad character, and CR LF after every 72 output characters.
//
// Decoding is strict: only the alphabet, CR, LF and a pad of one or two "*" at the very end are
// accepted, so that a damaged or foreign text is refused instead of decoding to wrong bytes.

#include <cstdint>
#include <filesystem>
#include <vector>

class Base64 {
 public:
  // Encodes (blnEncrypt true) or decodes the array in place. On failure returns false and leaves
  // the array as it was: an empty array, or a decoding input that is not of the variant.
  bool Base64_String(std::vector<std::uint8_t>& abytData, bool blnEncrypt) const;

  // Reads `input` whole, encodes or decodes it as Base64_String does and writes the result to
  // `output` (created or replaced). Refuses to write over the input file itself.
  bool Base64_File(const std::filesystem::path& input, const std::filesystem::path& output,
                   bool blnEncrypt) const;

 private:
  static bool EncodeBytes(std::vector<std::uint8_t>& data);
  static bool DecodeBytes(std::vector<std::uint8_t>& data);
};
