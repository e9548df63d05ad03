// The resource pictures of the program, by family. A state picture's last digit is its state
// ("0" released, "1" pressed or on, "3" disabled); each family draws all of its states from one
// function, so that the states differ only where they should.

#include <QLinearGradient>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <functional>
#include <map>

#include "tools/pictures/pictures.h"

namespace pictures {

namespace {

using namespace look;

constexpr double kPi = 3.14159265358979323846;

QString ru(const char* utf8) { return QString::fromUtf8(utf8); }

// Any digit other than 1 or 3 counts as released, 2 included. Whether a name with that digit
// exists at all is decided by the table, which is why ORGBACK2 is refused there and does not come
// out as a released button.
State stateOf(char digit) { return digit == '1' ? State::Pressed : digit == '3' ? State::Disabled : State::Normal; }

// ---- map buttons: a round-cornered light key over the map's ground with its glyph ------------
QImage mapButton(const std::string& glyphName, int w, int h, State s) {
  // The ground is opaque, so the antialiased corners of the key blend into the map's colour and
  // need no transparency.
  QImage img = canvas(w, h, kMapPaper);
  QPainter p(&img);
  prepare(p);
  // More room is left below than above for the drop shadow, which buttonFace sets 1.5 lower: at 52
  // × 52 the face spans 2.5 to 47.5 and the shadow reaches 49.
  const QRectF face(3, 2.5, w - 6, h - 7);
  buttonFace(p, face, 10, kFace, s);
  // The content moves down one pixel with a pressed face, so that glyph and face seem to sink
  // together. The other buttons that take a shift do the same.
  const double shift = s == State::Pressed ? 1 : 0;
  drawGlyph(p, glyphName, QRectF(w * 0.3, h * 0.27 + shift, w * 0.4, h * 0.36), inkFor(s, kBlue.darker(130)));
  return img;
}

// ---- request form buttons: Send (paper plane) and Cancel ------------------------------------
const QColor kRequestForm(230, 224, 232);  // the request form's own background

// Both buttons share one layout and differ in tint, ink, glyph and text. The green face makes
// buttonFace derive its lower and edge colours from the tint, while kFace takes the fixed palette;
// disabled, both turn grey and get the dim ink.
QImage formButton(bool send, int w, int h, State s) {
  QImage img = canvas(w, h, kRequestForm);
  QPainter p(&img);
  prepare(p);
  const QColor face = send ? QColor(120, 196, 120) : kFace;
  buttonFace(p, QRectF(4, 4, w - 8, h - 10), 12, face, s);
  const double shift = s == State::Pressed ? 1 : 0;
  const QColor ink = inkFor(s, send ? QColor(20, 70, 24) : kInk);
  drawGlyph(p, send ? "paper-plane" : "times", QRectF(16, 20 + shift, 22, 20), ink);
  // The text starts at 42, right of the glyph's box that ends at 38, and stops 12 pixels before
  // the right edge. Size 21 is an upper limit, as caption shrinks a longer text to fit.
  caption(p, QRectF(42, 10 + shift, w - 54, h - 22), send ? ru("Отправить") : ru("Отмена"), ink, 21);
  return img;
}

// ---- card pane, keyboard and photo buttons: PNG state pictures with transparent corners ------
QImage paneButton(const QString& text, const std::string& glyphName, bool glyphFirst, int w, int h, State s) {
  QImage img = canvas(w, h, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  buttonFace(p, QRectF(3, 3, w - 6, h - 8), 12, kFace, s);
  const double shift = s == State::Pressed ? 1 : 0;
  const QColor ink = inkFor(s);
  // Without a text the glyph stands alone in a larger box measured in shares of the picture, and
  // glyphFirst has no effect.
  if (text.isEmpty()) {
    drawGlyph(p, glyphName, QRectF(w * 0.28, h * 0.26 + shift, w * 0.44, h * 0.38), inkFor(s, kBlue.darker(130)));
    return img;
  }
  const double g = 22;
  // The glyph's box is 17.6 wide and keeps 14 pixels from its side: at a width of 134 it starts at
  // 14, or at 102.4 when it comes last.
  const double gx = glyphFirst ? 14 : w - 14 - g * 0.8;
  drawGlyph(p, glyphName, QRectF(gx, (h - 5) / 2.0 - g / 2 + shift, g * 0.8, g), inkFor(s, kBlue.darker(130)));
  // Both text boxes are centred on (h - 5) / 2, the same line as the glyph, so change the two
  // together. At a width of 134 the text gets 36 to 124 after a leading glyph, and 10 to 98.4
  // before a trailing one.
  const QRectF textBox = glyphFirst ? QRectF(gx + g, 8 + shift, w - gx - g - 10, h - 21) : QRectF(10, 8 + shift, gx - 14, h - 21);
  caption(p, textBox, text, ink, 21);
  return img;
}

QImage keyboardButton(int w, int h, State s) {
  QImage img = canvas(w, h, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  // The face is drawn as released in both states: "on" is shown by the orange tint and the inner
  // outline, not by the darkened, shadowless face that State::Pressed would give.
  buttonFace(p, QRectF(3, 3, w - 6, h - 8), 12, s == State::Pressed ? QColor(255, 214, 150) : kFace, State::Normal);
  if (s == State::Pressed) {  // "on" while the keyboard is shown: a lit face with a sunk look
    QPainterPath inner;
    inner.addRoundedRect(QRectF(5, 5, w - 10, h - 12), 10, 10);
    p.setPen(QPen(QColor(200, 120, 30), 2));
    // Draws an outline alone, because the painter still has its default empty brush; buttonFace
    // restores whatever it sets.
    p.drawPath(inner);
  }
  drawGlyph(p, "keyboard-o", QRectF(16, 17, 44, 30), kInk);
  caption(p, QRectF(66, 10, w - 78, h - 23), ru("Клавиатура"), kInk, 20);
  return img;
}

QImage searchFrame(int w, int h) {
  QImage img = canvas(w, h, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  // The text box (18, 12, 392 × 29) lies inside a white field.
  QPainterPath shadow;
  // The shadow reaches down to h - 3 and the field drawn over it to h - 6, so three pixels of
  // shadow stay visible along the bottom.
  shadow.addRoundedRect(QRectF(4, 5, w - 8, h - 8), 14, 14);
  p.fillPath(shadow, QColor(0, 0, 0, 36));
  QPainterPath field;
  field.addRoundedRect(QRectF(4, 3, w - 8, h - 9), 14, 14);
  // The gradient starts and ends at the field's own top and bottom. The grey fades out in the
  // first quarter, which makes the field look slightly hollow.
  QLinearGradient g(0, 3, 0, h - 6);
  g.setColorAt(0, QColor(236, 240, 240));
  g.setColorAt(0.25, Qt::white);
  g.setColorAt(1, Qt::white);
  p.fillPath(field, g);
  // The field's right end, beside the text box, is a blue cap with a white magnifier.
  p.save();
  // The clip cuts the square cap to the field's rounded corners. It is undone by the restore
  // below, before the outline is drawn, which would otherwise lose its outer half.
  p.setClipPath(field);
  QLinearGradient cap(0, 3, 0, h - 6);
  cap.setColorAt(0, kBlue.lighter(125));
  cap.setColorAt(1, kBlue);
  // 410 is where the text box ends (18 + 392), so the cap stays clear of the typed text. The
  // picture must be wider than that for a cap to appear.
  p.fillRect(QRectF(410, 0, w - 410, h), cap);
  p.restore();
  drawGlyph(p, "search", QRectF(411.5, 17, 11, 13), Qt::white);
  p.setPen(QPen(kEdge, 1.5));
  // The outline comes after the cap, which would otherwise cover its right end.
  p.drawPath(field);
  return img;
}

// The two states differ by the tick alone; box and text stay in place, so nothing jumps when one
// picture replaces the other.
QImage photoAuto(bool on, int w, int h) {
  QImage img = canvas(w, h, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  QPainterPath box;
  box.addRoundedRect(QRectF(2, 3, 20, 20), 4, 4);
  p.fillPath(box, Qt::white);
  p.setPen(QPen(QColor(70, 56, 96), 1.5));
  p.drawPath(box);
  if (on) drawGlyph(p, "check", QRectF(4, 6, 16, 14), kGreen);
  const QRectF text(30, 2, w - 32, h - 4);
  // A dark copy one pixel lower lies under the light text and gives it an edge on whatever ground
  // shows through. Both copies use the same size and alignment, so they shrink alike.
  p.fillPath(captionPath(text.translated(0, 1), ru("Загружать автоматически"), 17, true, Qt::AlignLeft | Qt::AlignVCenter),
             QColor(64, 48, 84));
  caption(p, text, ru("Загружать автоматически"), QColor(250, 248, 252), 17, true, Qt::AlignLeft | Qt::AlignVCenter);
  return img;
}

QImage photoDownload(bool pressed, int w, int h) {
  QImage img = canvas(w, h, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  // White ink needs a dark face, so the tint is kBlue, and buttonFace derives the lower and edge
  // colours from it. The table offers no disabled state for this button.
  buttonFace(p, QRectF(3, 3, w - 6, h - 8), 12, kBlue, pressed ? State::Pressed : State::Normal);
  const double shift = pressed ? 1 : 0;
  drawGlyph(p, "download", QRectF(14, 17 + shift, 20, 20), Qt::white);
  caption(p, QRectF(38, 9 + shift, w - 46, h - 22), ru("Загрузить"), Qt::white, 19);
  return img;
}

QImage progressCell(bool done, int w, int h) {
  QImage img = canvas(w, h, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  // The fill and the outline are derived from this one colour, so a further kind of cell needs no
  // more than another value here.
  const QColor c = done ? kGreen : QColor(170, 170, 176);
  QPainterPath cell;
  cell.addRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 6, 6);
  QLinearGradient g(0, 0, w, 0);
  g.setColorAt(0, c.lighter(125));
  g.setColorAt(1, c.darker(110));
  p.fillPath(cell, g);
  p.setPen(QPen(c.darker(140), 1));
  p.drawPath(cell);
  p.fillRect(QRectF(5, 5, 4, h - 10), QColor(255, 255, 255, 90));
  return img;
}

// ---- photo viewer --------------------------------------------------------------------------
QImage photoViewer(int w, int h) {
  QImage img = canvas(w, h, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  QPainterPath body;
  body.addRoundedRect(QRectF(0, 0, w, h), 12, 12);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(176, 156, 202));
  g.setColorAt(1, QColor(124, 104, 152));
  p.fillPath(body, g);
  // Decorative tiles: faint squares in a diagonal rhythm, kept clear of the photo panel.
  p.setClipPath(body);
  // The + 1 covers the remainder of the integer division: a height of 100 gives 3 rows, at 4, 40
  // and 76. Tiles that run over the edge are cut by the clip.
  for (int row = 0; row < h / 36 + 1; ++row)
    for (int col = 0; col < w / 36 + 1; ++col) {
      const QRectF tile(col * 36 + 4, row * 36 + 4, 28, 28);
      // One column to the right adds 3 and one row down adds 7, together 10, so a tile has the
      // same tint as its diagonal neighbour. The tint runs from 0 to 4, which makes the alpha 6 to
      // 26.
      const int tint = (row * 7 + col * 3) % 5;
      p.fillRect(tile, QColor(255, 255, 255, 6 + tint * 5));
    }
  // The clip has done its work for the tiles; left on, it would also cut the outer half of the
  // border drawn at the end.
  p.setClipping(false);
  // The thumbnail column's well.
  QPainterPath well;
  // The well has the picture's full height, so its rounded ends touch the top and bottom edges. It
  // spans 18 to 128 across.
  well.addRoundedRect(QRectF(18, 0, 110, h), 8, 8);
  p.fillPath(well, QColor(70, 50, 100, 60));
  // The close mark near the top right corner (hit area 810, 5, 44 × 43).
  const QRectF close(812, 7, 40, 39);
  // The light spot sits up and to the left of the disc's centre, which makes the disc look domed.
  // The other round marks here shift their gradients in the same direction.
  QRadialGradient rg(close.center() - QPointF(6, 6), 26);
  rg.setColorAt(0, kRed.lighter(130));
  rg.setColorAt(1, kRed.darker(115));
  p.setBrush(rg);
  p.setPen(QPen(QColor(255, 255, 255, 200), 2));
  p.drawEllipse(close);
  drawGlyph(p, "times", close.adjusted(11, 11, -11, -11), Qt::white);
  p.setPen(QPen(QColor(255, 255, 255, 60), 1));
  // The red gradient is still the brush at this point; without clearing it, drawPath would flood
  // the whole viewer with it.
  p.setBrush(Qt::NoBrush);
  p.drawPath(body);
  return img;
}

QImage photoStrip(bool up, int w, int h) {
  QImage img = canvas(w, h, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  QPainterPath strip;
  strip.addRoundedRect(QRectF(0, 0, w, h), 6, 6);
  QLinearGradient g(0, 0, 0, h);
  // The lower strip has the upper one's gradient turned over, so the two mirror each other.
  g.setColorAt(0, up ? QColor(150, 128, 180) : QColor(120, 100, 150));
  g.setColorAt(1, up ? QColor(120, 100, 150) : QColor(150, 128, 180));
  p.fillPath(strip, g);
  p.setPen(QPen(QColor(255, 255, 255, 90), 1));
  p.drawPath(strip);
  // The arrow is centred across the strip but has a fixed height range, 5 to 20, so the strip must
  // be taller than 20 pixels.
  drawGlyph(p, up ? "chevron-up" : "chevron-down", QRectF(w / 2.0 - 9, 5, 18, 15), Qt::white);
  return img;
}

QImage photoBorder(int w, int h) {
  QImage img = canvas(w, h, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  // Six faint layers lie on top of one another. The last, at i = 1, is the largest, with a margin
  // of 0.5 at the sides; the first, at i = 6, has a margin of 3. The rim is thus covered once, at
  // about 5%, and the inside six times, at about 29%.
  for (int i = 6; i >= 1; --i) {  // a soft shadow, widest and faintest outside
    QPainterPath s;
    s.addRoundedRect(QRectF(i * 0.5, i * 0.5 + 2, w - i, h - i - 2), 6 + i, 6 + i);
    p.fillPath(s, QColor(40, 20, 60, 14));
  }
  QPainterPath panel;
  // The panel hides the middle of the stacked shadows, and what is left showing is the rim around
  // it. It sits higher than the shadows, so more of them shows below.
  panel.addRoundedRect(QRectF(5, 3, w - 10, h - 9), 5, 5);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, QColor(240, 238, 244));
  p.fillPath(panel, g);
  p.setPen(QPen(QColor(200, 192, 212), 1));
  p.drawPath(panel);
  return img;
}

QImage photoSave(int w, int h) {
  QImage img = canvas(w, h, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  QPainterPath face;
  face.addRoundedRect(QRectF(2, 2, w - 4, h - 4), 10, 10);
  // The face is partly transparent (210 of 255), so the ground behind the button tints it
  // slightly.
  p.fillPath(face, QColor(255, 255, 255, 210));
  p.setPen(QPen(QColor(90, 70, 120), 1.5));
  p.drawPath(face);
  drawGlyph(p, "floppy-o", QRectF(11, 11, w - 22, h - 22), QColor(70, 52, 102));
  return img;
}

// ---- card page ------------------------------------------------------------------------------
// A round coloured badge with a white glyph, on the page's white ground.
QImage cardIcon(const std::string& glyphName, QColor colour, int w, int h) {
  QImage img = canvas(w, h, kPaper);
  QPainter p(&img);
  prepare(p);
  const QRectF disc(2, 2, w - 4, h - 4);
  // The light spot is shifted by a fixed (5, 6), while the radius grows with the width. Beyond the
  // radius the gradient goes on with its last, darker colour.
  QRadialGradient g(disc.center() - QPointF(5, 6), w * 0.7);
  g.setColorAt(0, colour.lighter(135));
  g.setColorAt(1, colour.darker(110));
  p.setBrush(g);
  p.setPen(QPen(colour.darker(135), 1));
  p.drawEllipse(disc);
  drawGlyph(p, glyphName, disc.adjusted(7, 7, -7, -7), Qt::white);
  return img;
}

// ICQ's mark: a flower of seven petals, one of them red; the icon set has none.
QImage icqIcon(int w, int h) {
  QImage img = canvas(w, h, kPaper);
  QPainter p(&img);
  prepare(p);
  const QPointF c(w / 2.0, h / 2.0);
  for (int i = 0; i < 7; ++i) {
    // Each petal is drawn pointing up in its own turned coordinates, 360 / 7 or about 51.4 degrees
    // apart. Without the save and restore the turns and shifts would add up from petal to petal.
    // The red one, i = 0, is not turned and points straight up.
    p.save();
    p.translate(c);
    p.rotate(i * 360.0 / 7);
    QRadialGradient g(QPointF(0, -9), 7);
    const QColor petal = i == 0 ? QColor(220, 50, 40) : QColor(90, 176, 60);
    g.setColorAt(0, petal.lighter(130));
    g.setColorAt(1, petal);
    p.setBrush(g);
    p.setPen(QPen(petal.darker(140), 0.8));
    // A petal reaches 9.5 + 6.4 = 15.9 from the centre, so a picture under 32 pixels in either
    // direction cuts petals off.
    p.drawEllipse(QPointF(0, -9.5), 4.6, 6.4);
    p.restore();
  }
  p.setBrush(QColor(250, 220, 60));
  p.setPen(QPen(QColor(180, 140, 20), 0.8));
  // The yellow centre is drawn last, over the inner ends of the petals.
  p.drawEllipse(c, 4, 4);
  return img;
}

QImage separator(int w, int h) {
  QImage img = canvas(w, h, kPaper);
  QPainter p(&img);
  prepare(p);
  for (int i = 0; i < 3; ++i) {
    // The dots sit at -14, 0 and +14 from the middle, so the row is 35 pixels wide whatever the
    // width of the picture.
    const QPointF centre(w / 2.0 + (i - 1) * 14, h / 2.0);
    QRadialGradient g(centre - QPointF(1, 1), 5);
    g.setColorAt(0, QColor(200, 204, 206));
    g.setColorAt(1, QColor(140, 146, 150));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, 3.5, 3.5);
  }
  return img;
}

QImage editButton(int w, int h) {
  QImage img = canvas(w, h, kPaper);
  QPainter p(&img);
  prepare(p);
  // There is one picture for this button, without states, so the face is fixed at State::Normal.
  buttonFace(p, QRectF(2, 2, w - 4, h - 6), 9, QColor(250, 248, 236), State::Normal);
  drawGlyph(p, "pencil", QRectF(14, 11, 20, 20), kBlue);
  caption(p, QRectF(42, 6, w - 52, h - 14), ru("Править карточку"), kInk, 18);
  return img;
}

// The weekday badges: a working day a solid blue plate, a day off a red plate with a light
// border and hatching, so that the two differ in form as well as in colour.
QImage dayBadge(int day, bool working, int w, int h) {
  // Indexed by day - 1, so day must be 1 (Monday) to 7 (Sunday); any other value reads outside the
  // array. The table passes 1 to 7.
  static const char* kDays[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
  QImage img = canvas(w, h, kPaper);
  QPainter p(&img);
  prepare(p);
  const QRectF plate(1, 1, w - 2, h - 2);
  QPainterPath body;
  body.addRoundedRect(plate, 5, 5);
  const QColor c = working ? kBlue : kRed;
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, c.lighter(118));
  g.setColorAt(1, c.darker(108));
  p.fillPath(body, g);
  if (!working) {
    p.save();
    p.setClipPath(body);
    p.setPen(QPen(QColor(255, 255, 255, 50), 2));
    // Each line climbs at 45 degrees from the bottom edge to the top one. Starting at -h lets the
    // lines cover the upper left part too: at 32 × 24 x runs from -24 to 30, ten lines, cut to the
    // plate by the clip.
    for (int x = -h; x < w; x += 6) p.drawLine(QPointF(x, h), QPointF(x + h, 0));
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 170), 1.2));
    p.drawRoundedRect(plate.adjusted(2, 2, -2, -2), 3, 3);
  }
  p.setPen(QPen(c.darker(140), 1));
  // The outline goes over the hatching of a day off, and the empty brush keeps it from covering
  // the plate.
  p.setBrush(Qt::NoBrush);
  p.drawPath(body);
  caption(p, plate, ru(kDays[day - 1]), Qt::white, 14);
  return img;
}

// Half of a picture of 38 × 38 drawn by `whole`: the upper or the lower 19 rows.
QImage half(const std::function<void(QPainter&, QRectF)>& whole, bool upper, int w, int h) {
  QImage img = canvas(w, h, kPaper);
  QPainter p(&img);
  prepare(p);
  // Both halves draw the whole picture and let the image's edges cut it. For 38 × 19 the lower
  // half is moved up by 19, so row 19 of the whole lands on row 0 and the two pieces join without
  // a seam.
  p.translate(0, upper ? 0 : -h);
  whole(p, QRectF(0, 0, w, h * 2));
  return img;
}

void clockPicture(QPainter& p, QRectF box) {
  // The face is a fixed 28 pixels across, centred in the whole box. In a box of 38 × 38 it spans 5
  // to 33, so the seam between the halves runs through its middle.
  const QRectF face = QRectF(box.center().x() - 14, box.center().y() - 14, 28, 28);
  p.setBrush(QColor(236, 240, 252));
  p.setPen(QPen(QColor(0x44, 0x5c, 0xb2), 1));
  p.drawEllipse(face);
  drawGlyph(p, "clock-o", face, QColor(0x44, 0x5c, 0xb2));
}

void cupPicture(QPainter& p, QRectF box) {
  const QColor red(0xc9, 0x28, 0x2d);
  // The cup sits below the middle to leave room for the steam: in a box 38 high it takes rows 15
  // to 33, and the steam rises from 13 to 4. The seam at 19 therefore cuts the cup and not the
  // steam.
  drawGlyph(p, "coffee", QRectF(box.center().x() - 14, box.center().y() - 4, 28, 18), red);
  // Steam: three soft waves over the cup.
  p.setPen(QPen(QColor(160, 160, 170), 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    const double x = box.center().x() - 8 + i * 6;
    QPainterPath wave(QPointF(x, box.center().y() - 6));
    // The two control points lie 3 pixels to either side of x, which bends the line into an S that
    // ends straight above its start.
    wave.cubicTo(x - 3, box.center().y() - 9, x + 3, box.center().y() - 11, x, box.center().y() - 15);
    p.drawPath(wave);
  }
}

// ---- keyboard -------------------------------------------------------------------------------
const QColor kKeyboardBack(64, 80, 92);

// Draws the plate shared by the keys, then hands the face's rectangle to `mark` for whatever sign
// the key carries. An empty `mark`, the default, leaves the key plain.
QImage key(int w, int h, bool pressed, const std::function<void(QPainter&, QRectF)>& mark = {}) {
  QImage img = canvas(w, h, kKeyboardBack);
  QPainter p(&img);
  prepare(p);
  const QRectF face(2, 2, w - 4, h - 4);
  QPainterPath body;
  body.addRoundedRect(face, 8, 8);
  // A released key is lighter at the top and a pressed one at the bottom, which makes it look
  // sunk.
  const QColor top = pressed ? kKeyPressed : kKeyFace.lighter(135);
  const QColor bottom = pressed ? kKeyPressed.lighter(140) : kKeyFace;
  // The gradient runs straight down, so each row across the middle of a plain key has a single
  // colour. The test of KB0 relies on this.
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillPath(body, g);
  p.setPen(QPen(pressed ? QColor(110, 200, 140) : QColor(34, 44, 52), pressed ? 2 : 1.2));
  p.drawPath(body);
  p.setPen(QPen(QColor(255, 255, 255, pressed ? 80 : 45), 1));
  p.drawRoundedRect(face.adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
  // Calling an empty std::function throws, so it is tested first. The sign comes last to lie over
  // the face and its lines.
  if (mark) mark(p, face);
  return img;
}

void backspaceMark(QPainter& p, QRectF face) {
  const QPointF c = face.center();
  // A five-sided sign with its point to the left, 48 × 28 around the key's centre. The sizes are
  // fixed, so the key's face must be larger than that.
  QPainterPath sign;
  sign.moveTo(c.x() - 24, c.y());
  sign.lineTo(c.x() - 10, c.y() - 14);
  sign.lineTo(c.x() + 24, c.y() - 14);
  sign.lineTo(c.x() + 24, c.y() + 14);
  sign.lineTo(c.x() - 10, c.y() + 14);
  sign.closeSubpath();
  p.setPen(QPen(QColor(240, 240, 240), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(sign);
  // The cross is centred 6 pixels right of the key's centre, because the point takes up the left
  // part of the sign.
  drawGlyph(p, "times", QRectF(c.x() - 3, c.y() - 8, 18, 16), QColor(240, 240, 240));
}

// A small sign in the key's upper left corner; the program writes the key's caption itself.
std::function<void(QPainter&, QRectF)> cornerSign(const std::string& glyphName) {
  // The name is captured by copy: the function runs when a picture is drawn, long after the
  // argument of this call is gone.
  return [glyphName](QPainter& p, QRectF face) {
    drawGlyph(p, glyphName, QRectF(face.left() + 7, face.top() + 6, 14, 14), QColor(255, 255, 255, 150));
  };
}

QImage keyboardBack(int w, int h) {
  QImage img = canvas(w, h, QColor(238, 237, 227));
  QPainter p(&img);
  prepare(p);
  QPainterPath body;
  body.addRoundedRect(QRectF(1, 1, w - 2, h - 2), 14, 14);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, kKeyboardBack.lighter(112));
  g.setColorAt(1, kKeyboardBack.darker(112));
  p.fillPath(body, g);
  // The key rows sit on a slightly darker bed: digits at 24, letters 104 … 296, the bottom row 312.
  for (const QRectF bed : {QRectF(16, 20, w - 32, 72), QRectF(16, 100, w - 32, 200), QRectF(16, 308, w - 32, 72)}) {
    // The beds span rows 20 to 92, 100 to 300 and 308 to 380, so strips of the back 8 pixels high
    // show between them. Heights and positions are fixed and just the width follows the picture,
    // which must be taller than 380.
    QPainterPath b;
    b.addRoundedRect(bed, 8, 8);
    p.fillPath(b, kKeyboardBack.darker(108));
  }
  p.setPen(QPen(QColor(30, 38, 44), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(body);
  return img;
}

// ---- informers -------------------------------------------------------------------------------
QImage flag(const std::string& code, int w, int h) {
  QImage img = canvas(w, h, QColor(220, 230, 228));
  QPainter p(&img);
  prepare(p);
  const QRectF f(2, 3, w - 4, h - 6);
  p.save();
  // The clip holds in everything the branches draw, such as the thick diagonals of GBP, whose ends
  // would stick out past the corners.
  p.setClipRect(f);
  if (code == "USD") {
    // Thirteen stripes, with red on the even numbers, so both the first and the last are red. Each
    // is half a pixel too tall and the next one covers the excess, which prevents pale seams where
    // antialiased edges meet.
    for (int i = 0; i < 13; ++i) p.fillRect(QRectF(f.left(), f.top() + i * f.height() / 13, f.width(), f.height() / 13 + 0.5), i % 2 ? Qt::white : QColor(178, 34, 52));
    // The canton is as high as seven of the thirteen stripes, so its lower edge falls on a
    // stripe's edge.
    const QRectF canton(f.left(), f.top(), f.width() * 0.42, f.height() * 7 / 13);
    p.fillRect(canton, QColor(60, 59, 110));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Sixteen dots stand in for the stars; odd rows are shifted by 1.5 to stagger them.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) p.drawEllipse(QPointF(canton.left() + 2.5 + c * 4.5 + (r % 2) * 1.5, canton.top() + 2.3 + r * 4.3), 0.9, 0.9);
  } else if (code == "EUR") {
    p.fillRect(f, QColor(0, 51, 153));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 204, 0));
    for (int i = 0; i < 12; ++i) {
      // The steps are pi / 6, or 30 degrees, so the twelve dots close the circle evenly.
      const double a = i * kPi / 6;
      p.drawEllipse(QPointF(f.center().x() + std::cos(a) * 9.5, f.center().y() + std::sin(a) * 9.5), 1.4, 1.4);
    }
  } else if (code == "GBP") {
    p.fillRect(f, QColor(1, 33, 105));
    // The order makes the pattern: white diagonals 6 wide, red ones 2 wide on them, then the white
    // upright cross 10 wide, which covers the diagonals in the middle, and the red cross 6 wide on
    // top.
    p.setPen(QPen(Qt::white, 6));
    p.drawLine(f.topLeft(), f.bottomRight());
    p.drawLine(f.bottomLeft(), f.topRight());
    p.setPen(QPen(QColor(200, 16, 46), 2));
    p.drawLine(f.topLeft(), f.bottomRight());
    p.drawLine(f.bottomLeft(), f.topRight());
    p.fillRect(QRectF(f.center().x() - 5, f.top(), 10, f.height()), Qt::white);
    p.fillRect(QRectF(f.left(), f.center().y() - 5, f.width(), 10), Qt::white);
    p.fillRect(QRectF(f.center().x() - 3, f.top(), 6, f.height()), QColor(200, 16, 46));
    p.fillRect(QRectF(f.left(), f.center().y() - 3, f.width(), 6), QColor(200, 16, 46));
  } else if (code == "CHF") {
    p.fillRect(f, QColor(218, 41, 28));
    p.fillRect(QRectF(f.center().x() - 3, f.center().y() - 10, 6, 20), Qt::white);
    p.fillRect(QRectF(f.center().x() - 10, f.center().y() - 3, 20, 6), Qt::white);
  } else if (code == "CNY") {
    p.fillRect(f, QColor(222, 41, 16));
    const auto star = [&](QPointF c, double r, double turn) {
      QPainterPath s;
      for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart alternate between the radius r and 0.4 r: for r = 6 that is
        // 6 and 2.4. The angle -pi / 2 is straight up, since y grows downwards, and `turn` is in
        // radians.
        const double a = -kPi / 2 + turn + i * kPi / 5, rr = i % 2 ? r * 0.4 : r;
        const QPointF pt(c.x() + std::cos(a) * rr, c.y() + std::sin(a) * rr);
        i == 0 ? s.moveTo(pt) : s.lineTo(pt);
      }
      s.closeSubpath();
      p.fillPath(s, QColor(255, 222, 0));
    };
    star(QPointF(f.left() + 9, f.top() + 9), 6, 0);
    star(QPointF(f.left() + 18, f.top() + 3.5), 2, 0.5);
    star(QPointF(f.left() + 21, f.top() + 7.5), 2, 0.2);
    star(QPointF(f.left() + 21, f.top() + 12.5), 2, 0);
    star(QPointF(f.left() + 18, f.top() + 16), 2, 0.5);
  } else if (code == "JPY") {
    p.fillRect(f, Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(188, 0, 45));
    p.drawEllipse(f.center(), 8, 8);
  } else {
    // Reached when a code is added to the table without a branch here. It is thrown while the flag
    // is being drawn, not while the table is built.
    throw PictureError("no flag drawn for the currency " + code);
  }
  // A light from the top left, as if the cloth caught it.
  QLinearGradient sheen(f.topLeft(), f.bottomRight());
  sheen.setColorAt(0, QColor(255, 255, 255, 70));
  sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
  sheen.setColorAt(1, QColor(0, 0, 0, 40));
  p.fillRect(f, sheen);
  // Drops the clip along with the pens and brushes of the branches. The frame below lies half a
  // pixel outside the flag and would be cut off if the clip were still set.
  p.restore();
  p.setPen(QPen(QColor(90, 100, 100), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(f.adjusted(-0.5, -0.5, 0.5, 0.5));
  return img;
}

// What a source's strip and its logo have in common: the caption, the main colour from which the
// shades are derived, and the name of a glyph in the icon set.
struct Source {
  QString name;
  QColor colour;
  std::string glyphName;
};
// The one place where sources are described, so that sourceImage and newsLogo cannot drift apart.
// An unknown stem throws with its name.
Source sourceOf(const std::string& stem) {
  if (stem == "REGNUM") return {ru("REGNUM"), QColor(196, 40, 40), "newspaper-o"};
  if (stem == "NEWSPROM") return {ru("НовостиПром"), QColor(30, 100, 170), "industry"};
  if (stem == "qelvar") return {ru("Тальвинск"), QColor(40, 140, 90), "map-marker"};
  if (stem == "SENDC") return {ru("Доставлено"), kGreen, "envelope"};
  throw PictureError("no news source named " + stem);
}

QImage sourceImage(const std::string& stem, int w, int h) {
  const Source s = sourceOf(stem);
  QImage img = canvas(w, h, Qt::white);
  QPainter p(&img);
  prepare(p);
  QPainterPath body;
  body.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, s.colour.lighter(120));
  g.setColorAt(1, s.colour.darker(110));
  p.fillPath(body, g);
  // The glyph gets the range 4 to 19 and the caption starts at 22, so they cannot overlap even
  // where a glyph fills its box.
  drawGlyph(p, s.glyphName, QRectF(4, 3, 15, h - 6), Qt::white);
  caption(p, QRectF(22, 1, w - 26, h - 2), s.name, Qt::white, 13);
  return img;
}

QImage newsLogo(const std::string& stem, int w, int h) {
  const Source s = sourceOf(stem);
  QImage img = canvas(w, h, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  buttonFace(p, QRectF(2, 2, w - 4, h - 6), 10, kFace, State::Normal);
  const QRectF disc(8, 8, 38, 38);
  QRadialGradient g(disc.center() - QPointF(5, 5), 26);
  g.setColorAt(0, s.colour.lighter(135));
  g.setColorAt(1, s.colour.darker(110));
  p.setBrush(g);
  p.setPen(QPen(s.colour.darker(140), 1));
  p.drawEllipse(disc);
  drawGlyph(p, s.glyphName, disc.adjusted(9, 9, -9, -9), Qt::white);
  // This logo gets a small tick badge over the lower right of the disc: the disc spans 8 to 46
  // both ways, and the badge 32 to 48 across and 30 to 46 down. It must come after the disc and
  // its glyph.
  if (stem == "SENDC") {
    p.setBrush(Qt::white);
    p.setPen(QPen(kGreen.darker(130), 1));
    p.drawEllipse(QRectF(32, 30, 16, 16));
    drawGlyph(p, "check", QRectF(35, 34, 10, 9), kGreen.darker(120));
  }
  caption(p, QRectF(50, 8, w - 56, h - 18), s.name, s.colour.darker(130), 15);
  return img;
}

// ---- tabs -----------------------------------------------------------------------------------
QImage tab(const QString& label, QColor face, int w, int h, bool mapEdge) {
  QImage img = canvas(w, h, kWindow);
  QPainter p(&img);
  prepare(p);
  // Rounds the top corners alone. The sides run one pixel past the bottom, and as both callers'
  // rectangles end at h, the closing line falls outside the image: the tab looks open towards the
  // page below it.
  const auto shape = [](QRectF r) {
    QPainterPath path;
    const double rad = 14;
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + rad);
    path.quadTo(r.left(), r.top(), r.left() + rad, r.top());
    path.lineTo(r.right() - rad, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + rad);
    path.lineTo(r.right(), r.bottom() + 1);
    path.closeSubpath();
    return path;
  };
  if (mapEdge) {  // the yellow map tab beside, whose left edge this tab's right end shows
    // The shape is 60 wide but starts 22 pixels before the right edge, so the image cuts it and
    // leaves the neighbour's left end.
    const QPainterPath edge = shape(QRectF(w - 22, 6, 60, h - 6));
    p.fillPath(edge, QColor(0xE6, 0xDF, 0x5B));
    p.setPen(QPen(QColor(0xE6, 0xDF, 0x5B).darker(140), 1));
    p.drawPath(edge);
  }
  // With the neighbour showing, this tab ends at w - 23, one pixel before the neighbour's edge;
  // otherwise it ends at w - 1.
  const QRectF r(1, 6, w - (mapEdge ? 24 : 2), h - 6);
  const QPainterPath body = shape(r);
  QLinearGradient g(0, r.top(), 0, r.bottom());
  g.setColorAt(0, face.lighter(118));
  g.setColorAt(0.5, face);
  g.setColorAt(1, face.darker(106));
  p.fillPath(body, g);
  p.setPen(QPen(face.darker(145), 1.2));
  p.drawPath(body);
  p.setPen(QPen(QColor(255, 255, 255, 120), 1));
  p.drawLine(QPointF(r.left() + 14, r.top() + 1.5), QPointF(r.right() - 14, r.top() + 1.5));
  // An embossed caption: a light copy one pixel under the dark grey letters.
  const QRectF text = r.adjusted(12, 4, -12, -4);
  caption(p, text.translated(0, 1), label, QColor(255, 255, 255, 140), 22);
  caption(p, text, label, kCaptionGrey, 22);
  return img;
}

// ---- the one-time hint: how lists scroll ----------------------------------------------------
void listPanel(QPainter& p, const QRectF& box, int firstRow, double offset) {
  QPainterPath frame;
  frame.addRoundedRect(box, 10, 10);
  p.fillPath(frame.translated(0, 2), QColor(0, 0, 0, 30));
  p.fillPath(frame, Qt::white);
  p.save();
  // Rows may begin above the frame or end below it, as in a list caught in mid-scroll; the clip
  // cuts them to the rounded panel.
  p.setClipPath(frame);
  static const QColor kBullets[] = {kBlue, kGreen, kAmber, kRed, kLilac};
  // Nine rows of 34 make 306 pixels, enough to fill the 262 high panels of the hint even after a
  // scroll of 20.
  for (int i = 0; i < 9; ++i) {
    const int row = firstRow + i;
    // Scrolling is shown by firstRow and offset together. In the hint's first panel row 4 is at
    // 110 + 10 + 4 × 34 = 256; in the second, with firstRow 2 and offset 20, it is at 168. It has
    // moved up by 88, that is two rows and 20 pixels.
    const double y = box.top() + 10 + i * 34 - offset;
    if (row % 2) p.fillRect(QRectF(box.left(), y - 4, box.width(), 34), QColor(240, 246, 245));
    // One entry is marked, so that the eye can follow it from one list to the other.
    if (row == 4) p.fillRect(QRectF(box.left(), y - 4, box.width(), 34), QColor(255, 236, 190));
    p.setPen(Qt::NoPen);
    // Colours and bar lengths depend on the row's number and not on its place in the panel, so the
    // same entry looks the same in both lists.
    p.setBrush(kBullets[row % 5]);
    p.drawEllipse(QRectF(box.left() + 10, y + 4, 14, 14));
    p.fillRect(QRectF(box.left() + 32, y + 4, box.width() * (0.45 + 0.07 * (row % 4)), 7), QColor(90, 100, 106));
    p.fillRect(QRectF(box.left() + 32, y + 15, box.width() * (0.3 + 0.05 * (row % 3)), 5), QColor(170, 178, 182));
  }
  p.restore();
  p.setPen(QPen(kEdge, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(frame);
}

void mouse(QPainter& p, const QRectF& box) {
  QPainterPath body;
  // A radius of half the width turns the top and bottom into half circles.
  body.addRoundedRect(box, box.width() / 2, box.width() / 2);
  QLinearGradient g(box.topLeft(), box.topRight());
  g.setColorAt(0, QColor(250, 250, 250));
  g.setColorAt(1, QColor(196, 204, 206));
  p.fillPath(body.translated(2, 3), QColor(0, 0, 0, 40));
  p.fillPath(body, g);
  // The left button, held: lit and marked.
  QPainterPath left;
  left.moveTo(box.center().x(), box.top());
  left.lineTo(box.center().x(), box.top() + box.height() * 0.4);
  left.lineTo(box.left(), box.top() + box.height() * 0.4);
  left.lineTo(box.left(), box.top() + box.width() / 2);
  // The arc starts at 180 degrees, the leftmost point, and sweeps -90, which is clockwise in Qt,
  // to the top centre where the path began. Its circle is as wide as the mouse, so it follows the
  // body's rounding exactly.
  left.arcTo(QRectF(box.left(), box.top(), box.width(), box.width()), 180, -90);
  left.closeSubpath();
  QLinearGradient lg(box.topLeft(), QPointF(box.left(), box.top() + box.height() * 0.4));
  lg.setColorAt(0, kAmber.lighter(120));
  lg.setColorAt(1, kRed);
  p.fillPath(left, lg);
  p.setPen(QPen(QColor(80, 90, 96), 2));
  // Needed by the outline and by the cable below: with a brush set, drawPath would also fill the
  // area inside the cable's curve.
  p.setBrush(Qt::NoBrush);
  p.drawPath(body);
  p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.top() + box.height() * 0.4));
  p.drawLine(QPointF(box.left(), box.top() + box.height() * 0.4), QPointF(box.right(), box.top() + box.height() * 0.4));
  // The cable.
  QPainterPath cable(QPointF(box.center().x(), box.top()));
  // The cable ends 34 pixels above the mouse, so the caller must leave that much room over `box`.
  cable.cubicTo(box.center().x(), box.top() - 20, box.center().x() + 30, box.top() - 10, box.center().x() + 26, box.top() - 34);
  p.drawPath(cable);
}

QImage hint(int w, int h) {
  QImage img = canvas(w, h, kWindow);
  QPainter p(&img);
  prepare(p);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, kWindow);
  p.fillRect(QRectF(0, 0, w, h), g);
  caption(p, QRectF(20, 12, w - 40, 34), ru("Списки прокручиваются мышью"), kInk, 27);
  caption(p, QRectF(20, 50, w - 40, 22), ru("Нажмите левую кнопку мыши на списке и, не отпуская её,"), kInk, 17, false);
  caption(p, QRectF(20, 72, w - 40, 22), ru("ведите мышь вниз или вверх: список поедет вслед за ней."), kInk, 17, false);
  // The panels and signs have fixed places made for 600 × 400: the right panel ends at 576 and the
  // lowest caption at 396. Just the ground and the three captions at the top follow the width.
  listPanel(p, QRectF(24, 110, 190, 262), 0, 0);
  // Starts two rows further on and 20 pixels higher than the first panel, so the marked entry
  // appears moved up.
  listPanel(p, QRectF(386, 110, 190, 262), 2, 20);
  mouse(p, QRectF(268, 190, 64, 104));
  drawGlyph(p, "arrow-up", QRectF(236, 140, 26, 34), kBlue);
  drawGlyph(p, "arrow-down", QRectF(236, 310, 26, 34), kBlue);
  drawGlyph(p, "long-arrow-right", QRectF(340, 232, 38, 20), QColor(120, 130, 136));
  caption(p, QRectF(24, 376, 190, 20), ru("было"), QColor(90, 100, 106), 15, false);
  caption(p, QRectF(386, 376, 190, 20), ru("стало"), QColor(90, 100, 106), 15, false);
  return img;
}

// ---- frames drawn as bands of colour: the card frame, the map frame, the request field -------
struct Band {
  // Each list must hold at least one colour, because bandAt falls back on the first or last one.
  // The values carry no alpha; framePiece adds it.
  std::vector<QRgb> top, bottom, side;  // colours from the outer edge inwards
  QColor outside;                       // beyond a rounded corner
  double radius = 0;
  // When false, the top corners stay square and the radius applies to the bottom ones.
  bool roundTop = true;
};

// Beyond the end of the profile its last colour goes on, which is what fills the inner part of a
// piece. With 17 colours, depth 40 gives number 16; a negative depth gives the first.
QRgb bandAt(const std::vector<QRgb>& profile, int depth) {
  return profile[static_cast<std::size_t>(std::clamp(depth, 0, static_cast<int>(profile.size()) - 1))];
}

// A frame piece: `left`/`right`/`top`/`bottom` say which of its edges is the frame's outer edge.
QImage framePiece(const Band& band, int w, int h, bool left, bool right, bool top, bool bottom) {
  QImage img = canvas(w, h, Qt::white);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // 1 << 20 means that the piece has no outer edge in this direction. It must exceed any real
      // depth, as the comparisons below rely on it to let the other direction win.
      const int across = left ? x : right ? w - 1 - x : 1 << 20;
      const int along = top ? y : bottom ? h - 1 - y : 1 << 20;
      const std::vector<QRgb>& vertical = top ? band.top : band.bottom;
      // The band of the nearer edge; a short top band (the map frame's single line) gives way to
      // the side band below it.
      const bool fromVertical = along < across && (across == 1 << 20 || along < static_cast<int>(vertical.size()));
      QRgb colour = fromVertical ? bandAt(vertical, along) : bandAt(band.side, across);
      const double r = band.radius;
      // Holds for corner pieces alone: an edge piece has 1 << 20 in one direction, which no radius
      // reaches.
      if (r > 0 && across < r && along < r && (bottom || band.roundTop)) {
        // The distance inwards from the rounded edge, measured at the pixel's centre, so that the
        // bands bend around the corner. With r = 6, pixel (0, 0) gives -1.78 and lies outside,
        // while (2, 2) gives 1.05 and takes side colour 1.
        const double depth = r - std::hypot(r - (across + 0.5), r - (along + 0.5));
        // Softens the edge over one pixel. At r = 6 pixel (1, 1) has depth -0.36 and so coverage
        // 0.14: mostly the outside colour with a little of the first band.
        const double coverage = std::clamp(depth + 0.5, 0.0, 1.0);
        const QRgb inside = bandAt(band.side, static_cast<int>(std::floor(std::max(depth, 0.0))));
        colour = mix(band.outside, QColor(inside), coverage).rgb();
      }
      // The colours in the profiles have alpha 0; without full alpha added here the frame would
      // come out transparent.
      img.setPixel(x, y, colour | 0xFF000000u);
    }
  return img;
}

const Band& cardBand() {
  static const Band band = [] {
    // The same colours serve top, bottom and sides, so the bands meet without a step at all four
    // corners, which are rounded.
    std::vector<QRgb> profile = {0xD8E8E5, 0xD3E3E0, 0xCCDCD9, 0xC3D3CF, 0xFAFDFD, 0xF9F8F5, 0xFAF9F7, 0xFBFAF8, 0xFCFBF9,
                                 0xFCFCFA, 0xFDFCFB, 0xFDFDFC, 0xFEFDFD, 0xFEFEFD, 0xFEFEFD, 0xFFFEFE, 0xFFFEFE};
    return Band{profile, profile, profile, QColor(0xDA, 0xEA, 0xE8), 6, true};
  }();
  return band;
}

const Band& mapBand() {
  static const Band band = [] {
    std::vector<QRgb> profile = {0x9CB2AE, 0xC6D8D5, 0xD2E2DF, 0xD8E7E4, 0xDAE9E6, 0xD0DFDC, 0xB4C6C3, 0x8CA29F};
    // The top is a single line of one colour, under which the side bands begin at once. Its
    // corners stay square; the bottom ones are rounded by 6.
    return Band{{0xA0A8A8}, profile, profile, kWindow, 6, false};
  }();
  return band;
}

const Band& requestBand() {
  // The first top colour equals kRequestForm, so the outline starts one pixel lower at the top
  // than at the sides. The top list is two colours longer than the others for that reason and for
  // the extra shade under the line.
  static const Band band{{0xE6E0E8, 0xD6CEDA, 0xA898B4, 0xEEEAF0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
                         {0xD6CEDA, 0xA898B4, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
                         {0xD6CEDA, 0xA898B4, 0xF4F2F6, 0xFFFFFF, 0xFFFFFF},
                         kRequestForm, 3, true};
  return band;
}

// `where` needs two letters. L or R in the first place and T or B in the second name an outer
// edge, and any other letter means none in that direction: "LT" has two outer edges, "CB" just the
// bottom one.
QImage framePieceByName(const Band& band, const std::string& where, int w, int h) {
  // LT, RT, LB, RB corners; LM, RM, CT, CB edges.
  const bool left = where[0] == 'L', right = where[0] == 'R';
  const bool top = where[1] == 'T', bottom = where[1] == 'B';
  return framePiece(band, w, h, left, right, top, bottom);
}

// ---- check boxes, icons and the pointer ------------------------------------------------------
QImage checkBox(int state, int w, int h) {
  QImage img = canvas(w, h, kWindow);
  QPainter p(&img);
  prepare(p);
  const QRectF box(2, 2, w - 4, h - 4);
  QPainterPath body;
  body.addRoundedRect(box, 4, 4);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, state == 2 ? QColor(214, 218, 218) : QColor(236, 240, 240));
  g.setColorAt(1, state == 2 ? QColor(226, 228, 228) : Qt::white);
  p.fillPath(body, g);
  p.setPen(QPen(state == 2 ? QColor(176, 182, 182) : state == 1 ? kGreen.darker(130) : kEdge.darker(120), 1.4));
  p.drawPath(body);
  if (state == 1) drawGlyph(p, "check", box.adjusted(2.5, 3, -2.5, -3), kGreen.darker(110));
  if (state == 2) p.fillRect(QRectF(6, h / 2.0 - 1, w - 12, 2), QColor(176, 182, 182));
  return img;
}

QImage roundIcon(const std::string& glyphName, QColor colour, QColor ground, int w, int h) {
  QImage img = canvas(w, h, ground);
  QPainter p(&img);
  prepare(p);
  const QRectF disc(1, 1, w - 2, h - 2);
  QRadialGradient g(disc.center() - QPointF(w * 0.15, h * 0.18), w * 0.75);
  g.setColorAt(0, colour.lighter(140));
  g.setColorAt(1, colour.darker(110));
  p.setBrush(g);
  p.setPen(QPen(colour.darker(140), 1));
  p.drawEllipse(disc);
  // The margins are shares of the size, so the glyph keeps its proportion to the disc at any size,
  // unlike cardIcon with its fixed 7 pixels.
  drawGlyph(p, glyphName, disc.adjusted(w * 0.24, h * 0.22, -w * 0.24, -h * 0.22), Qt::white);
  return img;
}

// The program's own emblem: a pin on a folded city map.
QImage windowIcon(const std::string& badge, int w, int h) {
  QImage img = canvas(w, h, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  QPainterPath map;
  map.addRoundedRect(QRectF(1, 5, w - 2, h - 7), 5, 5);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, QColor(190, 226, 200));
  g.setColorAt(1, QColor(120, 180, 190));
  p.fillPath(map, g);
  p.setPen(QPen(QColor(250, 250, 240), 2));
  // The two light lines are not clipped to the map, so their ends are kept within its edges by
  // hand. The map's outline is drawn after them and covers the ends.
  p.drawLine(QPointF(2, h * 0.65), QPointF(w - 2, h * 0.45));
  p.drawLine(QPointF(w * 0.35, 6), QPointF(w * 0.45, h - 3));
  p.setPen(QPen(QColor(60, 110, 120), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(map);
  drawGlyph(p, "map-marker", QRectF(w * 0.5, 0, w * 0.42, h * 0.62), kRed);
  // An empty badge gives the plain emblem. Otherwise a 14 pixel disc goes in the lower left
  // corner, with the glyph's 9 pixel box on the same centre, (8, h - 8).
  if (!badge.empty()) {
    p.setBrush(Qt::white);
    p.setPen(QPen(kBlue, 1));
    p.drawEllipse(QRectF(1, h - 15, 14, 14));
    drawGlyph(p, badge, QRectF(3.5, h - 12.5, 9, 9), kBlue);
  }
  return img;
}

QImage pointer(int w, int h) {
  QImage img = canvas(w, h, Qt::transparent);
  QPainter p(&img);
  prepare(p);
  const QPainterPath hand = glyph("hand-pointer-o", QRectF(2, 1, w - 8, h - 4));
  // Half of the 3 pixel pen falls outside the outline. The black fill then covers the inside,
  // leaving a white rim of 1.5 pixels that keeps the hand visible on dark grounds.
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::white);
  p.drawPath(hand);
  p.fillPath(hand, Qt::black);
  return img;
}

// ---- the table of every drawing ---------------------------------------------------------------
using Drawer = std::function<QImage(int, int)>;

// Maps each resource name to a function that draws it at a given size. Nothing is drawn here, and
// the functions run long after this one has returned, so they must hold copies of what they need.
std::map<std::string, Drawer> makeTable() {
  std::map<std::string, Drawer> t;
  const auto states = [&t](const std::string& stem, const std::string& digits, std::function<QImage(State, int, int)> draw) {
    // Adds one entry per digit, so "ORGBACK" with "013" gives ORGBACK0, ORGBACK1 and ORGBACK3.
    // `draw` and `d` are copied into the entry; `t` is used by reference, which is fine as
    // `states` does not outlive this function.
    for (char d : digits) t[stem + d] = [draw, d](int w, int h) { return draw(stateOf(d), w, h); };
  };
  for (const auto& [stem, glyphName] : std::vector<std::pair<std::string, std::string>>{
           {"MAPPLUS", "plus"}, {"MAPMINUS", "minus"}, {"MAPLEFT", "arrow-left"}, {"MAPRIGHT", "arrow-right"},
           {"MAPUP", "arrow-up"}, {"MAPDOWN", "arrow-down"}})
    states(stem, "013", [g = glyphName](State s, int w, int h) { return mapButton(g, w, h, s); });
  states("ORGSEND", "013", [](State s, int w, int h) { return formButton(true, w, h, s); });
  states("ORGCNCL", "013", [](State s, int w, int h) { return formButton(false, w, h, s); });
  states("ORGBACK", "013", [](State s, int w, int h) { return paneButton(ru("Назад"), "arrow-left", true, w, h, s); });
  states("ORGPREV", "013", [](State s, int w, int h) { return paneButton(ru("Пред."), "chevron-left", true, w, h, s); });
  states("ORGNEXT", "013", [](State s, int w, int h) { return paneButton(ru("След."), "chevron-right", false, w, h, s); });
  states("ORGUP", "013", [](State s, int w, int h) { return paneButton({}, "chevron-up", true, w, h, s); });
  states("ORGDOWN", "013", [](State s, int w, int h) { return paneButton({}, "chevron-down", true, w, h, s); });
  // From here to PHTPROGRESS the families have two states and no "3", so a request for a disabled
  // one is refused as unknown. The three photo families turn the state into a plain yes or no.
  states("ORGKB", "01", [](State s, int w, int h) { return keyboardButton(w, h, s); });
  states("PHTAUTO", "01", [](State s, int w, int h) { return photoAuto(s == State::Pressed, w, h); });
  states("PHTDWNLD", "01", [](State s, int w, int h) { return photoDownload(s == State::Pressed, w, h); });
  states("PHTPROGRESS", "01", [](State s, int w, int h) { return progressCell(s == State::Pressed, w, h); });
  t["PHOTOVIEWER"] = photoViewer;
  t["PHOTOSTRIPTOP"] = [](int w, int h) { return photoStrip(true, w, h); };
  t["PHOTOSTRIPBOTTOM"] = [](int w, int h) { return photoStrip(false, w, h); };
  t["PHOTOBORDER"] = photoBorder;
  t["PHOTOSAVE"] = photoSave;
  t["ORGSEARCH"] = searchFrame;
  t["ORGWEB"] = [](int w, int h) { return cardIcon("globe", QColor(40, 130, 190), w, h); };
  t["ORGEMAIL"] = [](int w, int h) { return cardIcon("envelope", QColor(220, 120, 30), w, h); };
  t["ORGHOME"] = [](int w, int h) { return cardIcon("home", QColor(60, 150, 80), w, h); };
  t["ORGTELEPHONE"] = [](int w, int h) { return cardIcon("phone", kBlue, w, h); };
  t["ORGFAX"] = [](int w, int h) { return cardIcon("fax", QColor(110, 90, 160), w, h); };
  t["ORGICQ"] = icqIcon;
  t["ORGSEPARATOR"] = separator;
  t["ORGEDIT"] = editButton;
  // The digit after ORGRR tells a day off (0) from a working day (1), and the last digit is the
  // day: ORGRR17 is a working Sunday. Neither one passes through stateOf.
  for (int d = 1; d <= 7; ++d) {
    t["ORGRR0" + std::to_string(d)] = [d](int w, int h) { return dayBadge(d, false, w, h); };
    t["ORGRR1" + std::to_string(d)] = [d](int w, int h) { return dayBadge(d, true, w, h); };
  }
  t["ORGRRCLOCKA"] = [](int w, int h) { return half(clockPicture, true, w, h); };
  t["ORGRRCLOCKB"] = [](int w, int h) { return half(clockPicture, false, w, h); };
  t["ORGRRCOFFEEA"] = [](int w, int h) { return half(cupPicture, true, w, h); };
  t["ORGRRCOFFEEB"] = [](int w, int h) { return half(cupPicture, false, w, h); };
  for (const std::string stem : {"KB", "KB128", "KB320", "KBBS", "KBR160"})
    for (char d : std::string("01")) {
      // Stays empty for KB and KB320, whose keys are drawn plain.
      std::function<void(QPainter&, QRectF)> mark;
      if (stem == "KB128") mark = cornerSign("globe");
      if (stem == "KBBS") mark = backspaceMark;
      if (stem == "KBR160") mark = cornerSign("eraser");
      // The digit follows the whole stem, so KB128 gives KB1280 and KB1281.
      t[stem + d] = [mark, d](int w, int h) { return key(w, h, d == '1', mark); };
    }
  t["KBBACK"] = keyboardBack;
  // Every code listed here needs its branch in flag(), or the drawing throws.
  for (const std::string code : {"USD", "EUR", "GBP", "CHF", "CNY", "JPY"})
    t["CBR" + code] = [code](int w, int h) { return flag(code, w, h); };
  for (const std::string source : {"REGNUM", "NEWSPROM", "qelvar"})
    t["SRC" + source] = [source](int w, int h) { return sourceImage(source, w, h); };
  // SENDC has a logo but no strip, so it is missing from the list above.
  for (const std::string source : {"qelvar", "NEWSPROM", "REGNUM", "SENDC"})
    t["LOGO" + source] = [source](int w, int h) { return newsLogo(source, w, h); };
  // Local to this function, so the tabs below capture them by value with [=]; a reference would
  // dangle by the time a tab is drawn.
  const QColor grey(0xB6, 0xB5, 0xB5), green(0x6A, 0xE3, 0x68), yellow(0xE6, 0xDF, 0x5B), violet(0xD0, 0xAA, 0xDF);
  // In the tab names 1 is the grey look and 2 the coloured one, unlike the state digits of the
  // buttons. iRubricator1 alone shows the edge of the map tab.
  t["iWelcome1"] = [=](int w, int h) { return tab(ru("Выберите задачу"), grey, w, h, false); };
  t["iWelcome2"] = [=](int w, int h) { return tab(ru("Выберите задачу"), green, w, h, false); };
  t["iBack2"] = [=](int w, int h) { return tab(ru("Вернуться назад"), violet, w, h, false); };
  t["iRubricator1"] = [=](int w, int h) { return tab(ru("Рубрикатор"), grey, w, h, true); };
  t["iMap1"] = [=](int w, int h) { return tab(ru("Карта"), grey, w, h, false); };
  t["iMap2"] = [=](int w, int h) { return tab(ru("Карта"), yellow, w, h, false); };
  t["HINTSCROLL"] = hint;
  // Eight pieces for each of three frames, 24 entries. The pieces differ just in which edges are
  // outer ones, so they fit together as long as they share one band.
  for (const std::string where : {"LT", "RT", "LB", "RB", "CT", "CB", "LM", "RM"}) {
    t["pic" + where] = [where](int w, int h) { return framePieceByName(cardBand(), where, w, h); };
    t["TabFrame" + where] = [where](int w, int h) { return framePieceByName(mapBand(), where, w, h); };
    t["ReqFrame" + where] = [where](int w, int h) { return framePieceByName(requestBand(), where, w, h); };
  }
  t["ReqFieldIcon"] = [](int w, int h) { return roundIcon("pencil", kAmber, kRequestForm, w, h); };
  for (int s = 0; s < 3; ++s) t["CHECK2" + std::to_string(s)] = [s](int w, int h) { return checkBox(s, w, h); };
  t["INFO"] = [](int w, int h) { return roundIcon("info", kBlue, Qt::transparent, w, h); };
  t["_qelvar"] = [](int w, int h) { return windowIcon({}, w, h); };
  t["MAIN"] = [](int w, int h) { return windowIcon("refresh", w, h); };
  t["CHECK_CURSOR"] = pointer;
  return t;
}

}  // namespace

QImage drawResource(const std::string& name, int width, int height) {
  // Built on the first call and kept for the rest of the run.
  static const std::map<std::string, Drawer> table = makeTable();
  const auto found = table.find(name);
  if (found == table.end()) throw PictureError("no drawing for the resource " + name);
  // Comes after the lookup, so an unknown name is refused without starting a toolkit, and before
  // the drawing, which may need fonts.
  ensureToolkit();
  QImage picture = found->second(width, height);
  // Catches a drawer that ignores the size it was given. An image that Qt could not allocate
  // reports 0 × 0 and so is refused here as well.
  if (picture.width() != width || picture.height() != height)
    throw PictureError("the drawing of " + name + " is not " + std::to_string(width) + " x " + std::to_string(height));
  return picture;
}

}  // namespace pictures
