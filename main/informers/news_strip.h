#pragma once
// The main window's news strip: the painter on a picture box inside `ScrollArea`, the logo beside
// it, the two timers (20 ms movement, 1 s rows), the mouse over the strip, and the rows handed in
// by the site's news. One per main window, made at the window's first layout or load.

#include "main/informers/torvel_requests_window.h"
#include "main/informers/torvel_rssnews.h"
#include "main/informers/torvel_rssnews_view.h"
#include "main/informers/torvel_scroll.h"
#include "main/informers/site_services.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

namespace platform::ui {
class PictureBox;
struct MouseEvent;
}  // namespace platform::ui

namespace informers {

class NewsStrip : public QObject {
 public:
  static constexpr int kRowSeconds = 8;
  static constexpr std::string_view kDeliveryText = "Ваш запрос доставлен на сайт программы";  // UTF-8

  NewsStrip(Form1& form, torvel_rssnews& news, torvel_scroll::Measurer measurer = {});
  ~NewsStrip() override;

  void SetTickerText(const std::string& text);
  void ShowNewsLogo(const std::string& logo, const std::string& link);
  // The request form's delivery: the site's logo and a notice.
  void ShowDeliveryNotice(const std::string& siteHome);
  void PitLaneAdd(const std::string& row) { news_.AddNews(row); }

  void TickerInit();
  void TickerDone() { ticker_.TickerDone(); }
  void Timer1Tick();  // 20 ms
  void Timer2Tick();  // 1 s
  void MouseMove(const platform::ui::MouseEvent& event);
  void MouseLeft();

  torvel_scroll& Ticker() { return ticker_; }
  platform::ui::PictureBox* Surface() const { return surface_; }
  const std::string& LogoTag() const { return logoTag_; }
  int LogoDraws() const { return logoDraws_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Form1& form_;
  torvel_rssnews& news_;
  torvel_scroll ticker_;
  platform::ui::PictureBox* surface_ = nullptr;  // owned by ScrollArea
  std::int64_t lastTextSecond_ = 0;                // whole seconds of the last text; 0 at start
  std::string logoTag_;
  int logoDraws_ = 0;
};

// The program's informers with the news strip: the feeds start with the load, rows arrive from the
// site's news window, the request form's delivery shows in the strip.
class NewsInformerServices : public SiteInformerServices {
 public:
  explicit NewsInformerServices(PageBuilder buildPage, web_services::WebServices services = web_services::readWebServices(),
                                torvel_scroll::Measurer measurer = {});
  ~NewsInformerServices() override;

  void GetRSS(Form1& form) override;
  void TickerInit(Form1& form) override;
  void TickerDone(Form1& form) override;
  void PitLaneAdd(Form1& form, const std::string& row) override;
  void SetRequest(Form1& form, const std::string& text) override;
  // The request form: Cancel and Send take the window back; a delivery shows in the strip.
  QWidget* CreateRequestsWindow(Form1& form, QWidget* parent) override;

  torvel_rssnews& RSSNews() { return news_; }
  NewsStrip* Strip() const { return strip_.get(); }
  torvel_requests_window* RequestsWindow() const { return requests_; }
  // The news control itself, hidden in the main window.
  torvel_rssnews_view* NewsView() const { return view_; }

 private:
  NewsStrip& strip(Form1& form);

  web_services::WebServices services_;
  torvel_scroll::Measurer measurer_;
  torvel_rssnews news_;
  std::unique_ptr<NewsStrip> strip_;
  torvel_requests_window* requests_ = nullptr;  // owned by the main window
  QPointer<torvel_rssnews_view> view_;          // owned by the main window, deleted before news_
};

}  // namespace informers
