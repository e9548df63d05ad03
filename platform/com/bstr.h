#pragma once
// BSTR: the automation string. The pointer names the first UTF-16 unit; the four bytes before it
// hold the length in bytes, and a NUL unit follows the text (which may itself hold NULs). A null
// BSTR is the empty string.
//
// System text is Windows-1251 bytes; it crosses into automation through the cp1251 functions below,
// where characters the code page lacks become '?'.

#include <string>
#include <string_view>
#include <utility>

#include "platform/com/types.h"

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);  // text may be null: uninitialised units
void SysFreeString(BSTR s);
UINT SysStringLen(BSTR s);
UINT SysStringByteLen(BSTR s);
// Replaces *s with a new copy of `text`; false when out of memory (then *s is unchanged).
BOOL SysReAllocString(BSTR* s, const OLECHAR* text);

namespace platform::com {

std::u16string utf8ToUtf16(std::string_view utf8);   // malformed sequences become U+FFFD
std::string utf16ToUtf8(std::u16string_view utf16);  // unpaired surrogates become U+FFFD

BSTR allocBstr(std::u16string_view text);
BSTR bstrFromUtf8(std::string_view utf8);
BSTR bstrFromCp1251(std::string_view cp1251);
std::u16string_view bstrView(BSTR s);
std::string bstrToUtf8(BSTR s);
std::string bstrToCp1251(BSTR s);

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text) : s_(allocBstr(text)) {}
  Bstr(const Bstr& other) : s_(other.s_ ? allocBstr(other.view()) : nullptr) {}
  Bstr(Bstr&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
  ~Bstr() { SysFreeString(s_); }
  Bstr& operator=(Bstr other) noexcept {
    std::swap(s_, other.s_);
    return *this;
  }

  static Bstr fromUtf8(std::string_view utf8) { return adopt(bstrFromUtf8(utf8)); }
  static Bstr fromCp1251(std::string_view cp1251) { return adopt(bstrFromCp1251(cp1251)); }
  static Bstr adopt(BSTR s) {
    Bstr b;
    b.s_ = s;
    return b;
  }

  BSTR get() const { return s_; }
  [[nodiscard]] BSTR detach() { return std::exchange(s_, nullptr); }
  // For out parameters: frees the current text and hands out the slot.
  BSTR* put() {
    SysFreeString(std::exchange(s_, nullptr));
    return &s_;
  }
  UINT length() const { return SysStringLen(s_); }
  std::u16string_view view() const { return bstrView(s_); }
  std::string utf8() const { return bstrToUtf8(s_); }
  std::string cp1251() const { return bstrToCp1251(s_); }

  friend bool operator==(const Bstr& a, const Bstr& b) { return a.view() == b.view(); }

 private:
  BSTR s_ = nullptr;
};

}  // namespace platform::com
