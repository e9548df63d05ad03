#pragma once
// The METAR reader: fetches the most recent weather report of one airport station as CSV from the
// weather service, finds its columns by name, converts wind, temperature and pressure to the units
// the tiles show and picks a weather icon name. One event per reply that yields all six texts.
//
//   torvel_metar metar(services.weatherUrl);
//   metar.WeatherIs = [](const MetarTexts& m, std::int32_t bytesIn) { … };
//   metar.GetWeather("XTAL");          // at most one read runs: a new call drops the last one

#include "platform/net/url_reader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {
class Scheduler;
}

namespace informers {

// The six texts of one parsed report.
struct MetarTexts {
  std::string mWind;       // compass point in Russian letters
  std::string mWindDeg;    // the direction column as received
  std::string mWindSpeed;  // whole metres per second
  std::string mTemp;       // whole degrees Celsius, "+" above zero, "0" at zero
  std::string mAltim;      // whole millimetres of mercury
  std::string mSky;        // icon name
  bool complete() const {
    return !mWind.empty() && !mWindDeg.empty() && !mWindSpeed.empty() && !mTemp.empty() && !mAltim.empty() &&
           !mSky.empty();
  }
};

struct MetarParse {
  MetarTexts texts;
  std::string diagnostics;  // "header=value" CR LF per column from the second on
  bool parsed = false;      // a report row and a header row were found
};

// The number reader of the weather columns: "," counts as ".", blanks are skipped, then sign,
// digits, point and exponent are read as far as they go (no locale). A text without a number is 0.
double metarNumber(std::string_view text, bool commaIsPoint = true);
// Rounded half to even and written as decimal digits; nullopt when it lies beyond 32 bits.
std::optional<std::string> metarRounded(double value);
// The compass point of a direction text.
std::string compassPoint(std::string_view direction);
// Parses one reply text.
MetarParse parseMetar(std::string_view text);

class torvel_metar {
 public:
  static constexpr std::int64_t kReplyCap = 1024 * 1024;  // a report is a few hundred bytes

  // `weatherUrl`: the service's scheme and host, no trailing "/". Time-outs run on `scheduler`.
  explicit torvel_metar(std::string weatherUrl, platform::ui::Scheduler* scheduler = nullptr);

  // Starts the read of `strStation`'s report and drops the one still running.
  void GetWeather(const std::string& strStation);

  std::function<void(const MetarTexts& texts, std::int32_t lBytesIn)> WeatherIs;

  // The diagnostic view: the last reply's columns.
  const std::string& t() const { return t_; }
  const MetarTexts& texts() const { return texts_; }
  const std::string& station() const { return station_; }
  bool reading() const { return !readName_.empty(); }

 private:
  void complete(std::string bytes);

  std::string weatherUrl_;
  platform::net::UrlReader reader_;
  std::string readName_;  // the read under way, "" when none
  std::string station_;
  MetarTexts texts_;
  std::string t_;
};

// The read name of the informers: "Download " and the whole seconds since local midnight on the
// program's clock.
std::string downloadReadName();

}  // namespace informers
