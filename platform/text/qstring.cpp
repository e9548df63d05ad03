/*
 * Converts between Windows-1251 bytes and QString by way of the code page functions.
 */
#include "platform/text/qstring.h"

#include "platform/text/cp1251.h"

namespace platform::text {

QString toQString(std::string_view cp1251) {
  // One byte gives exactly one QChar, so the final size is known and the loop overwrites every
  // uninitialized position.
  QString out(static_cast<qsizetype>(cp1251.size()), Qt::Uninitialized);
  QChar* d = out.data();
  for (size_t i = 0; i < cp1251.size(); ++i) d[i] = QChar(toUnicode(static_cast<unsigned char>(cp1251[i])));
  return out;
}

std::string fromQString(const QString& text, bool* lossless) {
  return fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())),
                   lossless);
}

}  // namespace platform::text
