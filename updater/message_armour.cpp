/*
 * Compresses bytes, wraps them in random bytes, enciphers them and writes Base64 text.
 * EncryptMessage runs the whole path: HuffmanEncode yields the stored or coded form, RandomPrefix
 * goes in front, its last two bytes are repeated at the end, and the enciphered whole passes
 * through Base64Lines. The stages hand over complete buffers and share no state. The tests pin the
 * coded form byte for byte, so a change in tree building or bit packing shows up there.
 */
#include "updater/message_armour.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

#include "main/codecs/ultra.h"

namespace ULTRA_armour {
namespace {

constexpr std::array<std::uint8_t, 4> kStored = {72, 69, 48, 13};  // "HE0\r"
constexpr std::array<std::uint8_t, 4> kCoded = {72, 69, 51, 13};   // "HE3\r"

// Links are indexes into the node vector, not pointers, because push_back may move the nodes.
struct Node {
  std::uint64_t weight = 0;
  int parent = -1;
  int zero = -1, one = -1;  // children; -1 for a leaf
  int value = -1;           // the byte value of a leaf
};

// Packs bits, first bit in the lowest place; a last partial byte keeps its high bits 0.
class BitPacker {
 public:
  explicit BitPacker(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(bool bit) {
    if (used_ == 0) out_.push_back(0);
    if (bit) out_.back() = static_cast<std::uint8_t>(out_.back() | (1u << used_));
    used_ = (used_ + 1) % 8;
  }

 private:
  std::vector<std::uint8_t>& out_;
  int used_ = 0;
};

std::vector<std::uint8_t> stored(std::string_view bytes) {
  std::vector<std::uint8_t> out(kStored.size() + bytes.size());
  std::copy(kStored.begin(), kStored.end(), out.begin());
  std::copy(bytes.begin(), bytes.end(), out.begin() + kStored.size());
  return out;
}

}  // namespace

std::vector<std::uint8_t> HuffmanEncode(std::string_view bytes) {
  const std::size_t n = bytes.size();
  if (n == 0) return stored(bytes);

  std::array<std::uint64_t, 256> counts{};
  for (const char c : bytes) ++counts[static_cast<unsigned char>(c)];
  std::vector<Node> nodes;
  std::array<int, 256> leafOf;
  leafOf.fill(-1);
  for (int v = 0; v < 256; ++v) {
    if (counts[v] == 0) continue;
    leafOf[v] = static_cast<int>(nodes.size());
    nodes.push_back(Node{counts[v], -1, -1, -1, v});
  }

  // Joins two parentless nodes at a time: the first two met fill the slots, and each later node
  // lighter than the heavier kept one takes its place (the first slot's on a tie).
  for (std::size_t open = nodes.size(); open > 1; --open) {
    // For "aabbbc" the leaves are a=2, b=3, c=1. The slots start as a and b, then c replaces b,
    // giving a node of weight 3 with a as zero and c as one. That node then joins b, so b is 0, a
    // is 10 and c is 11.
    int first = -1, second = -1;
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
      if (nodes[i].parent != -1) continue;
      if (first < 0) {
        first = i;
      } else if (second < 0) {
        second = i;
      } else {
        const bool firstHeavier = nodes[first].weight >= nodes[second].weight;
        int& heavier = firstHeavier ? first : second;
        // The strict comparison keeps the earlier node on equal weights. Slot order decides which
        // child is zero, so changing either rule changes the codes.
        if (nodes[i].weight < nodes[heavier].weight) heavier = i;
      }
    }
    const int joined = static_cast<int>(nodes.size());
    nodes.push_back(Node{nodes[first].weight + nodes[second].weight, -1, first, second, -1});
    nodes[first].parent = joined;
    nodes[second].parent = joined;
  }

  // Each value's code, root first.
  std::array<std::vector<bool>, 256> codes;
  std::uint64_t bits = 0;
  for (int v = 0; v < 256; ++v) {
    if (leafOf[v] < 0) continue;
    std::vector<bool>& code = codes[v];
    // Climbing from the leaf meets the last bit first, hence the reverse below. A lone leaf has no
    // parent and gets an empty code.
    for (int at = leafOf[v]; nodes[at].parent != -1; at = nodes[at].parent) code.push_back(nodes[nodes[at].parent].one == at);
    std::reverse(code.begin(), code.end());
    bits += code.size() * counts[v];
  }
  const std::uint64_t packed = (bits + 7) / 8;
  // One distinct value gives 0 bits and is stored. Only the data bits are weighed, not the header
  // and table: "ab" packs into 1 byte and is coded, 17 bytes in all.
  if (packed < 1 || packed > n) return stored(bytes);

  std::vector<std::uint8_t> out(kCoded.begin(), kCoded.end());
  std::uint8_t parity = 0;
  for (const char c : bytes) parity ^= static_cast<std::uint8_t>(c);
  out.push_back(parity);
  const auto n32 = static_cast<std::uint32_t>(n);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n32 >> (8 * i)));
  std::uint16_t k = 0;
  for (int v = 0; v < 256; ++v) k = static_cast<std::uint16_t>(k + (leafOf[v] >= 0 ? 1 : 0));
  // All 256 values may occur, which one byte cannot hold: 256 is written as 0, 1.
  out.push_back(static_cast<std::uint8_t>(k & 0xFF));
  out.push_back(static_cast<std::uint8_t>(k >> 8));
  for (int v = 0; v < 256; ++v) {
    if (leafOf[v] < 0) continue;
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(codes[v].size()));
  }
  {
    BitPacker table(out);
    for (int v = 0; v < 256; ++v)
      for (const bool bit : codes[v]) table.put(bit);
  }
  // A new packer starts on a fresh byte, so the unused high bits of the table's last byte stay 0.
  BitPacker data(out);
  for (const char c : bytes)
    for (const bool bit : codes[static_cast<unsigned char>(c)]) data.put(bit);
  return out;
}

std::string Base64Lines(std::string_view bytes, int width) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const int line = std::max(width, 10);
  std::string out;
  out.reserve(bytes.size() * 4 / 3 + bytes.size() / 20 + 8);
  int onLine = 0;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) {
      out += kAlphabet[(group >> shift) & 63];
      if (++onLine == line) {
        out += "\r\n";
        onLine = 0;
      }
    }
  }
  // These characters are not counted against the width: at width 10, 7 bytes make one line of 8 +
  // 4 = 12 characters.
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    out += kAlphabet[at(i) >> 2];
    out += kAlphabet[(at(i) & 3) << 4];
    out += "==";
  } else if (rest == 2) {
    out += kAlphabet[at(i) >> 2];
    out += kAlphabet[((at(i) & 3) << 4) | (at(i + 1) >> 4)];
    out += kAlphabet[(at(i + 1) & 15) << 2];
    out += '=';
  }
  return out;
}

std::string RandomPrefix(std::mt19937& random) {
  // The length counts its own byte, so l - 1 bytes follow, and 255 is the most that byte can hold.
  std::uniform_int_distribution<int> length(32, 255);
  std::uniform_int_distribution<int> byte(0, 255);
  const int l = length(random);
  std::string r(static_cast<std::size_t>(l - 1), '\0');
  for (char& c : r) c = static_cast<char>(byte(random));
  ULTRA cipher;
  for (int pass = 1; pass <= 16; ++pass) {
    std::string key(16, '\0');
    for (char& c : key) c = static_cast<char>(byte(random));
    // A key byte of 0 is still a character, so key 1 is never empty.
    cipher.SetKeys(key, {});
    const bool backwards = pass % 3 == 0;
    for (char& c : r) {
      const auto b = static_cast<std::uint8_t>(c);
      c = static_cast<char>(backwards ? cipher.DecryptByte(b) : cipher.EncryptByte(b));
    }
  }
  return std::string(1, static_cast<char>(l)) + r;
}

std::string RandomPrefix() {
  std::mt19937 random(static_cast<std::mt19937::result_type>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  return RandomPrefix(random);
}

std::string EncryptMessage(std::string_view text, std::string_view password1, std::string_view password2) {
  if (password1.empty()) throw std::invalid_argument("ULTRA: key 1 must not be empty");
  const std::vector<std::uint8_t> coded = HuffmanEncode(text);
  const std::string prefix = RandomPrefix();
  std::string s = prefix;
  s.append(coded.begin(), coded.end());
  // A reader finds the prefix's end from its first byte and can compare its last two bytes with
  // these. They must come from the same prefix, as a second call would draw another.
  s += prefix.substr(prefix.size() - 2);
  ULTRA cipher;
  cipher.SetKeys(password1, password2);
  std::vector<std::uint8_t> bytes(s.begin(), s.end());
  cipher.EncryptBytes(bytes);
  // When the enciphered length is a multiple of 45, Base64Lines ends with its own line break and
  // an empty line precedes the end line.
  return "--- BEGIN ULTRA MESSAGE ---\r\nVersion: ULTRA v1.0.3\r\n" +
         Base64Lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 60) +
         "\r\n--- END OF MESSAGE ---";
}

}  // namespace ULTRA_armour
