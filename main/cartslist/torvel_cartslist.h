#pragma once
// The result list: one entry per found card, stacked from the top on white. An entry is a grey
// number in a column as wide as the widest number and a blue underlined name line beside it, then
// an optional green announcement line, a building's description and a centred logotype; in kiosk
// mode a touch strip behind the name line widens the area a finger can hit. Presses, moves and releases anywhere on the list
// are reported with the 1-based entry they belong to (0 for the background), so that the
// container can tell a click from a drag.

#include "main/cards/cart_table.h"
#include "main/cards/log_line.h"
#include "main/shell/vb_array.h"
#include "platform/ui/mouse.h"

#include <QFont>
#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class MapObjectLookup;
class QLabel;

namespace cartslist {

// What the list reads besides its four arrays.
struct ListData {
  const CartTable* carts = nullptr;
  const MapObjectLookup* map = nullptr;  // bus stops' names and routes; null: none known
  std::string appFolder;                 // with its trailing separator; logotypes/<id>.GIF lies in it
  bool kioskMode = false;
  LogLine log;  // one line per logotype that cannot be read
};

class torvel_cartslist : public QWidget {
 public:
  struct Events {
    // index: 1-based entry, 0 for the background; the position is in the list's pixels.
    std::function<void(int index, const platform::ui::MouseEvent&)> MouseDown;
    std::function<void(int index, const platform::ui::MouseEvent&)> MouseMove;
    std::function<void(int index, const platform::ui::MouseEvent&)> MouseUp;
    std::function<void(int height)> Complete;
  };

  static constexpr int kWrapWidth = 386;        // name lines wider than this wrap
  static constexpr int kDescriptionLeft = 36;
  static constexpr int kFirstTop = 7;           // a list never cleared starts here
  static constexpr int kDesktopStep = 14;       // the gap after each entry
  static constexpr int kKioskStep = 24;
  static constexpr int kBottomTrim = 12;        // the last gap is mostly given back

  explicit torvel_cartslist(ListData data, QWidget* parent = nullptr);
  ~torvel_cartslist() override;

  Events& events() { return events_; }

  void AddLines(const StringArray& sName, const StringArray& sCart, const VbArray<std::int32_t>& lImage,
                const VbArray<std::int32_t>& lIndex);
  void Clear();

  // The placed elements, for hosts and tests.
  enum class Kind { Name, Number, Announce, Description, Logo, Strip };
  struct Element {
    Kind kind;
    int entry;  // the entry it belongs to (1-based)
    QWidget* widget;
    bool pressable = true;  // a bus stop's name line takes no presses
  };
  const std::vector<Element>& elements() const { return elements_; }
  int lineCount() const { return lLineCount_; }
  int nextTop() const { return lNextTop_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* label(Kind kind, int entry, double points, QRgb colour, bool underline = false);
  const QFont& font(double points, bool underline);
  std::string description(const CartRecord& card, bool stop) const;
  void addLogo(int k, const std::string& cartId);
  enum class Action { Press, Move, Release };
  void mouse(Action action, QMouseEvent* event);
  const Element* hit(QPoint p) const;

  ListData data_;
  Events events_;
  std::vector<Element> elements_;  // in placement order; strips lie behind all others
  int lLineCount_ = 0;
  int lNextTop_ = kFirstTop;
  int lLineStep_;
  std::vector<std::string> loggedLogos_;
  std::vector<QLabel*> spare_;  // labels of earlier lists, hidden, for the next one
  std::vector<std::pair<std::pair<double, bool>, QFont>> fonts_;
  std::map<std::string, QPixmap> logos_;  // by card id
};

// The bus stop mark of a card, in system text.
const std::string& StopMarkText();

}  // namespace cartslist
