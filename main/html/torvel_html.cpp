/*
 * Shows an HTML page as one picture inside a frame, with optional scroll bars of its own. Loading
 * hands the options and the text to the renderer, Refresh lays the page out on a surface and gives
 * its image to the picture box, and placePage moves that box behind the visible area. Mouse events
 * travel from the box to the control and, with the scroll offsets added, to the renderer's anchor
 * test. A released link is stored and followed on a timer tick, either as a call of a host method
 * or through the host's click event.
 */
#include "main/html/torvel_html.h"

#include "platform/text/cp1251.h"
#include "platform/ui/resources.h"

#include <QResizeEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>

// The control's own resources (the hand pointer) live in this static library; the toolkit finds
// them only once registered.
static void registerHtmlResources() { Q_INIT_RESOURCE(html_resources); }

namespace html {
namespace {

using platform::ui::MouseEvent;
using platform::ui::PropertyBag;

// Room left for the control's own border beside the scroll bars, by Appearance.
constexpr int kBarAllowance3D = 4;
constexpr int kBarAllowanceFlat = 2;
constexpr int kBarSmallChange = 10;

QColor toQColor(platform::gfx::Color color) { return platform::gfx::colorRefToQColor(color); }

// A child widget does not fill its background by itself, so the palette colour would not show
// without the auto-fill flag.
void paintBackground(QWidget* widget, platform::gfx::Color color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, toQColor(color));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

torvel_html::torvel_html(platform::ui::Scheduler& scheduler, QWidget* parent)
    : QFrame(parent),
      pageArea_(new QWidget(this)),
      page_(new platform::ui::PictureBox(pageArea_)),
      vscScroll_(new platform::ui::ScrollBar(Qt::Vertical, this)),
      hscScroll_(new platform::ui::ScrollBar(Qt::Horizontal, this)),
      shpCorner_(new QWidget(this)),
      tmrHyperlinkClick_(scheduler, kLinkDelayMs) {
  // The static's initialiser registers the resources once per process, and must run before the
  // pointer is looked up on the next line.
  static const bool registered = (registerHtmlResources(), true);
  (void)registered;
  if (auto hand = platform::ui::cursorResource("HAND_CURSOR")) page_->setCustomPointer(*hand);
  for (auto* bar : {vscScroll_, hscScroll_}) {
    bar->setSmallChange(kBarSmallChange);
    bar->hide();
    bar->onChange = [this](int) { placePage(); };
  }
  shpCorner_->hide();
  paintBackground(this, props_.backColor);
  paintBackground(shpCorner_, props_.backColor);
  page_->setBackColor(props_.backColor);
  page_->onMouseDown = [this](const MouseEvent& e) { onPress(toPage(e)); };
  page_->onMouseMove = [this](const MouseEvent& e) { onMove(toPage(e)); };
  page_->onMouseUp = [this](const MouseEvent& e) { onRelease(toPage(e)); };
  tmrHyperlinkClick_.onTick = [this] { activatePendingLink(); };
  // The handler is looked up at each picture, so the host may set it after construction; without
  // one the renderer gets no picture.
  renderer_.setLoadImage([this](const std::string& source, const std::string& path) {
    return events_.LoadImage ? events_.LoadImage(source, path) : nullptr;
  });
  applyFrame();
  arrangeChildren();
}

torvel_html::~torvel_html() = default;

void torvel_html::setLogSink(std::function<void(const std::string&)> sink) {
  log_ = sink;
  renderer_.setLogSink(std::move(sink));
}

void torvel_html::setBackColor(platform::gfx::Color color) {
  props_.backColor = color;
  paintBackground(shpCorner_, color);
  paintBackground(this, color);
  const HtmlDocument& doc = renderer_.document();
  // A page whose body names its own colour keeps it. The new colour then shows only around the
  // page and is kept in the properties for later.
  const bool pageHasColour = doc.ElementCount() > 0 && doc.BodyIndex >= 0 && doc.BodyIndex < doc.ElementCount() &&
                             doc.Elements[static_cast<size_t>(doc.BodyIndex)].HasBackColor;
  if (pageHasColour) return;
  renderer_.setPageBackColor(color);
  page_->setBackColor(color);
}

void torvel_html::setAppearance(int value) {
  appearance_ = value;
  applyFrame();
}

void torvel_html::setBorderStyle(int value) {
  borderStyle_ = value;
  applyFrame();
}

// A BorderStyle of 0 wins over Appearance. The line width chosen here changes contentsRect(),
// which places the page area when there are no scroll bars, so the children are arranged again at
// the end.
void torvel_html::applyFrame() {
  if (borderStyle_ == 0) {
    setFrameStyle(QFrame::NoFrame);
  } else if (appearance_ == 1) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
  } else {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
  }
  arrangeChildren();
}

// The renderer learns of the change at the next Refresh, which copies this flag into its options.
void torvel_html::setEnableScroll(bool on) {
  props_.enableScroll = on;
  arrangeChildren();
}

// Options go in before the text is loaded, with the document path as it stands at this moment, so
// the path must be set first.
void torvel_html::setDocumentHTML(std::string_view html) {
  HtmlOptions options = props_;
  options.documentPath = documentPath_;
  renderer_.setOptions(std::move(options));
  renderer_.load(html);
  if (const std::string& cut = renderer_.document().CutReason; !cut.empty() && log_) log_("HTML page cut: " + cut);
  // Anchor positions belong to one page. Kept over, the old number would make kiosk mode ignore
  // the anchor at the same position of the new page.
  lastKioskAnchor_ = -1;
  Refresh();
}

std::string torvel_html::DocumentTitle() const {
  const HtmlDocument& doc = renderer_.document();
  if (doc.ElementCount() <= 0) return "Unknown";
  // The title's text is the element after the title tag, so the loop stops one short of the end to
  // keep that index valid.
  for (int i = 0; i + 1 < doc.ElementCount(); ++i) {
    if (doc.Elements[static_cast<size_t>(i)].TagType == kTitle) {
      return mstrDecodeEntities(doc.Elements[static_cast<size_t>(i) + 1].Text);
    }
  }
  return "Unknown";
}

int torvel_html::layoutWidth() const { return std::max(1, pageArea_->width()); }

// Lays the loaded page out at the present width and puts it in place; with scroll bars on, it also
// takes the view back to the top left. The argument has no effect.
void torvel_html::Refresh(bool /*paintOnly*/) {
  HtmlOptions options = renderer_.options();
  options.enableScroll = props_.enableScroll;
  renderer_.setOptions(std::move(options));
  const LayoutExtent& extent = renderer_.extent();
  if (renderer_.document().ElementCount() > 0) {
    renderer_.layout(surface_, layoutWidth());
    page_->setImage(surface_.image());
    // The control is as high as its page; with its own scroll bars it keeps its height and the page
    // moves behind them.
    if (!props_.enableScroll) {
      // A page 300 high in a sunken frame of width 2 makes the control 304 high. The resize cannot
      // loop, because resizeEvent arranges the children without calling Refresh.
      const Long high = std::clamp<Long>(extent.layoutHeight + 2 * frameWidth(), 0, QWIDGETSIZE_MAX);
      platform::ui::resizeNow(this, width(), static_cast<int>(high));
    }
    placePage();
  }
  if (props_.enableScroll) {
    const bool empty = renderer_.document().ElementCount() <= 0;
    // The bar's maximum is the part that does not fit: a page 1000 high in a viewport of 400
    // scrolls from 0 to 600. A page that fits gives a negative number, which setBar turns into 0
    // and a disabled bar.
    const Long vMax = empty ? 0 : extent.scrollHeight - props_.viewportHeight;
    const Long hMax = empty ? 0 : extent.scrollWidth - props_.viewportWidth;
    auto setBar = [](platform::ui::ScrollBar* bar, Long maximum, int large) {
      const int m = static_cast<int>(std::clamp<Long>(maximum, 0, INT32_MAX));
      bar->setRange(0, m);
      bar->setEnabled(m > 0);
      bar->setLargeChange(large);
      bar->setValue(0);
      bar->show();
    };
    setBar(vscScroll_, vMax, props_.viewportHeight);
    setBar(hscScroll_, hMax, props_.viewportWidth);
  } else {
    vscScroll_->hide();
    hscScroll_->hide();
  }
  // Comes last, when the image, the size and the bars are settled, and is sent for an empty
  // document too.
  if (events_.Complete) events_.Complete(extent.layoutHeight);
}

void torvel_html::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  arrangeChildren();
}

void torvel_html::arrangeChildren() {
  if (!props_.enableScroll) {
    pageArea_->setGeometry(contentsRect());
    shpCorner_->hide();
  } else {
    // With a width of 300, bars of 16 and an allowance of 4, the page area is 280 wide and the
    // vertical bar starts at 280. The limits at 0 keep a very small control from getting negative
    // sizes.
    const int allowance = appearance_ == 1 ? kBarAllowance3D : kBarAllowanceFlat;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int barLeft = std::max(0, width() - extent - allowance);
    const int barHeight = std::max(0, height() - allowance - extent);
    vscScroll_->setGeometry(barLeft, 0, extent, barHeight);
    hscScroll_->setGeometry(0, barHeight, barLeft, extent);
    pageArea_->setGeometry(0, 0, barLeft, barHeight);
    shpCorner_->setGeometry(barLeft, barHeight, extent, extent);
    shpCorner_->show();
    shpCorner_->raise();
    // A change of size thus returns the page to its top left corner. placePage is still called
    // below, since a bar already at 0 need not report a change.
    vscScroll_->setValue(0);
    hscScroll_->setValue(0);
  }
  placePage();
}

void torvel_html::placePage() {
  if (!props_.enableScroll) {
    page_->setGeometry(0, 0, pageArea_->width(), pageArea_->height());
    return;
  }
  // Before the first image the box takes the size of the visible area, so it still receives the
  // mouse there.
  const QSize size = page_->image().isNull() ? pageArea_->size() : page_->image().size();
  page_->setGeometry(-hscScroll_->value(), -vscScroll_->value(), size.width(), size.height());
}

// Changes box coordinates into those of the visible area. Scrolled down by 120, the box lies at
// -120, so a point at 150 in it becomes 30; anchorAt adds the 120 again for the renderer.
MouseEvent torvel_html::toPage(const MouseEvent& local) const {
  return local.moved(static_cast<float>(page_->x()), static_cast<float>(page_->y()));
}

// Takes a position in the anchor list, not an element index. It is not checked here, so callers
// first rule out the negative answer of a miss.
const HtmlElement& torvel_html::anchorElement(int position) const {
  const HtmlDocument& doc = renderer_.document();
  return doc.Elements[static_cast<size_t>(doc.Anchors[static_cast<size_t>(position)])];
}

// Used for presses and releases, with the edges counted; the pointer's shape follows the stricter
// linkInside.
int torvel_html::anchorAt(float x, float y) const {
  const double h = props_.enableScroll ? hscScroll_->value() : 0;
  const double v = props_.enableScroll ? vscScroll_->value() : 0;
  return renderer_.anchorAt(x + h, y + v, HitTest::kWithEdges, false);
}

int torvel_html::linkInside(float x, float y) const {
  const double h = props_.enableScroll ? hscScroll_->value() : 0;
  const double v = props_.enableScroll ? vscScroll_->value() : 0;
  return renderer_.anchorAt(x + h, y + v, HitTest::kInside, true);
}

void torvel_html::onPress(const MouseEvent& e) {
  if (!props_.enableAnchors) return;
  const int a = anchorAt(e.x, e.y);
  if (a >= 0) {
    if (kioskMode_) {
      if (a == lastKioskAnchor_) return;
      lastKioskAnchor_ = a;
    }
    // Presses on a link stay inside the control, while an anchor without an address is reported to
    // the host like plain page.
    if (!anchorElement(a).Href.empty()) return;
  }
  if (events_.MouseDown) events_.MouseDown(e);
}

void torvel_html::onMove(const MouseEvent& e) {
  if (events_.MouseMove) events_.MouseMove(e);
  // In kiosk mode a move is treated as a release, so reaching a link is enough to follow it.
  if (kioskMode_) {
    releaseSteps(e);
    return;
  }
  if (!props_.enableAnchors) return;
  const int link = linkInside(e.x, e.y);
  if (link >= 0) {
    page_->useCustomPointer(true);
    if (enableTooltips_) {
      const HtmlElement& element = anchorElement(link);
      // A link without a title shows its address instead.
      page_->setToolTipText(element.Title.empty() ? element.Href : element.Title);
    }
  } else {
    page_->useCustomPointer(false);
    page_->setToolTipText("");
  }
}

void torvel_html::onRelease(const MouseEvent& e) { releaseSteps(e); }

void torvel_html::releaseSteps(const MouseEvent& e) {
  if (!props_.enableAnchors) return;
  const int a = anchorAt(e.x, e.y);
  if (a < 0) {
    if (events_.MouseUp) events_.MouseUp(e);
    return;
  }
  // A copy, because the host's LinkReleased handler runs before the address is used again.
  const std::string href = anchorElement(a).Href;
  if (!href.empty() && events_.LinkReleased) events_.LinkReleased();
  if (kioskMode_) {
    // Further moves over the same anchor must not follow it again. Leaving it for plain page does
    // not clear the memory; another anchor or a new page does.
    if (a == lastKioskAnchor_) return;
    lastKioskAnchor_ = a;
  }
  if (href.empty()) {
    if (events_.MouseUp) events_.MouseUp(e);
    return;
  }
  // Without its own scroll bars the control cannot move the page, so such an address goes to the
  // host like any other link.
  if (href[0] == '#' && props_.enableScroll) {
    jumpTo(href);
    return;
  }
  // A second link released before the tick replaces the first, and one link is followed.
  pendingHref_ = href;
  tmrHyperlinkClick_.setEnabled(true);
}

void torvel_html::jumpTo(const std::string& href) {
  const std::string name = href.substr(1);
  for (const HtmlElement& e : renderer_.document().Elements) {
    if (e.Id != name) continue;
    // An element at 900 on a bar that ends at 600 scrolls to 600. If several elements share the
    // name, the last one decides, as the loop goes on.
    const Long top = std::min<Long>(e.Top, vscScroll_->maximum());
    vscScroll_->setValue(static_cast<int>(std::max<Long>(top, vscScroll_->minimum())));
  }
}

void torvel_html::activatePendingLink() {
  // Stopped first, so that one release gives one tick even if the host's code runs the event loop.
  tmrHyperlinkClick_.setEnabled(false);
  if (pendingHref_.empty()) return;
  // Taken before the host runs: the host may load another page into this control or destroy it.
  const std::string href = std::move(pendingHref_);
  // A moved-from string may still hold text, and the empty test above relies on it being cleared.
  pendingHref_.clear();
  if (platform::text::upper(std::string_view(href).substr(0, 3)) == "VB:") {
    const MethodCall call = mParseCall(std::string_view(href).substr(3));
    // The list is copied so that the running method outlives a host that destroys this control.
    // The handler and the path below are copied for the same reason.
    const std::vector<HostMethod> methods = hostMethods_;
    mCallParentMethod(methods, call, log_);
    return;
  }
  if (events_.HyperlinkClick) {
    auto handler = events_.HyperlinkClick;
    const std::string path = documentPath_;
    handler(href, path);
  }
}

PropertyBag torvel_html::HostedProperties() {
  PropertyBag bag;
  bag.write("Appearance", std::int32_t{1});
  bag.write("BorderStyle", std::int32_t{0});
  bag.write("BackColor", std::int32_t{0xFFFFFF});
  bag.write("EnableAnchors", true);
  bag.write("EnableScroll", false);
  bag.write("EnableTooltips", false);
  bag.write("KioskMode", false);
  bag.write("DefaultFontName", std::string("Tahoma"));
  bag.write("DefaultFontSize", 8.0f);
  bag.write("UnderlineLinks", true);
  bag.write("DefaultPadding", std::int32_t{0});
  bag.write("DefaultSpacing", std::int32_t{0});
  return bag;
}

// Keys absent from the bag get the defaults given here, which differ from HostedProperties:
// tooltips and kiosk mode are on here and off there.
void torvel_html::ReadProperties(const PropertyBag& bag) {
  setAppearance(bag.read("Appearance", std::int32_t{1}));
  setBorderStyle(bag.read("BorderStyle", std::int32_t{0}));
  const auto back = static_cast<platform::gfx::Color>(bag.read("BackColor", std::int32_t{0xFFFFFF}));
  props_.backColor = back;
  // Set directly and not through setBackColor, so the colour is applied even when the page has its
  // own.
  renderer_.setPageBackColor(back);
  paintBackground(this, back);
  paintBackground(shpCorner_, back);
  page_->setBackColor(back);
  props_.enableAnchors = bag.read("EnableAnchors", true);
  setEnableScroll(bag.read("EnableScroll", false));
  enableTooltips_ = bag.read("EnableTooltips", true);
  kioskMode_ = bag.read("KioskMode", true);
  // These text settings reach the renderer with the next setDocumentHTML, as Refresh carries over
  // just the scroll flag.
  props_.defaultFontName = bag.read("DefaultFontName", std::string("Tahoma"));
  props_.defaultFontSize = bag.read("DefaultFontSize", 8.0f);
  props_.underlineLinks = bag.read("UnderlineLinks", true);
  props_.defaultPadding = bag.read("DefaultPadding", std::int32_t{0});
  props_.defaultSpacing = bag.read("DefaultSpacing", std::int32_t{0});
}

// Uses the same keys as ReadProperties, so a saved bag restores the control; a new property needs
// its line in both.
void torvel_html::WriteProperties(PropertyBag& bag) const {
  bag.write("Appearance", std::int32_t{appearance_});
  bag.write("BorderStyle", std::int32_t{borderStyle_});
  bag.write("BackColor", static_cast<std::int32_t>(props_.backColor));
  bag.write("EnableAnchors", props_.enableAnchors);
  bag.write("EnableScroll", props_.enableScroll);
  bag.write("EnableTooltips", enableTooltips_);
  bag.write("KioskMode", kioskMode_);
  bag.write("DefaultFontName", props_.defaultFontName);
  bag.write("DefaultFontSize", props_.defaultFontSize);
  bag.write("UnderlineLinks", props_.underlineLinks);
  bag.write("DefaultPadding", std::int32_t{props_.defaultPadding});
  bag.write("DefaultSpacing", std::int32_t{props_.defaultSpacing});
}

}  // namespace html
