/*
 * Runs a colour picker in which the hue strip decides what the square shows, and the square's
 * pixel at the cursor gives the current colour. A press or drag on the strip redraws the square
 * and picks again at the unchanged cursor, while one in the square moves the cursor. "Add to
 * Palette" and "OK" also put the colour into the recent list, which is kept in the settings. A
 * search by colour draws into the same square image, gathers its best sample in members over two
 * passes, and then moves strip and cursor there.
 */
#include "main/editor/Form7.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "main/editor/mdlColorPalette.h"
#include "platform/settings/store.h"

namespace torvel_editor {

using namespace mdlColorPalette;

namespace {

// Larger than any real distance, which is at most 3 * 255 = 765, so the first sample measured in a
// pass becomes the best one.
constexpr long kNoDistance = 107000000;
const char* const kSettingsApp = "qelvarru";
const char* const kSettingsSection = "palette-2011";
const char* const kSettingsKey = "PrevColors";

QColor qcolour(std::uint32_t c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

void fill(QWidget* widget, std::uint32_t colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, qcolour(colour));
  // The palette's Window colour is painted only when the widget fills its own background, hence
  // the next call.
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// A whole number 0..16777215 written in decimal, or -1.
long colourItem(const std::string& text) {
  // 16777215 has eight digits, so longer text is out of range anyway, and eight digits cannot
  // overflow a 32-bit long.
  if (text.empty() || text.size() > 8) return -1;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= 0xFFFFFF ? value : -1;
}

}  // namespace

// A picture box that keeps its drawing, with a circle marker drawn so that it stays visible on any
// colour (the pen combined with the inverted background).
class PalettePicture : public QWidget {
 public:
  // The image is held by reference and must outlive the drawing: the window changes its strip or
  // square in place and then only calls update() here.
  PalettePicture(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  std::function<void(const char* kind, int x, int y)> mouse;
  QRect marker;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
    // The result is source OR NOT destination. The black pen contributes no bits, so the circle is
    // the inverse of what lies under it: black on white, white on black.
    painter.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // A one pixel pen draws an outline one pixel larger than its rectangle, so the marker is
    // shrunk to stay within its 20 pixels.
    painter.drawEllipse(marker.adjusted(0, 0, -1, -1));
  }
  void mousePressEvent(QMouseEvent* e) override { send("down", e); }
  void mouseMoveEvent(QMouseEvent* e) override { send("move", e); }
  void mouseReleaseEvent(QMouseEvent* e) override { send("up", e); }

 private:
  void send(const char* kind, QMouseEvent* e) {
    // While a button is held Qt keeps sending moves from outside the widget, so x and y may be
    // negative or past the edge; the receivers clamp or refuse them.
    if (mouse) mouse(kind, static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
  }
  const QImage& image_;
};

namespace {

// A recent-colour swatch: a label that answers clicks.
class Swatch : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> clicked;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release outside the swatch is no click, so a press can be called off by dragging away.
    if (clicked && rect().contains(e->position().toPoint())) clicked();
  }
};

QLineEdit* colourBox(QWidget* parent, int top) {
  auto* box = new QLineEdit(parent);
  box->setGeometry(586, top, 92, 24);
  box->setFrame(false);
  box->setAlignment(Qt::AlignCenter);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, QColor(128, 128, 128));
  palette.setColor(QPalette::Text, Qt::white);
  box->setPalette(palette);
  return box;
}

}  // namespace

Form7::Form7(Form7Env env, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowCloseButtonHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      env_(std::move(env)),
      strip_(HueStrip()),
      square_(kSide, kSide, QImage::Format_RGB32) {
  // Both images must exist before the views below, which keep references to them.
  square_.fill(Qt::white);
  recent_.fill(kGrey);
  setWindowTitle(QString());
  setFont(QFont("Tahoma", 10));
  fill(this, RGBColour(64, 64, 64));
  setFixedSize(694, 411);

  stripView_ = new PalettePicture(strip_, this);
  stripView_->setGeometry(12, 8, 20, kSide);
  stripView_->mouse = [this](const char* kind, int x, int y) { StripMouse(kind, x, y); };
  squareView_ = new PalettePicture(square_, this);
  squareView_->setGeometry(47, 8, kSide, kSide);
  squareView_->mouse = [this](const char* kind, int x, int y) { SquareMouse(kind, x, y); };
  picColorCurr_ = new QWidget(this);
  picColorCurr_->setGeometry(319, 8, kSide, kSide);
  txtR_ = colourBox(this, 9);
  txtG_ = colourBox(this, 37);
  txtB_ = colourBox(this, 65);
  txtHex_ = colourBox(this, 105);
  txtLong_ = colourBox(this, 133);
  cmdAddToPalette_ = new QPushButton("Add to Palette", this);
  cmdAddToPalette_->setGeometry(584, 194, 91, 29);
  connect(cmdAddToPalette_, &QPushButton::clicked, this, [this] { AddToPalette(); });
  command2_ = new QPushButton("OK", this);
  command2_->setGeometry(584, 235, 91, 29);
  connect(command2_, &QPushButton::clicked, this, [this] { OK(); });
  command1_ = new QPushButton("Command1", this);
  command1_->setGeometry(770, 63, 55, 29);
  connect(command1_, &QPushButton::clicked, this, [this] { Command1Click(); });
  for (int i = 0; i < kRecent; ++i) {
    auto* swatch = new Swatch(this);
    // 24 swatches to a row at a pitch of 26, so a gap of 2 pixels: swatch 25 is column 1 of row 1,
    // at x 38, y 303.
    swatch->setGeometry(12 + 26 * (i % 24), 277 + 26 * (i / 24), 24, 24);
    swatch->clicked = [this, i] { SwatchClick(i); };
    picPrev_[static_cast<std::size_t>(i)] = swatch;
  }
  l_ = new QListWidget(this);
  l_->setGeometry(1143, 51, 261, 404);

  squareView_->marker = QRect(static_cast<int>(curX_) - 10, static_cast<int>(curY_) - 10, 20, 20);
  stripView_->marker = QRect(0, static_cast<int>(stripPos_) - 10, 20, 20);
  // Draws the first square and shows the colour at its centre. It writes to both views, the colour
  // field and the R, G, B boxes, so it has to come after they are made.
  DrawPaletteSquare(0, kSide / 2);

  const std::string stored = env_.loadRecent
                                 ? env_.loadRecent()
                                 : platform::settings::Store::user().getSetting(kSettingsApp, kSettingsSection, kSettingsKey);
  // Each item keeps its place even when unreadable: "255||16" sets swatches 0 and 2 and leaves 1
  // grey. Text after the 72nd item is ignored.
  std::size_t at = 0;
  for (int i = 0; i < kRecent && at < stored.size(); ++i) {
    const std::size_t bar = stored.find('|', at);
    const std::string item = stored.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    // The window writes only numbers; anything else leaves the swatch grey.
    const long colour = colourItem(item);
    if (colour >= 0) recent_[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(colour);
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  for (int i = 0; i < kRecent; ++i) paintSwatch(i);
}

Form7::~Form7() = default;

QWidget* Form7::picPaletteLine() const { return stripView_; }
QWidget* Form7::picPaletteSquare() const { return squareView_; }
QRect Form7::StripMarker() const { return stripView_->marker; }
QRect Form7::SquareMarker() const { return squareView_->marker; }

std::uint32_t Form7::ColorHexToLong(const std::string& text) { return mdlColorPalette::ColorHexToLong(text); }

double Form7::now() const {
  if (env_.seconds) return env_.seconds();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Form7::DrawPaletteSquare(int x, int y) {
  // A drag can leave the strip. The row is held at the nearest end, and a column on or beyond the
  // border is replaced by column 1, so the pixel read below lies inside the strip.
  y = std::clamp(y, 0, strip_.height() - 1);
  if (!(x > 0 && x < strip_.width() - 1)) x = 1;
  stripPos_ = static_cast<float>(y);
  stripView_->marker.moveTop(y - 10);
  stripView_->update();
  const std::int64_t hue = PixelAt(strip_, x, y);
  GradientRows(square_, 0, 0, kSide, kSide, kWhite, static_cast<std::uint32_t>(hue), kBlack, kBlack);
  squareView_->update();
  // Picks again at the old cursor so that the current colour follows the new hue; false keeps the
  // colours passed during a drag out of the recent list.
  PickSquareColor(static_cast<int>(curX_), static_cast<int>(curY_), false);
}

void Form7::PickSquareColor(int x, int y, bool push) {
  // Valid positions are 1..255 each way. Anything else, row and column 0 included, changes
  // nothing: the marker and the current colour stay as they were.
  if (!(x > 0 && x < kSide && y > 0 && y < kSide)) return;
  curX_ = static_cast<float>(x);
  curY_ = static_cast<float>(y);
  squareView_->marker.moveTo(x - 10, y - 10);
  squareView_->update();
  showColour(static_cast<std::uint32_t>(PixelAt(square_, x, y)));
  // The parameter hides the method of the same name, so the call needs this->.
  if (push) this->push(current_);
}

void Form7::showColour(std::uint32_t colour) {
  current_ = colour;
  fill(picColorCurr_, colour);
  txtR_->setText(QString::number(RedOf(colour)));
  txtG_->setText(QString::number(GreenOf(colour)));
  txtB_->setText(QString::number(BlueOf(colour)));
}

void Form7::push(std::uint32_t colour) {
  // A colour already held keeps its place and nothing is saved. Otherwise the list moves down one,
  // the last entry drops out and the new colour stands first.
  for (std::uint32_t held : recent_)
    if (held == colour) return;
  // Runs from the end so that each entry is copied before it is overwritten.
  for (int i = kRecent - 1; i > 0; --i) recent_[static_cast<std::size_t>(i)] = recent_[static_cast<std::size_t>(i - 1)];
  recent_[0] = colour;
  for (int i = 0; i < kRecent; ++i) paintSwatch(i);
  // Kept at once: the program's own end does not close this window first.
  saveRecent();
}

void Form7::paintSwatch(int i) { fill(picPrev_[static_cast<std::size_t>(i)], recent_[static_cast<std::size_t>(i)]); }

void Form7::saveRecent() {
  std::string text;
  // Decimal numbers, each followed by a bar, in swatch order; the constructor splits the same
  // form.
  for (std::uint32_t colour : recent_) text += std::to_string(colour) + "|";
  if (env_.saveRecent)
    env_.saveRecent(text);
  else
    platform::settings::Store::user().saveSetting(kSettingsApp, kSettingsSection, kSettingsKey, text);
}

void Form7::closeEvent(QCloseEvent* event) {
  saveRecent();
  QWidget::closeEvent(event);
}

void Form7::AddToPalette() { PickSquareColor(static_cast<int>(curX_), static_cast<int>(curY_), true); }

void Form7::OK() {
  // Comes first, so the colour is kept among the recent ones even when there is no shape to
  // recolour.
  AddToPalette();
  platform::com::ComPtr<IShape> shape = env_.pickedShape ? env_.pickedShape() : platform::com::ComPtr<IShape>();
  platform::com::ComPtr<IClass> cls;
  platform::com::ComPtr<IStyles> styles;
  // Walks shape, class, styles and sets the colour at the end. The chain stops at the first failed
  // call or null pointer, so no later step uses an empty pointer, and each way of failing gives
  // the same log line.
  if (!shape || FAILED(shape->get_Parent(cls.put())) || !cls || FAILED(cls->get_Styles(styles.put())) || !styles ||
      FAILED(styles->put_Color(static_cast<OLE_COLOR>(current_)))) {
    if (env_.log) env_.log("Picker    OK    the picked shape has no class to colour");
  }
}

void Form7::SwatchClick(int i) {
  if (i >= 0 && i < kRecent) FindColor(recent_[static_cast<std::size_t>(i)]);
}

void Form7::Command1Click() {
  std::mt19937 random(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Rounding 255 * [0, 1) gives whole values from 0 to 255.
  const auto channel = [&] { return static_cast<int>(std::nearbyint(255 * unit(random))); };
  const int r = channel(), g = channel(), b = channel();
  setWindowTitle(QString("%1    %2    %3").arg(r).arg(g).arg(b));
  FindColor(RGBColour(r, g, b));
}

void Form7::StripMouse(const char* kind, int x, int y) {
  const std::string k = kind;
  if (k == "down") {
    stripDragging_ = true;
    DrawPaletteSquare(x, y);
  } else if (k == "move") {
    // Moves count only after a press on the strip, until the release.
    if (stripDragging_) DrawPaletteSquare(x, y);
  } else {
    stripDragging_ = false;
  }
}

void Form7::SquareMouse(const char* kind, int x, int y) {
  const std::string k = kind;
  if (k == "down") {
    squareDragging_ = true;
    PickSquareColor(x, y, false);
  } else if (k == "move") {
    if (squareDragging_) PickSquareColor(x, y, false);
  } else {
    squareDragging_ = false;
  }
}

void Form7::searchPalette(std::uint32_t sought, int first, int last, int stripStep, int squareStep, int tolerance) {
  // The distance starts afresh in each pass, but the exact match flag and the best position carry
  // over. If no sample is accepted, the earlier best therefore stands.
  bestDistance_ = kNoDistance;
  const int r = RedOf(sought), g = GreenOf(sought), b = BlueOf(sought);
  for (int p = first; p <= last; p += stripStep) {
    // A position beyond the strip has no hue to draw the square with.
    const std::int64_t hue = PixelAt(strip_, 1, p);
    if (hue < 0) continue;
    GradientRows(square_, 1, 1, kSide, kSide, kWhite, static_cast<std::uint32_t>(hue), kBlack, kBlack);
    // After an exact match the remaining hues are drawn but no longer sampled, so the match cannot
    // be replaced.
    if (exactMatch_) continue;
    for (int x = 0; x < kSide && !exactMatch_; x += squareStep) {
      const auto* base = square_.constBits();
      for (int y = 0; y < kSide; y += squareStep) {
        const QRgb px = reinterpret_cast<const QRgb*>(base + static_cast<std::size_t>(y) * square_.bytesPerLine())[x];
        const int r2 = qRed(px), g2 = qGreen(px), b2 = qBlue(px);
        // Red and green are compared with their sign, blue without. With tolerance 5 and (100,
        // 100, 100) sought, (100, 100, 110) is passed over, but (90, 100, 110) is measured, at
        // distance 20.
        if (r - r2 < tolerance && g - g2 < tolerance && std::abs(b - b2) >= tolerance) continue;
        const long d = std::abs(r - r2) + std::abs(g - g2) + std::abs(b - b2);
        // Strictly less, so among equal distances the first sample wins, in the order of hue,
        // column, row.
        if (d < bestDistance_) {
          bestDistance_ = d;
          bestPosition_ = p;
          bestX_ = x;
          bestY_ = y;
          bestColour_ = RGBColour(r2, g2, b2);
          if (d == 0) {
            exactMatch_ = true;
            break;
          }
        }
      }
    }
  }
}

void Form7::FindColor(std::uint32_t colour) {
  setWindowTitle("Wait...");
  // The search runs without returning to the event loop, so the window is painted now instead of
  // being queued for later.
  repaint();
  l_->clear();
  const int soughtSum = RedOf(colour) + GreenOf(colour) + BlueOf(colour);
  const auto line = [&](double started) {
    showColour(bestColour_);
    char text[96];
    // Seconds taken, the difference of the channel sums, then the colour found. The second figure
    // can be 0 for unlike colours, such as (10, 20, 30) and (30, 20, 10).
    std::snprintf(text, sizeof text, "%.3f    %d    %d %d %d", now() - started,
                  std::abs(soughtSum - (RedOf(bestColour_) + GreenOf(bestColour_) + BlueOf(bestColour_))),
                  RedOf(bestColour_), GreenOf(bestColour_), BlueOf(bestColour_));
    l_->addItem(QString::fromLatin1(text));
  };
  exactMatch_ = false;
  bestPosition_ = 0, bestX_ = 0, bestY_ = 0, bestColour_ = 0;
  double started = now();
  // Coarse pass: 32 hues with 32 * 32 samples each, 32768 at most.
  searchPalette(colour, 0, 255, 8, 8, 5);
  line(started);
  repaint();
  started = now();
  // Fine pass: every pixel for the hues within 4 rows of the coarse result. The bounds are passed
  // by value, so they stay fixed while the best position changes. Near the top they go below 0,
  // and those rows are skipped.
  searchPalette(colour, bestPosition_ - 4, bestPosition_ + 4, 1, 1, 1);
  line(started);
  curX_ = static_cast<float>(bestX_);
  curY_ = static_cast<float>(bestY_);
  DrawPaletteSquare(0, bestPosition_);
  // The pick inside DrawPaletteSquare may have refused a position at 0 or read another pixel from
  // the redrawn square, so the colour found is set once more.
  fill(picColorCurr_, bestColour_);
  current_ = bestColour_;
  setWindowTitle(QString());
}

}  // namespace torvel_editor
