#include "main/shell/mdlSet32bitIcon.h"

#include <QFile>
#include <QIcon>
#include <QWidget>

namespace mdlSet32bitIcon {

bool SetWindowIcons(QWidget* window, std::string_view resourceName, bool owner) {
  if (!window) return false;
  QIcon icon;
  for (const char* ext : {".png", ".ico", ".svg"}) {
    const QString path = QStringLiteral(":/icons/") + QString::fromUtf8(resourceName.data(), resourceName.size()) + ext;
    if (QFile::exists(path)) {
      icon = QIcon(path);
      break;
    }
  }
  if (icon.isNull()) return false;
  if (owner) {
    QWidget* top = window->window();
    while (top->parentWidget()) top = top->parentWidget()->window();
    top->setWindowIcon(icon);
  }
  window->setWindowIcon(icon);
  return true;
}

}  // namespace mdlSet32bitIcon
