#pragma once
// The colour picker: a hue strip and a saturation/brightness square from which the author picks a
// colour for the class of the map shape picked in the main window ("OK"), with the 72 colours used
// last kept across runs. FindColor searches the square, drawn for many hues, for the colour nearest
// to a given one.
//
// Positions are pixels of the window's client area; colours are platform colour values
// (mdlColorPalette.h).

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/com/comptr.h"
#include "main/map/map_builders.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace torvel_editor {

class PalettePicture;

struct Form7Env {
  // The shape whose class "OK" recolours; empty: none.
  std::function<platform::com::ComPtr<IShape>()> pickedShape;
  // A clock in seconds for the search's timing lines; empty: the steady clock.
  std::function<double()> seconds;
  // The recent colours' setting; empty: the user's settings.
  std::function<std::string()> loadRecent;
  std::function<void(const std::string&)> saveRecent;
  std::function<void(const std::string& line)> log;
};

class Form7 : public QWidget {
 public:
  static constexpr int kRecent = 72;
  static constexpr int kSide = 256;

  explicit Form7(Form7Env env, QWidget* parent = nullptr);
  ~Form7() override;

  // Moves strip and square to the colour nearest to this one and shows it.
  void FindColor(std::uint32_t colour);
  static std::uint32_t ColorHexToLong(const std::string& text);

  // The window's operations, as its controls run them.
  void DrawPaletteSquare(int x, int y);
  void PickSquareColor(int x, int y, bool push);
  void AddToPalette();
  void OK();
  void SwatchClick(int i);
  void Command1Click();
  void StripMouse(const char* kind, int x, int y);   // "down", "move", "up"
  void SquareMouse(const char* kind, int x, int y);

  // Views for the program and tests.
  const QImage& Strip() const { return strip_; }
  const QImage& Square() const { return square_; }
  std::uint32_t CurrentColour() const { return current_; }
  const std::array<std::uint32_t, kRecent>& Recent() const { return recent_; }
  double CurrentX() const { return curX_; }
  double CurrentY() const { return curY_; }
  double StripPosition() const { return stripPos_; }
  QRect StripMarker() const;   // shpPicLine, in the strip's pixels
  QRect SquareMarker() const;  // shpPicSquare, in the square's pixels
  QWidget* picPaletteLine() const;
  QWidget* picPaletteSquare() const;
  QWidget* picColorCurr() const { return picColorCurr_; }
  QLineEdit* txtR() const { return txtR_; }
  QLineEdit* txtG() const { return txtG_; }
  QLineEdit* txtB() const { return txtB_; }
  QLabel* picPrev(int i) const { return picPrev_[static_cast<std::size_t>(i)]; }
  QListWidget* l() const { return l_; }
  QPushButton* cmdAddToPalette() const { return cmdAddToPalette_; }
  QPushButton* Command2() const { return command2_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void searchPalette(std::uint32_t sought, int first, int last, int stripStep, int squareStep, int tolerance);
  void showColour(std::uint32_t colour);
  void push(std::uint32_t colour);
  void paintSwatch(int i);
  void saveRecent();
  double now() const;

  Form7Env env_;
  QImage strip_;
  QImage square_;
  PalettePicture* stripView_ = nullptr;
  PalettePicture* squareView_ = nullptr;
  QWidget* picColorCurr_ = nullptr;
  QLineEdit *txtR_ = nullptr, *txtG_ = nullptr, *txtB_ = nullptr, *txtHex_ = nullptr, *txtLong_ = nullptr;
  QPushButton *cmdAddToPalette_ = nullptr, *command2_ = nullptr, *command1_ = nullptr;
  std::array<QLabel*, kRecent> picPrev_{};
  QListWidget* l_ = nullptr;

  bool stripDragging_ = false, squareDragging_ = false;
  float curX_ = 128, curY_ = 128;
  float stripPos_ = 128;
  std::uint32_t current_ = 0;
  std::array<std::uint32_t, kRecent> recent_{};

  // The search's best sample so far.
  long bestDistance_ = 0;
  int bestPosition_ = 0, bestX_ = 0, bestY_ = 0;
  std::uint32_t bestColour_ = 0;
  bool exactMatch_ = false;
};

}  // namespace torvel_editor
