// The settings pane's check box and caption.

#include "main/shell/torvel_caption.h"
#include "main/shell/torvel_checkbox.h"

#include "platform/text/qstring.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/resources.h"

#include <QEvent>
#include <QIcon>
#include <QPalette>

namespace {

const QColor kPaneBack(230, 224, 232);

// Makes one layer of an embossed text. Qt stacks siblings in creation order, so the order of the
// calls decides which layer lies on top. The label has no text yet; its final size is set once a
// caption arrives.
QLabel* embossedLabel(QWidget* parent, QColor colour, int x, int y, double points, bool wrap) {
  auto* label = new QLabel(parent);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSizeF(points);
  label->setFont(font);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setWordWrap(wrap);
  label->move(x, y);
  return label;
}

void paneBackground(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, kPaneBack);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

}  // namespace

torvel_checkbox::torvel_checkbox(QWidget* parent) : QWidget(parent) {
  paneBackground(this);
  // Drawn bottom to top: the light and dark copies first, the grey one on top takes presses.
  Label2 = embossedLabel(this, Qt::white, 50, 9, 12, false);
  Label3 = embossedLabel(this, QColor(64, 64, 64), 50, 11, 12, false);
  Label1 = embossedLabel(this, QColor(128, 128, 128), 50, 10, 12, false);
  imgCheck = new platform::ui::PictureBox(this);
  imgCheck->setGeometry(10, 10, 20, 20);
  platform::ui::resizeNow(imgCheck, 20, 20);
  const char* names[] = {"CHECK20", "CHECK21", "CHECK22"};
  for (int i = 0; i < 3; ++i) pictures_[i] = platform::ui::bitmapResource(names[i]);
  if (auto pointer = platform::ui::cursorResource("CHECK_CURSOR")) {
    imgCheck->setCustomPointer(*pointer);
    imgCheck->useCustomPointer(true);
    Label1->setCursor(*pointer);
  }
  imgCheck->onMouseDown = [this](const platform::ui::MouseEvent&) { press(); };
  // A QLabel offers no press callback, so presses on the text come through eventFilter and end in
  // the same press() as those on the picture.
  Label1->installEventFilter(this);
  resize(width(), kHeight);
  // Comes last because it needs imgCheck and the loaded pictures. It does not call Change, so the
  // starting value is not reported.
  ucValueSet(0);
}

void torvel_checkbox::ucCaptionSet(const std::string& sCaption) {
  for (QLabel* l : {Label1, Label2, Label3}) {
    l->setText(platform::text::toQString(sCaption));
    l->adjustSize();
  }
  // The width is the label's left edge, its fitted text and a margin of 10: a text 80 wide gives
  // 50 + 80 + 10 = 140.
  resize(Label1->x() + Label1->width() + 10, kHeight);
}

void torvel_checkbox::ucValueSet(long lValue) {
  value_ = lValue;
  // Picks the picture: 0 gives index 0, 1 gives 1, -1 (disabled) gives 2. Another value, such as
  // 5, is still stored in value_ but leaves the old picture showing, as does a picture that failed
  // to load.
  const int picture = lValue == -1 ? 2 : lValue == 1 ? 1 : lValue == 0 ? 0 : -1;
  if (picture < 0 || pictures_[picture].isNull()) return;
  imgCheck->setImage(pictures_[picture].convertToFormat(QImage::Format_RGB32));
  imgCheck->update();
}

// A disabled box ignores presses. Otherwise 0 becomes 1 and any other value becomes 0, so a stored
// 5 goes to 0. The value is set before Change runs, so a handler that reads it sees the new one.
void torvel_checkbox::press() {
  if (value_ == -1) return;
  const long next = value_ == 0 ? 1 : 0;
  ucValueSet(next);
  if (Change) Change(next);
}

bool torvel_checkbox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label1 && event->type() == QEvent::MouseButtonPress) {
    press();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void torvel_checkbox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // This resize can re-enter the handler, but the height then equals kHeight and the recursion
  // ends.
  if (height() != kHeight) resize(width(), kHeight);
}

torvel_caption::torvel_caption(QWidget* parent) : QWidget(parent) {
  paneBackground(this);
  Label2 = embossedLabel(this, Qt::white, 55, 10, 9.75, true);
  Label3 = embossedLabel(this, QColor(64, 64, 64), 55, 10, 9.75, true);
  Label1 = embossedLabel(this, QColor(128, 128, 128), 55, 11, 9.75, true);
  imgInfo = new QLabel(this);
  imgInfo->setGeometry(7, 2, 32, 32);
  const QString icon = platform::ui::resourcePath(platform::ui::ResourceKind::Icon, "INFO");
  if (!icon.isEmpty()) imgInfo->setPixmap(QIcon(icon).pixmap(32, 32));
}

void torvel_caption::ucCaptionSet(const std::string& sCaption) {
  for (QLabel* l : {Label1, Label2, Label3}) l->setText(platform::text::toQString(sCaption));
  fitHeight();
}

// Changes the fonts without refitting the height; that happens in ucCaptionSet and on a resize, so
// set the size before the caption.
void torvel_caption::SetFontSize(long lngFontSize) {
  for (QLabel* l : {Label1, Label2, Label3}) {
    QFont font = l->font();
    font.setPointSizeF(static_cast<double>(lngFontSize));
    l->setFont(font);
  }
}

// Each label's height fits its text at its width; the control's height and the icon follow.
void torvel_caption::fitHeight() {
  // The resize below can call resizeEvent, which would call fitHeight again; the flag makes it
  // return early.
  fitting_ = true;
  for (QLabel* l : {Label1, Label2, Label3}) l->resize(l->width(), l->heightForWidth(l->width()));
  // The gap above Label1 is repeated below it: at y 11, a text 30 high gives 2 * 11 + 30 = 52, and
  // the 32-pixel icon moves to 26 - 16 = 10.
  resize(width(), 2 * Label1->y() + Label1->height());
  imgInfo->move(imgInfo->x(), height() / 2 - imgInfo->height() / 2);
  fitting_ = false;
}

void torvel_caption::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (fitting_) return;
  if (width() - Label1->x() - 20 <= 0) return;  // too narrow: the labels keep what they have
  // Only the width changes here, for example 400 - 55 - 20 = 325; fitHeight then derives each
  // height from it.
  for (QLabel* l : {Label1, Label2, Label3}) l->resize(width() - l->x() - 20, l->height());
  fitHeight();
}
