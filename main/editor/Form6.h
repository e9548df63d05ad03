#pragma once
// The logotype review window: every card's logotype in one scrolling strip, right-aligned at
// x 260, each with the card's name, its picture size and id; a label turns red and bold when
// the logotype breaks the house rule (exactly 60 px high, at most 260 px wide). A click on a
// logotype opens the picture, on a label the card's text file.

#include <QMainWindow>

#include <functional>
#include <string>
#include <vector>

#include "main/cards/cart_table.h"

class QAction;
class QLabel;
class QScrollBar;

namespace torvel_editor {

struct Form6Env {
  std::string appFolder;   // its "logotypes" folder holds "<id>.gif"
  std::string dataFolder;  // its "carts" folder holds "<id>.txt"
  const CartTable* carts = nullptr;
  std::function<void(const std::string& path)> openFile;  // empty: the desktop's opener
};

// Where the logotypes of the given pixel sizes stand in the strip.
struct LogoPlace {
  int left = 0, top = 0;
  bool offRule = false;  // not 60 high, or wider than 260
};
struct LogoStrip {
  std::vector<LogoPlace> places;
  int height = 1;  // the bottom of the last picture (the template's with none)
};
LogoStrip LayOutLogos(const std::vector<std::pair<int, int>>& sizes);

class Form6 : public QMainWindow {
 public:
  explicit Form6(Form6Env env, QWidget* parent = nullptr);

  void mnLoad();
  void LogoClick(std::size_t i);
  void LabelClick(std::size_t i);

  QAction* loadAction() const { return load_; }
  QScrollBar* SC1() const { return sc1_; }
  QWidget* fraLogotypes() const { return strip_; }
  const std::vector<QLabel*>& Logos() const { return logos_; }
  const std::vector<QLabel*>& Names() const { return names_; }

 private:
  Form6Env env_;
  QAction* load_ = nullptr;
  QScrollBar* sc1_ = nullptr;
  QWidget* strip_ = nullptr;
  std::vector<QLabel*> logos_, names_;
  std::vector<std::string> ids_;
};

}  // namespace torvel_editor
