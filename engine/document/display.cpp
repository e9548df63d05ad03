/*
 * Answers display queries from an installed source if there is one, else from Qt's primary screen,
 * else from the struct's defaults.
 */
#include "engine/document/display.h"

#include <QGuiApplication>
#include <QScreen>

namespace VTXGlobalNS {

namespace {

DisplaySource& installed() {
  static DisplaySource source;
  return source;
}

}  // namespace

DisplayInfo CurrentDisplay() {
  if (installed()) return installed()();
  DisplayInfo info;
  // The cast fails both when no application exists and when it is a plain QCoreApplication, which
  // has no screens.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return info;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return info;
  info.dpiX = screen->logicalDotsPerInchX();
  info.dpiY = screen->logicalDotsPerInchY();
  info.width = screen->size().width();
  info.height = screen->size().height();
  info.depth = screen->depth();
  return info;
}

void SetDisplaySource(DisplaySource source) { installed() = std::move(source); }

}  // namespace VTXGlobalNS
