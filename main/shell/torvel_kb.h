#pragma once
// The on-screen keyboard of a touch-screen kiosk: 44 letter keys in four rows (digits and dash,
// then the Cyrillic or the Latin alphabet with a few signs) and a bottom row with the layout
// switch, space, backspace and clear. A key shows its pressed look at once and delivers its value
// 300 ms after the press, each key on its own timer, so quick presses on different keys arrive in
// the order they were made. Captions are system text.

#include "platform/ui/scheduler.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;

// One key: a picture (stem & "0" normal, stem & "1" pressed) with a centred caption.
class torvel_kb_key_sm : public QWidget {
 public:
  static constexpr std::uint32_t kDefaultColour = 0xE0E0E0;    // RGB(224, 224, 224)
  static constexpr std::uint32_t kPressedColour = 0x7FFFA6;    // RGB(127, 255, 166)
  static constexpr std::uint32_t kDeliveredColour = 0xE6E6E6;  // RGB(230, 230, 230)
  static constexpr int kDelayMs = 300;
  static constexpr int kCaptionTop = 12;

  torvel_kb_key_sm(platform::ui::Scheduler& scheduler, QWidget* parent);

  // Caption and value; `colour` (0xRRGGBB) 0 means the default colour.
  void SetKey(const std::string& key, bool visible, std::uint32_t colour = 0);
  const std::string& GetKey() const { return key_; }
  void SetRes(const std::string& resName, int width, int height);
  // A press of any mouse button: ignored while the key is still pressed.
  void Press();
  bool Pressed() const { return pressed_; }

  std::function<void(const std::string& key)> KeyPress;

  // Inside views for the keyboard and tests.
  QLabel& caption() { return *lKey_; }
  std::uint32_t captionColour() const { return colour_; }
  const std::string& pictureName() const { return pictureName_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showPicture(const char* state);
  void setColour(std::uint32_t colour);
  void deliver();

  std::string key_;
  std::string stem_ = "KB";
  int width_ = 64;
  int height_ = 64;
  bool pressed_ = false;
  std::uint32_t colour_ = kDefaultColour;
  std::string pictureName_;
  QImage picture_;
  QLabel* lKey_;
  platform::ui::Timer tmrDelay_;
};

class torvel_kb : public QWidget {
 public:
  static constexpr int kWidth = 746;
  static constexpr int kHeight = 393;
  static constexpr int kKeyCount = 44;
  static constexpr std::uint32_t kVowelColour = 0xF5F9F6;  // RGB(245, 249, 246)

  torvel_kb(platform::ui::Scheduler& scheduler, QWidget* parent = nullptr);

  // Builds the keys when they are not built and the program shows map controls or runs as a kiosk.
  void Reinit();
  bool Built() const { return built_; }
  void SetCyrillicLayout();
  void SetLatinLayout();

  // A lower-cased caption, " ", "bs" or "clear".
  std::function<void(const std::string& key)> KeyPress;
  std::function<void()> HideMe;

  // Keys 1 … 44 (nullptr before the build), and the named keys.
  torvel_kb_key_sm* Key(int index) const { return index >= 1 && index <= kKeyCount ? keys_[index - 1] : nullptr; }
  torvel_kb_key_sm* torvel_kb_key_ruseng;
  torvel_kb_key_sm* torvel_kb_key_space;
  torvel_kb_key_sm* torvel_kb_key_bs;
  torvel_kb_key_sm* torvel_kb_key_clear;
  torvel_kb_key_sm* torvel_kb_hide;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  void setLayout(bool latin);

  platform::ui::Scheduler& scheduler_;
  std::array<torvel_kb_key_sm*, kKeyCount> keys_{};
  bool built_ = false;
  QImage background_;
};
