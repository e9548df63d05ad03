// The main window's search: the search box's change runs the card search, fills the result list,
// switches the panes and has the map mark the found buildings; beside it the box's click and keys,
// the direct opening of one card, the record of finished search texts and the editor's map object
// id box.

#include "main/shell/Form1.h"

#include "main/cards/card_store_startup.h"
#include "main/cards/search.h"
#include "main/shell/log.h"
#include "main/shell/mdlMisc_window.h"
#include "main/shell/torvel_main.h"
#include "platform/text/cp1251.h"
#include "platform/ui/repaint_lock.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QValidator>

#include <cmath>
#include <cstdlib>

namespace {

// The search box holds system text: what the code page cannot hold is refused as it is typed or pasted.
class CodePageValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    bool lossless = true;
    platform::text::fromUtf16(input.toStdU16String(), &lossless);
    return lossless ? Acceptable : Invalid;
  }
};

// Routes the boxes' clicks and keys to the window's handlers before the boxes see them.
class SearchBoxFilter final : public QObject {
 public:
  explicit SearchBoxFilter(Form1& form) : QObject(&form), form_(form) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == form_.tSearch) {
      if (event->type() == QEvent::KeyPress) form_.tSearch_KeyDown();
      if (event->type() == QEvent::MouseButtonPress) form_.tSearch_Click();
    } else if (watched == form_.tSearch2) {
      if (event->type() == QEvent::KeyRelease) form_.tSearch2_KeyUp();
      if (event->type() == QEvent::MouseButtonDblClick) form_.tSearch2_DblClick();
    }
    return false;
  }

 private:
  Form1& form_;
};

std::string systemText(const QString& text) { return platform::text::fromUtf16(text.toStdU16String()); }
QString shown(std::string_view text) { return QString::fromStdU16String(platform::text::toUtf16(text)); }

// The searched texts are logged at most this long.
constexpr std::size_t kLoggedLength = 32;

}  // namespace

void SearchServices::AUSSaveUserSearch(Form1& form, const std::string& text) { form.AUSSaveUserSearch(text); }

CardStore& Form1::CardData() { return services_.cards ? *services_.cards : torvel_main::Cards(); }

void Form1::wireSearch() {
  tSearch->setValidator(new CodePageValidator(tSearch));
  auto* filter = new SearchBoxFilter(*this);
  searchFilter_ = filter;
  tSearch->installEventFilter(filter);
  tSearch2->installEventFilter(filter);
  connect(tSearch, &QLineEdit::textChanged, this, [this] { RunSearch(); });
  // A click on an entry opens its card; the card pane follows the list's scrolling.
  ucCarts->events().EntryClick = [this](int index) { services_.cardPane->CartsClick(*this, index); };
  ucCarts->events().ScrollStart = [this] { services_.cardPane->ListScrollStart(*this); };
  ucCarts->events().ScrollStop = [this] { services_.cardPane->ListScrollStop(*this); };
}

void Form1::Search(const std::string& sWhat) {
  if (systemText(tSearch->text()) != sWhat) {
    tSearch->setText(shown(sWhat));  // its change runs the search
    return;
  }
  RunSearch();
}

void Form1::RunSearch() {
  std::string photoText;
  std::string text;
  {
    // A page over the map first gives way to it, so that the list's layout below is what stays;
    // that changes the whole window, which is held then. Otherwise only the list is held while it
    // is filled again: the rest of the window repaints what it changes itself (the map the stars'
    // places, or all of it when its view is fitted to them).
    const bool mapCovered = GetTabsState() != "map" || MapCovered();
    const platform::ui::RepaintLock lock(mapCovered ? static_cast<QWidget*>(this) : ucCarts);
    ShowMapForResults();
    ucCarts->Clear();
    FoundCartCount = 0;
    text = card_search::TrimBlanks(systemText(tSearch->text()));
    if (text.empty()) {
      MapView().ClearMarkers(*this);
      Interface("011000");
    } else {
      Interface("001101");
    }

    static const std::string kLarge = platform::text::fromUtf8("к");
    static const std::string kSmall = platform::text::fromUtf8("н");
    const bool command = text.size() == 2 && text[0] == '!' && (text.substr(1) == kLarge || text.substr(1) == kSmall);
    if (command) {
      const bool large = text.substr(1) == kLarge;
      setWindowState(Qt::WindowNoState);
      move(0, 0);
      SetProgramSize(large ? 1280 : 1024, large ? 1024 : 600);
      tSearch->clear();  // searches again for the empty text before this run goes on
    }

    const card_search::SearchMode mode = card_search::ModeOf(SearchModeTag, text);
    if (mode == card_search::SearchMode::Words && !text.empty() && !command)
      services_.search->AUSSaveUserSearch(*this, text);

    const CardStore& store = CardData();
    const card_search::SearchResult result =
        card_search::Find(text, SearchModeTag, {store.carts, store.rubrics, cardPhotos_.get()});
    if (result.FoundCartCount == 0) {
      MapView().ClearMarkers(*this);
      ucCarts->hide();
    } else {
      FoundCartCount = result.FoundCartCount;
      FoundCarts = result.FoundCarts;
      MarkedCarts = FoundCarts;
      ListPosition = 1;
      ucCarts->AddLines(result.sName, result.sCart, result.lImage, result.FoundCarts);
      if (!ucCarts->isVisible()) ucCarts->show();
      if (mode == card_search::SearchMode::Building) {
        VARIANT_BOOL visible = VARIANT_FALSE;
        if (Templates.MarkerClass && SUCCEEDED(Templates.MarkerClass->get_Visible(&visible)) && visible)
          Templates.MarkerClass->put_Visible(VARIANT_FALSE);
      } else {
        MapView().DrawMarkers(*this, false);
      }
    }
    photoText = result.photoText;
  }

  if (OrgFrame->x() != 0) BackToList();
  if (!photoText.empty()) {
    const std::string animation = MapView().PhotoAnimationState(*this);
    if (!SearchModeTag.empty() && animation != "add faster" && animation != "add...") {
      double top = 0;
      if (Doc) Doc->WindowToDocumentY(80, &top);
      MapView().AddMapPhotos(*this, BuildingClickX, BuildingClickY - top, photoText);
    }
  } else {
    MapView().RemoveMapPhotos(*this);
  }
}

void Form1::SetFoundCarts(std::int32_t lngCart1) {
  // The card becomes the whole list, so that previous and next stay within it.
  FoundCarts = VbArray<std::int32_t>(1, {lngCart1});
  MarkedCarts = FoundCarts;
  FoundCartCount = 1;
  ListPosition = 1;
  ShowOneCart(lngCart1);
  OrgFrame->move(-PaneWidth, OrgFrame->y());
  ShowMapForResults();
  Interface("000111");
}

void Form1::AUSSaveUserSearch(const std::string& sWhat) {
  const bool continues = sWhat.compare(0, PreviousSearchText.size(), PreviousSearchText) == 0;
  const bool loggedAlready = LastLoggedSearchText.compare(0, sWhat.size(), sWhat) == 0;
  if (!continues && !loggedAlready) {
    LastLoggedSearchText = PreviousSearchText;
    torvel_main::LogEvent("Search    " + PreviousSearchText.substr(0, kLoggedLength), true);
  }
  PreviousSearchText = sWhat;
}

void Form1::tSearch_Click() {
  if (!LayoutSwitched && !torvel_main::State().DevelopmentBuild) mdlMisc::SelectRussianLayout();
  LayoutSwitched = true;
  if (torvel_main::State().KioskModeOn) ShowKeyboard(1);
}

void Form1::tSearch_KeyDown() {
  if (!SearchModeTag.empty()) SearchModeTag.clear();
}

void Form1::tSearch2_KeyUp() {
  const std::string text = systemText(tSearch2->text());
  const double v = std::strtod(text.c_str(), nullptr);
  // Halves go to the even neighbour.
  const double rounded = std::nearbyint(v);
  if (!std::isfinite(rounded) || rounded < 1 || rounded > torvel_data::MapObjectTable::kUpperBound) return;
  const int id = static_cast<int>(rounded);
  platform::com::ComPtr<IShape> shape;
  std::int32_t shapeId = 0;
  if (MapData().table) shapeId = MapData().table->at(id).shapeId;
  if (Doc) Doc->GetShapeByID(shapeId, shape.put());
  QPalette palette = tSearch2->palette();
  if (!shape) {
    palette.setColor(QPalette::Base, QColor(255, 0, 0));
    tSearch2->setPalette(palette);
    return;
  }
  palette.setColor(QPalette::Base, QColor(0, 255, 0));
  tSearch2->setPalette(palette);
  const platform::ui::RepaintLock lock(MapWindow);
  ScaleByCode = true;
  Doc->put_CurrentScale(2);
  ScaleByCode = false;
  double left = 0, top = 0, width = 0, height = 0;
  shape->get_AreaLeft(&left);
  shape->get_AreaTop(&top);
  shape->get_AreaWidth(&width);
  shape->get_AreaHeight(&height);
  platform::com::ComPtr<IPoint> centre;
  if (Wnd && SUCCEEDED(Wnd->get_Center(centre.put())) && centre) {
    centre->put_X(left + width / 2);
    centre->put_Y(top + height / 2);
    Wnd->put_Center(centre.get());
  }
  MapView().HighlightShapes(*this, {shapeId});
}

void Form1::tSearch2_DblClick() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(tSearch2->toolTip());
}
