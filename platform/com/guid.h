#pragma once
// Globally unique identifiers: class, interface, library and category ids.
//
// Text form: 38 characters, braces required, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; either case is
// read, upper case is written. Byte form (16 bytes, as in file signatures): Data1, Data2 and Data3
// little-endian, then the eight bytes of Data4 in order.

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/com/types.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (!std::is_constant_evaluated()) {
      // One 16-byte compare: QueryInterface runs this for every entry it passes.
#if defined(__SSE2__)
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&a));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b));
      return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF;
#else
      uint64_t x[2], y[2];
      std::memcpy(x, &a, 16);
      std::memcpy(y, &b, 16);
      return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
#endif
    }
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
      if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
  }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};
inline constexpr CLSID CLSID_NULL{};

namespace platform::com {

namespace detail {
constexpr int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Positions of the 32 hex digits inside the 36 characters between the braces.
constexpr std::array<int, 32> kDigitPositions = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11,
                                                 12, 14, 15, 16, 17, 19, 20, 21, 22, 24, 25,
                                                 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
constexpr bool parseBare(std::string_view s, GUID& out) {
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  uint8_t nibbles[32] = {};
  for (int i = 0; i < 32; ++i) {
    const int v = hexValue(s[kDigitPositions[i]]);
    if (v < 0) return false;
    nibbles[i] = static_cast<uint8_t>(v);
  }
  auto take = [&](int from, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 4) | nibbles[from + i];
    return v;
  };
  out.Data1 = take(0, 8);
  out.Data2 = static_cast<uint16_t>(take(8, 4));
  out.Data3 = static_cast<uint16_t>(take(12, 4));
  for (int i = 0; i < 8; ++i) out.Data4[i] = static_cast<uint8_t>(take(16 + 2 * i, 2));
  return true;
}
}  // namespace detail

// A GUID written in source as "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (no braces); malformed text
// does not compile.
consteval GUID guid(std::string_view text) {
  GUID g{};
  if (!detail::parseBare(text, g)) throw "malformed GUID literal";
  return g;
}

// Reads the braced text form; CO_E_CLASSSTRING when it is malformed (g is then GUID_NULL).
HRESULT parseGuid(std::string_view text, GUID& g);
HRESULT parseGuid(std::u16string_view text, GUID& g);

// The braced upper-case text form.
std::string guidToString(const GUID& g);
std::u16string guidToString16(const GUID& g);

std::array<uint8_t, 16> guidToBytes(const GUID& g);
GUID guidFromBytes(const uint8_t* bytes16);

// A new random GUID (version 4, variant 10xx).
GUID newGuid();

}  // namespace platform::com

// The platform's own spellings, for code written against the object model.
HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid);
HRESULT IIDFromString(const OLECHAR* text, IID* iid);
// Writes the braced text and its NUL; returns the characters written including the NUL, or 0 when
// `capacity` is too small.
int StringFromGUID2(REFGUID g, OLECHAR* buffer, int capacity);
HRESULT CoCreateGuid(GUID* g);
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
