#pragma once
// The result list in a soft rounded frame: the list lies 18 px in from the left and top, the frame
// grows with the list (18 px above it, 22 below) and passes the list's events on in its own pixels.

#include "main/cartslist/torvel_cartslist.h"

#include <QImage>
#include <QWidget>

namespace cartslist {

class torvel_scartslist : public QWidget {
 public:
  static constexpr int kListInset = 18;   // the list's left and top, and its margin on the right
  static constexpr int kBelowList = 22;

  using Events = torvel_cartslist::Events;

  explicit torvel_scartslist(ListData data, QWidget* parent = nullptr);

  Events& events() { return events_; }
  torvel_cartslist& list() { return *list_; }

  void AddLines(const StringArray& sName, const StringArray& sCart, const VbArray<std::int32_t>& lImage,
                const VbArray<std::int32_t>& lIndex) {
    list_->AddLines(sName, sCart, lImage, lIndex);
  }
  void Clear() { list_->Clear(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void DrawFrame();

  torvel_cartslist* list_;
  Events events_;
  QImage drawing_;
  bool drawing_frame_ = false;
};

}  // namespace cartslist
