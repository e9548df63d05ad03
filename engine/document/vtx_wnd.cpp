/*
 * Shows a document in a scrolling window, keeping the document's scroll position, the scroll bars
 * and an off-screen image in step. Events enter through the child widget View, which hands paint,
 * wheel and middle-button presses to the window and offers other mouse and key input to
 * ViewportInput. Invalidate and scrolling collect stale areas in dirty_; OnPaint redraws those in
 * the image through paintPass, then copies the exposed part to the screen. Actualize recomputes
 * the bars from the document and writes the clamped position back. Input and timer ticks leave
 * through toSink, which stays silent until GetInterface has made an object.
 */
#include "engine/document/vtx_wnd.h"

#include "engine/document/document.h"
#include "engine/document/strings.h"
#include "engine/document/window_scroller.h"
#include "platform/ui/handles.h"
#include "platform/ui/repaint_lock.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <cmath>
#include <cstring>

namespace {

// The drawing area reaches this far beyond what is repainted, so that shapes just outside (their
// pens, their anti-aliased edges) are handed to the document too; the clip keeps the pixels inside.
constexpr int kDrawMargin = 8;
// An update region of this many rectangles or fewer is drawn rectangle by rectangle: an L-shaped
// exposure after a diagonal scroll then costs two strips, not the whole window.
constexpr int kMaxSeparateRects = 4;
// The window scroller as the map window starts it: pixels of mouse offset per pixel of scroll per
// tick, and its tick.
constexpr int kScrollerDivisor = 15;
constexpr int kScrollerIntervalMs = 30;
// One notch of the wheel.
constexpr int kWheelNotch = 120;
// Colour words from this value on carry their own colour in the low 24 bits.
constexpr std::uint32_t kOwnColourFlag = 0x1000000;

// Shared by the windows of the process and not owned; while it is null, GetInterface makes
// nothing.
WindowObjectMaker* gMaker = nullptr;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The viewport: paints opaquely, so that scrolling moves its pixels; passes its input on.

class CVTXWnd::View final : public QWidget {
 public:
  // Qt erases nothing beneath an opaque widget, so OnPaint has to cover the exposed area itself.
  // Mouse tracking delivers moves while no button is down, and the strong focus policy lets a
  // click or the wheel bring the keyboard here.
  explicit View(CVTXWnd& owner) : QWidget(&owner), owner_(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::Paint:
        owner_.OnPaint(static_cast<QPaintEvent*>(e));
        return true;
      case QEvent::Wheel:
        owner_.OnMouseWheel(static_cast<QWheelEvent*>(e));
        return true;
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::MiddleButton) {
          owner_.OnMButtonDown(static_cast<QMouseEvent*>(e));
          // OnMButtonDown ignores a press it does not want, for instance with Ctrl held; that
          // press then falls through to ViewportInput like another button's.
          if (e->isAccepted()) return true;
        }
        [[fallthrough]];
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        if (owner_.ViewportInput(e)) return true;
        break;
      default:
        break;
    }
    return QWidget::event(e);
  }

 private:
  CVTXWnd& owner_;
};

// ---------------------------------------------------------------------------------------------
// The drawing buffer

void CVTXDrawingBuffer::Initialize(CVTXWnd* window, bool active) {
  // The old image has to go here, because ResizeToClient returns early while inactive and would
  // leave it in memory.
  image_ = QImage();
  active_ = active;
  window_ = window;
  ResizeToClient();
}

void CVTXDrawingBuffer::Terminate() {
  image_ = QImage();
  window_ = nullptr;
}

void CVTXDrawingBuffer::ResizeToClient() {
  if (!window_ || !active_) return;
  const CSize client = window_->GetClientSize();
  const qreal ratio = window_->Viewport()->devicePixelRatioF();
  // Rounding up keeps a partly covered last pixel inside the image: a client 801 wide at a ratio
  // of 1.5 needs 1201.5 pixels and gets 1202.
  const int w = static_cast<int>(std::ceil(client.cx * ratio)), h = static_cast<int>(std::ceil(client.cy * ratio));
  // An empty client leaves a null image; OnPaint then skips drawing into it and TransferContent
  // returns false.
  if (w <= 0 || h <= 0) {
    image_ = QImage();
    return;
  }
  image_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  image_.setDevicePixelRatio(ratio);
  // A new QImage holds undefined pixels, hence the fill. The former drawing is lost, so whoever
  // resizes the buffer must also mark the whole client as dirty.
  image_.fill(Qt::white);
}

bool CVTXDrawingBuffer::TransferContent(QPainter& target, const QRect& rect, QPoint source) const {
  if (!active_) return true;
  if (image_.isNull()) return false;
  const qreal ratio = image_.devicePixelRatio();
  // The source rectangle is in image pixels and the target in logical ones. At a ratio of 2, a
  // 100-wide strip from x = 10 is read from x = 20 with width 200.
  const QRectF from(source.x() * ratio, source.y() * ratio, rect.width() * ratio, rect.height() * ratio);
  const QPainter::CompositionMode mode = target.compositionMode();
  // Source mode replaces the target pixels, alpha included, where the default mode would blend
  // with what is on the screen.
  target.setCompositionMode(QPainter::CompositionMode_Source);
  target.drawImage(QRectF(rect), image_, from);
  target.setCompositionMode(mode);
  return true;
}

void CVTXDrawingBuffer::Scroll(int dx, int dy) {
  if (image_.isNull()) return;
  const qreal ratio = image_.devicePixelRatio();
  const int sx = static_cast<int>(std::lround(dx * ratio)), sy = static_cast<int>(std::lround(dy * ratio));
  const int w = image_.width(), h = image_.height();
  // A shift by the full width or height leaves no pixel to keep. ScrollWindowContent marks the
  // uncovered area as dirty, which is then the whole client.
  if (std::abs(sx) >= w || std::abs(sy) >= h) return;
  // Rows move in the order that never reads a row already overwritten.
  const int rowBytes = (w - std::abs(sx)) * 4;
  // A move left reads from column -sx and writes at column 0; a move right does the reverse. The
  // factor 4 turns columns into bytes of the 32-bit format.
  const int fromX = sx < 0 ? -sx : 0, toX = sx > 0 ? sx : 0;
  const auto moveRow = [&](int y) {
    const uchar* src = image_.constScanLine(y - sy) + fromX * 4;
    uchar* dst = image_.scanLine(y) + toX * 4;
    // In a purely horizontal scroll, source and destination are the same row and overlap, which
    // memmove allows and memcpy does not.
    std::memmove(dst, src, static_cast<std::size_t>(rowBytes));
  };
  // With h = 100 and sy = 10, row 99 takes row 89 and so on up to row 10, which takes row 0. With
  // sy = -10 the loop runs downwards from row 0, which takes row 10, to row 89, which takes row
  // 99.
  if (sy > 0) {
    for (int y = h - 1; y >= sy; --y) moveRow(y);
  } else {
    for (int y = 0; y < h + sy; ++y) moveRow(y);
  }
}

// ---------------------------------------------------------------------------------------------
// The window

void CVTXWnd::SetWindowObjectMaker(WindowObjectMaker* maker) { gMaker = maker; }
WindowObjectMaker* CVTXWnd::GetWindowObjectMaker() { return gMaker; }

CVTXWnd::CVTXWnd(CVTXDocumentCOM* document, QWidget* parent, platform::ui::Scheduler* scheduler)
    : CScrollWndWidget(parent),
      scheduler_(scheduler ? scheduler : &platform::ui::eventLoopScheduler()),
      className_(VTXGlobalNS::LoadVTXString(VTXGlobalNS::IDS_VIEW_CLASS)) {
  setObjectName(QString::fromLatin1(className_.c_str()));
  view_ = new View(*this);
  SetViewport(view_);
  platform::ui::widgetHandle(this);
  // A change of screen or resolution resizes the buffer and makes the document read it again.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const auto watch = [this](QScreen* screen) {
      if (!screen) return;
      // Passing `this` as the context object makes Qt drop the connection when the window is
      // destroyed.
      connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { OnDisplayChange(); });
      connect(screen, &QScreen::geometryChanged, this, [this] { OnDisplayChange(); });
    };
    watch(QGuiApplication::primaryScreen());
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this, watch](QScreen* screen) {
      watch(screen);
      OnDisplayChange();
    });
  }
  // Comes last because attaching sizes the buffer from the viewport and calls Actualize. During
  // construction that virtual call reaches this class's version, not a derived window's override.
  SetDocCore(document);
}

CVTXWnd::~CVTXWnd() {
  *alive_ = false;
  timers_.clear();
  // The object may outlive the window in its clients' hands, so it is cut off before the pointers
  // to it are cleared.
  if (interface_ && gMaker) gMaker->DropWindowObject(interface_);
  interface_ = nullptr;
  sink_ = nullptr;
  // Detaching makes the document drop its pointer to this window before the window is gone.
  SetDocCore(nullptr);
}

void CVTXWnd::SetDocCore(CVTXDocumentCOM* document) {
  // Attaching the same document again does nothing, so it cannot serve as a refresh; Actualize is
  // for that.
  if (document_ == document) return;
  // The document may have been given another view since; that one must not be cleared.
  if (document_ && document_->GetView() == this) document_->SetView(nullptr);
  buffer_.Terminate();
  document_ = document;
  if (!document_) return;
  // The document decides whether drawing is buffered. The buffer has to be ready before Actualize,
  // which can scroll and so move its pixels.
  buffer_.Initialize(this, document_->IsOffscreenDrawing());
  document_->SetView(this);
  Actualize(TRUE);
}

void CVTXWnd::ActivateOffscreenBuffer(bool active) {
  buffer_.Initialize(this, active);
  // The new image is blank, and in direct mode the screen has to be drawn afresh, so the whole
  // client becomes invalid.
  Invalidate(nullptr, true);
}

void CVTXWnd::SetClientCursor(std::optional<QCursor> cursor) {
  clientCursor_ = std::move(cursor);
  if (clientCursor_) {
    // The cursor goes on the viewport widget, since that is the one under the mouse.
    view_->setCursor(*clientCursor_);
  } else {
    view_->unsetCursor();
  }
}

// The window keeps an uncounted pointer and the caller gets a counted one, so the object lives as
// long as its clients hold it. When it goes, ForgetInterface clears the pointer and a later
// request makes a new object.
platform::com::ComPtr<IWindow> CVTXWnd::GetInterface() {
  if (!interface_ && gMaker) {
    interface_ = gMaker->MakeWindowObject(*this);
    // Asked once: every mouse move goes to the sink. Uncounted, like the object it belongs to.
    sink_ = nullptr;
    platform::com::ComPtr<IWindowSink> sink;
    platform::com::ComPtr<IWindow> made(interface_);
    // The counted `sink` is released at the end of this block. The raw copy stays usable because
    // it belongs to the same object as interface_, and both are cleared together.
    if (made && SUCCEEDED(made->QueryInterface(IWindowSink::iid, sink.putVoid()))) sink_ = sink.get();
    return made;
  }
  return platform::com::ComPtr<IWindow>(interface_);
}

void CVTXWnd::ForgetInterface(IWindow* object) {
  // The comparison keeps a goodbye from an earlier object from clearing a newer one.
  if (interface_ == object) {
    interface_ = nullptr;
    sink_ = nullptr;
  }
}

// Without an object, or with one that has no IWindowSink, the event is dropped. Results of the
// sink's methods are ignored too.
template <class Call>
void CVTXWnd::toSink(Call call) {
  // The object keeps itself alive while it raises the event, whatever a handler lets go.
  if (interface_ && sink_) call(*sink_);
}

// ---------------------------------------------------------------------------------------------
// The scroll model

void CVTXWnd::Actualize(BOOL redraw) {
  if (!document_) return;
  const CDRect& area = document_->GetArea();
  // The lower right corner of the area in device pixels doubles as the total scroll size, because
  // device position 0 stands for the area's left and top edges.
  const CPoint total = document_->DocToDC(CDPoint{area.right, area.bottom});
  CPoint device = document_->DocToDC(document_->GetScrollPos());
  const CSize client = GetClientSize();
  // With 1000 pixels in total and a client of 400, the position stays within 0 to 600. When the
  // client is larger than the drawing, the upper bound becomes 0 and the position is pinned there.
  device.x = std::clamp(device.x, 0, std::max(total.x - client.cx, 0));
  device.y = std::clamp(device.y, 0, std::max(total.y - client.cy, 0));
  // A page is 80 % of the client, so a fifth of the old view remains in sight; a line is a tenth
  // of a page. A client of 500 gives a page of 400 and a line of 40.
  const CSize page{static_cast<std::int32_t>(client.cx * 0.8), static_cast<std::int32_t>(client.cy * 0.8)};
  const CSize line{page.cx / 10, page.cy / 10};
  // The sizes go in before the position, so that the scroll is limited by the new range and not
  // the former one.
  SetScrollSizes({std::max(total.x, 0), std::max(total.y, 0)}, page, line);
  ScrollToPosition(device);
  // Once the window has a size, the bars may have held the position back further (a bar that went
  // away gave its room to the client): the document gets where the window really is.
  if (GetWindowSize().cx > 0 && GetWindowSize().cy > 0) device = GetScrollPosition();
  writeScrollBack(device);
  if (redraw) Invalidate(nullptr, true);
}

void CVTXWnd::writeScrollBack(CPoint device) {
  if (!document_) return;
  const CDRect& area = document_->GetArea();
  const double scale = document_->GetScale();
  // Pixels divided by pixels per metre give metres on the screen, the scale turns those into
  // document units, and the area's corner is added. With 4000 pixels per metre, a scale of 1000
  // and a left edge of 50, device x = 8000 becomes 2050.
  const CDPoint p{device.x / document_->GetPixPerMeterX() * scale + area.left,
                  device.y / document_->GetPixPerMeterY() * scale + area.top};
  document_->SetScrollPos(p, false);
}

void CVTXWnd::writeScrollBack() { writeScrollBack(GetScrollPosition()); }

void CVTXWnd::OnHScroll(unsigned request) {
  // The base class moves the bar first and may stop it at its end; the position written back is
  // where it came to rest.
  CScrollWndWidget::OnHScroll(request);
  writeScrollBack();
}

void CVTXWnd::OnVScroll(unsigned request) {
  CScrollWndWidget::OnVScroll(request);
  writeScrollBack();
}

void CVTXWnd::OnMScroll() { writeScrollBack(); }

void CVTXWnd::OnSize() {
  buffer_.ResizeToClient();
  // The resized image is blank, and Actualize(FALSE) below invalidates nothing, so the whole
  // client is marked by hand. This precedes Actualize because a scroll made there shifts dirty_
  // along with the pixels.
  dirty_ = QRegion(0, 0, GetClientSize().cx, GetClientSize().cy);
  CScrollWnd::UpdateBars();
  Actualize(FALSE);
  // Read again because updating the bars can change the room left for the client; the sink is told
  // the final size.
  const CSize client = GetClientSize();
  toSink([&](IWindowSink& sink) { sink.Resize(client.cx, client.cy); });
}

void CVTXWnd::OnInitialUpdate() {
  if (document_) document_->SetScale(document_->GetScale());
}

void CVTXWnd::OnUpdate(void*, std::intptr_t, void*) { Invalidate(nullptr, true); }

int CVTXWnd::GetVerticalScrollBarWidth() const { return GetBar(SB_VERT).shown ? GetScrollBarSizes().cx : 0; }

int CVTXWnd::GetHorizontalScrollBarHeight() const { return GetBar(SB_HORZ).shown ? GetScrollBarSizes().cy : 0; }

void CVTXWnd::Invalidate(const CRect* rect, bool) {
  const CSize client = GetClientSize();
  const QRect all(0, 0, client.cx, client.cy);
  // CRect excludes its right and bottom edges while QRect's corners are inclusive: left 10 and
  // right 20 become columns 10 to 19. Null stands for the whole client.
  const QRect r = rect ? QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)) & all : all;
  if (r.isEmpty()) return;
  // Both steps are needed: dirty_ tells OnPaint which buffer pixels are stale, and update() makes
  // Qt send the paint event.
  dirty_ |= r;
  view_->update(r);
}

bool CVTXWnd::InvalidateAllIfHeld() {
  // False means that updates are on and nothing was marked, so the caller still has to invalidate
  // what it changed.
  if (view_->updatesEnabled()) return false;
  // Updates come back on with a repaint of the whole view, which then draws all of it afresh.
  const CSize client = GetClientSize();
  const QRect all(0, 0, client.cx, client.cy);
  // Replaces the collected pieces with one rectangle, and skips the work if that rectangle is
  // already there, which keeps repeated calls during a hold cheap.
  if (dirty_.rectCount() != 1 || dirty_.boundingRect() != all) dirty_ = QRegion(all);
  return true;
}

void CVTXWnd::ScrollWindowContent(int dx, int dy) {
  const CSize client = GetClientSize();
  const QRect all(0, 0, client.cx, client.cy);
  if (buffer_.IsActive()) {
    buffer_.Scroll(dx, dy);
    // What was to be drawn moves with the pixels; what comes into view must be drawn.
    dirty_.translate(dx, dy);
    // In a client 800 wide, dx = -10 shifts the old contents to columns -10 to 789, so columns 790
    // to 799 are added as dirty. The final intersection cuts off what moved out of the client.
    dirty_ = (dirty_ | (QRegion(all) - QRegion(all.translated(dx, dy)))) & all;
  }
  view_->scroll(dx, dy);
}

void CVTXWnd::UpdateWindowNow() {
  // While hidden or held, the view keeps its dirty_ region for a later paint.
  if (!view_->isVisible() || !view_->updatesEnabled()) return;
  if (buffer_.IsActive()) {
    // repaint() runs OnPaint before it returns, so the screen is current when the caller goes on.
    if (!dirty_.isEmpty()) view_->repaint(dirty_);
    return;
  }
  view_->repaint();
}

// ---------------------------------------------------------------------------------------------
// Painting

void CVTXWnd::DoEraseBackground(QPainter& painter, const QRect& rect) {
  const std::uint32_t word = document_ ? document_->GetBkColorWord() : 0;
  QColor colour;
  // Smaller words select the palette's base colour, as does a window without a document. The word
  // 0x1FF8000 gives red 0, green 128 and blue 255.
  if (word >= kOwnColourFlag) {
    // Red sits in the low byte of the word.
    colour = QColor(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF);
  } else {
    colour = QGuiApplication::palette().color(QPalette::Base);
  }
  const QPainter::CompositionMode mode = painter.compositionMode();
  // The fill replaces what the buffer holds, stale pixels left by a scroll included.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect, colour);
  painter.setCompositionMode(mode);
}

void CVTXWnd::paintPass(QPainter& target, const QRect& clipBox) {
  // Erasing comes before the document check, so a window without a document still shows a clean
  // background.
  DoEraseBackground(target, clipBox);
  if (!document_) return;
  const CPoint scroll = GetScrollPosition();
  // Moves the clip box from viewport to scrolled device coordinates and widens it. A box from x =
  // 100 with width 50, scrolled by 300, gives 392 to 458.
  const CRect device{clipBox.left() - kDrawMargin + scroll.x, clipBox.top() - kDrawMargin + scroll.y,
                     clipBox.left() + clipBox.width() + kDrawMargin + scroll.x,
                     clipBox.top() + clipBox.height() + kDrawMargin + scroll.y};
  const CDRect area = document_->DCToDoc(device);
  const platform::ui::PainterHandle handle(target);
  // A plug-in that fails does not stop the map from being drawn.
  const auto hook = [&](const auto& call) {
    if (!call) return;
    try {
      (void)call(handle.id(), area, scroll);
    } catch (...) {
    }
  };
  // The order settles what covers what: the before hook and BeforeDraw end up beneath the
  // document's shapes, AfterDraw and the after hook on top of them.
  hook(document_->GetPaintHooks().before);
  BeforeDraw(target, area);
  document_->Draw(target, area, scroll);
  AfterDraw(target, area);
  hook(document_->GetPaintHooks().after);
}

void CVTXWnd::OnPaint(QPaintEvent* event) {
  QPainter screen(view_);
  if (!buffer_.IsActive()) {
    PrepareDC(screen);
    const QRegion region = event->region();
    // Beyond the limit a single pass over the bounding box replaces the separate ones, which
    // redraws more pixels but asks the document to draw just once.
    const auto rects = region.rectCount() <= kMaxSeparateRects ? std::vector<QRect>(region.begin(), region.end())
                                                                : std::vector<QRect>{region.boundingRect()};
    for (const QRect& r : rects) {
      // Undoes the clip and whatever state a pass leaves behind, while the setup made by PrepareDC
      // stays for the next rectangle.
      screen.save();
      screen.setClipRect(r);
      paintPass(screen, r);
      screen.restore();
    }
    return;
  }
  const CSize client = GetClientSize();
  const QRegion dirty = dirty_ & QRect(0, 0, client.cx, client.cy);
  // Cleared before drawing, so that an Invalidate made while the document draws is kept for the
  // next paint and not wiped out afterwards.
  dirty_ = QRegion();
  if (!dirty.isEmpty() && !buffer_.Image().isNull()) {
    QPainter painter(&buffer_.Image());
    PrepareDC(painter);
    if (dirty.rectCount() <= kMaxSeparateRects) {
      for (const QRect& r : dirty) {
        painter.save();
        painter.setClipRect(r);
        paintPass(painter, r);
        painter.restore();
      }
    } else {
      painter.save();
      // Clipping to the exact region protects valid buffer pixels lying between the dirty
      // rectangles, although the pass covers their bounding box.
      painter.setClipRegion(dirty);
      paintPass(painter, dirty.boundingRect());
      painter.restore();
    }
  }
  // An exposure without dirty pixels, such as another window moving away, costs just this copy.
  // The buffer's painter has ended with its block, so the image is complete when it is read.
  const QRect shown = event->rect();
  buffer_.TransferContent(screen, shown, shown.topLeft());
}

// ---------------------------------------------------------------------------------------------
// Input

bool CVTXWnd::holdsMouseGrab() const {
  // During a drag with the mouse grabbed by the window or its viewport, neither the wheel nor the
  // middle button may move the map.
  const QWidget* grabber = QWidget::mouseGrabber();
  return grabber && (grabber == this || grabber == view_);
}

void CVTXWnd::OnMouseWheel(QWheelEvent* event) {
  // Accepted even when nothing follows, so the event does not travel on to the parent widget.
  event->accept();
  if (drainingWheel_) return;
  const QPoint delta = event->angleDelta();
  const int d = delta.y() != 0 ? delta.y() : delta.x();
  // The division drops fractions and nothing is carried over: a delta of 60 does nothing, 240
  // makes two notches.
  const int notches = d / kWheelNotch;
  if (notches == 0 || holdsMouseGrab()) return;
  const Qt::KeyboardModifiers keys = event->modifiers();
  if (keys & Qt::ControlModifier) {
    if (!document_) return;
    {
      // Holds repainting across both changes, so the map is not shown at the new scale with the
      // old position.
      const platform::ui::RepaintLock lock(view_);
      CDPoint centre;
      // The centre is read before the scale changes and restored afterwards, which makes the zoom
      // keep the middle of the view in place.
      const bool centred = document_->GetCenterPos(centre);
      // The scale divides document units into screen metres, so halving it doubles the size of the
      // map. The number of notches in the event does not matter here.
      document_->SetScale(document_->GetScale() * (notches > 0 ? 0.5 : 2.0));
      if (centred) document_->SetCenterPos(centre);
    }
    // One turn of the wheel zooms one step: what the wheel queued meanwhile is dropped.
    drainingWheel_ = true;
    // The queued call may run after the window is destroyed; the weak pointer then fails to lock
    // and `this` is not touched.
    std::weak_ptr<bool> alive = alive_;
    scheduler_->callAfter(0, [this, alive] {
      if (alive.lock()) drainingWheel_ = false;
    });
    return;
  }
  const int count = std::abs(notches);
  for (int i = 0; i < count; ++i) {
    if (keys & Qt::ShiftModifier) {
      // Going through the scroll handlers writes each step back to the document. Two notches make
      // two line steps.
      OnHScroll(notches > 0 ? SB_LINELEFT : SB_LINERIGHT);
    } else {
      OnVScroll(notches > 0 ? SB_LINEUP : SB_LINEDOWN);
    }
  }
}

void CVTXWnd::OnMButtonDown(QMouseEvent* event) {
  // buttons() lists what is held at the time of the press, so a second button held down rules the
  // scroller out.
  const bool alone = event->buttons() == Qt::MiddleButton &&
                     !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
  if (!alone || holdsMouseGrab()) {
    event->ignore();
    return;
  }
  event->accept();
  WindowScroller::Create(this, event->position().toPoint(), kScrollerDivisor, kScrollerIntervalMs,
                         WindowScroller::kBoth, *scheduler_);
}

// This and the other Ev... operations return FALSE whether or not a sink received the event, so
// the result says nothing about listeners.
BOOL CVTXWnd::EvLButtonDown(unsigned f, const CDPoint& p) {
  toSink([&](IWindowSink& s) { s.LButtonDown(f, p.x, p.y); });
  return FALSE;
}
BOOL CVTXWnd::EvLButtonUp(unsigned f, const CDPoint& p) {
  toSink([&](IWindowSink& s) { s.LButtonUp(f, p.x, p.y); });
  return FALSE;
}
BOOL CVTXWnd::EvLButtonDblClk(unsigned f, const CDPoint& p) {
  toSink([&](IWindowSink& s) { s.LButtonDblClk(f, p.x, p.y); });
  return FALSE;
}
BOOL CVTXWnd::EvRButtonDown(unsigned f, const CDPoint& p) {
  toSink([&](IWindowSink& s) { s.RButtonDown(f, p.x, p.y); });
  return FALSE;
}
BOOL CVTXWnd::EvRButtonUp(unsigned f, const CDPoint& p) {
  toSink([&](IWindowSink& s) { s.RButtonUp(f, p.x, p.y); });
  return FALSE;
}
BOOL CVTXWnd::EvRButtonDblClk(unsigned f, const CDPoint& p) {
  toSink([&](IWindowSink& s) { s.RButtonDblClk(f, p.x, p.y); });
  return FALSE;
}
BOOL CVTXWnd::EvMouseMove(unsigned f, const CDPoint& p) {
  toSink([&](IWindowSink& s) { s.MouseMove(f, p.x, p.y); });
  return FALSE;
}
BOOL CVTXWnd::EvKeyDown(unsigned c, unsigned n, unsigned f) {
  toSink([&](IWindowSink& s) { s.KeyDown(LONG(c), LONG(n), LONG(f)); });
  return FALSE;
}
BOOL CVTXWnd::EvKeyUp(unsigned c, unsigned n, unsigned f) {
  toSink([&](IWindowSink& s) { s.KeyUp(LONG(c), LONG(n), LONG(f)); });
  return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Timers and the display

bool CVTXWnd::SetTimer(int id, int intervalMs) {
  // Rejected before the map is touched, since operator[] below inserts an entry for an unknown id.
  if (id <= 0) return false;
  auto& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<platform::ui::Timer>(*scheduler_);
    // Capturing `this` is sound because the window owns the timer and clears timers_ in its
    // destructor.
    timer->onTick = [this, id] { OnTimer(id); };
  }
  // A running timer starts counting again with the new interval.
  timer->setEnabled(false);
  // An interval of 0 or less becomes 1 ms.
  timer->setInterval(std::max(intervalMs, 1));
  timer->setEnabled(true);
  return true;
}

bool CVTXWnd::KillTimer(int id) {
  const auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  // The timer may be the one whose tick is running: timers allow that.
  timers_.erase(it);
  return true;
}

void CVTXWnd::OnTimer(int id) {
  toSink([&](IWindowSink& sink) { sink.Timer(id); });
}

void CVTXWnd::OnDisplayChange() {
  // The buffer takes on the new pixel ratio first, so that the repaint requested next draws into
  // an image of the right size.
  buffer_.ResizeToClient();
  Invalidate(nullptr, true);
  if (document_) document_->EvDisplayChange();
}
