/*
 * Looks up an icon resource and sets it on a window, changing nothing unless the icon loads.
 */
#include "main/shell/mdlSet32bitIcon.h"

#include "platform/ui/resources.h"

#include <QIcon>
#include <QWidget>

namespace mdlSet32bitIcon {

bool SetWindowIcons(QWidget* window, std::string_view resourceName, bool owner) {
  if (!window) return false;
  const QString path = platform::ui::resourcePath(platform::ui::ResourceKind::Icon, resourceName);
  if (path.isEmpty()) return false;
  const QIcon icon(path);
  if (icon.isNull()) return false;
  if (owner) {
    // window() yields the enclosing window and its parentWidget() the owner, so the loop climbs to
    // the ownerless one.
    QWidget* top = window->window();
    while (top->parentWidget()) top = top->parentWidget()->window();
    top->setWindowIcon(icon);
  }
  window->setWindowIcon(icon);
  return true;
}

}  // namespace mdlSet32bitIcon
