/*
 * Draws the update window's top row, where either a raised caption or an option button is seen.
 * The caption is three labels with the same text, one pixel apart, so text, size and visibility
 * must be changed on all of them together. width_ holds the row's present width, and both the
 * caption setter and the resize handler keep to it.
 */
#include "updater/torvel_update_list.h"

#include <QResizeEvent>

#include "platform/text/qstring.h"

namespace {

QLabel* captionLabel(QWidget* parent, int x, int y, const QColor& colour) {
  auto* label = new QLabel(parent);
  label->move(x, y);
  label->setFont(QFont("Tahoma", 12));
  // The labels overlap, so their backgrounds must let the ones below show through.
  label->setAttribute(Qt::WA_TranslucentBackground);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  return label;
}

}  // namespace

torvel_update_list::torvel_update_list(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(212, 208, 200));
  setPalette(p);
  imgLogo = new QLabel(this);
  imgLogo->setGeometry(0, 0, 48, 48);
  optListEelement = new QRadioButton(this);
  optListEelement->setGeometry(65, 14, 462, 24);
  optListEelement->setFont(QFont("Tahoma", 12));
  optListEelement->hide();
  optListEelement->setEnabled(false);
  // The near-white and the dark grey copy give the grey caption a raised look; the grey one lies
  // on top so that it reads cleanly.
  Label2 = captionLabel(this, 69, 14, QColor(238, 238, 238));
  Label3 = captionLabel(this, 69, 16, QColor(64, 64, 64));
  Label1 = captionLabel(this, 69, 15, QColor(128, 128, 128));
  Label1->raise();
  setFixedSize(kWidth, kHeight);
}

void torvel_update_list::SetListElement(const std::string& text, const std::string& href, const QPixmap& logo) {
  optListEelement->setText(platform::text::toQString(text));
  // The address travels with the button as a dynamic property, to be read back under the same
  // name.
  optListEelement->setProperty("Tag", platform::text::toQString(href));
  imgLogo->setPixmap(logo);
}

void torvel_update_list::SetCaption(const std::string& caption) {
  const QString text = platform::text::toQString(caption);
  for (QLabel* label : {Label1, Label2, Label3}) {
    label->setText(text);
    label->adjustSize();
  }
  constexpr int kRightMargin = 8;
  // All three labels share x, font and text, so one stands for all. A caption 500 pixels wide
  // needs 69 + 500 + 8 = 577 and widens the row from 534; one of 450 needs 527 and fits.
  const int needed = Label3->x() + Label3->width() + kRightMargin;
  if (needed > width_) {
    // Set before the size changes, because resizeEvent compares against it.
    width_ = needed;
    setFixedSize(width_, kHeight);
  }
}

void torvel_update_list::ShowOptionBox() {
  optListEelement->show();
  for (QLabel* label : {Label1, Label2, Label3}) label->hide();
}

void torvel_update_list::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The resize brings another event, which then has the right size and ends the exchange.
  if (event->size() != QSize(width_, kHeight)) resize(width_, kHeight);
}
