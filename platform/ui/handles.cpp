/*
 * Gives widgets and painters 32-bit ids from one counter and resolves them through one shared
 * table. An id looked up as the wrong kind finds an entry whose other pointer is null. Widget
 * entries leave on the destroyed signal, painter entries in the handle's destructor.
 */
#include "platform/ui/handles.h"

#include <QPointer>
#include <QWidget>

#include <unordered_map>

namespace platform::ui {
namespace {

struct Entry {
  QPointer<QWidget> widget;
  QPainter* painter = nullptr;
};

struct Registry {
  // Ids count up from 1 and wrap only after four billion registrations; 0 stays "none".
  std::uint32_t next = 1;
  std::unordered_map<std::uint32_t, Entry> byId;
  std::unordered_map<const QWidget*, std::uint32_t> byWidget;

  std::uint32_t take() {
    std::uint32_t id = next++;
    // After 0xFFFFFFFF the increment gives 0, which is skipped.
    if (next == 0) next = 1;
    return id;
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

std::uint32_t widgetHandle(QWidget* widget) {
  if (!widget) return 0;
  Registry& r = registry();
  if (auto it = r.byWidget.find(widget); it != r.byWidget.end()) return it->second;
  const std::uint32_t id = r.take();
  r.byId[id].widget = widget;
  r.byWidget[widget] = id;
  // The pointer serves only as a map key and is not dereferenced during destruction. Were its
  // entry left behind, a new widget at the same address would receive the old id.
  const QWidget* key = widget;
  QObject::connect(widget, &QObject::destroyed, [key, id] {
    registry().byId.erase(id);
    registry().byWidget.erase(key);
  });
  return id;
}

QWidget* widgetFromHandle(std::uint32_t id) {
  const Registry& r = registry();
  const auto it = r.byId.find(id);
  return it == r.byId.end() ? nullptr : it->second.widget.data();
}

PainterHandle::PainterHandle(QPainter& painter) : id_(registry().take()) { registry().byId[id_].painter = &painter; }

PainterHandle::~PainterHandle() { registry().byId.erase(id_); }

QPainter* painterFromHandle(std::uint32_t id) {
  const Registry& r = registry();
  const auto it = r.byId.find(id);
  return it == r.byId.end() ? nullptr : it->second.painter;
}

}  // namespace platform::ui
