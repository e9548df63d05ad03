/*
 * Converts GUIDs between the struct, braced text and a fixed 16-byte layout, and makes random
 * ones. Text input of either width ends in the narrow parseGuid, which leaves the digits to
 * detail::parseBare; output starts from guidToString. The global functions at the end add null and
 * capacity checks around the same routines.
 */
#include "platform/com/guid.h"

#include <cstdio>
#include <random>

namespace platform::com {

HRESULT parseGuid(std::string_view text, GUID& g) {
  g = GUID_NULL;
  // 38 is the 36 characters parseBare expects plus two braces; g is already GUID_NULL on this
  // exit.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return CO_E_CLASSSTRING;
  GUID parsed{};
  if (!detail::parseBare(text.substr(1, 36), parsed)) return CO_E_CLASSSTRING;
  g = parsed;
  return S_OK;
}

HRESULT parseGuid(std::u16string_view text, GUID& g) {
  g = GUID_NULL;
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t c : text) {
    // Tested before the cast, which keeps only the low byte: U+0141 would become 0x41, 'A', and
    // pass as a hex digit.
    if (c > 0x7F) return CO_E_CLASSSTRING;
    narrow.push_back(static_cast<char>(c));
  }
  return parseGuid(narrow, g);
}

std::string guidToString(const GUID& g) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buffer;
}

std::u16string guidToString16(const GUID& g) {
  const std::string text = guidToString(g);
  return std::u16string(text.begin(), text.end());
}

std::array<uint8_t, 16> guidToBytes(const GUID& g) {
  std::array<uint8_t, 16> b{};
  // Shifts fix the byte order whatever the host's: Data1 0x944DB332 gives 32 B3 4D 94.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(g.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[4 + i] = static_cast<uint8_t>(g.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[6 + i] = static_cast<uint8_t>(g.Data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) b[8 + i] = g.Data4[i];
  return b;
}

GUID guidFromBytes(const uint8_t* b) {
  GUID g{};
  // Each byte is widened first, because shifting a promoted int left by 24 could reach its sign
  // bit.
  g.Data1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  g.Data2 = static_cast<uint16_t>(b[4] | b[5] << 8);
  g.Data3 = static_cast<uint16_t>(b[6] | b[7] << 8);
  for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

GUID newGuid() {
  // One engine per thread, seeded at that thread's first call, so no lock is needed.
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  uint8_t b[16];
  for (int i = 0; i < 16; i += 8) {
    const uint64_t r = engine();
    for (int k = 0; k < 8; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
  GUID g = guidFromBytes(b);
  g.Data3 = static_cast<uint16_t>((g.Data3 & 0x0FFF) | 0x4000);   // version 4: random
  g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);  // variant 10xx
  return g;
}

}  // namespace platform::com

namespace {
size_t olestrLength(const OLECHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}
}  // namespace

HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  if (!text) {
    *clsid = CLSID_NULL;
    return CO_E_CLASSSTRING;
  }
  return platform::com::parseGuid(std::u16string_view(text, olestrLength(text)), *clsid);
}

HRESULT IIDFromString(const OLECHAR* text, IID* iid) { return CLSIDFromString(text, iid); }

int StringFromGUID2(REFGUID g, OLECHAR* buffer, int capacity) {
  const std::u16string text = platform::com::guidToString16(g);
  // 38 characters plus the NUL make 39; a smaller capacity returns 0 with the buffer untouched.
  const int needed = static_cast<int>(text.size()) + 1;
  if (!buffer || capacity < needed) return 0;
  for (size_t i = 0; i < text.size(); ++i) buffer[i] = text[i];
  buffer[text.size()] = u'\0';
  return needed;
}

HRESULT CoCreateGuid(GUID* g) {
  if (!g) return E_POINTER;
  *g = platform::com::newGuid();
  return S_OK;
}
