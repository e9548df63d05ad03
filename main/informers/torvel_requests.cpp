/*
 * Shows one editable text with a caption above it and a frame that stretches with the widget. Four
 * boxes exist together for the widget's whole life, and mode_ says which one is visible; ucTextGet
 * and ucTextSet work on that one, converting line breaks on the way. usScrollBarsSet changes the
 * mode and runs layout, as a resize does. An edit in any box goes through changed to the owner's
 * Change callback.
 */
#include "main/informers/torvel_requests.h"

#include "platform/text/qstring.h"
#include "platform/ui/resources.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace informers {

namespace {

constexpr QRgb kBackColor = qRgb(230, 224, 232);
constexpr int kIconLeft = 10;
constexpr int kIconTop = 14;
constexpr int kCaptionTop = kIconTop;

// The frame pieces, in the order of torvel_requests::Frame.
constexpr std::array<const char*, 8> kFramePieces = {"ReqFrameLT", "ReqFrameRT", "ReqFrameLB", "ReqFrameRB",
                                                     "ReqFrameCT", "ReqFrameCB", "ReqFrameLM", "ReqFrameRM"};
// These values index Frame, so their order must match kFramePieces.
enum Piece { LT, RT, LB, RB, CT, CB, LM, RM };

QFont fieldFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(12);
  return font;
}

void fillWhite(QWidget* box) {
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, Qt::white);
  box->setPalette(palette);
}

}  // namespace

torvel_requests::torvel_requests(QWidget* parent) : QWidget(parent) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(kBackColor));
  setPalette(palette);
  setAutoFillBackground(true);

  for (std::size_t i = 0; i < Frame.size(); ++i) {
    auto* piece = new QLabel(this);
    piece->setObjectName(QString::fromLatin1(kFramePieces[i]));
    const QImage image = platform::ui::bitmapResource(kFramePieces[i]);
    piece->setPixmap(QPixmap::fromImage(image));
    piece->setScaledContents(true);
    // A missing bitmap counts as 5 by 5, so that layout still has a frame width to leave free.
    piece->resize(image.isNull() ? QSize(5, 5) : image.size());
    Frame[i] = piece;
  }

  auto* line = new QLineEdit(this);
  line->setFrame(false);
  QObject::connect(line, &QLineEdit::textChanged, this, [this] { changed(); });
  boxes_[0] = line;
  for (int mode = 1; mode <= 3; ++mode) {
    auto* box = new QPlainTextEdit(this);
    box->setFrameShape(QFrame::NoFrame);
    const bool horizontal = mode == 1 || mode == 3;
    const bool vertical = mode == 2 || mode == 3;
    box->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // With a horizontal bar the lines run on; without one they wrap at the box's edge.
    box->setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    QObject::connect(box, &QPlainTextEdit::textChanged, this, [this] { changed(); });
    boxes_[static_cast<std::size_t>(mode)] = box;
  }
  for (QWidget* box : boxes_) {
    box->setFont(fieldFont());
    fillWhite(box);
  }

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(QPixmap::fromImage(platform::ui::bitmapResource("ReqFieldIcon")));
  Image1->setGeometry(kIconLeft, kIconTop, 20, 20);

  const std::array<QColor, 3> captionColours = {QColor(255, 255, 255), QColor(128, 128, 128), QColor(64, 64, 64)};
  for (std::size_t i = 0; i < captions_.size(); ++i) {
    auto* label = new QLabel(this);
    label->setFont(fieldFont());
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, captionColours[i]);
    label->setPalette(p);
    captions_[i] = label;
  }
  captions_[1]->raise();  // the grey caption over its white and dark shadows

  ucCaptionSet("\xD2\xE5\xEA\xF1\xF2 \xEE\xEF\xE8\xF1\xE0\xED\xE8\xFF \xF1\xEE\xE4\xE5\xF0\xE6\xE8\xEC\xEE\xE3\xEE "
               "\xF2\xE5\xEA\xF1\xF2\xEE\xE2\xEE\xE3\xEE \xEF\xEE\xEB\xFF");  // "Текст описания содержимого текстового поля"
  // Comes last because it hides the other three boxes and runs layout, which reads every frame
  // piece and places the visible box.
  usScrollBarsSet(2);
}

std::string torvel_requests::ucTextGet() const {
  if (mode_ == 0) return platform::text::fromQString(static_cast<QLineEdit*>(boxes_[0])->text());
  QString text = static_cast<QPlainTextEdit*>(VisibleBox())->toPlainText();
  // Qt parts the lines with a single LF. With CR LF, the letters a and b on two lines make 4 bytes
  // and not 3, which counts when a caller limits the length.
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return platform::text::fromQString(text);
}

void torvel_requests::ucTextSet(const std::string& text) {
  QString shown = platform::text::toQString(text);
  if (mode_ == 0) {
    static_cast<QLineEdit*>(boxes_[0])->setText(shown);
    return;
  }
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  static_cast<QPlainTextEdit*>(VisibleBox())->setPlainText(shown);
}

void torvel_requests::ucCaptionSet(const std::string& caption) {
  const QString text = platform::text::toQString(caption);
  for (std::size_t i = 0; i < captions_.size(); ++i) {
    QLabel* label = captions_[i];
    label->setText(text);
    label->adjustSize();
    // The copies share a left edge and lie at 13, 14 and 15: white one pixel above the grey text,
    // dark grey one below, which gives the embossed look.
    label->move(kCaptionLeft, kCaptionTop - 1 + static_cast<int>(i));
  }
}

void torvel_requests::usScrollBarsSet(int mode) {
  // mode_ is used as an unchecked index into boxes_, so a bad value must be stopped before it is
  // stored. The boxes don't share their text: after a switch the new one shows what it held
  // itself, so choose the mode before setting the text.
  if (mode < 0 || mode > 3) return;
  mode_ = mode;
  for (int i = 0; i < 4; ++i) Text1(i)->setVisible(i == mode_);
  layout();
}

void torvel_requests::resizeEvent(QResizeEvent*) { layout(); }

// The corners keep their size, the side pieces stretch between them and the box takes the inside.
// With 5 by 5 pieces in a widget of 400 by 100, the box starts at 5, 45 and measures 390 by 50.
// The max calls turn negative lengths into 0 when the widget is smaller than its frame.
void torvel_requests::layout() {
  const int W = width(), H = height();
  auto at = [this](Piece p) { return Frame[p]; };
  const int ltW = at(LT)->width(), ltH = at(LT)->height();
  const int rtW = at(RT)->width(), rtH = at(RT)->height();
  const int lbW = at(LB)->width(), lbH = at(LB)->height();
  const int rbW = at(RB)->width(), rbH = at(RB)->height();
  at(LT)->move(0, kFrameTop);
  at(LB)->move(0, H - lbH);
  at(LM)->setGeometry(0, kFrameTop + ltH, at(LM)->width(), std::max(0, H - lbH - kFrameTop - ltH));
  at(CB)->setGeometry(lbW, H - at(CB)->height(), std::max(0, W - lbW - rbW), at(CB)->height());
  at(CT)->setGeometry(ltW, kFrameTop, std::max(0, W - ltW - rtW), at(CT)->height());
  at(RT)->move(W - rtW, kFrameTop);
  at(RB)->move(W - rbW, H - rbH);
  at(RM)->setGeometry(W - at(RM)->width(), kFrameTop + rtH, at(RM)->width(), std::max(0, H - rbH - kFrameTop - rtH));
  const int top = kFrameTop + ltH;
  // Only the visible box is placed, which is why a change of mode has to run layout again.
  VisibleBox()->setGeometry(ltW, top, std::max(0, W - ltW - rtW), std::max(0, H - top - lbH));
}

void torvel_requests::changed() {
  // Calling an empty std::function throws, and Change is empty until an owner sets it.
  if (Change) Change();
}

}  // namespace informers
