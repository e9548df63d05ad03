/*
 * Reads a station's weather report as CSV and turns it into the short texts a tile shows.
 * GetWeather starts a read and remembers its name; the reader's callbacks ignore any other name
 * and hand the bytes to complete(), which parses them, stores the result and raises WeatherIs when
 * no text is empty. A failed read hands over no bytes, so nothing is parsed and the earlier texts
 * stay. The parsing functions keep no state and can be used on their own.
 */
#include "main/informers/torvel_metar.h"

#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/web_services.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scheduler.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace informers {

namespace {

// Knots to metres per second, and inches of mercury to hectopascals and on to millimetres, with
// the factors the tiles have always shown.
constexpr double kKnotToMs = 0.514444444;
constexpr double kInHgToHPa = 33.8650714523097;
constexpr double kHPaToMmHg = 0.75;

// A report row is longer than this; the lines of the service's preamble are shorter.
constexpr std::size_t kShortestReportRow = 30;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only the value is put into upper case, so `code` must be given in capitals.
bool containsNoCase(std::string_view value, std::string_view code) {
  return platform::text::upper(value).find(code) != std::string::npos;
}

// Empty pieces are kept, so positions in the header and in the report row match: "a,,b" gives
// three pieces and an empty text gives one. The pieces point into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(at, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Each hit replaces the icon chosen so far; the intensity signs are looked for in the whole value.
void weatherWords(std::string_view value, std::string& sky) {
  const std::string v = platform::text::upper(value);
  const bool light = v.find('-') != std::string::npos;
  const bool heavy = v.find('+') != std::string::npos;
  auto has = [&v](std::string_view code) { return v.find(code) != std::string::npos; };
  auto graded = [&](std::string_view code, const char* base) {
    if (!has(code)) return;
    // Grade 2 is the plain one. Heavy is tested last, so a value with both signs ends at 3.
    sky = std::string(base) + "2";
    if (light) sky = std::string(base) + "1";
    if (heavy) sky = std::string(base) + "3";
  };
  // The order of these tests is the ranking, and the last hit stays: "-TSRA" becomes "tstorm1" and
  // then "rain1", while "-RA BR" goes on to "mist".
  graded("TS", "tstorm");
  graded("RA", "rain");
  graded("SN", "snow");
  for (const char* code : {"SG", "IC", "PE", "GR", "GS"})
    if (has(code)) sky = "sgrains";
  if (has("FG")) sky = "fog";
  if (has("HZ")) sky = "mist";
  if (has("BR")) sky = "mist";
  // Showers of snow are heavy snow on the tile; showers of rain stay rain ("-SHRA" is light rain).
  if (has("SH") && has("SN")) sky = "snow3";
  // "RASN" also contains RA and SN and has been graded as snow by now, so this test must come
  // after them.
  if (has("RASN")) sky = "rainsnow";
}

// A clear sky always wins (also over a weather word); clouds count only when nothing was chosen.
// "CLR" is the automatic stations' clear sky, which a tile shows like "SKC".
void skyCover(std::string_view value, std::string& sky) {
  if (containsNoCase(value, "SKC") || containsNoCase(value, "NSC") || containsNoCase(value, "CLR")) {
    sky = "clear";
    return;
  }
  // A report can name several cloud layers in columns of the same name. The first one recognised
  // stays: FEW followed by BKN remains "cloudy1".
  if (!sky.empty()) return;
  if (containsNoCase(value, "FEW")) sky = "cloudy1";
  if (containsNoCase(value, "SCT")) sky = "cloudy2";
  if (containsNoCase(value, "BKN")) sky = "cloudy3";
  if (containsNoCase(value, "OVC")) sky = "cloudyoc";
  if (containsNoCase(value, "CAVOK")) sky = "clear";
}

// A number out of range leaves the text as it was, normally empty; the report is then incomplete
// and raises no event.
void setRounded(std::string& text, double value) {
  if (auto r = metarRounded(value)) text = *r;
}

}  // namespace

// Collects the characters that belong to the number in `digits` and converts them at the end.
// Blanks are skipped between digits too: "- 1 2,5" reads as -12.5.
double metarNumber(std::string_view text, bool commaIsPoint) {
  std::string digits;
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && isBlank(text[i])) ++i;
  };
  // Moves `i` past the blanks before it looks, so text[i] is the character just seen and the loops
  // may take it with text[i++]. The zero at the end of the text matches none of the tests.
  auto peek = [&]() -> char {
    skipBlanks();
    if (i >= text.size()) return '\0';
    const char c = text[i];
    return c == ',' && commaIsPoint ? '.' : c;
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (const char c = peek(); c == '+' || c == '-') {
    if (c == '-') digits += '-';
    ++i;
  }
  bool any = false;
  while (isDigit(peek())) digits += text[i++], any = true;
  if (peek() == '.') {
    digits += '.';
    ++i;
    while (isDigit(peek())) digits += text[i++], any = true;
  }
  // From here on `digits` holds at least one digit, so looking at digits[0] below is valid.
  if (!any) return 0;
  // An exponent counts only with digits of its own: "5e+" is read as 5.
  if (const char e = peek(); e == 'e' || e == 'E') {
    const std::size_t mark = i;
    std::string exponent = "e";
    ++i;
    if (const char s = peek(); s == '+' || s == '-') exponent += s, ++i;
    bool expDigits = false;
    while (isDigit(peek())) exponent += text[i++], expDigits = true;
    if (expDigits) digits += exponent;
    else i = mark;
  }
  double value = 0;
  const char* first = digits.data();
  if (digits[0] == '-') ++first;
  const auto [end, error] = std::from_chars(first, digits.data() + digits.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: the tiny ones are 0, the huge ones fail their step.
    const bool tiny = digits.find("e-") != std::string::npos;
    // from_chars leaves `value` alone when the number is out of range, so it is set here. Infinity
    // then fails the range test in metarRounded.
    value = tiny ? 0 : std::numeric_limits<double>::infinity();
  }
  return digits[0] == '-' ? -value : value;
}

std::optional<std::string> metarRounded(double value) {
  // nearbyint rounds halves to even in the default rounding mode.
  const double r = std::nearbyint(value);
  // Converting a double beyond 32 bits to an integer is undefined, so the range is tested first.
  // Written as a negation, the test turns NaN away as well.
  if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;
  return std::to_string(static_cast<std::int32_t>(r));  // -0 becomes "0"
}

std::string compassPoint(std::string_view direction) {
  // A comma ends the number here: "22,6" is 22 and still north, where 22.6 would round to 23,
  // north-east.
  const auto rounded = metarRounded(metarNumber(direction, false));
  if (!rounded) return {};
  const long d = std::stol(*rounded);
  // North spans the turn of the circle, so it is tested first; after that each sector needs only
  // its upper bound. 315 passes all of them and ends as north-west.
  if (d >= 338 || d < 23) return "\xD1";                // С
  if (d <= 67) return "\xD1-\xC2";                      // С-В
  if (d <= 112) return "\xC2";                          // В
  if (d <= 157) return "\xDE-\xC2";                     // Ю-В
  if (d <= 202) return "\xDE";                          // Ю
  if (d <= 247) return "\xDE-\xC7";                     // Ю-З
  if (d <= 292) return "\xC7";                          // З
  return "\xD1-\xC7";                                   // С-З
}

MetarParse parseMetar(std::string_view text) {
  MetarParse out;
  const std::vector<std::string_view> lines = split(text, '\n');
  std::size_t row = lines.size();
  // Searches from the end, so the last long line is the report and the line just above it the
  // header. A long line at the very top has no header and counts as not parsed.
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (lines[i].size() > kShortestReportRow) {
      row = i;
      break;
    }
  }
  if (row == lines.size() || row == 0) return out;
  out.parsed = true;
  const std::vector<std::string_view> header = split(lines[row - 1], ',');
  const std::vector<std::string_view> report = split(lines[row], ',');
  MetarTexts& m = out.texts;
  for (std::size_t c = 0; c < header.size(); ++c) {
    const std::string_view name = header[c];
    // A row shorter than the header gives empty values for the missing columns.
    std::string value(c < report.size() ? report[c] : std::string_view{});
    if (name == "sky_cover") std::erase_if(value, [](char ch) { return ch == '+' || ch == '-'; });
    if (name == "wind_dir_degrees") {
      m.mWind = compassPoint(value);
      m.mWindDeg = value;
    } else if (name == "wind_speed_kt") {
      // Six knots are 3.09 m/s, shown as "3".
      setRounded(m.mWindSpeed, metarNumber(value) * kKnotToMs);
    } else if (name == "temp_c") {
      setRounded(m.mTemp, metarNumber(value));
    } else if (name == "altim_in_hg") {
      // 30.12 inches give about 1020.02 hPa and 765.01 mm, shown as "765".
      setRounded(m.mAltim, metarNumber(value) * kInHgToHPa * kHPaToMmHg);
    } else if (name == "wx_string") {
      weatherWords(value, m.mSky);
    } else if (name == "sky_cover") {
      skyCover(value, m.mSky);
    }
    if (c > 0) out.diagnostics += std::string(name) + "=" + value + "\r\n";
  }
  // The plus sign is added only to a complete report; in an incomplete one the temperature stays
  // as rounded.
  if (!m.complete()) return out;
  const double t = metarNumber(m.mTemp);
  if (t > 0) m.mTemp = "+" + m.mTemp;
  else if (t == 0) m.mTemp = "0";
  return out;
}

std::string downloadReadName() {
  const platform::sys::DateTime now = mdlTime::CurrentClock().localNow();
  // 14:05:09 gives "Download 50709". Two reads begun within the same second get the same name.
  return "Download " + std::to_string(now.hour * 3600 + now.minute * 60 + now.second);
}

torvel_metar::torvel_metar(std::string weatherUrl, platform::ui::Scheduler* scheduler)
    : weatherUrl_(std::move(weatherUrl)),
      reader_(scheduler ? *scheduler : platform::ui::eventLoopScheduler()) {
  // The handlers hold `this`, so the object must stay where it is while a read can still report.
  reader_.onComplete = [this](const std::string& name, std::string bytes) {
    if (name != readName_) return;
    // Cleared before complete(), so a WeatherIs handler sees no read running and may start the
    // next one.
    readName_.clear();
    complete(std::move(bytes));
  };
  reader_.onFailure = [this](const std::string& name, const std::string& why) {
    if (name != readName_) return;
    readName_.clear();
    torvel_main::LogEvent("Weather    " + station_ + "    Error    " + why, false);
    complete({});
  };
}

void torvel_metar::GetWeather(const std::string& strStation) {
  // The old read must be cancelled before the new one starts: begun within the same second, both
  // would have the same name, and the callbacks couldn't tell them apart.
  if (!readName_.empty()) reader_.cancel(readName_);
  readName_.clear();
  station_ = strStation;
  const std::string url = weatherUrl_ + std::string(web_services::kMetarPath) + "?" +
                          std::string(web_services::kMetarQuery) + strStation;
  const std::string name = downloadReadName();
  // A non-empty result is the reason for a refusal. The name is recorded only after a successful
  // start, so a refused read leaves reading() false.
  if (const std::string refusal = reader_.start(name, url, kReplyCap); !refusal.empty()) {
    torvel_main::LogEvent("Weather    " + station_ + "    Error    " + refusal, false);
    return;
  }
  readName_ = name;
}

void torvel_metar::complete(std::string bytes) {
  const MetarParse parse = parseMetar(bytes);
  if (!parse.parsed) return;
  // The texts and the diagnostics are replaced even by an incomplete report, so texts() may have
  // gaps although no event was raised for it.
  texts_ = parse.texts;
  t_ = parse.diagnostics;
  if (!texts_.complete() || !WeatherIs) return;
  const auto count = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
  WeatherIs(texts_, count);
}

}  // namespace informers
