#include "tools/testsite/fixtures.h"

#include <iconv.h>

#include <fstream>
#include <stdexcept>

#include "platform/text/cp1251.h"

namespace testsite::fixtures {
namespace {

std::string cp(std::string_view utf8) { return platform::text::fromUtf8(utf8); }

}  // namespace

std::string announcementsPayload() {
  return cp("CH0101~ Подключение за 1 рубль ~Только до конца месяца|junk|ZZ9999~a~b|CH0301~Новый банкомат~");
}

std::string siteNewsPayload() {
  return cp("http://qelvarru.example/news/1.html~LOGOREGNUM~Открыт новый сквер на ул. Набережной|"
            "http://qelvarru.example/news/2.html~LOGOnone~Ярмарка~выходного дня|bad~item");
}

std::string scaledAnnouncementsPayload(std::size_t count) {
  std::string out;
  for (std::size_t i = 1; i <= count; ++i) {
    if (i > 1) out += '|';
    char id[16];
    std::snprintf(id, sizeof id, "C%05zu", i % 100000);
    out += id;
    out += cp("~Объявление ") + std::to_string(i) + cp("~Подробности объявления ") + std::to_string(i);
  }
  return out;
}

std::string scaledBytes(std::size_t count) {
  std::string out(count, '\0');
  std::uint32_t x = 12345;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  return out;
}

std::string toKoi8r(std::string_view cp1251) {
  iconv_t cd = ::iconv_open("KOI8-R", "CP1251");
  if (cd == iconv_t(-1)) throw std::runtime_error("iconv cannot convert CP1251 to KOI8-R");
  std::string out(cp1251.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(cp1251.data());
  std::size_t inLeft = cp1251.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (::iconv(cd, &in, &inLeft, &outPtr, &outLeft) == std::size_t(-1)) {
      // A character KOI8-R lacks becomes "?", as a feed that cannot say it would write it.
      if (errno == EILSEQ || errno == EINVAL) {
        if (outLeft == 0) break;
        *outPtr++ = '?';
        --outLeft;
        ++in;
        --inLeft;
        continue;
      }
      break;
    }
  }
  ::iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace testsite::fixtures
