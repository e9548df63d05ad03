/*
 * Joins the scroll model to Qt: a resize feeds SetWindowSize, and the model's hooks move the
 * viewport's pixels, repaint it and set the two scroll bars. User actions go the other way, from
 * barAction through OnHScroll or OnVScroll to the model, whose position is then written back to
 * the slider. In this class bars_ holds the bar widgets, while the model's own bar state is read
 * through GetBar.
 */
#include "engine/document/scroll_wnd_widget.h"

#include <QResizeEvent>
#include <QStyle>

CScrollWndWidget::CScrollWndWidget(QWidget* parent) : QWidget(parent) {
  bars_[SB_HORZ] = new platform::ui::ScrollBar(Qt::Horizontal, this);
  bars_[SB_VERT] = new platform::ui::ScrollBar(Qt::Vertical, this);
  for (ScrollBarId id : {SB_HORZ, SB_VERT}) {
    platform::ui::ScrollBar* bar = bars_[id];
    bar->hide();
    QObject::connect(bar, &QAbstractSlider::actionTriggered, this, [this, id](int action) { barAction(id, action); });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, this, [this, id] {
      // Calls through a pointer to a virtual member still reach a derived override. The model
      // moves nothing for these two requests; they tell a handler that the drag has ended.
      const auto handler = id == SB_HORZ ? &CScrollWndWidget::OnHScroll : &CScrollWndWidget::OnVScroll;
      (this->*handler)(SB_THUMBPOSITION);
      (this->*handler)(SB_ENDSCROLL);
    });
  }
}

CScrollWndWidget::~CScrollWndWidget() = default;

void CScrollWndWidget::SetViewport(QWidget* viewport) {
  viewport_ = viewport;
  viewport_->setParent(this);
  // Keeps the bars above the viewport where they overlap. The pointer must not be null, as it is
  // used without a check.
  viewport_->lower();
  layoutChildren();
}

void CScrollWndWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SetWindowSize({event->size().width(), event->size().height()});
}

int CScrollWndWidget::ScrollBarMetric() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

void CScrollWndWidget::barAction(ScrollBarId id, int action) {
  if (syncing_) return;
  platform::ui::ScrollBar* bar = bars_[id];
  unsigned request = SB_ENDSCROLL;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: request = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: request = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: request = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: request = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: request = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: request = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove:
      SetTrackPosition(id, bar->sliderPosition());
      request = SB_THUMBTRACK;
      break;
    default: return;
  }
  if (id == SB_HORZ) {
    OnHScroll(request);
  } else {
    OnVScroll(request);
  }
  // The model decides where the bar ends; the slider applies this position after the signal.
  bar->setSliderPosition(GetBar(id).position);
}

void CScrollWndWidget::BarsChanged() {
  syncing_ = true;
  CSize total, page, line;
  GetScrollSizes(total, page, line);
  const std::int32_t lines[2] = {line.cx, line.cy};
  for (ScrollBarId id : {SB_HORZ, SB_VERT}) {
    const ScrollBarState& state = GetBar(id);
    platform::ui::ScrollBar* bar = bars_[id];
    const QSignalBlocker quiet(bar);
    // The range goes first because setValue clamps to the range in force. The blocked signals and
    // syncing_ keep these changes from coming back as user actions.
    bar->setRange(0, GetScrollLimit(id));
    bar->setLargeChange(std::max(state.page, 1));
    bar->setSmallChange(std::max(lines[id], 1));
    bar->setValue(state.position);
    bar->setVisible(state.shown);
  }
  syncing_ = false;
  layoutChildren();
}

void CScrollWndWidget::layoutChildren() {
  const CSize client = GetClientSize();
  const CSize extent = GetScrollBarSizes();
  if (viewport_) viewport_->setGeometry(0, 0, client.cx, client.cy);
  // With both bars 17 thick in a 400 × 300 window, the viewport gets 383 × 283, this bar starts at
  // y 283 and the other at x 383; the 17 × 17 corner stays uncovered.
  bars_[SB_HORZ]->setGeometry(0, client.cy, client.cx, extent.cy);
  bars_[SB_VERT]->setGeometry(client.cx, 0, extent.cx, client.cy);
}

void CScrollWndWidget::ScrollWindowContent(int dx, int dy) {
  if (viewport_) viewport_->scroll(dx, dy);
}

void CScrollWndWidget::UpdateWindowNow() {
  // repaint() draws at once, where update() would wait for the event loop.
  if (viewport_ && viewport_->isVisible()) viewport_->repaint();
}
