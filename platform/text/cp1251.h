#pragma once
// System text is single-byte Windows-1251 held in std::string, one byte per character, exactly as
// it stands on disk. This header is the one door between those bytes and Unicode: drawing, typed
// input, the clipboard and file names convert here, nothing else does.
//
// Byte 0x98 has no character in Windows-1251. We map it to U+0098 (a C1 control) and back, so that
// every byte value survives a round trip through Unicode; card files never contain it.

#include <string>
#include <string_view>

namespace platform::text {

// The Unicode code point of one Windows-1251 byte.
char16_t toUnicode(unsigned char byte);

// The Windows-1251 byte of a code point; false when the code page has no such character.
bool fromUnicode(char32_t codePoint, unsigned char& byte);

// Replacement for characters Windows-1251 cannot hold.
inline constexpr char kUnmappable = '?';

std::u16string toUtf16(std::string_view cp1251);
std::string toUtf8(std::string_view cp1251);

// Characters Windows-1251 lacks become '?'; `lossless` (when given) tells whether none did.
// Malformed UTF-8 sequences count as unmappable characters.
std::string fromUtf16(std::u16string_view utf16, bool* lossless = nullptr);
std::string fromUtf8(std::string_view utf8, bool* lossless = nullptr);

// Case mapping of Latin and Cyrillic letters (Ё/ё and the other Cyrillic letters of the code page
// included); every other byte maps to itself.
unsigned char toUpper(unsigned char byte);
unsigned char toLower(unsigned char byte);
std::string upper(std::string_view text);
std::string lower(std::string_view text);

// Comparison "without regard to case": equal when the lower-cased bytes are equal.
bool equalsNoCase(std::string_view a, std::string_view b);

// Ordering without regard to case, in alphabet order: letters compare by their lower-case form, and
// ё sorts right after е (byte order would put it before а). Returns <0, 0 or >0.
int compareNoCase(std::string_view a, std::string_view b);

}  // namespace platform::text
