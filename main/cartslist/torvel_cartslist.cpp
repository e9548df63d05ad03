#include "main/cartslist/torvel_cartslist.h"

#include "main/cards/map_object_lookup.h"
#include "main/shell/mdlMisc.h"
#include "platform/gfx/fonts.h"
#include "platform/text/cp1251.h"
#include "platform/ui/resources.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>

namespace cartslist {
namespace {

using platform::text::fromUtf8;

QString q(std::string_view systemText) { return QString::fromStdU16String(platform::text::toUtf16(systemText)); }

struct DescriptionLine {
  std::string kind;
  std::string prefix;
  enum Form { Capital, Lower, Quoted, AsIs } form;
};

// The building description's lines, in the order they are shown.
const std::vector<DescriptionLine>& descriptionLines() {
  static const std::vector<DescriptionLine> lines = [] {
    const auto line = [](const char* kind, const char* prefix, DescriptionLine::Form form) {
      return DescriptionLine{fromUtf8(kind), fromUtf8(prefix), form};
    };
    return std::vector<DescriptionLine>{
        line("тип", "", DescriptionLine::Capital),
        line("начало строительства", "Начало строительства ", DescriptionLine::Lower),
        line("неоконченное строительством", "Неоконченное строительством ", DescriptionLine::Lower),
        line("окончание строительства", "Окончание строительства ", DescriptionLine::Lower),
        line("подлежит сносу", "Подлежит сносу ", DescriptionLine::Lower),
        line("снесенное", "Снесенное ", DescriptionLine::Lower),
        line("проект", "Проект «", DescriptionLine::Quoted),
        line("проектная организация", "Проектная организация: ", DescriptionLine::AsIs),
        line("заказчик", "Заказчик: ", DescriptionLine::AsIs),
        line("генеральный подрядчик", "Генеральный подрядчик: ", DescriptionLine::AsIs),
        line("этажей", "Этажей ", DescriptionLine::AsIs),
        line("подъездов", "Подъездов ", DescriptionLine::AsIs),
        line("квартир", "Квартир ", DescriptionLine::AsIs),
        line("провайдер", "• ", DescriptionLine::AsIs),
    };
  }();
  return lines;
}

// The map object a stop's first address names; 0 when it names none, so that the card is listed
// as an ordinary one rather than reading outside the map table.
std::int32_t stopObject(const CartRecord& card) {
  if (card.Addresses.empty()) return 0;
  const std::string& idx = card.Addresses[0].Idx;
  if (idx.empty() || idx.size() > 9 || !std::all_of(idx.begin(), idx.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  const long id = std::atol(idx.c_str());
  return id >= 1 && id <= MapObjectLookup::kMaxObjectId ? static_cast<std::int32_t>(id) : 0;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The logotype's file, found without regard to case: card ids and ".GIF" are written in either.
QString logoFile(const std::string& appFolder, const std::string& cartId) {
  const QDir folder(q(appFolder + "logotypes"));
  const QString wanted = q(cartId + ".GIF");
  const auto names = folder.entryList(QDir::Files);
  for (const auto& name : names)
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return folder.filePath(name);
  return {};
}

}  // namespace

const std::string& StopMarkText() {
  static const std::string mark = fromUtf8("Остановка");
  return mark;
}

torvel_cartslist::torvel_cartslist(ListData data, QWidget* parent)
    : QWidget(parent), data_(std::move(data)), lLineStep_(data_.kioskMode ? kKioskStep : kDesktopStep) {
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setAutoFillBackground(true);
  setMouseTracking(true);
}

torvel_cartslist::~torvel_cartslist() = default;

QLabel* torvel_cartslist::label(Kind kind, int entry, double points, QRgb colour, bool underline) {
  // A keystroke fills the list again: labels of the previous list are taken back rather than made
  // anew, so typing does not churn widgets. A taken-back label is set up as a new one would be.
  QLabel* l = nullptr;
  if (!spare_.empty()) {
    l = spare_.back();
    spare_.pop_back();
    l->setWordWrap(false);
    l->setIndent(-1);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->raise();  // stacked as a new label would be: in front of all placed before it
  } else {
    l = new QLabel(this);
    l->setMargin(0);
    l->setContentsMargins(0, 0, 0, 0);
    // The list tells the entries apart itself, so the labels let the pointer through.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  l->setAutoFillBackground(true);
  l->setFont(font(points, underline));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor::fromRgb(colour));
  p.setColor(QPalette::Window, Qt::white);
  l->setPalette(p);
  elements_.push_back({kind, entry, l, true});
  return l;
}

const QFont& torvel_cartslist::font(double points, bool underline) {
  for (const auto& [key, f] : fonts_)
    if (key.first == points && key.second == underline) return f;
  fonts_.emplace_back(std::make_pair(points, underline), platform::gfx::makeFont("Tahoma", points, false, false, underline));
  return fonts_.back().second;
}

void torvel_cartslist::Clear() {
  for (auto& e : elements_) {
    auto* l = static_cast<QLabel*>(e.widget);
    l->hide();
    l->clear();
    spare_.push_back(l);
  }
  elements_.clear();
  lLineCount_ = 0;
  lNextTop_ = 0;
}

std::string torvel_cartslist::description(const CartRecord& card, bool stop) const {
  std::string text;
  for (const auto& line : descriptionLines()) {
    for (const auto& item : card.Misc) {
      if (item.Kind != line.kind) continue;
      std::string shown;
      if (line.form == DescriptionLine::Capital && stop) {
        std::string routes = data_.map ? data_.map->House(stopObject(card)) : std::string();
        replaceAll(routes, " ", ", ");
        shown = fromUtf8("Остановка маршрутов ") + routes;
      } else if (line.form == DescriptionLine::Capital) {
        shown = mdlMisc::Capitalize(item.Value);
      } else if (line.form == DescriptionLine::Lower) {
        shown = line.prefix + platform::text::lower(item.Value);
      } else if (line.form == DescriptionLine::Quoted) {
        shown = line.prefix + item.Value + fromUtf8("»");
      } else {
        shown = line.prefix + item.Value;
      }
      text += shown + "\r\n";
    }
  }
  return text;
}

void torvel_cartslist::addLogo(int k, const std::string& cartId) {
  auto cached = logos_.find(cartId);
  if (cached == logos_.end()) {
    const QString file = logoFile(data_.appFolder, cartId);
    QImage picture;
    if (file.isEmpty() || !picture.load(file)) {
      // An entry whose logotype cannot be read is shown without it, and said once per run.
      if (std::find(loggedLogos_.begin(), loggedLogos_.end(), cartId) == loggedLogos_.end()) {
        loggedLogos_.push_back(cartId);
        if (data_.log) data_.log("Logo    Bad    " + cartId);
      }
      return;
    }
    // A logotype read once is kept: the same cards come back keystroke after keystroke.
    cached = logos_.emplace(cartId, QPixmap::fromImage(picture)).first;
  }
  const QPixmap& picture = cached->second;
  QLabel* logo = label(Kind::Logo, k, 12, qRgb(0, 0, 0));
  logo->setAutoFillBackground(false);
  logo->setPixmap(picture);
  logo->resize(picture.size());
  logo->move((width() - picture.width()) / 2, lNextTop_);
  logo->show();
  lNextTop_ += picture.height();
}

void torvel_cartslist::AddLines(const StringArray& sName, const StringArray& sCart, const VbArray<std::int32_t>& lImage,
                                const VbArray<std::int32_t>& lIndex) {
  // Nothing to place: the height stays, rather than coming out below zero.
  if (sName.empty()) return;
  for (long k = sName.lowerBound; k <= sName.upperBound(); ++k) {
    const CartRecord& card = (*data_.carts)[lIndex[k]];
    const std::string& name = sName[k];
    const std::string number = std::to_string(k);
    const std::int32_t stopId = card.StopMark == StopMarkText() ? stopObject(card) : 0;
    const bool stop = stopId != 0;
    ++lLineCount_;

    QLabel* line = label(Kind::Name, static_cast<int>(k), 12, qRgb(0, 102, 153), !stop);
    elements_.back().pressable = !stop;
    // The numbers stand in a column as wide as the list's widest number and its two blanks, measured
    // in the labels' own font, so that every name starts at the same x from entry 1 to the last.
    const int column = line->fontMetrics().horizontalAdvance(q(std::to_string(sName.upperBound()) + "  "));
    line->setIndent(column);
    if (stop) {
      const std::string stopName = data_.map ? data_.map->Street(stopId) : std::string();
      line->setText(q(fromUtf8("«") + stopName + fromUtf8("»")));
    } else {
      line->setText(q(name.empty() ? std::string() : name.substr(1)));
    }
    if (!name.empty() && name[0] == '6') {
      QFont f = line->font();
      f.setStrikeOut(true);
      line->setFont(f);
    }
    line->adjustSize();
    if (line->width() > kWrapWidth) {
      line->setWordWrap(true);
      line->resize(kWrapWidth, line->heightForWidth(kWrapWidth));
    }
    line->move(0, lNextTop_);
    line->show();

    QLabel* num = label(Kind::Number, static_cast<int>(k), 12, qRgb(192, 192, 192));
    num->setText(q(number + "  "));
    num->adjustSize();
    num->setAlignment(Qt::AlignRight | Qt::AlignTop);
    num->resize(column, num->height());
    num->move(0, lNextTop_);
    num->show();
    num->raise();
    const int lineTop = lNextTop_;
    lNextTop_ += line->height();

    if (!card.Announce1.empty()) {
      QLabel* o = label(Kind::Announce, static_cast<int>(k), 12, qRgb(51, 153, 51));
      o->setText(q(card.Announce1));
      o->setWordWrap(true);
      o->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      o->resize(kWrapWidth, o->heightForWidth(kWrapWidth));
      o->move(0, lNextTop_);
      o->raise();
      lNextTop_ += o->height();
      o->show();
    }

    if (data_.kioskMode) {
      QLabel* b = label(Kind::Strip, static_cast<int>(k), 12, qRgb(0, 0, 0), true);
      b->setGeometry(line->x(), lineTop - lLineStep_ / 2, line->width(), line->height() + lLineStep_);
      b->lower();
      b->show();
    }

    if (!sCart[k].empty() && sCart[k][0] == 'G') {
      std::string text = description(card, stop);
      if (text.size() > 3) {
        text.resize(text.size() - 2);
        QLabel* m = label(Kind::Description, static_cast<int>(k), 9.75, qRgb(64, 64, 64));
        m->setText(q(text));
        m->setWordWrap(true);
        m->resize(kWrapWidth, m->heightForWidth(kWrapWidth));
        m->move(kDescriptionLeft, lNextTop_);
        m->raise();
        m->show();
        lNextTop_ += m->height();
      }
    }

    if (lImage[k] > 0) addLogo(static_cast<int>(k), sCart[k]);
    lNextTop_ += lLineStep_;
  }
  const int height = lNextTop_ - kBottomTrim;
  resize(width(), height);
  if (events_.Complete) events_.Complete(height);
}

void torvel_cartslist::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

const torvel_cartslist::Element* torvel_cartslist::hit(QPoint p) const {
  // Every element but the strips lies in front of the strips; later ones in front of earlier ones.
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
    if (it->kind != Kind::Strip && it->kind != Kind::Name && it->widget->geometry().contains(p)) return &*it;
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
    if (it->kind == Kind::Name && it->widget->geometry().contains(p)) return &*it;
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
    if (it->kind == Kind::Strip && it->widget->geometry().contains(p)) return &*it;
  return nullptr;
}

void torvel_cartslist::mousePressEvent(QMouseEvent* event) { mouse(Action::Press, event); }
void torvel_cartslist::mouseMoveEvent(QMouseEvent* event) { mouse(Action::Move, event); }
void torvel_cartslist::mouseReleaseEvent(QMouseEvent* event) { mouse(Action::Release, event); }

void torvel_cartslist::mouse(Action action, QMouseEvent* event) {
  platform::ui::MouseEvent e = platform::ui::fromQt(*event);
  const Element* element = hit(QPoint(static_cast<int>(e.x), static_cast<int>(e.y)));
  int index = 0;
  if (element) {
    index = element->entry;
    if (element->kind == Kind::Strip) {
      // A strip reports as its name line: the pointer's offset in the strip, from the line's corner.
      for (const auto& other : elements_)
        if (other.kind == Kind::Name && other.entry == element->entry) {
          e = e.moved(static_cast<float>(other.widget->x() - element->widget->x()),
                      static_cast<float>(other.widget->y() - element->widget->y()));
          break;
        }
    }
  }
  const bool hand = element && element->kind == Kind::Name && element->pressable;
  if (hand) {
    if (auto cursor = platform::ui::cursorResource("HAND_CURSOR")) setCursor(*cursor);
  } else {
    unsetCursor();
  }
  if (element && !element->pressable && action != Action::Move) return;
  const auto& handler = action == Action::Press  ? events_.MouseDown
                        : action == Action::Move ? events_.MouseMove
                                                 : events_.MouseUp;
  if (handler) handler(index, e);
}

}  // namespace cartslist
