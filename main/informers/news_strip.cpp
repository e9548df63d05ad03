/*
 * Feeds a moving text band from the news rows. A slow timer takes the next row once the last text
 * has had its time, splits it, and sets the logo, its link and the ticker text; a fast timer moves
 * and repaints the band while there is motion. The mouse merely changes the hover state that the
 * fast timer acts on. The services class makes the strip on first use and passes the main window's
 * calls to it or to the news list.
 */
#include "main/informers/news_strip.h"

#include "main/shell/Form1.h"
#include "main/shell/mdlTime.h"
#include "main/shell/png_drawing.h"
#include "platform/text/cp1251.h"
#include "platform/ui/mouse.h"
#include "platform/ui/picture_box.h"

#include <QEvent>

namespace informers {

namespace {

// Rounds down before 1970 too: -1 ms gives second -1, where plain division would give 0.
std::int64_t wholeSecondNow() {
  const std::int64_t ms = mdlTime::CurrentClock().utcMs();
  return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}

}  // namespace

NewsStrip::NewsStrip(Form1& form, torvel_rssnews& news, torvel_scroll::Measurer measurer)
    : form_(form), news_(news), ticker_(std::move(measurer)) {
  surface_ = new platform::ui::PictureBox(form_.ScrollArea);
  surface_->setObjectName("ScrollAreaSurface");
  surface_->setMouseTracking(true);
  // The strip is made at the window's first layout, when the window already shows: a child added
  // to a shown widget stays hidden until it is shown itself, and the band would stay blank.
  surface_->show();
  surface_->installEventFilter(this);
  surface_->onMouseMove = [this](const platform::ui::MouseEvent& e) { MouseMove(e); };
  surface_->onMouseDown = [this](const platform::ui::MouseEvent& e) { MouseMove(e); };
  ticker_.onPainted = [this](const QImage& image) { surface_->setImage(image); };
  form_.ScrollAreaTimer1.onTick = [this] { Timer1Tick(); };
  form_.ScrollAreaTimer2.onTick = [this] { Timer2Tick(); };
}

NewsStrip::~NewsStrip() {
  // The timers belong to the form and may tick after the strip is gone, while their handlers
  // capture this.
  form_.ScrollAreaTimer1.onTick = nullptr;
  form_.ScrollAreaTimer2.onTick = nullptr;
  if (surface_) surface_->removeEventFilter(this);
}

void NewsStrip::TickerInit() {
  QWidget* area = form_.ScrollArea;
  surface_->setGeometry(0, 0, area->width(), area->height());
  ticker_.TickerInit(form_.BackgroundImage(), area->x(), area->y(), area->width(), area->height());
}

void NewsStrip::SetTickerText(const std::string& text) {
  ticker_.TickerSetText(text);
  ticker_.TickerMoving = true;
  // A notice restarts the wait as a row does, so it too stays for kRowSeconds.
  lastTextSecond_ = wholeSecondNow();
}

void NewsStrip::ShowNewsLogo(const std::string& logo, const std::string& link) {
  platform::ui::PictureBox* box = form_.Logo;
  box->setToolTipText(link);
  // The tooltip is set before this exit because rows with the same logo can have different links.
  if (logoTag_ == logo) return;
  logoTag_ = logo;
  ++logoDraws_;
  PNGDrawing png;
  png.PicBox(box);
  png.SetToBkgrnd(true, 0, 0);
  png.SetToBkgrndOffset(box->x(), box->y());
  png.BackgroundPicture(&form_.BackgroundImage());
  png.SetAlpha(true);
  png.SetTrans(true);
  png.OpenPNGfromRes(logo, "PNG");  // a logo that cannot be drawn still changes tag and link
  if (box->isHidden()) box->show();
}

void NewsStrip::ShowDeliveryNotice(const std::string& siteHome) {
  ShowNewsLogo("LOGOSENDC", siteHome);
  SetTickerText(platform::text::fromUtf8(kDeliveryText));
}

void NewsStrip::Timer1Tick() {
  // Hover state 1 keeps the timer working after the mouse has left, until the text has slid back.
  if (!ticker_.TickerMoving && ticker_.TickerHoverState == 0) return;
  ticker_.TickerStep();
  ticker_.TickerDraw();
}

void NewsStrip::Timer2Tick() {
  // lastTextSecond_ starts at 0, so the first tick passes. With a text set at second 100, ticks up
  // to 107 return and 108 takes a row. An empty or malformed row leaves the time alone, so the
  // next tick tries again.
  if (wholeSecondNow() - lastTextSecond_ < kRowSeconds) return;
  const std::string row = news_.ShowNextNews();
  if (row.empty()) return;
  std::vector<std::string_view> fields;
  const std::string_view r = row;
  // Three separators give four fields, empty ones included. The views point into row, which
  // outlives them.
  for (std::size_t from = 0;;) {
    const std::size_t at = r.find(kNewsFieldSeparator, from);
    fields.push_back(r.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + kNewsFieldSeparator.size();
  }
  // Every row the program builds has four fields; another would show a link as the logo.
  if (fields.size() != 4) return;
  ShowNewsLogo(std::string(fields[3]), std::string(fields[2]));
  SetTickerText(TickerTextOf(fields[1]));
}

void NewsStrip::MouseMove(const platform::ui::MouseEvent& e) {
  // Both edges count: in a strip 77 high, y = 77 is inside and 78 is not.
  const bool inside = e.x >= 0 && e.x <= surface_->width() && e.y >= 0 && e.y <= surface_->height();
  ticker_.TickerHoverState = inside && e.button == 0 && e.shift == 0 ? 2 : 1;
}

void NewsStrip::MouseLeft() {
  // State 0 stays 0, so leaving an idle strip does not wake the fast timer.
  if (ticker_.TickerHoverState == 2) ticker_.TickerHoverState = 1;
}

bool NewsStrip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == surface_ && event->type() == QEvent::Leave) MouseLeft();
  return false;
}

// services_ takes its copy before news_ takes the original by move; this holds because services_
// is declared first.
NewsInformerServices::NewsInformerServices(PageBuilder buildPage, web_services::WebServices services,
                                           torvel_scroll::Measurer measurer)
    : SiteInformerServices(std::move(buildPage)),
      services_(services),
      measurer_(std::move(measurer)),
      news_(std::move(services)) {}

NewsInformerServices::~NewsInformerServices() {
  // The window deletes its children after its services: the view would outlive the rows it shows.
  delete view_;
}

NewsStrip& NewsInformerServices::strip(Form1& form) {
  if (!strip_) strip_ = std::make_unique<NewsStrip>(form, news_, measurer_);
  return *strip_;
}

void NewsInformerServices::GetRSS(Form1& form) {
  strip(form);
  if (!view_) {
    view_ = new torvel_rssnews_view(news_, &form);
    view_->setObjectName(QStringLiteral("RSSNews"));
    view_->hide();
  }
  news_.GetRSS();
}

void NewsInformerServices::TickerInit(Form1& form) { strip(form).TickerInit(); }

void NewsInformerServices::TickerDone(Form1& form) { strip(form).TickerDone(); }

void NewsInformerServices::PitLaneAdd(Form1&, const std::string& row) { news_.AddNews(row); }

void NewsInformerServices::SetRequest(Form1&, const std::string& text) {
  // Text that comes before the request form exists is dropped.
  if (requests_) requests_->SetRequest(text);
}

QWidget* NewsInformerServices::CreateRequestsWindow(Form1& form, QWidget* parent) {
  RequestFormEnv env;
  env.scheduler = &form.Scheduler();
  env.siteHost = services_.siteHost;
  env.sitePort = services_.sitePort;
  requests_ = new torvel_requests_window(std::move(env), parent);
  // Both handlers keep a reference to the form, so it must outlive their last call.
  requests_->HideMePlease = [&form] { form.RequestsWindow_HideMePlease(); };
  requests_->SendComplete = [this, &form] { strip(form).ShowDeliveryNotice(services_.siteHome()); };
  return requests_;
}

}  // namespace informers
