/*
 * Shows a touch keyboard and turns presses into text values. A press changes only a key's look and
 * starts its timer; the timer's tick restores the key and hands its value to the key's callback,
 * from which the keyboard passes captions on in lower case and named keys as fixed strings. The
 * named keys exist from construction, while the 44 character keys appear in a single build that
 * the program flags must allow, and a layout change before it does nothing. A layout change
 * rewrites captions on the same widgets, so places, timers and callbacks stay.
 */
#include "main/shell/torvel_kb.h"

#include "main/shell/torvel_main.h"
#include "platform/gfx/fonts.h"
#include "platform/text/cp1251.h"
#include "platform/ui/resources.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

QString shown(std::string_view text) { return QString::fromStdU16String(platform::text::toUtf16(text)); }

QColor colourOf(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The captions of keys 1 … 44, row by row, and which of them are vowels.
struct Layout {
  const char* captions[torvel_kb::kKeyCount];
  const char* vowels;
};
const Layout kCyrillic{{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-",
                        "А", "Б", "В", "Г", "Д", "Е", "Ё", "Ж", "З", "И", "Й",
                        "К", "Л", "М", "Н", "О", "П", "Р", "С", "Т", "У", "Ф",
                        "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я"},
                       "А Е Ё И О У Ы Э Ю Я"};
const Layout kLatin{{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-",
                     "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K",
                     "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
                     "W", "X", "Y", "Z", ".", ",", "%", "@", "+", "(", ")"},
                    "A E I O U Y"};

// The spaces around both strings make this a whole-caption match: "A" is sought as " A " in " A E
// I O U Y " and found, while "1" or "%" is not.
bool isVowel(const Layout& layout, const std::string& utf8) {
  const std::string vowels = std::string(" ") + layout.vowels + " ";
  return vowels.find(" " + utf8 + " ") != std::string::npos;
}

constexpr int kRowLeft = 20;
constexpr int kKeySize = 64;
// Rows are 64 apart except for 16 extra pixels below the digits (24 + 64 + 16 = 104) and above the
// bottom row (232 + 64 + 16 = 312).
constexpr int kRowTops[] = {24, 104, 168, 232};
constexpr int kBottomTop = 312;

}  // namespace

torvel_kb_key_sm::torvel_kb_key_sm(platform::ui::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), lKey_(new QLabel(this)), tmrDelay_(scheduler, kDelayMs) {
  lKey_->setAlignment(Qt::AlignCenter);
  lKey_->setAttribute(Qt::WA_TranslucentBackground);
  // A press on the caption is a press on the key.
  lKey_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont font = platform::gfx::makeFont("Arial", 20.25, true);
  lKey_->setFont(font);
  lKey_->setGeometry(0, kCaptionTop, width_, 37);
  setColour(kDefaultColour);
  tmrDelay_.onTick = [this] { deliver(); };
  showPicture("0");
  resize(width_, height_);
}

void torvel_kb_key_sm::SetKey(const std::string& key, bool visible, std::uint32_t colour) {
  // The value is read when the delay ends, so a caption set while the key is pressed is what that
  // press delivers.
  key_ = key;
  lKey_->setText(shown(key));
  lKey_->resize(width_, lKey_->height());
  // Since 0 stands for the default, black cannot be asked for here.
  setColour(colour != 0 ? colour : kDefaultColour);
  lKey_->setVisible(visible);
}

void torvel_kb_key_sm::SetRes(const std::string& resName, int width, int height) {
  stem_ = resName;
  // The fields must change before the resize, because resizeEvent forces the widget back to
  // whatever size they hold.
  width_ = width;
  height_ = height;
  showPicture("0");
  resize(width_, height_);
  lKey_->resize(width_, lKey_->height());
}

void torvel_kb_key_sm::Press() {
  // A second press would lower the caption by one more pixel, and deliver raises it by one only.
  if (pressed_) return;
  tmrDelay_.setEnabled(true);
  lKey_->move(lKey_->x(), lKey_->y() + 1);
  setColour(kPressedColour);
  showPicture("1");
  pressed_ = true;
}

void torvel_kb_key_sm::deliver() {
  if (!pressed_) return;
  lKey_->move(lKey_->x(), lKey_->y() - 1);
  // This colour stays until the next SetKey: a vowel that has been pressed keeps 0xE6E6E6 instead
  // of its own colour until the layout is set again.
  setColour(kDeliveredColour);
  showPicture("0");
  // The handler may switch the layout and so set this key's caption anew: the key is idle first.
  tmrDelay_.setEnabled(false);
  pressed_ = false;
  if (KeyPress) KeyPress(key_);
}

void torvel_kb_key_sm::showPicture(const char* state) {
  pictureName_ = stem_ + state;
  picture_ = platform::ui::bitmapResource(pictureName_);
  update();
}

void torvel_kb_key_sm::setColour(std::uint32_t colour) {
  colour_ = colour;
  QPalette palette = lKey_->palette();
  palette.setColor(QPalette::WindowText, colourOf(colour));
  lKey_->setPalette(palette);
}

void torvel_kb_key_sm::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
}

void torvel_kb_key_sm::mousePressEvent(QMouseEvent* event) {
  event->accept();
  Press();
}

void torvel_kb_key_sm::resizeEvent(QResizeEvent*) {
  // A key keeps the size given by SetRes whatever others ask for; the inner resize arrives with
  // matching numbers, so it ends there.
  if (width() != width_ || height() != height_) resize(width_, height_);
}

torvel_kb::torvel_kb(platform::ui::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), background_(platform::ui::bitmapResource("KBBACK")) {
  resize(kWidth, kHeight);
  // The wrapper drops the key's caption and runs the fixed action instead, so a caption in any
  // language can stand on a key that sends "bs" or "clear".
  auto named = [this](std::function<void()> action) {
    auto* key = new torvel_kb_key_sm(scheduler_, this);
    key->hide();
    key->KeyPress = [action = std::move(action)](const std::string&) { action(); };
    return key;
  };
  // With "EN" on the key the argument is true, Latin is set and the caption becomes "RU"; the next
  // press gives false and Cyrillic.
  torvel_kb_key_ruseng = named([this] { setLayout(torvel_kb_key_ruseng->GetKey() == "EN"); });
  torvel_kb_key_space = named([this] { if (KeyPress) KeyPress(" "); });
  torvel_kb_key_bs = named([this] { if (KeyPress) KeyPress("bs"); });
  torvel_kb_key_clear = named([this] { if (KeyPress) KeyPress("clear"); });
  torvel_kb_hide = named([this] { if (HideMe) HideMe(); });
  Reinit();
}

void torvel_kb::Reinit() {
  const auto& program = torvel_main::State();
  // A kiosk shows the search box and needs keys for it whatever the map controls setting says.
  if (built_ || !(program.MapControlsOn || program.KioskModeOn)) return;
  build();
}

void torvel_kb::build() {
  // Set before the rest, since setLayout below returns at once while this is false.
  built_ = true;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(238, 237, 227));
  setPalette(palette);
  setAutoFillBackground(true);
  for (int i = 0; i < kKeyCount; ++i) {
    auto* key = new torvel_kb_key_sm(scheduler_, this);
    // Eleven keys to a row: i = 11 gives column 0 of the second row (20, 104), and i = 43 gives
    // column 10 of the fourth (660, 232).
    key->move(kRowLeft + kKeySize * (i % 11), kRowTops[i / 11]);
    key->KeyPress = [this](const std::string& value) {
      if (KeyPress) KeyPress(platform::text::lower(value));
    };
    keys_[i] = key;
  }
  setLayout(false);
  // Qt does not show children by itself when they are added to a parent that is already visible,
  // as in a late build.
  for (auto* key : keys_) key->show();

  torvel_kb_key_ruseng->SetKey("EN", true);
  torvel_kb_key_ruseng->SetRes("KB128", 128, 64);
  torvel_kb_key_ruseng->move(kRowLeft, kBottomTop);
  torvel_kb_key_space->SetKey(platform::text::fromUtf8("Пробел"), true);
  torvel_kb_key_space->SetRes("KB320", 320, 64);
  // Each bottom key starts at the right edge of the one before, so that one needs its SetRes
  // first: 20 + 128 = 148, then 468 and 564.
  torvel_kb_key_space->move(torvel_kb_key_ruseng->x() + torvel_kb_key_ruseng->width(), kBottomTop);
  torvel_kb_key_bs->SetKey("Backspace", false);
  torvel_kb_key_bs->SetRes("KBBS", 96, 64);
  torvel_kb_key_bs->move(torvel_kb_key_space->x() + torvel_kb_key_space->width(), kBottomTop);
  torvel_kb_key_clear->SetKey(platform::text::fromUtf8("Очистить"), true);
  torvel_kb_key_clear->SetRes("KBR160", 160, 64);
  torvel_kb_key_clear->move(torvel_kb_key_bs->x() + torvel_kb_key_bs->width(), kBottomTop);
  for (auto* key : {torvel_kb_key_ruseng, torvel_kb_key_space, torvel_kb_key_bs, torvel_kb_key_clear}) key->show();
}

void torvel_kb::SetCyrillicLayout() { setLayout(false); }
void torvel_kb::SetLatinLayout() { setLayout(true); }

// The switch key names the layout a press switches to.
void torvel_kb::setLayout(bool latin) {
  // Before the build the array holds null pointers, which the loop below would follow.
  if (!built_) return;
  torvel_kb_key_ruseng->SetKey(latin ? "RU" : "EN", true);
  const Layout& layout = latin ? kLatin : kCyrillic;
  for (int i = 0; i < kKeyCount; ++i) {
    const char* caption = layout.captions[i];
    keys_[i]->SetKey(platform::text::fromUtf8(caption), true, isVowel(layout, caption) ? kVowelColour : 0);
  }
}

void torvel_kb::paintEvent(QPaintEvent*) {
  if (background_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, background_);
}
