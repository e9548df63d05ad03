#pragma once
// The result list's scrolling window: the framed list is dragged with the finger or the mouse,
// glides on after the release one pixel slower per 40 ms step, and scrolls faster the longer a
// scroll button is held. A press that stays within the drag threshold is a click on its entry.
// Glides and button scrolls run on timer steps, so every call returns at once.

#include "main/cartslist/torvel_scartslist.h"
#include "main/html/drag_scroll.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/scheduler.h"

#include <QWidget>

#include <functional>

namespace cartslist {

class torvel_scartslist_sc : public QWidget {
 public:
  struct Events {
    std::function<void(int index)> EntryClick;
    std::function<void()> ScrollStart;
    std::function<void()> ScrollStop;
  };

  static constexpr int kGlideStepMs = 40;
  static constexpr int kIndicatorWidth = 16;
  static constexpr int kIndicatorHeight = 18;
  static constexpr int kIndicatorMargin = 20;
  static constexpr int kIndicatorRight = 4;
  static constexpr float kGlidePress = -3200;  // the press point of a press during a glide: never a click

  torvel_scartslist_sc(ListData data, platform::ui::Scheduler& scheduler, double dragThreshold,
                       QWidget* parent = nullptr);
  ~torvel_scartslist_sc() override;

  Events& events() { return events_; }

  void AddLines(const StringArray& sName, const StringArray& sCart, const VbArray<std::int32_t>& lImage,
                const VbArray<std::int32_t>& lIndex);
  void Clear() { frame_->Clear(); }
  void ScrollUpStart();
  void ScrollDownStart();
  void ScrollUpStop() { state_.UpHeld = false; }
  void ScrollDownStop() { state_.DownHeld = false; }

  // Inside views for hosts and tests. The names of the state: ViewHeight is VisibleHeight,
  // ContentHeight SheetHeight, Fits ScrollLocked, Offset ScrollOffset.
  const html::DragScrollState& state() const { return state_; }
  torvel_scartslist& frame() { return *frame_; }
  QWidget& indicator() { return *pScroll_; }
  bool gliding() const { return gliding_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void measure();
  void Apply();
  int indicatorTop() const;
  void press(int index, const platform::ui::MouseEvent& e);
  void move(const platform::ui::MouseEvent& e);
  void release(int index, const platform::ui::MouseEvent& e);
  void glidePass();
  void glideCheck();
  void endGlide(bool resetSpeed);

  platform::ui::Scheduler& scheduler_;
  double threshold_;
  torvel_scartslist* frame_;
  platform::ui::PictureBox* pScroll_;
  Events events_;
  html::DragScrollState state_;
  html::ScrollButtonLoop buttonLoop_;
  bool gliding_ = false;
  bool stopRequest_ = false;
  platform::ui::Scheduler::TaskId glideTask_ = 0;
};

}  // namespace cartslist
