#pragma once
// The news control as a window: the three source images at its top left, the one of the last
// row's source in front with that row's link as its tooltip (a click opens the link), and the feed
// rows' list below. The main window keeps it hidden (its strip's logo carries the link there); it
// follows the rows it is given.

#include <QWidget>

#include <array>
#include <string_view>

class QLabel;
class QListWidget;

namespace informers {

class torvel_rssnews;

class torvel_rssnews_view : public QWidget {
 public:
  static constexpr int kImageWidth = 100;
  static constexpr int kImageHeight = 21;

  explicit torvel_rssnews_view(torvel_rssnews& news, QWidget* parent = nullptr);
  ~torvel_rssnews_view() override;

  // Shows the news' front image and links, and its feed rows.
  void Refresh();

  QLabel* imgRegNum = nullptr;
  QLabel* imgNewsProm = nullptr;
  QLabel* imgPelmorRu = nullptr;
  QListWidget* List1 = nullptr;
  // The image in front: "LOGOREGNUM", "LOGONEWSPROM", "LOGOqelvar", or "" before the first row.
  std::string_view FrontLogo() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  torvel_rssnews& news_;
  QLabel* front_ = nullptr;
};

}  // namespace informers
