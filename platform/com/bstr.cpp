/*
 * Allocates, measures and frees length-prefixed UTF-16 strings and converts them to and from UTF-8
 * and Windows-1251. Allocation ends in SysAllocStringLen, which returns a pointer just past the
 * length field; the length functions and SysFreeString step back over that field, so they need a
 * pointer made this way, or null. The UTF-8 conversions work one code point at a time.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/text/cp1251.h"

namespace {

// The byte length is a 32-bit field; a longer text cannot be represented.
constexpr size_t kMaxUnits = (std::numeric_limits<uint32_t>::max() - 8) / sizeof(OLECHAR);

// The result is both the length field and the start of the malloc block, which is the address free
// needs.
uint32_t* header(BSTR s) { return reinterpret_cast<uint32_t*>(s) - 1; }

size_t unitsOf(const OLECHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
    return;
  }
  // For U+1F600 the remainder is 0xF600: its upper bits 0x3D give 0xD83D and its low ten bits
  // 0x200 give 0xDE00.
  c -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
}

// Decodes one UTF-8 sequence at s[i]; advances i. Overlong forms, surrogates and values past
// U+10FFFF are malformed.
char32_t decodeUtf8(std::string_view s, size_t& i) {
  // The lead byte is consumed before any check, so every call advances and the loop in utf8ToUtf16
  // ends even on malformed input. The caller must ensure i is inside s.
  const auto lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks the sequence is not consumed and starts the next one: C3 41 gives
    // U+FFFD and then 'A'.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  // C0 AF yields 0x2F, below the two-byte minimum 0x80, so it is refused as overlong.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  return c;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (length > kMaxUnits) return nullptr;
  const size_t bytes = size_t{length} * sizeof(OLECHAR);
  // Three units take 4 + 6 + 2 = 12 bytes: length field, text and closing NUL.
  auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  block[0] = static_cast<uint32_t>(bytes);
  BSTR s = reinterpret_cast<BSTR>(block + 1);
  if (text) std::memcpy(s, text, bytes);
  s[length] = u'\0';
  return s;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  const size_t n = unitsOf(text);
  // Checked before the cast to UINT, which could otherwise silently shorten the length.
  if (n > kMaxUnits) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(n));
}

void SysFreeString(BSTR s) {
  if (s) std::free(header(s));
}

UINT SysStringByteLen(BSTR s) { return s ? *header(s) : 0; }

UINT SysStringLen(BSTR s) { return SysStringByteLen(s) / sizeof(OLECHAR); }

BOOL SysReAllocString(BSTR* s, const OLECHAR* text) {
  if (!s) return FALSE;
  // Copying before freeing lets text point into the old string and leaves *s intact on failure. A
  // null text stores a null string.
  BSTR copy = text ? SysAllocString(text) : nullptr;
  if (text && !copy) return FALSE;
  SysFreeString(*s);
  *s = copy;
  return TRUE;
}

namespace platform::com {

std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // A sequence never gives more units than it has bytes, so this reserve is enough.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) appendUtf16(out, decodeUtf8(utf8, i));
  return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the increment skips the low
      // half.
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

BSTR allocBstr(std::u16string_view text) {
  if (text.size() > kMaxUnits) return nullptr;
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

BSTR bstrFromUtf8(std::string_view utf8) { return allocBstr(utf8ToUtf16(utf8)); }

BSTR bstrFromCp1251(std::string_view cp1251) { return allocBstr(platform::text::toUtf16(cp1251)); }

// The view borrows the string's memory and must not be used after the string is freed.
std::u16string_view bstrView(BSTR s) { return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view(); }

std::string bstrToUtf8(BSTR s) { return utf16ToUtf8(bstrView(s)); }

std::string bstrToCp1251(BSTR s) { return platform::text::fromUtf16(bstrView(s)); }

}  // namespace platform::com
