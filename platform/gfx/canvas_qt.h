#pragma once
// The toolkit forms of the canvas's pens, brushes, colours and fonts, for code that paints with a
// QPainter of its own.

#include "platform/gfx/canvas.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>

namespace platform::gfx {

QColor toQColor(Argb color);
QBrush toQBrush(const Brush& brush);
QPen toQPen(const Pen& pen);
QFont toQFont(const Font& font);

}  // namespace platform::gfx
