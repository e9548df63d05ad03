#pragma once
// One weather tile of the info pane: the place's name on top, under it the weather picture with
// pressure, temperature and wind written over it. It owns a hidden METAR reader and, with the
// Internet setting on when it gets its station, reads a report at once and every 31 minutes.

#include "main/informers/torvel_metar.h"
#include "platform/ui/scheduler.h"

#include <QLabel>
#include <QWidget>

#include <string>

namespace platform::ui {
class PictureBox;
}

namespace informers {

// What a tile and the pane reach outside: the services' addresses and the timers' scheduler.
struct InformerContext {
  std::string weatherUrl;
  std::string ratesUrl;
  std::string siteHost;  // the web site's host name for the status post's request text
  platform::ui::Scheduler* scheduler = nullptr;  // the event loop's when null
};

class torvel_metarviz : public QWidget {
 public:
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 180;
  static constexpr int kTicksBetweenReads = 30;  // a read on the tick after the 30th
  static constexpr double kTitlePoints = 14.25;
  // The title never shrinks below this (a zero-width tile would otherwise shrink it for ever).
  static constexpr double kSmallestTitlePoints = 6;

  explicit torvel_metarviz(const InformerContext& context, QWidget* parent = nullptr);

  void SetStation(const std::string& strStation, const std::string& strStationName);
  void Refresh();

  // The report handler, as the reader raises it.
  void WeatherMetar_WeatherIs(const MetarTexts& texts, std::int32_t lBytesIn);

  const std::string& station() const { return station_; }
  const std::string& stationName() const { return stationName_; }
  // The path of the picture's file: empty at first, then the last one set.
  const std::string& pictureTag() const { return tag_; }
  int ticks() const { return ticks_; }

  QLabel* lblTitle = nullptr;
  QLabel* lblTitleS = nullptr;
  platform::ui::PictureBox* WeatherPic = nullptr;
  platform::ui::PictureBox* WeatherBackground = nullptr;
  QLabel* WeatherAltim = nullptr;
  QLabel* WeatherAltimS = nullptr;
  QLabel* WeatherTemp = nullptr;
  QLabel* WeatherTempS = nullptr;
  QLabel* WeatherTempS2 = nullptr;
  QLabel* WeatherWind = nullptr;
  QLabel* WeatherWindS = nullptr;
  QLabel* WeatherWindS2 = nullptr;
  torvel_metar WeatherMetar;
  platform::ui::Timer tmrShedule;

 private:
  void tick();
  void drawPicture();
  void placeTitle();

  std::string station_;
  std::string stationName_;
  std::string tag_;
  int ticks_ = 0;
};

}  // namespace informers
