#include "platform/ui/repaint_lock.h"

#include <QObject>
#include <QWidget>

#include <unordered_map>

namespace platform::ui {
namespace {

struct Entry {
  int count = 0;
  QMetaObject::Connection destroyed;
};

// Lock counts of the widgets that hold a lock now; an entry goes when its count reaches 0 or the
// widget is destroyed, so a later widget at the same address starts unlocked.
std::unordered_map<const QWidget*, Entry>& locks() {
  static std::unordered_map<const QWidget*, Entry> map;
  return map;
}

}  // namespace

RepaintLock::RepaintLock(QWidget* widget) : widget_(widget) {
  if (!widget_) return;
  auto [it, fresh] = locks().try_emplace(widget_);
  if (fresh) {
    const QWidget* key = widget_;
    it->second.destroyed = QObject::connect(widget_, &QObject::destroyed, [key] { locks().erase(key); });
    widget_->setUpdatesEnabled(false);
  }
  ++it->second.count;
}

RepaintLock::~RepaintLock() {
  if (!widget_) return;
  auto it = locks().find(widget_);
  if (it == locks().end()) return;  // the widget died while locked
  if (--it->second.count > 0) return;
  QObject::disconnect(it->second.destroyed);
  locks().erase(it);
  // Turning updates on schedules one repaint of the whole widget.
  widget_->setUpdatesEnabled(true);
  widget_->update();
}

int RepaintLock::depth(const QWidget* widget) {
  const auto it = locks().find(widget);
  return it == locks().end() ? 0 : it->second.count;
}

}  // namespace platform::ui
