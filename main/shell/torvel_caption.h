#pragma once
// An embossed, word-wrapped caption with an information icon at its left. Its height follows the
// text at its width; the icon stays centred vertically.

#include <QLabel>
#include <QWidget>

#include <string>

class torvel_caption : public QWidget {
 public:
  explicit torvel_caption(QWidget* parent = nullptr);

  // System text.
  void ucCaptionSet(const std::string& sCaption);
  // Points; the height follows at the next ucCaptionSet or resize.
  void SetFontSize(long lngFontSize);

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* imgInfo = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitHeight();
  bool fitting_ = false;
};
