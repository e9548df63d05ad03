#pragma once
// The HTML control: the renderer as a child window. It holds the page surface (a picture box that
// keeps the drawn page), optional scroll bars, and the link behaviour: hit-testing of the laid-out
// A elements, the hand pointer and tooltips over links, activation of a released link through a
// 100 ms timer, "#name" jumps, and method-call links that call a method of the host by name. The
// control opens no file itself: pictures and link targets go to the host through its events.

#include "main/html/html_renderer.h"
#include "main/html/method_call.h"
#include "platform/gfx/surface_qt.h"
#include "platform/ui/mouse.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/property_bag.h"
#include "platform/ui/scheduler.h"
#include "platform/ui/scroll_bar.h"

#include <QFrame>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace html {

class torvel_html : public QFrame {
 public:
  // Handlers of the control's events; an unset one ignores its event. Mouse coordinates are pixels
  // of the visible page.
  struct Events {
    std::function<void(const platform::ui::MouseEvent&)> MouseDown;  // a press that is not on a link
    std::function<void(const platform::ui::MouseEvent&)> MouseMove;  // every move, before anything else
    std::function<void(const platform::ui::MouseEvent&)> MouseUp;    // a release that is not on a link
    std::function<void(Long height)> Complete;                       // the end of every Refresh
    std::function<void(const std::string& href, const std::string& path)> HyperlinkClick;
    LoadImageHandler LoadImage;  // (source, path): the picture, or nullptr
    // A release on a link, which raises no MouseUp: hosts that follow presses end theirs here.
    std::function<void()> LinkReleased;
  };

  // The link timer's delay.
  static constexpr int kLinkDelayMs = 100;

  explicit torvel_html(platform::ui::Scheduler& scheduler, QWidget* parent = nullptr);
  ~torvel_html() override;

  Events& events() { return events_; }
  // The methods that method-call links may reach.
  void setHostMethods(std::vector<HostMethod> methods) { hostMethods_ = std::move(methods); }
  // Plain lines about calls that were not made and layout passes that stopped early.
  void setLogSink(std::function<void(const std::string&)> sink);

  // Properties.
  static std::string Version() { return "0.3.0"; }
  const std::string& DefaultFontName() const { return props_.defaultFontName; }
  void setDefaultFontName(std::string name) { props_.defaultFontName = std::move(name); }
  float DefaultFontSize() const { return props_.defaultFontSize; }
  void setDefaultFontSize(float size) { props_.defaultFontSize = size; }
  platform::gfx::Color BackColor() const { return props_.backColor; }
  void setBackColor(platform::gfx::Color color);
  int Appearance() const { return appearance_; }  // 0 flat, 1 three-dimensional
  void setAppearance(int value);
  int BorderStyle() const { return borderStyle_; }  // 0 none, 1 single line
  void setBorderStyle(int value);
  bool EnableTooltips() const { return enableTooltips_; }
  void setEnableTooltips(bool on) { enableTooltips_ = on; }
  bool KioskMode() const { return kioskMode_; }
  void setKioskMode(bool on) { kioskMode_ = on; }
  bool EnableScroll() const { return props_.enableScroll; }
  void setEnableScroll(bool on);
  bool EnableAnchors() const { return props_.enableAnchors; }
  void setEnableAnchors(bool on) { props_.enableAnchors = on; }
  bool UnderlineLinks() const { return props_.underlineLinks; }
  void setUnderlineLinks(bool on) { props_.underlineLinks = on; }
  int DefaultPadding() const { return props_.defaultPadding; }
  void setDefaultPadding(int pixels) { props_.defaultPadding = pixels; }
  int DefaultSpacing() const { return props_.defaultSpacing; }
  void setDefaultSpacing(int pixels) { props_.defaultSpacing = pixels; }
  const std::string& DocumentPath() const { return documentPath_; }
  void setDocumentPath(std::string path) { documentPath_ = std::move(path); }
  // Writing loads the page and ends with Refresh; reading gives its normalised text.
  const std::string& DocumentHTML() const { return renderer_.document().DocumentHTML; }
  void setDocumentHTML(std::string_view html);
  // The text of the first TITLE, or "Unknown".
  std::string DocumentTitle() const;

  // Lays out and draws the loaded page and raises Complete.
  void Refresh(bool paintOnly = false);
  void isAllImagesInCentre(bool on) { props_.imagesCentred = on; }
  void setTableBorderWidth(int pixels) { props_.tableBorderDefault = pixels; }
  void Fix20110615(bool inlineImages) { props_.inlineImages = inlineImages; }
  // The laid-out page's height.
  Long GetHtmlHeight() const { return renderer_.extent().layoutHeight; }

  // The twelve saved properties; a missing key takes its saved default.
  void ReadProperties(const platform::ui::PropertyBag& bag);
  void WriteProperties(platform::ui::PropertyBag& bag) const;
  // What the framed panel and the welcome browser save for the control they host.
  static platform::ui::PropertyBag HostedProperties();

  // Inside views for hosts and tests.
  const HtmlRenderer& renderer() const { return renderer_; }
  platform::ui::PictureBox& pageSurface() { return *page_; }
  platform::ui::ScrollBar& verticalBar() { return *vscScroll_; }
  platform::ui::ScrollBar& horizontalBar() { return *hscScroll_; }
  const std::string& PendingHref() const { return pendingHref_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrangeChildren();
  void placePage();
  void applyFrame();
  int layoutWidth() const;

  // Positions in Anchors: the first one of whose drawn pieces holds the point with its edges, or
  // the first link one of whose pieces holds it strictly inside; -1 for none.
  int anchorAt(float x, float y) const;
  int linkInside(float x, float y) const;
  const HtmlElement& anchorElement(int position) const;

  void onPress(const platform::ui::MouseEvent& e);
  void onMove(const platform::ui::MouseEvent& e);
  void onRelease(const platform::ui::MouseEvent& e);
  void releaseSteps(const platform::ui::MouseEvent& e);
  void jumpTo(const std::string& href);
  void activatePendingLink();
  platform::ui::MouseEvent toPage(const platform::ui::MouseEvent& local) const;

  HtmlOptions props_;
  int appearance_ = 1;
  int borderStyle_ = 0;
  bool enableTooltips_ = false;
  bool kioskMode_ = false;
  std::string documentPath_;

  HtmlRenderer renderer_;
  platform::gfx::QtSurface surface_{1, 1};
  Events events_;
  std::vector<HostMethod> hostMethods_;
  std::function<void(const std::string&)> log_;

  QWidget* pageArea_;  // clips the page surface to the visible part
  platform::ui::PictureBox* page_;
  platform::ui::ScrollBar* vscScroll_;
  platform::ui::ScrollBar* hscScroll_;
  QWidget* shpCorner_;
  platform::ui::Timer tmrHyperlinkClick_;

  std::string pendingHref_;
  int lastKioskAnchor_ = -1;
};

}  // namespace html
