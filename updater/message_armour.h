#pragma once
// The message armour of the update program's cipher module: a text is compressed, wrapped in a
// random prefix, enciphered with two passwords and written as Base64 lines between a begin and an
// end line. Nothing reads it back; it is no check of anything, since its passwords would sit in
// every client.
//
// All texts are bytes (Windows-1251, a character's code is its byte).

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace ULTRA_armour {

// Compresses with a per-message Huffman code, or stores the bytes when coding does not pay:
//   "HE0\r" + the input                                   (empty, one distinct value, no gain)
//   "HE3\r" + XOR of all bytes + n (u32 LE) + K (u16 LE) + K × (value, code length)
//           + the K codes' bits + every input byte's code bits (each run packed LSB first)
std::vector<std::uint8_t> HuffmanEncode(std::string_view bytes);

// Standard Base64 ("+", "/", "=" padding) with CR LF after every max(width, 10) characters of a
// line; the padded remainder follows the complete groups directly.
std::string Base64Lines(std::string_view bytes, int width);

// L random bytes, L from 32 to 255, the first byte being L itself. The rest is drawn from `random`
// and stirred through sixteen randomly keyed passes of the cipher.
std::string RandomPrefix(std::mt19937& random);
// The same from a generator seeded from the clock.
std::string RandomPrefix();

// "--- BEGIN ULTRA MESSAGE ---", "Version: ULTRA v1.0.3", the Base64 lines of the enciphered
// prefix + HuffmanEncode(text) + the prefix's last two bytes, "--- END OF MESSAGE ---" (CR LF
// between the lines). An empty password 1 is refused as the cipher refuses it
// (std::invalid_argument).
std::string EncryptMessage(std::string_view text, std::string_view password1, std::string_view password2);

}  // namespace ULTRA_armour
