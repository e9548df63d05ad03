/*
 * Lays out an information pane with a welcome text or kiosk grid, weather tiles and currency rows,
 * and posts requests over a socket. The constructor builds the first widgets and connects the
 * handlers, Start picks the layout and begins the rates read, and a table that arrives rebuilds
 * the rows. FitToHeight gives up the long welcome text or the lower tile rows when the currency
 * rows would not fit, and runs again when the parent is resized. CBR_rows[0] is a hidden template
 * that anchors the rows below it.
 */
#include "main/informers/torvel_infopane.h"

#include "main/codecs/site_request.h"
#include "main/shell/log.h"
#include "main/shell/torvel_main.h"
#include "platform/gfx/fonts.h"
#include "platform/text/cp1251.h"
#include "platform/text/qstring.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/resources.h"

#include <QEvent>

#include <algorithm>

namespace informers {

namespace {

constexpr QRgb kBack = 0xFFDAEAE8;
constexpr QRgb kOddRow = 0xFFD3E3E1;
constexpr QRgb kEvenRow = 0xFFDDEDEB;
constexpr int kTileGap = 10;
constexpr int kTileRowPitch = 200;  // the kiosk grid's rows of tiles

struct Place {
  int left, top;
};
// The kiosk grid: three tiles a row, home station first.
constexpr Place kKioskGrid[9] = {{9, 10},   {155, 10},  {301, 10},  {9, 210},  {155, 210},
                                 {301, 210}, {9, 410}, {155, 410}, {301, 410}};

// Turns a UTF-8 literal into the string form that toQString is given for display.
std::string sys(const char* utf8) { return platform::text::fromUtf8(utf8); }

const std::string& homeTitle() {
  static const std::string title = sys("Тальвинск");
  return title;
}

QLabel* paneLabel(QWidget* parent, int left, int top, int width, int height, double points, bool bold, QRgb colour,
                  bool centred) {
  auto* label = new QLabel(parent);
  label->setFont(platform::gfx::makeFont("Arial", points, bold));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, QColor::fromRgb(colour));
  label->setPalette(p);
  label->setAttribute(Qt::WA_TranslucentBackground);
  if (centred) label->setAlignment(Qt::AlignCenter);
  label->setGeometry(left, top, width, height);
  return label;
}

// A label that sizes itself, wrapped at `width` when wider.
void setWrappedCaption(QLabel* label, const std::string& text, int width) {
  // Wrapping must be off while measuring, so that adjustSize gives the natural width even if an
  // earlier call turned it on.
  label->setWordWrap(false);
  label->setText(platform::text::toQString(text));
  label->adjustSize();
  if (label->width() <= width) return;
  label->setWordWrap(true);
  // The height is asked for with wrapping on, so it covers all the wrapped lines.
  label->resize(width, label->heightForWidth(width));
}

}  // namespace

torvel_infopane::torvel_infopane(const InformerContext& context, std::string homeStation, QWidget* parent)
    : QWidget(parent), CBR(context.ratesUrl, context.scheduler), context_(context), homeStation_(std::move(homeStation)) {
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor::fromRgb(kBack));
  setPalette(p);
  setAutoFillBackground(true);
  setFont(platform::gfx::makeFont("Arial", 12));
  resize(kDesignWidth, 861);

  lWelcome[0] = paneLabel(this, 13, 15, 0, 0, 14.25, true, 0xFF000080, false);
  lWelcome[1] = paneLabel(this, 13, 48, 0, 0, 14.25, false, 0xFF404040, false);
  for (QLabel* l : lWelcome) l->adjustSize();

  // Becomes Weather[0], which Start gives the home station in both layouts; the kiosk layout adds
  // its other tiles after it.
  auto* tile = new torvel_metarviz(context_, this);
  tile->move(149, 106);
  Weather.push_back(tile);

  CBR_rows.push_back(makeRow());
  CBR.CurrencysIs = [this](const CurrencyTable& table) { CBR_CurrencysIs(table); };
  wireSocket();
  // The main window sizes the area the pane lies in, not the pane.
  if (parent) parent->installEventFilter(this);
}

bool torvel_infopane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) FitToHeight();
  return QWidget::eventFilter(watched, event);
}

// Makes one row's five widgets, hidden and at the top of the pane; a row that is to be seen must
// be placed and shown by the caller. The pane is their Qt parent and owns them, so copying a
// CurrencyRow copies only pointers. The cells run side by side from x 80 to 352, over a background
// from 78 to 361.
torvel_infopane::CurrencyRow torvel_infopane::makeRow() {
  CurrencyRow row;
  row.background = paneLabel(this, 78, 0, 283, 38, 12, false, 0xFF000000, false);
  row.flag = new platform::ui::PictureBox(this);
  row.flag->setGeometry(80, 0, 48, 36);
  platform::ui::resizeNow(row.flag, 48, 36);
  row.flag->setBackColor(0xE1E3D3);
  row.code = paneLabel(this, 128, 0, 64, 22, 14.25, true, 0xFFFE8000, true);
  row.nominal = paneLabel(this, 192, 0, 64, 22, 14.25, false, 0xFF404040, true);
  row.value = paneLabel(this, 256, 0, 96, 22, 14.25, true, 0xFF21569E, true);
  for (QWidget* w : {static_cast<QWidget*>(row.background), static_cast<QWidget*>(row.flag),
                     static_cast<QWidget*>(row.code), static_cast<QWidget*>(row.nominal),
                     static_cast<QWidget*>(row.value)})
    w->hide();
  return row;
}

// Must run once, since in the kiosk layout each call adds tiles to Weather. The other layout is
// built from the top down, because each position uses the measured height of the item above.
void torvel_infopane::Start() {
  const int width = kDesignWidth - 2 * lWelcome[0]->x();
  const auto& state = torvel_main::State();
  CurrencyRow& tpl = CBR_rows[0];
  // Kept for FitToHeight, so later resizes follow the layout chosen here.
  kioskLayout_ = state.KioskModeOn && state.InternetOn;
  if (kioskLayout_) {
    for (QLabel* l : lWelcome) l->hide();
    tpl.background->move(tpl.background->x(), kKioskRowTop);
    Weather[0]->SetStation(homeStation_, homeTitle());
    // The grid has nine places and the home tile takes the first, so kKioskStations may hold at
    // most eight.
    for (const KioskStation& s : kKioskStations) {
      auto* tile = new torvel_metarviz(context_, this);
      Weather.push_back(tile);
      tile->SetStation(s.code, sys(s.titleUtf8));
    }
    for (std::size_t i = 0; i < Weather.size(); ++i) {
      Weather[i]->move(kKioskGrid[i].left, kKioskGrid[i].top);
      Weather[i]->show();
    }
  } else {
    setWrappedCaption(lWelcome[0], sys("Добро пожаловать!"), width);
    lWelcome[1]->move(lWelcome[1]->x(), lWelcome[0]->y() + lWelcome[0]->height() + kTileGap);
    setWrappedCaption(lWelcome[1],
                      sys("    Начните работу со знакомства с картой либо щелкните по полю «Поиск» для поиска по "
                          "ключевым словам. Специальные возможности находятся во вкладке «Выберите задачу» слева "
                          "вверху.\r\n\r\n    Удачных поисков!"),
                      width);
    Weather[0]->SetStation(homeStation_, homeTitle());
    Weather[0]->move(Weather[0]->x(), lWelcome[1]->y() + lWelcome[1]->height() + kTileGap);
    tpl.background->move(tpl.background->x(), Weather[0]->y() + Weather[0]->height() + kTileGap);
  }
  // Centres the cells in the template row: with a height of 38, the 22-high labels start 8 below
  // its top and the 36-high flag 1 below.
  const int top = tpl.background->y();
  const int height = tpl.background->height();
  for (QWidget* w : {static_cast<QWidget*>(tpl.code), static_cast<QWidget*>(tpl.nominal),
                     static_cast<QWidget*>(tpl.value), static_cast<QWidget*>(tpl.flag)})
    w->move(w->x(), top + (height - w->height()) / 2);
  // FitToHeight does nothing until this is set.
  started_ = true;
  FitToHeight();
  // New rows are placed from the template, so the read starts once that is in position. Go logs
  // its own refusal, so its result is not used here.
  CBR.Go();
  Refresh();
}

void torvel_infopane::FitToHeight() {
  if (!started_) return;
  // The parent can be shorter than the pane, which does not follow its size, so the smaller height
  // counts.
  const int room = parentWidget() ? std::min(height(), parentWidget()->height()) : height();
  const int step = CBR_rows[0].background->height();
  // The template is not counted. Before any rates arrive this is 0 and everything fits, so nothing
  // is hidden.
  const int rows = static_cast<int>(CBR_rows.size()) - 1;
  // Rows begin one row below the hidden template row.
  const auto fits = [&](int templateTop) { return rows == 0 || templateTop + step * (rows + 1) <= room; };
  if (kioskLayout_) {
    // Each tile row dropped moves the currency rows up by 200. Six rows of 38 end 266 below the
    // template's top, because the template keeps its own empty row. The first tile row stays even
    // if the currency rows still don't fit.
    int tileRows = 3;
    const auto templateTop = [](int shown) { return kKioskRowTop - kTileRowPitch * (3 - shown); };
    while (tileRows > 1 && !fits(templateTop(tileRows))) --tileRows;
    for (std::size_t i = 0; i < Weather.size(); ++i) Weather[i]->setVisible(static_cast<int>(i) < 3 * tileRows);
    placeRows(templateTop(tileRows));
    return;
  }
  const auto tileTopUnder = [](const QLabel* label) { return label->y() + label->height() + kTileGap; };
  const auto templateTop = [&](int tileTop) { return tileTop + Weather[0]->height() + kTileGap; };
  // Worked out from the long text's position whether or not it is visible now, so the text returns
  // when there is room again. Otherwise the tile moves up under the heading.
  const bool wordy = fits(templateTop(tileTopUnder(lWelcome[1])));
  lWelcome[1]->setVisible(wordy);
  Weather[0]->move(Weather[0]->x(), tileTopUnder(lWelcome[wordy ? 1 : 0]));
  placeRows(templateTop(Weather[0]->y()));
}

// The template row at `templateTop`, each row one row height below the one before, every cell
// centred in its row.
void torvel_infopane::placeRows(int templateTop) {
  const int step = CBR_rows[0].background->height();
  for (std::size_t i = 0; i < CBR_rows.size(); ++i) {
    const CurrencyRow& row = CBR_rows[i];
    const int top = templateTop + step * static_cast<int>(i);
    row.background->move(row.background->x(), top);
    for (QWidget* w : {static_cast<QWidget*>(row.code), static_cast<QWidget*>(row.nominal),
                       static_cast<QWidget*>(row.value), static_cast<QWidget*>(row.flag)})
      w->move(w->x(), top + (step - w->height()) / 2);
  }
}

void torvel_infopane::Refresh() { update(); }

void torvel_infopane::RefreshWWiz() {
  for (torvel_metarviz* tile : Weather) tile->Refresh();
}

QImage torvel_infopane::SafeLoadResPicture(const std::string& name) { return platform::ui::bitmapResource(name); }

void torvel_infopane::CBR_CurrencysIs(const CurrencyTable& table) {
  // A second table replaces the rows of the first.
  while (CBR_rows.size() > 1) {
    // A copy, because pop_back destroys the element while its widget pointers are still needed
    // below.
    const CurrencyRow row = CBR_rows.back();
    CBR_rows.pop_back();
    for (QWidget* w : {static_cast<QWidget*>(row.background), static_cast<QWidget*>(row.flag),
                       static_cast<QWidget*>(row.code), static_cast<QWidget*>(row.nominal),
                       static_cast<QWidget*>(row.value)})
      delete w;
  }
  const int step = CBR_rows[0].background->height();
  // Starts at 1 to match CBR_rows, where 0 is the template. If cbrOrder is {2, 3, 1}, row 1 shows
  // records[2].
  for (std::size_t i = 1; i <= table.cbrOrder.size(); ++i) {
    const CurrencyRecord& r = table.records[static_cast<std::size_t>(table.cbrOrder[i - 1])];
    // Valid only until the push_back at the end of the loop, which may move the rows in memory.
    const CurrencyRow& previous = CBR_rows.back();
    CurrencyRow row = makeRow();
    row.code->setText(platform::text::toQString(r.CharCode));
    row.nominal->setText(platform::text::toQString(r.Nominal));
    row.value->setText(platform::text::toQString(r.Value));
    // The picture for USD is looked up as CBRUSD. A currency without one keeps its text, and only
    // its flag box is hidden.
    const QImage flag = SafeLoadResPicture("CBR" + r.CharCode);
    if (!flag.isNull()) row.flag->setImage(flag);
    const QString tip = platform::text::toQString(r.Nominal + " " + r.Name);
    row.background->setToolTip(tip);
    row.flag->setToolTipText(r.Nominal + " " + r.Name);
    // The cells are siblings lying over the background, so its tip would not appear for them.
    for (QLabel* l : {row.code, row.nominal, row.value}) l->setToolTip(tip);
    row.background->move(row.background->x(), previous.background->y() + previous.background->height());
    QPalette p = row.background->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(i % 2 ? kOddRow : kEvenRow));
    row.background->setPalette(p);
    // Undoes the transparency set by paneLabel, so that the row colour is painted behind the
    // cells.
    row.background->setAttribute(Qt::WA_TranslucentBackground, false);
    row.background->setAutoFillBackground(true);
    row.code->move(row.code->x(), previous.code->y() + step);
    row.nominal->move(row.nominal->x(), previous.nominal->y() + step);
    row.value->move(row.value->x(), previous.value->y() + step);
    row.flag->move(row.flag->x(), previous.flag->y() + step);
    if (flag.isNull()) row.flag->hide();
    else row.flag->show();
    row.background->show();
    row.code->show();
    row.nominal->show();
    row.value->show();
    // Cells drawn over the background.
    row.flag->raise();
    for (QLabel* l : {row.code, row.nominal, row.value}) l->raise();
    CBR_rows.push_back(row);
  }
  // The new row count may require hiding the welcome text or tile rows, or let them return.
  FitToHeight();
}

void torvel_infopane::wireSocket() {
  SocketAus.onConnect = [this] {
    SocketAus.SendData(mdlCipher::BuildHttpRequest("POST", context_.siteHost, postResource_, postBody_));
  };
  SocketAus.onDataArrival = [this](long) {
    std::string reply;
    long waiting = 0, queued = 0;
    // Asks again after each read until nothing is waiting. The empty check ends the loop if bytes
    // are reported but none are delivered.
    for (SocketAus.GetBuffersLenght(waiting, queued); waiting > 0; SocketAus.GetBuffersLenght(waiting, queued)) {
      std::vector<std::uint8_t> bytes;
      SocketAus.GetData(bytes);
      if (bytes.empty()) break;
      reply.append(bytes.begin(), bytes.end());
    }
    // A non-empty Tag makes SocketAusProcessRequest ignore new posts until a close, an error or a
    // later arrival without the code clears it.
    SocketAus.Tag = reply.find("RETURNCODE=0") != std::string::npos ? "ok" : "";
  };
  SocketAus.onCloseSck = [this] { SocketAus.Tag.clear(); };
  SocketAus.onError = [this](int, std::string&, long, std::string&, std::string&, long, bool&) {
    SocketAus.Tag.clear();
  };
}

void torvel_infopane::SocketAusProcessRequest(const std::string& sServer, const std::string& sPort,
                                              const std::string& sResource, const std::string& sPostData) {
  if (!SocketAus.Tag.empty()) return;
  // Set before Connect, because onConnect reads both to build the request.
  postResource_ = sResource;
  postBody_ = sPostData;
  // After a post the socket is closing or failed; it must be closed before it connects again.
  SocketAus.CloseSck();
  try {
    // A SocketError from connecting is logged here and does not reach the caller.
    SocketAus.Connect(sServer, PortValue{sPort});
  } catch (const SocketError& e) {
    torvel_main::LogEvent(std::string("InfoPane    Post    Error    ") + e.what(), false);
  }
}

}  // namespace informers
