#include "platform/text/cp1251.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace platform::text {
namespace {

// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F and 0x00..0x7F are ASCII.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98 (0x98 unassigned: kept as U+0098)
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

constexpr char16_t unicodeOf(unsigned byte) {
  if (byte < 0x80) return static_cast<char16_t>(byte);
  if (byte >= 0xC0) return static_cast<char16_t>(0x0410 + (byte - 0xC0));
  return kHighHalf[byte - 0x80];
}

// Simple case mapping of the code points the code page holds.
constexpr char16_t upperOf(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 0x20;
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
  if (c == 0x0491) return 0x0490;
  return c;
}
constexpr char16_t lowerOf(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 0x20;
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  if (c == 0x0490) return 0x0491;
  return c;
}

struct Tables {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  std::array<unsigned short, 256> order{};  // collation weight of the lower-case form
  std::unordered_map<char32_t, unsigned char> reverse;

  Tables() {
    for (unsigned b = 0; b < 256; ++b) reverse.emplace(unicodeOf(b), static_cast<unsigned char>(b));
    for (unsigned b = 0; b < 256; ++b) {
      const char16_t c = unicodeOf(b);
      upper[b] = reverse.at(upperOf(c));
      lower[b] = reverse.at(lowerOf(c));
    }
    for (unsigned b = 0; b < 256; ++b) {
      const unsigned l = lower[b];
      // ё (0xB8) goes between е (0xE5) and ж (0xE6).
      order[b] = static_cast<unsigned short>(l == 0xB8 ? 0xE5 * 2 + 1 : l * 2);
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendByte(std::string& out, char32_t c, bool& lossless) {
  unsigned char b = 0;
  if (fromUnicode(c, b)) {
    out += static_cast<char>(b);
    return;
  }
  out += kUnmappable;
  lossless = false;
}

}  // namespace

char16_t toUnicode(unsigned char byte) { return unicodeOf(byte); }

bool fromUnicode(char32_t codePoint, unsigned char& byte) {
  // The lower half is ASCII in both: most text never needs the table.
  if (codePoint < 0x80) {
    byte = static_cast<unsigned char>(codePoint);
    return true;
  }
  const auto& r = tables().reverse;
  const auto it = r.find(codePoint);
  if (it == r.end()) return false;
  byte = it->second;
  return true;
}

std::u16string toUtf16(std::string_view cp1251) {
  std::u16string out;
  out.reserve(cp1251.size());
  for (const char ch : cp1251) out += unicodeOf(static_cast<unsigned char>(ch));
  return out;
}

std::string toUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (const char ch : cp1251) appendUtf8(out, unicodeOf(static_cast<unsigned char>(ch)));
  return out;
}

std::string fromUtf16(std::u16string_view utf16, bool* lossless) {
  std::string out;
  out.reserve(utf16.size());
  bool ok = true;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // A surrogate pair is one character (never in the code page): one '?'.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      ++i;
      c = 0x10000;
    }
    appendByte(out, c, ok);
  }
  if (lossless) *lossless = ok;
  return out;
}

std::string fromUtf8(std::string_view utf8, bool* lossless) {
  std::string out;
  out.reserve(utf8.size());
  bool ok = true;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = extra <= 0 ? lead : lead & (0x3F >> extra);
    bool good = extra >= 0 && i + extra < utf8.size();
    for (int k = 1; good && k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(utf8[i + k]);
      good = (cont & 0xC0) == 0x80;
      c = (c << 6) | (cont & 0x3F);
    }
    // Overlong forms (C0 9B for ESC), surrogates and code points past U+10FFFF are malformed too:
    // accepting them would let a control character hide behind a multi-byte form.
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (good && (c < kSmallest[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) good = false;
    if (!good) {  // a malformed sequence: one '?' per bad lead byte
      out += kUnmappable;
      ok = false;
      ++i;
      continue;
    }
    i += extra + 1;
    appendByte(out, c, ok);
  }
  if (lossless) *lossless = ok;
  return out;
}

unsigned char toUpper(unsigned char byte) { return tables().upper[byte]; }
unsigned char toLower(unsigned char byte) { return tables().lower[byte]; }

// Whole texts go through the table directly: the card store folds every page at start-up, and a
// call per byte cost more than the folding itself.
std::string upper(std::string_view text) {
  const auto& up = tables().upper;
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(up[static_cast<unsigned char>(ch)]);
  return out;
}

std::string lower(std::string_view text) {
  const auto& low = tables().lower;
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(low[static_cast<unsigned char>(ch)]);
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto& low = tables().lower;
  for (size_t i = 0; i < a.size(); ++i)
    if (low[static_cast<unsigned char>(a[i])] != low[static_cast<unsigned char>(b[i])]) return false;
  return true;
}

int compareNoCase(std::string_view a, std::string_view b) {
  const auto& order = tables().order;
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  // Equal bytes weigh the same: runs of them are skipped eight at a time (sorted texts share long
  // beginnings), and only where bytes differ are their weights looked up.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  for (; i < n; ++i) {
    const int d = order[static_cast<unsigned char>(a[i])] - order[static_cast<unsigned char>(b[i])];
    if (d != 0) return d;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace platform::text
