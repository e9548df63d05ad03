#include "engine/document/window_scroller.h"

#include <QApplication>
#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cstdlib>

namespace {

// The mark's window: 34 × 34, its top-left this far up and left of the press point.
constexpr int kMarkOffset = 17;
constexpr int kMarkWindow = 34;
constexpr int kMarkBitmap = 36;
// The mark's shape is what is not pure red in its bitmap.
constexpr QRgb kMarkBackground = qRgb(255, 0, 0);
constexpr QRgb kMarkGrey = qRgb(128, 128, 128);
// Offsets of this many pixels or fewer do not scroll.
constexpr int kDeadZone = 16;
constexpr int kCursorSize = 32;

WindowScroller* gCurrent = nullptr;

WindowScroller::CursorSource& cursorSource() {
  static WindowScroller::CursorSource source;
  return source;
}

QPoint cursorNow() { return cursorSource() ? cursorSource()() : QCursor::pos(); }

// Pixel shapes on a grid: arrowheads (a triangle of rows or columns widening by two per step) and
// the diamond, set into an image with `set`.
template <class Set>
void arrowhead(Set set, QPoint tip, int dx, int dy, int height) {
  for (int step = 0; step < height; ++step) {
    for (int across = -step; across <= step; ++across) {
      if (dx == 0) set(tip.x() + across, tip.y() + dy * step);
      else set(tip.x() + dx * step, tip.y() + across);
    }
  }
}

template <class Set>
void diamond(Set set, QPoint centre) {
  for (int y = -2; y <= 2; ++y) {
    for (int x = -2; x <= 2; ++x) {
      if (std::abs(x) + std::abs(y) <= 2) set(centre.x() + x, centre.y() + y);
    }
  }
}

// A right-angled triangle with legs of `legs` pixels, its right angle at `corner`, the legs
// running towards (dx, dy).
template <class Set>
void corner(Set set, QPoint corner, int dx, int dy, int legs) {
  for (int y = 0; y < legs; ++y) {
    for (int x = 0; x + y < legs; ++x) set(corner.x() + dx * x, corner.y() + dy * y);
  }
}

}  // namespace

QImage WindowScroller::MarkBitmap(unsigned directions) {
  QImage image(kMarkBitmap, kMarkBitmap, QImage::Format_RGB32);
  image.fill(kMarkBackground);
  auto set = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < kMarkBitmap && y < kMarkBitmap) image.setPixel(x, y, kMarkGrey);
  };
  // Arrowheads 11 wide and 6 high, their bases 7 pixels from the centre pixel (18, 17).
  const QPoint c(18, 17);
  if (directions & kVertical) {
    arrowhead(set, c + QPoint(0, -12), 0, 1, 6);
    arrowhead(set, c + QPoint(0, 12), 0, -1, 6);
  }
  if (directions & kHorizontal) {
    arrowhead(set, c + QPoint(-12, 0), 1, 0, 6);
    arrowhead(set, c + QPoint(12, 0), -1, 0, 6);
  }
  diamond(set, c);
  return image;
}

QImage WindowScroller::CursorImage(CursorKind kind, unsigned directions) {
  bool shape[kCursorSize][kCursorSize] = {};
  auto set = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < kCursorSize && y < kCursorSize) shape[y][x] = true;
  };
  const QPoint c(15, 16);
  diamond(set, c);
  const bool up = kind == Up || (kind == Neutral && (directions & kVertical));
  const bool down = kind == Down || (kind == Neutral && (directions & kVertical));
  const bool left = kind == Left || (kind == Neutral && (directions & kHorizontal));
  const bool right = kind == Right || (kind == Neutral && (directions & kHorizontal));
  if (up) arrowhead(set, {15, 3}, 0, 1, 6);
  if (down) arrowhead(set, {15, 29}, 0, -1, 6);
  if (left) arrowhead(set, {2, 16}, 1, 0, 6);
  if (right) arrowhead(set, {28, 16}, -1, 0, 6);
  if (kind == UpLeft) corner(set, {4, 5}, 1, 1, 8);
  if (kind == UpRight) corner(set, {26, 5}, -1, 1, 8);
  if (kind == DownLeft) corner(set, {4, 27}, 1, -1, 8);
  if (kind == DownRight) corner(set, {26, 27}, -1, -1, 8);
  // Black shapes with a one-pixel white outline on a transparent ground.
  QImage image(kCursorSize, kCursorSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 0; y < kCursorSize; ++y) {
    for (int x = 0; x < kCursorSize; ++x) {
      if (shape[y][x]) {
        image.setPixel(x, y, qRgb(0, 0, 0));
        continue;
      }
      bool edge = false;
      for (int ny = y - 1; ny <= y + 1 && !edge; ++ny) {
        for (int nx = x - 1; nx <= x + 1 && !edge; ++nx) {
          edge = nx >= 0 && ny >= 0 && nx < kCursorSize && ny < kCursorSize && shape[ny][nx];
        }
      }
      if (edge) image.setPixel(x, y, qRgb(255, 255, 255));
    }
  }
  return image;
}

WindowScroller* WindowScroller::Create(CScrollWndWidget* owner, QPoint viewportPoint, int speedDivisor,
                                       int intervalMs, unsigned directions, platform::ui::Scheduler& scheduler) {
  if (!owner) return nullptr;
  if (!owner->GetBar(SB_VERT).shown) directions &= ~unsigned(kVertical);
  if (!owner->GetBar(SB_HORZ).shown) directions &= ~unsigned(kHorizontal);
  if ((directions & kBoth) == 0) return nullptr;
  if (gCurrent) gCurrent->End();
  QWidget* viewport = owner->Viewport() ? owner->Viewport() : owner;
  const QPoint origin = viewport->mapToGlobal(viewportPoint);
  // A divisor below 1 would divide by nothing.
  return new WindowScroller(owner, origin, directions & kBoth, std::max(speedDivisor, 1), intervalMs, scheduler);
}

WindowScroller* WindowScroller::Current() { return gCurrent; }

void WindowScroller::SetCursorSource(CursorSource source) { cursorSource() = std::move(source); }

QEvent::Type WindowScroller::EndedEventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

WindowScroller::WindowScroller(CScrollWndWidget* owner, QPoint origin, unsigned directions, int divisor,
                               int intervalMs, platform::ui::Scheduler& scheduler)
    // Not the owner's child: the scroller must outlive the owner's destruction long enough to end.
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      owner_(owner),
      origin_(origin),
      directions_(directions),
      divisor_(divisor),
      timer_(scheduler, intervalMs) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setGeometry(origin.x() - kMarkOffset, origin.y() - kMarkOffset, kMarkWindow, kMarkWindow);
  // The window is seen only where its mark is not pure red.
  const QImage mark = MarkBitmap(directions);
  setMask(QBitmap::fromImage(mark.createMaskFromColor(kMarkBackground, Qt::MaskInColor)));
  show();

  owner->setFocus();
  grabMouse();
  grabKeyboard();
  gCurrent = this;
  qApp->installEventFilter(this);
  // The owner going away ends the scroll: its ticks would reach nothing.
  connect(owner, &QObject::destroyed, this, [this] {
    owner_.clear();
    End();
  });

  const bool vertical = directions & kVertical, horizontal = directions & kHorizontal;
  for (int k = 0; k < kCursorKinds; ++k) {
    const auto kind = static_cast<CursorKind>(k);
    const bool wanted = kind == Neutral || ((kind == Up || kind == Down) && vertical) ||
                        ((kind == Left || kind == Right) && horizontal) || (kind >= UpLeft && vertical && horizontal);
    if (wanted) {
      cursors_[k] = QCursor(QPixmap::fromImage(CursorImage(kind, directions)), kCursorHotSpot.x(), kCursorHotSpot.y());
    }
  }
  MouseMovedTo(cursorNow());
  timer_.onTick = [this] { Tick(); };
  timer_.setEnabled(true);
}

WindowScroller::~WindowScroller() {
  if (!ended_) {
    qApp->removeEventFilter(this);
    releaseKeyboard();
    releaseMouse();
  }
  if (gCurrent == this) gCurrent = nullptr;
}

void WindowScroller::showCursor(CursorKind kind) {
  cursor_ = kind;
  if (cursors_[kind]) setCursor(*cursors_[kind]);
}

void WindowScroller::MouseMovedTo(QPoint screen) {
  speedX_ = speedY_ = 0;
  const int dx = screen.x() - origin_.x(), dy = screen.y() - origin_.y();
  const bool deadX = std::abs(dx) <= kDeadZone, deadY = std::abs(dy) <= kDeadZone;
  // Offset ÷ divisor, at least one pixel a tick.
  const auto speed = [this](int offset) {
    const int s = offset / divisor_;
    return s != 0 ? s : (offset > 0 ? 1 : -1);
  };
  if (directions_ == kBoth) {
    if (deadX && deadY) {
      showCursor(Neutral);
    } else if (deadY) {
      showCursor(dx <= 0 ? Left : Right);
      speedX_ = speed(dx);
    } else if (deadX) {
      showCursor(dy <= 0 ? Up : Down);
      speedY_ = speed(dy);
    } else {
      showCursor(dx <= 0 ? (dy <= 0 ? UpLeft : DownLeft) : (dy <= 0 ? UpRight : DownRight));
      speedX_ = speed(dx);
      speedY_ = speed(dy);
    }
    return;
  }
  if (directions_ == kVertical) {
    if (!deadX) moved_ = true;
    if (deadY) {
      showCursor(Neutral);
    } else {
      showCursor(dy <= 0 ? Up : Down);
      speedY_ = speed(dy);
    }
    return;
  }
  if (!deadY) moved_ = true;
  if (deadX) {
    showCursor(Neutral);
  } else {
    showCursor(dx <= 0 ? Left : Right);
    speedX_ = speed(dx);
  }
}

void WindowScroller::Tick() {
  if (ended_) return;
  CScrollWndWidget* owner = owner_.data();
  if (!owner) {
    End();
    return;
  }
  // Scrolling pauses while the pointer is outside the program's window.
  const QWidget* main = owner->window();
  if (!main || !main->frameGeometry().contains(cursorNow())) return;
  if (speedX_ == 0 && speedY_ == 0) return;
  moved_ = true;
  const CPoint old = owner->GetScrollPosition();
  const CPoint now{std::clamp(old.x + speedX_, 0, owner->GetScrollLimit(SB_HORZ)),
                   std::clamp(old.y + speedY_, 0, owner->GetScrollLimit(SB_VERT))};
  if (now == old) return;
  owner->ScrollToDevicePosition(now);
  owner->OnMScroll();
}

void WindowScroller::End() {
  if (ended_) return;
  ended_ = true;
  timer_.setEnabled(false);
  qApp->removeEventFilter(this);
  releaseKeyboard();
  releaseMouse();
  if (gCurrent == this) gCurrent = nullptr;
  unsetCursor();
  hide();
  if (owner_) QCoreApplication::postEvent(owner_.data(), new QEvent(EndedEventType()));
  deleteLater();
}

bool WindowScroller::eventFilter(QObject*, QEvent* event) {
  if (ended_) return false;
  switch (event->type()) {
    case QEvent::MouseMove:
      MouseMovedTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      End();
      return true;
    case QEvent::MouseButtonRelease:
      // A click without moving leaves the scroller running until the next click.
      if (moved_) End();
      return true;
    case QEvent::Wheel:
      // The wheel ends the scroll and reaches no window: it neither scrolls nor zooms the map.
      End();
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // The key goes on to its window; the scroll ends.
      End();
      return false;
    default:
      return false;
  }
}

void WindowScroller::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Dark));
}
