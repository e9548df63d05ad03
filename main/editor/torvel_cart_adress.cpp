/*
 * Builds the address and office panels of the card editor, fills them and reads them back. An
 * address panel stacks its office panels below its own fields, and an office stacks its contact
 * rows. Loading runs from the top down: LoadAdress, then for each office LoadOffice, its
 * LoadContact calls and ResizeOffice, and ResizeAdress last, because each position is taken from
 * the bottom of what stands above. Clicks go up through the events_ callbacks, which gain the
 * office number on the way.
 */
#include "main/editor/torvel_cart_adress.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "main/editor/cart_editing.h"
#include "platform/text/cp1251.h"

namespace torvel_editor {

QString ToQ(const std::string& text) { return QString::fromStdU16String(platform::text::toUtf16(text)); }
std::string FromQ(const QString& text) { return platform::text::fromUtf16(text.toStdU16String()); }

namespace {

const QColor kTextColour(35, 35, 35);

QFont smallFont() {
  QFont font("Tahoma");
  font.setPixelSize(10);
  return font;
}

// The buttons are 60 px wide: their two words go on two lines.
QPushButton* button(QWidget* parent, const char* utf8, int x, int y, int w, int h) {
  // The words are split after decoding, when each character is whole; the new button belongs to
  // parent, which deletes it.
  auto* b = new QPushButton(QString::fromUtf8(utf8).replace(' ', '\n'), parent);
  b->setFont(smallFont());
  b->setGeometry(x, y, w, h);
  return b;
}

void label(QWidget* parent, const char* utf8, int x, int y, int w) {
  auto* l = new QLabel(QString::fromUtf8(utf8), parent);
  l->setFont(smallFont());
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setGeometry(x, y, w, 24);
}

// A child widget does not paint its own Window colour unless autoFillBackground is on, so setting
// the palette alone would leave the parent showing through.
void paintBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::WindowText, kTextColour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// The first pixel row below the widget, in its parent's coordinates; the next item starts here,
// plus a gap where one is wanted.
int bottomOf(const QWidget* w) { return w->y() + w->height(); }

}  // namespace

// Creates the fixed fields; the contact rows come later from LoadContact, and the size set here
// holds until Resize(). The click handlers look at events_ at the time of the click, so the owner
// may set the callbacks after construction, and an empty one is skipped.
torvel_cart_office::torvel_cart_office(QWidget* parent) : QWidget(parent) {
  setFont(QFont("Tahoma", 10));
  paintBackground(this, QColor(255, 255, 192));
  cmdDel_ = button(this, "удалить офис", 2, 2, 60, 32);
  cmdAddContact_ = button(this, "добавить контакт", 2, 36, 60, 32);
  tName_ = new QPlainTextEdit(this);
  tName_->setGeometry(161, 3, 388, 80);
  tWork_ = new QPlainTextEdit(this);
  tWork_->setGeometry(161, 89, 388, 80);
  label(this, "Название офиса", 38, 3, 120);
  label(this, "Режим работы", 38, 89, 120);
  connect(cmdDel_, &QPushButton::clicked, this, [this] {
    if (events_.OfficeDelete) events_.OfficeDelete();
  });
  connect(cmdAddContact_, &QPushButton::clicked, this, [this] {
    if (events_.ContactAdd) events_.ContactAdd();
  });
  resize(420, 328);
}

void torvel_cart_office::LoadOffice(const std::string& name, const std::string& hours) {
  tName_->setPlainText(ToQ(name));
  tWork_->setPlainText(ToQ(hours));
}

// Appends one row below the last. The first row goes one row height and a gap under
// kTemplateRowTop; later ones are placed from the bottom of the row before.
void torvel_cart_office::LoadContact(const std::string& kind, const std::string& value, const std::string& comment) {
  const int r = RowCount() + 1;
  const int top = r == 1 ? kTemplateRowTop + kRowHeight + kGap : bottomOf(rows_.back().value) + kGap;
  Row row{new QComboBox(this), new QLineEdit(this), new QLineEdit(this), new QPushButton("x", this)};
  for (const std::string& k : ContactKinds()) row.kind->addItem(ToQ(k));
  row.kind->setCurrentIndex(ContactKindIndex(kind));
  row.value->setText(ToQ(value));
  row.comment->setText(ToQ(comment));
  row.kind->setGeometry(193, top, 60, kRowHeight);
  row.value->setGeometry(253, top, 113, kRowHeight);
  row.comment->setGeometry(367, top, 153, kRowHeight);
  row.remove->setGeometry(521, top, 27, 26);
  QFont bold("Tahoma", 10);
  bold.setBold(true);
  row.remove->setFont(bold);
  // The row number, counted from 1, is captured by value and stays as it was when the row was
  // made; the owner gets it back in ContactDelete.
  connect(row.remove, &QPushButton::clicked, this, [this, r] {
    if (events_.ContactDelete) events_.ContactDelete(r);
  });
  // Children added to a parent that is already visible stay hidden until they are shown.
  for (QWidget* w : {static_cast<QWidget*>(row.kind), static_cast<QWidget*>(row.value),
                     static_cast<QWidget*>(row.comment), static_cast<QWidget*>(row.remove)})
    w->show();
  rows_.push_back(row);
}

// To be called once the rows are in, since the height follows the last one. Without rows the space
// of the template row is kept.
void torvel_cart_office::Resize() {
  const int lastBottom = rows_.empty() ? kTemplateRowTop + kRowHeight : bottomOf(rows_.back().value);
  resize(torvel_cart_adress::kWidth, lastBottom + kGap);
}

void torvel_cart_office::SetColor(const QColor& colour) { paintBackground(this, colour); }

void torvel_cart_office::GetOffice(std::string& name, std::string& hours, std::vector<std::string>& kinds,
                                   std::vector<std::string>& values, std::vector<std::string>& comments) const {
  name = FromQ(tName_->toPlainText());
  hours = FromQ(tWork_->toPlainText());
  // The three lists start with an empty element at index 0, so an index equals the row number that
  // ContactDelete uses; an office without rows gives lists of one element.
  kinds.assign(1, {});
  values.assign(1, {});
  comments.assign(1, {});
  for (const Row& row : rows_) {
    // A box with no selection has index −1, and its kind is returned empty.
    kinds.push_back(row.kind->currentIndex() < 0 ? std::string() : FromQ(row.kind->currentText()));
    values.push_back(FromQ(row.value->text()));
    comments.push_back(FromQ(row.comment->text()));
  }
}

// Lays out the address fields in fixed places. The initial height ends at the last field, since
// there are no offices yet.
torvel_cart_adress::torvel_cart_adress(QWidget* parent) : QWidget(parent) {
  setFont(QFont("Tahoma", 10));
  paintBackground(this, QColor(224, 224, 224));
  cmdDel_ = button(this, "удалить адрес", 2, 2, 60, 32);
  cmdAddOffice_ = button(this, "добавить офис", 2, 36, 60, 32);
  const auto box = [this](const char* caption, int top) {
    auto* edit = new QLineEdit(this);
    edit->setGeometry(128, top, 420, 24);
    label(this, caption, 7, top, 119);
    return edit;
  };
  tAdress_ = box("Адрес", 3);
  tAdressConv_ = box("Сконв.", 35);
  // The author cannot type here, but GetAdress still returns the text, so a loaded value comes
  // back unchanged.
  tAdressConv_->setReadOnly(true);
  tName_ = box("Название", 67);
  tAdressPosX_ = box("X", 98);
  tAdressPosY_ = box("Y", 130);
  connect(cmdDel_, &QPushButton::clicked, this, [this] {
    if (events_.AdressDelete) events_.AdressDelete();
  });
  connect(cmdAddOffice_, &QPushButton::clicked, this, [this] {
    if (events_.OfficeAdd) events_.OfficeAdd();
  });
  resize(kWidth, kPosYBottom);
}

// idx goes into the box the author edits and address into the read-only one; GetAdress reads them
// back in the same pairing.
void torvel_cart_adress::LoadAdress(const std::string& idx, const std::string& address, const std::string& note,
                                    const std::string& x, const std::string& y) {
  tAdress_->setText(ToQ(idx));
  tAdressConv_->setText(ToQ(address));
  tName_->setText(ToQ(note));
  tAdressPosX_->setText(ToQ(x));
  tAdressPosY_->setText(ToQ(y));
}

// Appends an office panel under the last. Its top is taken from offices_.back() before the new
// panel is stored, so the previous office must already have its final height: ResizeOffice has to
// come before the next LoadOffice, or the panels would overlap or stand apart.
void torvel_cart_adress::LoadOffice(const std::string& name, const std::string& hours) {
  auto* office = new torvel_cart_office(this);
  const int k = OfficeCount() + 1;
  office->LoadOffice(name, hours);
  const int top = k == 1 ? bottomOf(tAdressPosY_) + torvel_cart_office::kGap
                         : bottomOf(offices_.back()) + torvel_cart_office::kGap;
  office->move(0, top);
  office->SetColor(QColor(218, 234, 232));
  // The office does not know its own number, so k is captured here, counted from 1 in loading
  // order. A contact's row number r is passed on behind it.
  office->events().OfficeDelete = [this, k] {
    if (events_.OfficeDelete) events_.OfficeDelete(k);
  };
  office->events().ContactDelete = [this, k](int r) {
    if (events_.ContactDelete) events_.ContactDelete(k, r);
  };
  office->events().ContactAdd = [this, k] {
    if (events_.ContactAdd) events_.ContactAdd(k);
  };
  office->show();
  offices_.push_back(office);
}

// Goes to the office loaded last; before the first LoadOffice the contact is dropped.
void torvel_cart_adress::LoadContact(const std::string& kind, const std::string& value, const std::string& comment) {
  if (!offices_.empty()) offices_.back()->LoadContact(kind, value, comment);
}

void torvel_cart_adress::ResizeOffice() {
  if (!offices_.empty()) offices_.back()->Resize();
}

// Takes the bottom of the last office, so it belongs after that office's own resize.
void torvel_cart_adress::ResizeAdress() {
  resize(kWidth, offices_.empty() ? bottomOf(tAdressPosY_) : bottomOf(offices_.back()));
}

void torvel_cart_adress::SetColor(const QColor& colour) { paintBackground(this, colour); }

void torvel_cart_adress::GetAdress(std::string& idx, std::string& address, std::string& note, std::string& x,
                                   std::string& y) const {
  idx = FromQ(tAdress_->text());
  address = FromQ(tAdressConv_->text());
  note = FromQ(tName_->text());
  x = FromQ(tAdressPosX_->text());
  y = FromQ(tAdressPosY_->text());
}

// Hands each office to OfficeSave in turn, with its number from 1, instead of returning a list.
// The strings and lists are made anew for each office, so nothing carries over from the one
// before.
void torvel_cart_adress::GetOffices() {
  for (int k = 1; k <= OfficeCount(); ++k) {
    std::string name, hours;
    std::vector<std::string> kinds, values, comments;
    office(k).GetOffice(name, hours, kinds, values, comments);
    if (events_.OfficeSave) events_.OfficeSave(k, name, hours, kinds, values, comments);
  }
}

}  // namespace torvel_editor
