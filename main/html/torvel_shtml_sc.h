#pragma once
// The drag scroll container: a framed panel shown as a tall sheet in a window of fixed height,
// scrolled without scroll bars. The sheet follows the pointer while it is dragged and glides on
// after the release, one pixel slower per 40 ms step; held buttons scroll it faster the longer
// they are held; a small indicator on the right shows the position. Glides and button scrolls run
// on timer steps, so every call returns at once.

#include "main/html/drag_scroll.h"
#include "main/html/shell_services.h"
#include "main/html/torvel_shtml.h"

#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

namespace html {

class torvel_shtml_sc : public QWidget {
 public:
  struct Events {
    std::function<void(const std::string& href, const std::string& path)> HyperlinkClick;
    std::function<void()> ScrollStart;  // a release that ends a drag, before its glide
    std::function<void()> ScrollStop;   // the glide has ended
  };

  static constexpr int kGlideStepMs = 40;
  static constexpr int kIndicatorWidth = 16;
  static constexpr int kIndicatorHeight = 18;
  static constexpr int kIndicatorMargin = 20;  // the indicator's free run ends this far from top and bottom
  static constexpr int kIndicatorRight = 4;    // gap between the indicator and the sheet's right edge

  explicit torvel_shtml_sc(ShellServices& shell, QWidget* parent = nullptr);
  ~torvel_shtml_sc() override;

  Events& events() { return events_; }

  void LoadHTML(std::string_view sHTML, bool bAllImagesInCentre, int iTableBorderWidth, std::int64_t lCartIndex);
  std::int64_t GetCartIndex() const { return state_.CartIndex; }
  void ScrollUpStart();
  void ScrollUpStop() { state_.UpHeld = false; }
  void ScrollDownStart();
  void ScrollDownStop() { state_.DownHeld = false; }

  // Inside views for hosts and tests.
  const DragScrollState& state() const { return state_; }
  torvel_shtml& panel() { return *panel_; }
  QWidget& indicator() { return *pScroll_; }
  bool gliding() const { return gliding_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void measure();
  void ApplyScrollOffset();
  void placeSheet();  // the sheet and indicator at the current offset, whatever blocks drags
  int indicatorTop() const;

  void press(const platform::ui::MouseEvent& e);
  void move(const platform::ui::MouseEvent& e);
  void release(const platform::ui::MouseEvent& e);
  void glidePass();
  void glideCheck();
  void endGlide(bool resetSpeed);

  ShellServices& shell_;
  torvel_shtml* panel_;
  platform::ui::PictureBox* pScroll_;
  Events events_;
  DragScrollState state_;
  ScrollButtonLoop buttonLoop_;
  bool gliding_ = false;
  platform::ui::Scheduler::TaskId glideTask_ = 0;
};

}  // namespace html
