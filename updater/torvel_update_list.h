#pragma once
// The row at the top of the update window: a logo and the one caption line through which the run
// talks to the user. Its size is fixed at 534 × 48 pixels, or wider when a caption needs it.

#include <QLabel>
#include <QRadioButton>
#include <QWidget>

#include <string>

class torvel_update_list : public QWidget {
 public:
  static constexpr int kWidth = 534, kHeight = 48;

  explicit torvel_update_list(QWidget* parent = nullptr);

  // Windows-1251 texts.
  void SetListElement(const std::string& text, const std::string& href, const QPixmap& logo);
  // Widens the row when the caption would be cut at its edge (it never narrows again).
  void SetCaption(const std::string& caption);
  void ShowOptionBox();

  QString caption() const { return Label1->text(); }
  QLabel* imgLogo;
  QRadioButton* optListEelement;
  QLabel* Label1;  // grey, on top
  QLabel* Label2;  // near-white, one pixel higher
  QLabel* Label3;  // dark grey, one pixel lower

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int width_ = kWidth;
};
