/*
 * Draws the state of a torvel_rssnews as stacked source images above a list of feed rows, and
 * passes clicks back to it. The news object calls onChanged, Refresh then pulls front logo, links
 * and rows from it, and nothing is cached here but the image in front. Each image's object name is
 * its logo text, the key for both links and clicks. The view holds a reference, so the news object
 * must outlive it.
 */
#include "main/informers/torvel_rssnews_view.h"

#include "main/informers/torvel_rssnews.h"
#include "platform/text/qstring.h"
#include "platform/ui/resources.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>

namespace informers {

namespace {

struct Source {
  const char* logo;     // the rows' logo field
  const char* picture;  // the image's resource
};
// The order must match the images array in the constructor and the indexes in FrontLogo.
constexpr std::array<Source, 3> kSources = {
    {{"LOGOREGNUM", "SRCREGNUM"}, {"LOGONEWSPROM", "SRCNEWSPROM"}, {"LOGOqelvar", "SRCqelvar"}}};

}  // namespace

torvel_rssnews_view::torvel_rssnews_view(torvel_rssnews& news, QWidget* parent) : QWidget(parent), news_(news) {
  std::array<QLabel**, 3> images = {&imgRegNum, &imgNewsProm, &imgPelmorRu};
  for (std::size_t i = 0; i < images.size(); ++i) {
    auto* image = new QLabel(this);
    image->setObjectName(QString::fromLatin1(kSources[i].logo));
    image->setPixmap(QPixmap::fromImage(platform::ui::bitmapResource(kSources[i].picture)));
    image->setGeometry(0, 0, kImageWidth, kImageHeight);
    image->setCursor(Qt::PointingHandCursor);
    image->installEventFilter(this);
    *images[i] = image;
  }
  List1 = new QListWidget(this);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSizeF(8.25);
  List1->setFont(font);
  List1->move(0, kImageHeight);
  // onChanged holds one callback, so a second view on the same news would cut this one off.
  news_.onChanged = [this] { Refresh(); };
  Refresh();
}

// The callback captures this view and must not outlive it.
torvel_rssnews_view::~torvel_rssnews_view() { news_.onChanged = nullptr; }

std::string_view torvel_rssnews_view::FrontLogo() const {
  return front_ ? std::string_view(kSources[front_ == imgRegNum ? 0 : front_ == imgNewsProm ? 1 : 2].logo)
                : std::string_view();
}

void torvel_rssnews_view::Refresh() {
  for (QLabel* image : {imgRegNum, imgNewsProm, imgPelmorRu}) {
    const std::string logo = image->objectName().toStdString();
    image->setToolTip(platform::text::toQString(news_.imageLink(logo)));
    // A logo without an image here matches nothing, so the image in front stays.
    if (logo == news_.frontLogo() && front_ != image) {
      front_ = image;
      image->raise();
    }
  }
  List1->clear();
  for (const std::string& row : news_.List1()) List1->addItem(platform::text::toQString(row));
}

bool torvel_rssnews_view::eventFilter(QObject* watched, QEvent* event) {
  // Consumes a release of any mouse button over an image; other events take the normal path.
  if (event->type() == QEvent::MouseButtonRelease) {
    for (QLabel* image : {imgRegNum, imgNewsProm, imgPelmorRu}) {
      if (watched != image) continue;
      news_.ClickImage(image->objectName().toStdString());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void torvel_rssnews_view::resizeEvent(QResizeEvent*) {
  // Below 21 pixels of height the difference turns negative, so the list gets 0.
  List1->resize(width(), std::max(0, height() - kImageHeight));
}

}  // namespace informers
