/*
 * Builds feeds, weather CSV, rates XML and RSS as finished byte strings. Russian text is written
 * as UTF-8 literals and goes through cp() to Windows-1251 piece by piece, so the builders join
 * bytes that are already encoded and add ASCII framing around them. The encoding in an XML
 * declaration is only a label: what it names and what the bytes are can differ until toKoi8r
 * recodes the whole document. The station table is built once and then only read, both to answer
 * for one station and to drive dump, which writes the unscaled fixtures to disk.
 */
#include "tools/testsite/fixtures.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/text/cp1251.h"

namespace testsite::fixtures {
namespace {

std::string cp(std::string_view utf8) { return platform::text::fromUtf8(utf8); }

}  // namespace

std::string announcementsPayload() {
  // The four items differ in shape: a full one, "junk" with no "~" at all, a card id with another
  // prefix, and one whose second line is empty. Whatever reads this payload has to cope with each
  // of them.
  return cp("CH0101~ Подключение за 1 рубль ~Только до конца месяца|junk|ZZ9999~a~b|CH0301~Новый банкомат~");
}

std::string siteNewsPayload() {
  // The second title holds a "~" of its own, so a split at every "~" gives that item four parts
  // instead of three. The last item has only two.
  return cp("http://qelvarru.example/news/1.html~LOGOREGNUM~Открыт новый сквер на ул. Набережной|"
            "http://qelvarru.example/news/2.html~LOGOnone~Ярмарка~выходного дня|bad~item");
}

std::string scaledAnnouncementsPayload(std::size_t count) {
  std::string out;
  for (std::size_t i = 1; i <= count; ++i) {
    if (i > 1) out += '|';
    char id[16];
    // The remainder keeps the id at five digits: 1 gives C00001, 100000 gives C00000, and 100001
    // repeats C00001. Ids are therefore unique only up to 100000 items.
    std::snprintf(id, sizeof id, "C%05zu", i % 100000);
    out += id;
    out += cp("~Объявление ") + std::to_string(i) + cp("~Подробности объявления ") + std::to_string(i);
  }
  return out;
}

std::string scaledBytes(std::size_t count) {
  std::string out(count, '\0');
  // A xorshift generator: each byte is the low eight bits of the next 32-bit state. The start
  // value must not be zero, since shifts and exclusive-ors of zero stay zero and every byte would
  // be the same. Changing it changes every byte a caller may compare against.
  std::uint32_t x = 12345;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  return out;
}

// Converts in runs: iconv goes as far as it can, stops at a byte it cannot convert with all four
// cursors moved up to it, and the loop replaces that byte and calls again. "№", for one, is in
// CP1251 but not in KOI8-R.
std::string toKoi8r(std::string_view cp1251) {
  iconv_t cd = ::iconv_open("KOI8-R", "CP1251");
  if (cd == iconv_t(-1)) throw std::runtime_error("iconv cannot convert CP1251 to KOI8-R");
  // Both encodings use one byte per character, so twice the input plus 16 leaves room to spare,
  // even when every character turns into "?".
  std::string out(cp1251.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(cp1251.data());
  std::size_t inLeft = cp1251.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (::iconv(cd, &in, &inLeft, &outPtr, &outLeft) == std::size_t(-1)) {
      // A character KOI8-R lacks becomes "?", as a feed that cannot say it would write it.
      if (errno == EILSEQ || errno == EINVAL) {
        // The replacement is written by hand, so the space must be checked here; iconv checks it
        // only for its own output. Skipping exactly one input byte is right because CP1251 has no
        // longer characters.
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
  // Cuts the buffer to what was written: 5 input bytes give a buffer of 26, 21 are left over, and
  // 5 remain.
  out.resize(out.size() - outLeft);
  return out;
}

namespace {

// Holds one report twice, as separate columns and as raw text, and metarCsv writes both into the
// same row. Nothing checks that they agree, so change them together: a base of "2000" is BKN020 in
// the raw text, and "30.00" is A3000.
struct Station {
  const char* id;
  const char* temp;
  const char* dir;
  const char* kt;
  const char* inHg;
  const char* wx;
  // The length must be even. A clear sky still takes a pair, with an empty base, and metarCsv
  // writes no more than four pairs.
  std::vector<const char*> sky;  // cover and base in feet, pairs
  const char* raw;
};

// Made on the first call and shared by reference afterwards. Some wind directions sit on either
// side of a compass sector's edge: 22 and 23 around 22.5 degrees, 337 and 338 around 337.5.
const std::vector<Station>& stations() {
  static const std::vector<Station> all = {
      {"XTAL", "-5.5", "310", "6", "30.12", "-SN", {"BKN", "1500", "OVC", "3000"},
       "XTAL 071100Z 31006KT 4000 -SN BKN015 OVC030 M06/M08 A3012"},
      {"USDD", "-12.0", "0", "0", "29.92", "", {"SKC", ""}, "USDD 071100Z 00000KT 9999 SKC M12/M15 A2992"},
      {"USTR", "2.5", "22", "10", "30.00", "-SHRA", {"BKN", "2000"},
       "USTR 071100Z 02210KT 9999 -SHRA BKN020 03/01 A3000"},
      {"UUWW", "3.5", "23", "1", "29.92", "TSRA", {"SCT", "2500"},
       "UUWW 071100Z 02301KT 6000 TSRA SCT025CB 04/02 A2992"},
      {"UUDD", "-0.4", "337", "7", "30.12", "+TSRA", {"OVC", "1200"},
       "UUDD 071100Z 33707KT 3000 +TSRA OVC012CB M00/M02 A3012"},
      {"UUEE", "0.0", "338", "12", "29.50", "-RASN", {"OVC", "800"},
       "UUEE 071100Z 33812KT 2500 -RASN OVC008 00/M01 A2950"},
      {"ULLI", "5.0", "360", "4", "30.05", "BCFG BR", {"FEW", "300"},
       "ULLI 071100Z 36004KT 5000 BCFG BR FEW003 05/04 A3005"},
      {"UWWW", "14.6", "VRB", "3", "29.80", "", {"FEW", "4000", "BKN", "9000"},
       "UWWW 071100Z VRB03KT 9999 FEW040 BKN090 15/06 A2980"},
      {"UWUU", "-1.0", "200", "5", "30.20", "", {"CLR", ""}, "UWUU 071100Z 20005KT 9999 CLR M01/M05 A3020"},
  };
  return all;
}

// The order of these columns is the contract for the row in metarCsv, which is put together by
// position. sky_cover and cloud_base_ft_agl stand four times, once for each layer the row writes.
constexpr const char* kMetarHeader =
    "raw_text,station_id,observation_time,latitude,longitude,temp_c,dewpoint_c,wind_dir_degrees,"
    "wind_speed_kt,wind_gust_kt,visibility_statute_mi,altim_in_hg,sea_level_pressure_mb,corrected,auto,"
    "auto_station,maintenance_indicator_on,no_signal,lightning_sensor_off,freezing_rain_sensor_off,"
    "present_weather_sensor_off,wx_string,sky_cover,cloud_base_ft_agl,sky_cover,cloud_base_ft_agl,"
    "sky_cover,cloud_base_ft_agl,sky_cover,cloud_base_ft_agl,flight_category,"
    "three_hr_pressure_tendency_mb,maxT_c,minT_c,maxT24hr_c,minT24hr_c,precip_in,pcp3hr_in,pcp6hr_in,"
    "pcp24hr_in,snow_in,vert_vis_ft,metar_type,elevation_m";

std::string metarPreamble(int results) {
  return "No errors\nNo warnings\n3 ms\ndata source=metars\n" + std::to_string(results) + " results\n";
}

// Only the name is recoded; the other arguments are expected to be ASCII. Nothing is escaped, so a
// name with "&" or "<" must come already written as XML. The value is text with a decimal comma,
// as in "36,0643".
std::string valute(std::string_view id, std::string_view numCode, std::string_view code, std::string_view nominal,
                   std::string_view nameUtf8, std::string_view value) {
  std::string v = "\t<Valute ID=\"" + std::string(id) + "\">\r\n";
  v += "\t\t<NumCode>" + std::string(numCode) + "</NumCode>\r\n";
  v += "\t\t<CharCode>" + std::string(code) + "</CharCode>\r\n";
  v += "\t\t<Nominal>" + std::string(nominal) + "</Nominal>\r\n";
  v += "\t\t<Name>" + cp(nameUtf8) + "</Name>\r\n";
  v += "\t\t<Value>" + std::string(value) + "</Value>\r\n";
  v += "\t</Valute>\r\n";
  return v;
}

std::string ratesDocument(const std::string& valutes) {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n"
         "<ValCurs Date=\"07.03.2009\" name=\"Foreign Currency Market\">\r\n" +
         valutes + "</ValCurs>";
}

struct Item {
  std::string title;  // Windows-1251, as it stands in the feed (CDATA or references included)
  std::string link;
  std::string date;
};

// The encoding goes into the declaration only and converts nothing. Item titles are copied as they
// are, markup included, while the channel name is converted here.
std::string rssDocument(std::string_view encoding, std::string_view channelUtf8, std::string_view site,
                        const std::vector<Item>& items) {
  std::string out = "<?xml version=\"1.0\" encoding=\"" + std::string(encoding) + "\"?>\n";
  out += "<rss version=\"2.0\">\n<channel>\n";
  out += "<title>" + cp(channelUtf8) + "</title>\n<link>" + std::string(site) + "</link>\n";
  out += "<description>" + cp(channelUtf8) + "</description>\n";
  out += "<pubDate>Sat, 07 Mar 2009 12:00:00 +0300</pubDate>\n";
  for (const Item& i : items) {
    out += "<item>\n<title>" + i.title + "</title>\n";
    // An item with an empty link gets no link element at all, rather than an empty one.
    if (!i.link.empty()) out += "<link>" + i.link + "</link>\n";
    out += "<pubDate>" + i.date + "</pubDate>\n</item>\n";
  }
  out += "</channel>\n</rss>\n";
  return out;
}

// Replaces an existing file. If the file cannot be opened, the stream is already in a failed
// state, the write does nothing and the result is false.
bool writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(file);
}

}  // namespace

std::string metarCsv(std::string_view station) {
  for (const Station& s : stations()) {
    if (station != s.id) continue;
    // Fields are joined without quotes, which works because no station's text holds a comma. The
    // long run of commas leaves the columns between altim_in_hg and wx_string empty.
    std::string row = std::string(s.raw) + "," + s.id + ",2009-03-07T11:00:00Z,0.0,0.0," + s.temp + ",," +
                      s.dir + "," + s.kt + ",,6.21," + s.inHg + ",,,,,,,,,,"  + s.wx;
    for (std::size_t layer = 0; layer < 4; ++layer) {
      // Each layer adds two columns whether it exists or not, so flight_category always lands in
      // its place. With two layers, size is 4: layers 0 and 1 pass (1 < 4, 3 < 4) and layers 2 and
      // 3 add ",,".
      if (2 * layer + 1 < s.sky.size()) row += std::string(",") + s.sky[2 * layer] + "," + s.sky[2 * layer + 1];
      else row += ",,";
    }
    row += ",VFR,,,,,,,,,,,,METAR,150";
    return metarPreamble(1) + kMetarHeader + "\n" + row + "\n";
  }
  // Reached when no id matched; the comparison is exact, so lower case or an empty station ends
  // here too.
  return metarPreamble(0) + kMetarHeader + "\n";
}

// Nominals differ between currencies: the yen's 36,8624 is the price of 100 units, the yuan's
// 52,6805 of 10. A reader has to divide by the nominal to get the price of one.
std::string ratesXml() {
  std::string v;
  v += valute("R01010", "036", "AUD", "1", "Австралийский доллар", "22,4891");
  v += valute("R01035", "826", "GBP", "1", "Фунт стерлингов Соединенного королевства", "50,8761");
  v += valute("R01235", "840", "USD", "1", "Доллар США", "36,0643");
  v += valute("R01239", "978", "EUR", "1", "Евро", "45,6329");
  v += valute("R01335", "398", "KZT", "100", "Казахских тенге", "23,9011");
  v += valute("R01375", "156", "CNY", "10", "Китайских юаней", "52,6805");
  v += valute("R01775", "756", "CHF", "1", "Швейцарский франк", "31,1097");
  v += valute("R01820", "392", "JPY", "100", "Японских иен", "36,8624");
  return ratesDocument(v);
}

std::string scaledRatesXml(std::size_t currencies) {
  static const char* tracked[][3] = {{"R01035", "GBP", "50,8761"}, {"R01235", "USD", "36,0643"},
                                     {"R01239", "EUR", "45,6329"}, {"R01375", "CNY", "52,6805"},
                                     {"R01775", "CHF", "31,1097"}, {"R01820", "JPY", "36,8624"}};
  std::string v;
  for (std::size_t i = 0; i < currencies; ++i) {
    // The first six entries are real codes, so a count below six gives only part of them. The rest
    // are fillers: i = 6 gives R90006 and X06. Filler codes repeat after 100 entries and ids after
    // 10000.
    if (i < 6) {
      v += valute(tracked[i][0], "000", tracked[i][1], "1", "Валюта", tracked[i][2]);
    } else {
      char id[16], code[8];
      std::snprintf(id, sizeof id, "R9%04zu", i % 10000);
      std::snprintf(code, sizeof code, "X%02zu", i % 100);
      v += valute(id, "000", code, "1", "Прочая валюта", "1,0000");
    }
  }
  return ratesDocument(v);
}

std::string regNumRss() {
  // Each item brings another form of title or date: CDATA, an entity, an offset, GMT, no zone, no
  // weekday, no link. The offsets matter: 10:00 at +0300 is 07:00 UTC, while 10:00 at -0130 is
  // 11:30 UTC.
  const std::vector<Item> items = {
      {"<![CDATA[" + cp("В Тальвинске открылся новый мост через реку") + "]]>", "http://regnum.example/news/1001.html",
       "Thu, 15 Jan 2009 10:00:00 +0300"},
      {cp("Театр &quot;Северная звезда&quot; представил премьеру"), "http://regnum.example/news/1002.html",
       "Thu, 15 Jan 2009 10:00:00 GMT"},
      {cp("Городская библиотека продлила часы работы"), "http://regnum.example/news/1003.html",
       "Thu, 15 Jan 2009 10:00:00"},
      {cp("На набережной установят новые фонари"), "http://regnum.example/news/1004.html",
       "15 Jan 2009 10:00:00 -0130"},
      {cp("Вечерний концерт в парке культуры"), "http://regnum.example/news/1005.html",
       "Thu, 15 Jan 2009 22:30:00 +0300"},
      {cp("Новость без ссылки"), "", "Thu, 15 Jan 2009 09:00:00 +0300"},
  };
  return rssDocument("windows-1251", "Новости региона", "http://regnum.example/", items);
}

// The declaration says koi8-r while the bytes are still Windows-1251. The two agree only after the
// result has gone through toKoi8r, which leaves the ASCII declaration unchanged.
std::string newsPromRssCp1251() {
  const std::vector<Item> items = {
      {cp("Тальвинский завод выпустил новую продукцию"), "http://newsprom.example/lot/501.html", "07.03.2009 14:30"},
      {"<![CDATA[" + cp("Ярмарка промышленных товаров") + "]]>", "http://newsprom.example/lot/502.html",
       "06.03.2009 09:15"},
      {cp("Предприятия региона подвели итоги года"), "http://newsprom.example/lot/503.html",
       "Fri, 06 Mar 2009 08:00:00 +0300"},
      {cp("Новый цех на северной окраине"), "http://newsprom.example/lot/504.html", "05.03.2009 18:00"},
  };
  return rssDocument("koi8-r", "Промышленные новости", "http://newsprom.example/", items);
}

std::string scaledRss(std::size_t items) {
  std::vector<Item> list;
  for (std::size_t i = 0; i < items; ++i) {
    char date[64];
    // The remainders keep every part of the date in range, with the day at 28 at most. For i = 30
    // this gives 03 Jan, 06:30.
    std::snprintf(date, sizeof date, "Thu, %02zu Jan 2009 %02zu:%02zu:00 +0300", 1 + i % 28, i % 24, i % 60);
    list.push_back({cp("Новость номер ") + std::to_string(i + 1),
                    "http://regnum.example/news/" + std::to_string(2000 + i) + ".html", date});
  }
  return rssDocument("windows-1251", "Новости региона", "http://regnum.example/", list);
}

bool dump(const std::filesystem::path& folder) {
  std::error_code ec;
  // Creating the subfolder creates the folder above it as well, so the files written next to it
  // need no call of their own.
  std::filesystem::create_directories(folder / "metar", ec);
  if (ec) return false;
  bool ok = true;
  // The write stands before "&& ok", so it runs even after an earlier one failed. One bad file
  // does not stop the rest, and the result still reports it.
  for (const Station& s : stations()) ok = writeFile(folder / "metar" / (std::string(s.id) + ".csv"), metarCsv(s.id)) && ok;
  ok = writeFile(folder / "metar" / "unknown.csv", metarCsv("ZZZZ")) && ok;
  ok = writeFile(folder / "rates.xml", ratesXml()) && ok;
  ok = writeFile(folder / "regnum.xml", regNumRss()) && ok;
  ok = writeFile(folder / "newsprom-cp1251.xml", newsPromRssCp1251()) && ok;
  ok = writeFile(folder / "newsprom-koi8r.xml", toKoi8r(newsPromRssCp1251())) && ok;
  ok = writeFile(folder / "otu.txt", announcementsPayload()) && ok;
  ok = writeFile(folder / "pit.txt", siteNewsPayload()) && ok;
  return ok;
}

}  // namespace testsite::fixtures
