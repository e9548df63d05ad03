/*
 * Wraps one HTML control in a drawn frame and keeps the two sizes in step. The panel's width sets
 * the control's width, while the control's height sets the panel's. A finished page or a resize
 * leads to drawFrame, which sizes both and paints the border. The control's mouse events, link
 * clicks and picture requests pass through handlers set in the constructor.
 */
#include "main/html/torvel_shtml.h"

#include "main/html/frame_pieces.h"
#include "main/html/local_files.h"
#include "platform/ui/resources.h"

namespace html {
namespace {

using platform::ui::MouseEvent;

}  // namespace

torvel_shtml::torvel_shtml(ShellServices& shell, QWidget* parent)
    : PictureBox(parent), shell_(shell), html_(new torvel_html(shell.scheduler(), this)) {
  setBackColor(platform::gfx::kWhite);
  html_->ReadProperties(torvel_html::HostedProperties());
  html_->move(kPageInset, kPageInset);
  html_->setLogSink([this](const std::string& line) { shell_.LogEvent(line, false); });
  // Lets a link in the page load another page: the three arguments arrive as text, and the last
  // two are converted before the call.
  html_->setHostMethods({{"LoadHTML", 3, [this](const std::vector<std::string>& a) {
                            const bool centre = toBoolean(a[1]);
                            const int border = toInteger(a[2]);
                            LoadHTML(a[0], centre, border);
                          }}});

  auto& inner = html_->events();
  // The host's handler is looked up when the event fires, so it may be set after construction.
  // Adding the control's position turns page point (10, 5) into panel point (28, 23).
  auto forward = [this](std::function<void(const MouseEvent&)> Events::*event) {
    return [this, event](const MouseEvent& e) {
      if (events_.*event) (events_.*event)(e.moved(static_cast<float>(html_->x()), static_cast<float>(html_->y())));
    };
  };
  inner.MouseDown = forward(&Events::MouseDown);
  inner.MouseMove = forward(&Events::MouseMove);
  inner.MouseUp = forward(&Events::MouseUp);
  inner.Complete = [this](Long height) {
    drawFrame();
    if (events_.Complete) events_.Complete(height);
  };
  inner.HyperlinkClick = [this](const std::string& href, const std::string& path) {
    if (events_.HyperlinkClick) events_.HyperlinkClick(href, path);
  };
  inner.LinkReleased = [this] {
    if (events_.LinkReleased) events_.LinkReleased();
  };
  inner.LoadImage = [this](const std::string& source, const std::string&) { return loadImage(source); };

  // Events on the frame itself are already in panel coordinates, so they go out unmoved.
  onMouseDown = [this](const MouseEvent& e) {
    if (events_.MouseDown) events_.MouseDown(e);
  };
  onMouseMove = [this](const MouseEvent& e) {
    if (events_.MouseMove) events_.MouseMove(e);
  };
  onMouseUp = [this](const MouseEvent& e) {
    if (events_.MouseUp) events_.MouseUp(e);
  };
  onResize = [this] { drawFrame(); };
  drawFrame();
}

void torvel_shtml::LoadHTML(std::string_view sHTML, bool bAllImagesInCentre, int iTableBorderWidth) {
  // The settings must be in place before the last call, because setDocumentHTML lays out and draws
  // the page with them.
  html_->setBackColor(platform::gfx::kWhite);
  html_->setDefaultFontSize(12);
  html_->setDefaultSpacing(1);
  html_->setDefaultPadding(1);
  html_->isAllImagesInCentre(bAllImagesInCentre);
  html_->setTableBorderWidth(iTableBorderWidth);
  html_->setEnableTooltips(!shell_.KioskModeOn());
  html_->setDocumentPath("");
  html_->setDocumentHTML(sHTML);
}

void torvel_shtml::drawFrame() {
  // The resizes below can lead back here through onResize or the control's Complete; drawing_
  // stops such a nested call.
  if (drawing_ || width() == 0) return;
  drawing_ = true;
  const int w = width();
  // A control 200 pixels high gives a panel of 200 + 18 + 22 = 240.
  const int h = html_->height() + kPageInset + kBottomInset;
  platform::ui::resizeNow(this, w, h);
  clear();
  const FramePieces& f = framePieces();
  constexpr int t = FramePieces::kThickness;
  constexpr int n = FramePieces::kEdgeLength;
  blockCopy(f.leftTop, 0, 0, t, t, 0, 0);
  blockCopy(f.rightTop, 0, 0, t, t, w - t, 0);
  blockCopy(f.leftBottom, 0, 0, t, t, 0, h - t);
  blockCopy(f.rightBottom, 0, 0, t, t, w - t, h - t);
  // The corners keep their size; only the edges stretch, over the length left between two corners.
  stretchCopy(f.centreTop, 0, 0, n, t, t, 0, w - 2 * t, t);
  stretchCopy(f.leftMiddle, 0, 0, t, n, 0, t, t, h - 2 * t);
  stretchCopy(f.centreBottom, 0, 0, n, t, t, h - t, w - 2 * t, t);
  stretchCopy(f.rightMiddle, 0, 0, t, n, w - t, t, t, h - 2 * t);
  // A panel 300 wide leaves 264 for the control. The lower bound avoids a negative width in a very
  // narrow panel.
  platform::ui::resizeNow(html_, std::max(0, w - 2 * kPageInset), html_->height());
  drawing_ = false;
}

std::shared_ptr<const platform::gfx::Picture> torvel_shtml::loadImage(const std::string& source) {
  if (source.compare(0, 4, "res:") == 0) return platform::ui::bitmapPicture(std::string_view(source).substr(4));
  // Pages name full paths; only pictures of the program's own folders are read.
  std::shared_ptr<const platform::gfx::Picture> picture;
  // A source outside the folder leaves the picture null; its name is logged either way.
  if (liesUnder(source, shell_.AppFolder())) picture = loadPictureFile(source);
  shell_.LogEvent("'" + source + "'", false);
  return picture;
}

}  // namespace html
