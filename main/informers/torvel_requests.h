#pragma once
// A captioned text field of the user request form: one of four text boxes (single line, or several
// lines with horizontal, vertical or both scroll bars) inside a drawn frame, and an embossed
// caption with an icon above it. Texts are the system's own (Windows-1251); a line break inside a
// several-line box reads as CR LF, as the form has always sent it.

#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QLabel;

namespace informers {

class torvel_requests : public QWidget {
 public:
  static constexpr int kCaptionLeft = 40;
  static constexpr int kFrameTop = 40;  // room for the caption above the frame

  explicit torvel_requests(QWidget* parent = nullptr);

  std::string ucTextGet() const;
  void ucTextSet(const std::string& text);
  void ucCaptionSet(const std::string& caption);
  // 0 single line; 1 several lines, horizontal bar; 2 vertical bar; 3 both. Other values are
  // ignored.
  void usScrollBarsSet(int mode);
  int ScrollBars() const { return mode_; }

  // Raised whenever any box's text changes, also when set by ucTextSet.
  std::function<void()> Change;

  QWidget* Text1(int index) const { return boxes_[static_cast<std::size_t>(index)]; }
  QWidget* VisibleBox() const { return Text1(mode_); }
  QLabel* Caption() const { return captions_[1]; }
  QLabel* Image1 = nullptr;
  // TabFrameLT, TabFrameRT, TabFrameLB, TabFrameRB, TabFrameCT, TabFrameCB, TabFrameLM, TabFrameRM.
  std::array<QLabel*, 8> Frame{};

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layout();
  void changed();

  std::array<QWidget*, 4> boxes_{};
  std::array<QLabel*, 3> captions_{};  // white, grey, dark grey
  int mode_ = 2;
};

}  // namespace informers
