/*
 * Builds a weather tile and keeps its captions and picture current. The constructor makes the
 * labels and boxes and draws a default picture; SetStation writes the title and may enable the
 * timer and ask for the first report, and tick asks for the later ones. Answers come back through
 * WeatherIs to WeatherMetar_WeatherIs, which fills the captions, puts a file path into tag_ and
 * calls drawPicture. The captions are children of WeatherPic, so they stay above whatever is drawn
 * in it.
 */
#include "main/informers/torvel_metarviz.h"

#include "main/shell/log.h"
#include "main/shell/png_drawing.h"
#include "main/shell/torvel_main.h"
#include "platform/gfx/fonts.h"
#include "platform/sys/path.h"
#include "platform/text/qstring.h"
#include "platform/ui/picture_box.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace informers {

namespace {

// The same colour as kBackColour in Qt's byte order. Change both together, or the picture box will
// stand out from the tile.
constexpr QRgb kBack = 0xFFDAEAE8;
constexpr int kScheduleMs = 60'000;
constexpr platform::gfx::Color kBackColour = 0xE8EADA;  // DAEAE8, red in the lowest byte

platform::ui::Scheduler& schedulerOf(const InformerContext& context) {
  return context.scheduler ? *context.scheduler : platform::ui::eventLoopScheduler();
}

void setColour(QLabel* label, QRgb colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, QColor::fromRgb(colour));
  label->setPalette(p);
}

// The label spans the whole width and centres its text, so a caption of any length needs no
// placing of its own. Its background is transparent to let the picture through, and the parent
// widget owns it.
QLabel* valueLabel(QWidget* parent, int top, int height, const char* face, double points, bool bold, QRgb colour) {
  auto* label = new QLabel(parent);
  label->setFont(platform::gfx::makeFont(face, points, bold));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setAttribute(Qt::WA_TranslucentBackground);
  setColour(label, colour);
  label->setGeometry(0, top, torvel_metarviz::kWidth, height);
  return label;
}

QLabel* titleLabel(QWidget* parent, QRgb colour) {
  auto* label = new QLabel(parent);
  label->setFont(platform::gfx::makeFont("Arial", torvel_metarviz::kTitlePoints, true));
  label->setAttribute(Qt::WA_TranslucentBackground);
  setColour(label, colour);
  return label;
}

void setCaption(std::initializer_list<QLabel*> labels, const std::string& text) {
  for (QLabel* l : labels) l->setText(platform::text::toQString(text));
}

}  // namespace

torvel_metarviz::torvel_metarviz(const InformerContext& context, QWidget* parent)
    : QWidget(parent),
      WeatherMetar(context.weatherUrl, context.scheduler),
      tmrShedule(schedulerOf(context), kScheduleMs) {
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor::fromRgb(kBack));
  setPalette(p);
  setAutoFillBackground(true);
  resize(kWidth, kHeight);

  // The light copy lies one pixel below and behind the title.
  lblTitleS = titleLabel(this, 0xFFCFCFCF);
  lblTitle = titleLabel(this, 0xFF454545);

  // Kept hidden: it holds a plain area in the tile's colour, which drawPicture passes on as the
  // background for the PNG.
  WeatherBackground = new platform::ui::PictureBox(this);
  WeatherBackground->setGeometry(0, 21, kWidth, 160);
  platform::ui::resizeNow(WeatherBackground, kWidth, 160);
  WeatherBackground->setBackColor(kBackColour);
  WeatherBackground->clear();
  WeatherBackground->hide();
  WeatherPic = new platform::ui::PictureBox(this);
  WeatherPic->setGeometry(0, 21, kWidth, 160);
  platform::ui::resizeNow(WeatherPic, kWidth, 160);
  WeatherPic->setBackColor(kBackColour);
  WeatherPic->clear();
  WeatherPic->hide();

  // The copies first, so that they lie behind the main labels.
  WeatherAltimS = valueLabel(WeatherPic, 0, 23, "Tahoma", 12, false, 0xFFE0E0E0);
  WeatherAltim = valueLabel(WeatherPic, 1, 23, "Tahoma", 12, false, 0xFF000080);
  // The temperature sits at 80 with copies at 79 and 81, which leaves a one-pixel edge above and
  // below it; the wind does the same around 124.
  WeatherTempS = valueLabel(WeatherPic, 79, 56, "Tahoma", 32.25, true, 0xFFB3E6B3);
  WeatherTempS2 = valueLabel(WeatherPic, 81, 55, "Tahoma", 32.25, true, 0xFF004000);
  WeatherTemp = valueLabel(WeatherPic, 80, 55, "Tahoma", 32.25, true, 0xFF66CC66);
  WeatherWindS = valueLabel(WeatherPic, 123, 32, "Tahoma", 18, true, 0xFFE0E0E0);
  WeatherWindS2 = valueLabel(WeatherPic, 125, 32, "Tahoma", 18, true, 0xFF808080);
  WeatherWind = valueLabel(WeatherPic, 124, 32, "Tahoma", 18, true, 0xFFFE8000);

  WeatherMetar.WeatherIs = [this](const MetarTexts& texts, std::int32_t bytesIn) {
    WeatherMetar_WeatherIs(texts, bytesIn);
  };
  tmrShedule.onTick = [this] { tick(); };

  drawPicture();
  WeatherPic->show();
}

void torvel_metarviz::SetStation(const std::string& strStation, const std::string& strStationName) {
  station_ = strStation;
  stationName_ = strStationName;
  lblTitle->setText(platform::text::toQString(strStationName));
  double points = kTitlePoints;
  lblTitle->adjustSize();
  // The size falls by 1 from 14.25 down to 6.25 and is then held at 6, where the loop ends even if
  // the name is still too wide. Without adjustSize after each font change the next test would
  // compare the old width.
  while (width() < lblTitle->width() && points > kSmallestTitlePoints) {
    points = std::max(kSmallestTitlePoints, points - 1);
    lblTitle->setFont(platform::gfx::makeFont("Arial", points, true));
    lblTitle->adjustSize();
  }
  lblTitleS->setFont(lblTitle->font());
  lblTitleS->setText(lblTitle->text());
  lblTitleS->adjustSize();
  placeTitle();
  // Without a station or the Internet setting the name is still shown, but no read is started.
  if (strStation.empty() || !torvel_main::State().InternetOn) return;
  tmrShedule.setEnabled(true);
  WeatherMetar.GetWeather(station_);
}

void torvel_metarviz::placeTitle() {
  // Centring uses each label's own width, so both need adjustSize first. A title 100 wide starts
  // at 14; one 140 wide starts at -6 and loses both ends.
  lblTitle->move(kWidth / 2 - lblTitle->width() / 2, 0);
  lblTitleS->move(kWidth / 2 - lblTitleS->width() / 2, 1);
}

void torvel_metarviz::Refresh() { update(); }

void torvel_metarviz::tick() {
  if (++ticks_ <= kTicksBetweenReads) return;
  ticks_ = 0;
  WeatherMetar.GetWeather(station_);
}

void torvel_metarviz::WeatherMetar_WeatherIs(const MetarTexts& m, std::int32_t) {
  // The texts are Windows-1251, hence the escapes: B0 is the degree sign, EC and F1 are the
  // letters of м/с, and EC twice is мм. The captions then read like +2°, С, 5 м/с and 762 мм.
  setCaption({WeatherTemp, WeatherTempS, WeatherTempS2}, m.mTemp + "\xB0");
  setCaption({WeatherWind, WeatherWindS, WeatherWindS2}, m.mWind + ", " + m.mWindSpeed + " \xEC/\xF1");
  setCaption({WeatherAltim, WeatherAltimS}, m.mAltim + " \xEC\xEC");
  // The path is stored before the file is tried, so when the file can't be opened tag_ names the
  // new picture while the box still shows the old one.
  tag_ = torvel_main::State().AppFolder + "html/weather/" + m.mSky + "_d.png";
  torvel_main::LogEvent("Weather    " + station_ + "    " + tag_, false);
  drawPicture();
}

void torvel_metarviz::drawPicture() {
  if (tag_.empty()) tag_ = torvel_main::State().AppFolder + "html/misc/Talvinsk_160x.png";
  std::ifstream file(platform::sys::nativePath(tag_), std::ios::binary);
  if (!file) return;
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The QImage copy keeps the old pixels even after the box is drawn on.
  const QImage before = WeatherPic->image();
  PNGDrawing png;
  png.PicBox(WeatherPic);
  png.SetToBkgrnd(true, 0, 0);
  png.SetToBkgrndOffset(WeatherPic->x(), WeatherPic->y());
  png.BackgroundPicture(&WeatherBackground->image());
  // Rows that the background does not reach keep the tile's colour.
  png.SetOwnBkgndColor(true, kBackColour);
  png.SetAlpha(true);
  png.SetTrans(true);
  png.OpenPNGfromBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (png.ErrorNumber() != 0) WeatherPic->setImage(before);  // a damaged file leaves the old picture
}

}  // namespace informers
