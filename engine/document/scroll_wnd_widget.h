#pragma once
// CScrollWndWidget: CScrollWnd on a QWidget. The widget holds a viewport child (given by the
// derived window) and two platform scroll bars, lays them out from the model's bar state, and
// turns the bars' user actions into scroll codes for OnHScroll / OnVScroll.

#include "engine/document/scroll_wnd.h"
#include "platform/ui/scroll_bar.h"

#include <QWidget>

class CScrollWndWidget : public QWidget, public CScrollWnd {
 public:
  explicit CScrollWndWidget(QWidget* parent = nullptr);
  ~CScrollWndWidget() override;

  QWidget* Viewport() const { return viewport_; }
  platform::ui::ScrollBar& HorizontalBar() const { return *bars_[SB_HORZ]; }
  platform::ui::ScrollBar& VerticalBar() const { return *bars_[SB_VERT]; }

  // The bars' handlers: the model's OnScroll with the request in its direction's byte.
  virtual void OnHScroll(unsigned request) { OnScroll(HorizontalScrollCode(request), 0, TRUE); }
  virtual void OnVScroll(unsigned request) { OnScroll(VerticalScrollCode(request), 0, TRUE); }
  // A window scroller has moved the bars itself (and the pixels); the window catches up.
  virtual void OnMScroll() {}

 protected:
  // The derived window's viewport; it becomes this widget's child.
  void SetViewport(QWidget* viewport);

  void resizeEvent(QResizeEvent* event) override;
  void BarsChanged() override;
  int ScrollBarMetric() const override;
  void ScrollWindowContent(int dx, int dy) override;
  void UpdateWindowNow() override;

 private:
  void barAction(ScrollBarId bar, int action);
  void layoutChildren();

  QWidget* viewport_ = nullptr;
  platform::ui::ScrollBar* bars_[2];
  bool syncing_ = false;
};
