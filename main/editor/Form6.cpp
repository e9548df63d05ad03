/*
 * Shows the logo pictures of the cards in one tall scrolling column, each with a label giving the
 * card's name, the picture's size and the card id, in red when the size breaks the rule. The
 * window opens empty; mnLoad gathers the cards that have a logo, LayOutLogos computes the
 * positions, and the labels are then built from them. Clicks come back as an index into ids_, from
 * which LogoClick opens the picture and LabelClick the card's text file.
 */
#include "main/editor/Form6.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>

#include <cmath>

#include "main/editor/torvel_cart_adress.h"
#include "main/shell/mdlFileSystem.h"
#include "platform/sys/path.h"
#include "platform/sys/shell.h"

namespace torvel_editor {

namespace {

// Top and height of an imaginary entry above the first one: -64 + 65 starts the first logo at y =
// 1.
constexpr int kTemplateTop = -64;
constexpr int kTemplateHeight = 65;
// Logos are aligned by their right edges here, and the labels begin 12 px further right.
constexpr int kRightEdge = 260;
constexpr int kLabelLeft = 272;

// A label or picture that reports its clicks.
class Clickable : public QLabel {
 public:
  Clickable(QWidget* parent, std::function<void()> click) : QLabel(parent), click_(std::move(click)) {}

 protected:
  // A click counts only if the left button is released inside the label, so dragging off before
  // release cancels it.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click_();
  }

 private:
  std::function<void()> click_;
};

}  // namespace

// Stacks the logos without gaps, each starting where the previous one ends. Sizes 200 x 60 and 300
// x 40 give (60, 1), on the rule, and (-40, 61), off it, with a strip height of 61 + 40 = 101. An
// empty list gives height 1.
LogoStrip LayOutLogos(const std::vector<std::pair<int, int>>& sizes) {
  LogoStrip strip;
  int top = kTemplateTop, height = kTemplateHeight;
  for (const auto& [w, h] : sizes) {
    top += height;
    height = h;
    // The rule is a height of exactly 60 and a width of at most 260; a wider picture also gets a
    // negative left and is cut off by the strip's edge.
    strip.places.push_back(LogoPlace{kRightEdge - w, top, h != 60 || w > kRightEdge});
  }
  strip.height = top + height;
  return strip;
}

Form6::Form6(Form6Env env, QWidget* parent) : QMainWindow(parent), env_(std::move(env)) {
  setWindowTitle("logotypes");
  auto* client = new QWidget(this);
  setCentralWidget(client);
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, Qt::white);
  client->setPalette(palette);
  client->setAutoFillBackground(true);
  load_ = menuBar()->addAction(QString::fromUtf8("Загрузить логотипы"));
  connect(load_, &QAction::triggered, this, [this] { mnLoad(); });
  sc1_ = new QScrollBar(Qt::Vertical, client);
  sc1_->setGeometry(0, 0, 17, 481);
  sc1_->setRange(0, 0);
  strip_ = new QWidget(client);
  strip_->setGeometry(24, 0, 713, 1);
  // Scrolling moves the whole strip up behind the client area, so its children keep their
  // positions.
  connect(sc1_, &QScrollBar::valueChanged, this, [this](int value) { strip_->move(24, -value); });
  resize(1090, 841);
}

void Form6::mnLoad() {
  load_->setEnabled(false);
  strip_->hide();
  // The old labels go together with ids_, because their click handlers hold indexes into it.
  for (QLabel* l : logos_) delete l;
  for (QLabel* l : names_) delete l;
  logos_.clear();
  names_.clear();
  ids_.clear();

  std::vector<std::pair<int, int>> sizes;
  std::vector<QPixmap> pictures;
  std::vector<const CartRecord*> cards;
  if (env_.carts)
    for (const CartRecord& card : *env_.carts) {
      // Cards without a logo are skipped before anything is stored, so sizes, pictures and cards
      // stay parallel and one index serves all three.
      if (card.LogoSize <= 0) continue;
      // A picture that no longer decodes counts as 0 x 0: its label shows it off the rule.
      QPixmap picture(QString::fromStdString(platform::sys::nativePath(
          mdlFileSystem::WithTrailingBackslash(env_.appFolder) + "logotypes/" + card.CartId + ".gif")));
      sizes.emplace_back(picture.width(), picture.height());
      pictures.push_back(picture);
      cards.push_back(&card);
    }
  const LogoStrip strip = LayOutLogos(sizes);
  QFont font("Tahoma");
  font.setPointSizeF(9.75);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const LogoPlace& place = strip.places[i];
    auto* logo = new Clickable(strip_, [this, i] { LogoClick(i); });
    logo->setPixmap(pictures[i]);
    logo->setGeometry(place.left, place.top, sizes[i].first, sizes[i].second);
    auto* name = new Clickable(strip_, [this, i] { LabelClick(i); });
    name->setFont(font);
    name->setWordWrap(true);
    name->setStyleSheet(place.offRule ? "background: white; color: rgb(255,0,0); font-weight: bold"
                                      : "background: white");
    name->setText(ToQ(cards[i]->Name + "\r\n" + std::to_string(sizes[i].first) + " x " +
                      std::to_string(sizes[i].second) + ", " + cards[i]->CartId));
    // The label must have its final size before the move, which uses its height.
    name->adjustSize();
    // Centres the label on the middle of a 60 px logo, whatever the real height: at top 61 a label
    // 48 high goes to 61 + 30 - 24 = 67.
    name->move(kLabelLeft, place.top + 30 - name->height() / 2);
    logos_.push_back(logo);
    names_.push_back(name);
    // The id is copied, so later clicks don't depend on the card list.
    ids_.push_back(cards[i]->CartId);
  }
  strip_->resize(713, std::max(strip.height, 1));
  if (layout()) layout()->activate();  // the client area's height, also before the first show
  // The range is the part of the strip that doesn't fit. A 2000 px strip in an 800 px area scrolls
  // by 1200, with a page step of 400; a strip that fits gets range 0 and the minimum step of 1.
  const int max = std::max(0, strip.height - centralWidget()->height());
  sc1_->setRange(0, max);
  sc1_->setPageStep(std::max(1, static_cast<int>(std::lround(max / 3.0))));
  strip_->show();
}

void Form6::LogoClick(std::size_t i) {
  if (i >= ids_.size()) return;
  // This platform's shell knows "Open" only: the picture opens in the registered program.
  const std::string path = mdlFileSystem::WithTrailingBackslash(env_.appFolder) + "logotypes/" + ids_[i] + ".gif";
  if (env_.openFile)
    env_.openFile(path);
  else
    platform::sys::shellOpen(platform::sys::ShellRequest{path, {}, {}});
}

// Opens the card's text file under the data folder, whereas the picture comes from the program's
// folder.
void Form6::LabelClick(std::size_t i) {
  if (i >= ids_.size()) return;
  const std::string path = mdlFileSystem::WithTrailingBackslash(env_.dataFolder) + "carts/" + ids_[i] + ".txt";
  if (env_.openFile)
    env_.openFile(path);
  else
    platform::sys::shellOpen(platform::sys::ShellRequest{path, {}, {}});
}

}  // namespace torvel_editor
