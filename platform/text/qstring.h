#pragma once
// CP1251 bytes <-> QString, for the toolkit boundary only (drawing, typed input, clipboard, file names).

#include <QString>

#include <string>
#include <string_view>

namespace platform::text {

QString toQString(std::string_view cp1251);
// Characters Windows-1251 lacks become '?'.
std::string fromQString(const QString& text, bool* lossless = nullptr);

}  // namespace platform::text
