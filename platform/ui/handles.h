#pragma once
// 32-bit ids for widgets and painters. Interfaces of the object model carry window and drawing
// handles as 32-bit integers; a pointer does not fit there and must never be guessed back from a
// number, so such values are ids from this registry. An id is never given out twice in a run: the
// id of a destroyed widget, or of a painter whose registration ended, resolves to nothing.
// UI thread only.

#include <cstdint>

class QPainter;
class QWidget;

namespace platform::ui {

// The widget's id, registering it on first request (0 for null). The entry goes when the widget
// is destroyed.
std::uint32_t widgetHandle(QWidget* widget);
// The living widget behind an id; null for 0, unknown and stale ids, and ids of painters.
QWidget* widgetFromHandle(std::uint32_t id);

// A painter's id for as long as this object lives (a painter lives only while it paints).
class PainterHandle {
 public:
  explicit PainterHandle(QPainter& painter);
  ~PainterHandle();
  PainterHandle(const PainterHandle&) = delete;
  PainterHandle& operator=(const PainterHandle&) = delete;

  std::uint32_t id() const { return id_; }

 private:
  std::uint32_t id_;
};

// The painter behind an id; null for unknown and ended ids, and ids of widgets.
QPainter* painterFromHandle(std::uint32_t id);

}  // namespace platform::ui
