/*
 * Moves the pane between the result list and a card's page and answers the clicks, wheel notches
 * and key presses made there. Attach ties the controls' events to the pane; CartsClick and
 * BackToList start a slide, and the callback given to slide finishes the change of view. The state
 * is shared through Form1: PaneSliding bars a second move until the first ends, PaneView is 1 for
 * the list, 2 for the page and 0 after StopSlide, and ListPosition is the 1-based place in
 * FoundCarts. ListPosition has to be set before ShowOneCart, which draws the step buttons from it.
 */
#include "main/shell/card_pane.h"

#include "main/cards/card_store.h"
#include "main/cards/rubric_names.h"
#include "main/html/torvel_shtml_sc.h"
#include "main/html/torvel_welcome.h"
#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/open_web_link.h"
#include "main/shell/torvel_main.h"
#include "platform/text/cp1251.h"
#include "platform/ui/repaint_lock.h"

#include <charconv>

namespace {

QString shown(std::string_view text) { return QString::fromStdU16String(platform::text::toUtf16(text)); }
std::string systemText(const QString& text) { return platform::text::fromUtf16(text.toStdU16String()); }

// A whole decimal number within [low, high]; nothing for anything else.
std::optional<int> numberIn(std::string_view text, int low, int high) {
  // The number has to fill the whole text: "1x" stops before the end, an empty text and an
  // overflow give an error, and "-1" parses but falls to the lower bound when that is 0.
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Cards count from 1, so the 0 that CurrentCartIndex holds while no card is shown gives null, as
// does an index past the end.
const CartRecord* cardAt(Form1& f, std::int64_t index) {
  CartTable& carts = f.CardData().carts;
  if (index < 1 || index > carts.Count()) return nullptr;
  return &carts[static_cast<long>(index)];
}

void draw(Form1& f, mdlMisc::StatePictureBox* box, std::string_view state) {
  mdlMisc::SetStatePicture(*box, f.BackgroundImage(), state);
}

// The map view's centre and scale.
bool viewOf(Form1& f, double& x, double& y, double& scale) {
  // The outputs count only when the result is true; a failing scale query comes after x and y were
  // written.
  if (!f.Doc || !f.Wnd) return false;
  platform::com::ComPtr<IPoint> centre;
  if (FAILED(f.Wnd->get_Center(centre.put())) || !centre) return false;
  centre->get_X(&x);
  centre->get_Y(&y);
  return SUCCEEDED(f.Doc->get_CurrentScale(&scale));
}

void setView(Form1& f, double x, double y, double scale) {
  if (!f.Doc || !f.Wnd) return;
  f.Doc->put_CurrentScale(scale);
  // The window's own centre point is fetched, changed and handed back, so no new point object has
  // to be made. If it cannot be fetched, the scale has already changed and the centre stays.
  platform::com::ComPtr<IPoint> centre;
  if (FAILED(f.Wnd->get_Center(centre.put())) || !centre) return;
  centre->put_X(x);
  centre->put_Y(y);
  f.Wnd->put_Center(centre.get());
}


}  // namespace

CardPane::~CardPane() {
  // A waiting step holds this pane and the form, so it must not run after the pane is gone.
  if (scheduler_ && slideTask_) scheduler_->cancel(slideTask_);
}

void CardPane::Attach(Form1& f) {
  scheduler_ = &f.Scheduler();
  // The handlers keep a pointer to the pane and a reference to the form, so both have to outlive
  // the events.
  f.ucHTML->events().HyperlinkClick = [this, &f](const std::string& href, const std::string& path) {
    HyperlinkClick(f, href, path);
  };
  f.ucHTML->events().ScrollStart = [&f] { f.PageScrolling = true; };
  f.ucHTML->events().ScrollStop = [&f] { f.PageScrolling = false; };
  for (mdlMisc::StatePictureBox* box : {f.OrgBackPNG, f.OrgPrevPNG, f.OrgNextPNG, f.OrgUpPNG, f.OrgDownPNG}) {
    const std::string name = box->Name();
    box->onMouseDown = [this, &f, name](const platform::ui::MouseEvent&) { ButtonDown(f, name); };
    box->onMouseUp = [this, &f, name](const platform::ui::MouseEvent&) { ButtonUp(f, name); };
  }
  // The frame round the search box acts as a click into the box.
  f.OrgSearchPNG->onMouseUp = [&f](const platform::ui::MouseEvent&) {
    f.tSearch->setFocus();
    f.tSearch_Click();
  };
  f.OrgKBPNG->onMouseUp = [this, &f](const platform::ui::MouseEvent&) { KeyboardButtonClick(f); };
  f.ucKeyBoard->KeyPress = [this, &f](const std::string& key) { KeyboardKeyPress(f, key); };
  f.ucKeyBoard->HideMe = [this, &f] { ShowKeyboard(f, 0); };
  f.tmrPaneScrollStop.onTick = [this, &f] { WheelScrollStop(f); };
}

// ---- opening, showing and leaving a card

void CardPane::CartsClick(Form1& f, int index) {
  // The place in the list counts from 1. A click during a slide is dropped, or it would replace
  // the callback that ends the running one.
  if (f.FoundCarts.empty() || index < 1 || index > f.FoundCarts.upperBound() || f.PaneSliding) return;
  if (torvel_main::State().KioskModeOn) ShowKeyboard(f, 0);
  f.PaneSliding = true;
  double x = 0, y = 0, scale = 0;
  // The view is saved before ShowOneCart, because drawing the card's markers may move the map.
  // When the view cannot be read, the values saved earlier stay.
  if (viewOf(f, x, y, scale)) {
    f.SavedViewX = x;
    f.SavedViewY = y;
    f.SavedScale = scale;
  }
  f.ListPosition = index;
  const std::int32_t cart = f.FoundCarts[index];
  const CartRecord* card = cardAt(f, cart);
  torvel_main::LogEvent("Carts    Click    " + (card ? card->CartId : std::string()), true);
  f.ShowOneCart(cart);
  // The page is already loaded here, so it is in place while the frame slides in; the panel state
  // and PaneView change only at the end.
  slide(f, -f.PaneWidth, [&f] {
    f.Interface("000111");
    f.PaneSliding = false;
    f.PaneView = 2;
  });
}

void CardPane::ShowOneCart(Form1& f, std::int32_t cart) {
  const CartRecord* card = cardAt(f, cart);
  // An index without a card leaves the page, the markers and CurrentCartIndex as they were.
  if (!card) return;
  const platform::ui::RepaintLock lock(f.MapWindow);
  torvel_main::State().CurrentCartIndex = cart;
  f.MapView().StopMarkersBlink(f);
  stepButtons(f);
  torvel_main::LogEvent("Cart    Show    " + card->CartId, true);
  // The page keeps the card's index, which the edit link later reads back through GetCartIndex.
  f.ucHTML->LoadHTML(card->PageHtml, true, 0, cart);
  torvel_main::LogEvent("Cart    Show    OK", false);
  f.MarkedCarts = VbArray<std::int32_t>(1, {cart});
  f.MapView().DrawMarkers(f, false);
}

void CardPane::stepButtons(Form1& f) {
  // State "3" marks a button that cannot step: previous at the first entry, next at the last or
  // without a list.
  draw(f, f.OrgPrevPNG, f.ListPosition == 1 ? "3" : "0");
  const bool last = f.FoundCarts.empty() || f.ListPosition == f.FoundCarts.upperBound();
  draw(f, f.OrgNextPNG, last ? "3" : "0");
}

void CardPane::BackToList(Form1& f) {
  if (f.PaneSliding) return;
  // Cleared as the slide starts, so a photo link clicked on the page while it leaves finds no
  // card.
  torvel_main::State().CurrentCartIndex = 0;
  if (startsWith(f.SearchModeTag, "adres") && f.Templates.MarkerClass) {
    VARIANT_BOOL visible = VARIANT_FALSE;
    if (SUCCEEDED(f.Templates.MarkerClass->get_Visible(&visible)) && visible)
      f.Templates.MarkerClass->put_Visible(VARIANT_FALSE);
  }
  f.PaneSliding = true;
  slide(f, 0, [&f] {
    f.PaneSliding = false;
    f.Interface("001101");
    // Nothing to restore before a card was opened from the list (a card opened directly).
    if (!f.KeepViewOnBack && f.SavedScale > 0) {
      const platform::ui::RepaintLock lock(f.MapWindow);
      setView(f, f.SavedViewX, f.SavedViewY, f.SavedScale);
    }
    // The flag holds for one return only; the next one restores the saved view again.
    f.KeepViewOnBack = false;
    f.PaneView = 1;
  });
}

void CardPane::StopSlide(Form1& f) {
  // The end callback is dropped without being run, so the flags it would have set are put right
  // here by hand. PaneView 0 also makes the wheel do nothing.
  if (scheduler_ && slideTask_) scheduler_->cancel(slideTask_);
  slideTask_ = 0;
  slideDone_ = nullptr;
  f.OrgFrame->move(0, f.OrgFrame->y());
  f.PaneSliding = false;
  f.KeepViewOnBack = false;
  f.PaneView = 0;
  torvel_main::State().CurrentCartIndex = 0;
}

void CardPane::ListScrollStart(Form1& f) { f.ListScrolling = true; }
void CardPane::ListScrollStop(Form1& f) { f.ListScrolling = false; }

// ---- the slide

void CardPane::slide(Form1& f, int goal, std::function<void()> done) {
  // One slide runs at a time: a new one cancels the waiting step and replaces the callback. The
  // first step is taken at once, before this call returns.
  if (scheduler_ && slideTask_) scheduler_->cancel(slideTask_);
  scheduler_ = &f.Scheduler();
  slideGoal_ = goal;
  slideDone_ = std::move(done);
  slideStep(f);
}

void CardPane::slideStep(Form1& f) {
  slideTask_ = 0;
  const int x = f.OrgFrame->x();
  const int step = slideGoal_ < x ? -kSlideStep : kSlideStep;
  const int next = x + step;
  // The last step is cut to land on the goal: from -432 towards -437 the next place would be -440,
  // so the frame stops at -437. A frame already at its goal counts as reached, and the callback
  // then runs inside the call to slide.
  const bool reached = step < 0 ? next <= slideGoal_ : next >= slideGoal_;
  f.OrgFrame->move(reached ? slideGoal_ : next, f.OrgFrame->y());
  if (!reached) {
    slideTask_ = scheduler_->callAfter(kSlidePauseMs, [this, &f] { slideStep(f); });
    return;
  }
  // The callback is taken out before it runs, so that a slide started from inside it can store its
  // own without losing it.
  auto done = std::move(slideDone_);
  slideDone_ = nullptr;
  if (done) done();
}

// ---- the page's links

void CardPane::HyperlinkClick(Form1& f, const std::string& href, const std::string& path) {
  torvel_main::LogEvent("Cart    Hyperlink    " + href, true);
  const auto& program = torvel_main::State();
  constexpr std::string_view kHtml = ".html";
  // This test comes first, so even "ts_href:url=x.html" is taken for a page. The case counts:
  // "A.HTML" is no page.
  if (href.size() >= kHtml.size() && href.compare(href.size() - kHtml.size(), kHtml.size(), kHtml) == 0) {
    // The welcome browser opens only pages of its own folders.
    f.WelcomeWindow->OpenHTMLFromLink(path.empty() ? program.AppFolder + "html/" + href : path + href);
    return;
  }
  const std::string_view link(href);
  // Each link form with a value has a prefix of 12 characters, which is where the value starts.
  if (startsWith(link, "ts_href:rub=")) {
    // A rubric number outside the rubricator is no search.
    const auto rubric = numberIn(link.substr(12), 0, RubricNames::kMaxNumber);
    if (!rubric) return;
    f.SearchModeTag = "rubrika";
    // Set before the search, which can slide the pane back; the end of that slide reads the flag
    // and leaves the map where it is.
    f.KeepViewOnBack = true;
    f.Search(f.RubricName(*rubric));
    return;
  }
  if (startsWith(link, "ts_href:adr=")) {
    const auto id = numberIn(link.substr(12), 1, torvel_data::MapObjectTable::kUpperBound);
    if (!id || !f.MapData().table || !f.Doc || !f.Wnd) return;
    const torvel_data::MapObjectEntry& object = f.MapData().table->at(*id);
    // A building without a centre has 0 here; written this way round, the test refuses a NaN as
    // well.
    if (!(object.centreX > 0 && object.centreY > 0)) return;
    const platform::ui::RepaintLock lock(f.MapWindow);
    setView(f, object.centreX, object.centreY, 1.5);
    f.MapView().HighlightShapes(f, {object.shapeId});
    return;
  }
  if (startsWith(link, "ts_href:url=")) {
    torvel_main::OpenWebLink(static_cast<std::intptr_t>(f.winId()), link.substr(12));
    return;
  }
  if (startsWith(link, "ts_href:edit")) {
    // The card comes from the loaded page, while the photo link below goes by CurrentCartIndex,
    // which is 0 once the pane goes back.
    const CartRecord* card = cardAt(f, f.ucHTML->GetCartIndex());
    if (!card) return;
    f.Informers().SetRequest(f, card->Name + "\r\n\r\n");
    EditCartRequest(f);
    return;
  }
  if (startsWith(link, "ts_href:pht=")) {
    const CartRecord* card = cardAt(f, program.CurrentCartIndex);
    if (!card) return;
    f.MapView().ShowPhotoViewer(f, card->Photos, std::string(link.substr(12)));
    return;
  }
  // Anything else (the e-mail links too) is only logged.
}

void CardPane::EditCartRequest(Form1& f) {
  if (!torvel_main::State().EditorModeOn) {
    f.RequestsWindowShow();
    f.TabSet2();
    f.SetTabsContextTag("edit");
    return;
  }
  const CartRecord* card = cardAt(f, f.ucHTML->GetCartIndex());
  if (!card) return;
  const std::vector<std::string> entries = f.Editor().SearchEntries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // An entry carries the six-character card id from position 5, as in "0003 CA0002 …", so
    // anything shorter than 11 cannot match. The first match is opened by its 0-based place;
    // without one nothing happens.
    if (entries[i].size() >= 11 && entries[i].compare(5, 6, card->CartId) == 0) {
      f.Editor().OpenSearchEntry(static_cast<int>(i));
      return;
    }
  }
}

// ---- the pane's buttons and the wheel

void CardPane::scrollTarget(Form1& f, bool page, bool up, bool start) {
  if (page) {
    if (up) start ? f.ucHTML->ScrollUpStart() : f.ucHTML->ScrollUpStop();
    else start ? f.ucHTML->ScrollDownStart() : f.ucHTML->ScrollDownStop();
  } else {
    if (up) start ? f.ucCarts->ScrollUpStart() : f.ucCarts->ScrollUpStop();
    else start ? f.ucCarts->ScrollDownStart() : f.ucCarts->ScrollDownStop();
  }
}

void CardPane::ButtonDown(Form1& f, const std::string& button) {
  if (button == "OrgPrevPNG" && f.OrgPrevPNG->Tag == "3") return;
  mdlMisc::StatePictureBox* box = button == "OrgBackPNG"   ? f.OrgBackPNG
                                  : button == "OrgPrevPNG" ? f.OrgPrevPNG
                                  : button == "OrgNextPNG" ? f.OrgNextPNG
                                  : button == "OrgUpPNG"   ? f.OrgUpPNG
                                                           : f.OrgDownPNG;
  draw(f, box, "1");
  // The back button's visibility tells what is shown: hidden means the list, visible the card's
  // page.
  const bool page = !f.OrgBackPNG->isHidden();
  if (button == "OrgUpPNG") scrollTarget(f, page, true, true);
  if (button == "OrgDownPNG") scrollTarget(f, page, false, true);
}

void CardPane::ButtonUp(Form1& f, const std::string& button) {
  const bool page = !f.OrgBackPNG->isHidden();
  if (button == "OrgBackPNG") {
    draw(f, f.OrgBackPNG, "0");
    BackToList(f);
  } else if (button == "OrgPrevPNG") {
    if (f.OrgPrevPNG->Tag == "3") return;
    if (f.ListPosition > 1) {
      draw(f, f.OrgPrevPNG, "0");
      --f.ListPosition;
      // Stepping saves no view, so going back still restores the one from the click in the list.
      f.ShowOneCart(f.FoundCarts[f.ListPosition]);
    }
  } else if (button == "OrgNextPNG") {
    if (f.OrgNextPNG->Tag == "3") return;
    if (f.FoundCartCount >= f.ListPosition + 1 && f.ListPosition + 1 <= f.FoundCarts.upperBound()) {
      draw(f, f.OrgNextPNG, "0");
      ++f.ListPosition;
      f.ShowOneCart(f.FoundCarts[f.ListPosition]);
    }
  } else if (button == "OrgUpPNG") {
    draw(f, f.OrgUpPNG, "0");
    scrollTarget(f, page, true, false);
  } else if (button == "OrgDownPNG") {
    draw(f, f.OrgDownPNG, "0");
    scrollTarget(f, page, false, false);
  }
}

// A notch scrolls the shown list or page for a short while in its direction; the next notch
// takes over from it, so turning the wheel back never leaves two scrolls fighting.
void CardPane::MouseWheel3(Form1& f, int, int rotation, int, int) {
  if (f.PaneView != 1 && f.PaneView != 2) return;
  WheelScrollStop(f);
  const bool page = f.PaneView == 2;
  const bool up = rotation > 0;
  // The tag notes which scroll was started (1 list up, 2 page up, 3 list down, 4 page down), so
  // that one is stopped even if the pane shows something else by then.
  f.tmrPaneScrollStopTag = up ? (page ? "2" : "1") : (page ? "4" : "3");
  scrollTarget(f, page, up, true);
  f.tmrPaneScrollStop.setEnabled(true);
}

void CardPane::WheelScrollStop(Form1& f) {
  f.tmrPaneScrollStop.setEnabled(false);
  // Emptying the tag makes a second call harmless; both the timer and the next notch call this.
  const std::string tag = std::exchange(f.tmrPaneScrollStopTag, std::string());
  if (tag == "1") scrollTarget(f, false, true, false);
  if (tag == "2") scrollTarget(f, true, true, false);
  if (tag == "3") scrollTarget(f, false, false, false);
  if (tag == "4") scrollTarget(f, true, false, false);
}

// ---- the on-screen keyboard

void CardPane::ShowKeyboard(Form1& f, int mode) {
  // 0 hides, 1 shows and 2 toggles. The check below ends a call that changes nothing, except the
  // first one, which has to bring the controls into line with the flags.
  if (mode == 0) f.KeyboardWanted = false;
  if (mode == 1) f.KeyboardWanted = true;
  if (mode == 2) f.KeyboardWanted = !f.KeyboardWanted;
  if (f.KeyboardShown == f.KeyboardWanted && f.KeyboardApplied) return;
  f.KeyboardApplied = true;
  f.KeyboardShown = f.KeyboardWanted;
  if (f.KeyboardWanted) {
    f.SearchModeTag.clear();
    f.tSearch->setText(QString());  // a change runs the search
    draw(f, f.OrgKBPNG, "1");
    f.ucKeyBoard->show();
    f.ucKeyBoard->raise();
    f.MapView().ApplyMapButtons(f, false);
  } else {
    draw(f, f.OrgKBPNG, "0");
    f.ucKeyBoard->hide();
    // The map buttons return only where the program has them switched on.
    if (torvel_main::State().MapControlsOn) f.MapView().ApplyMapButtons(f, true);
  }
}

void CardPane::KeyboardButtonClick(Form1& f) {
  torvel_main::LogEvent(std::string("KeyboardButton    ") + (f.ucKeyBoard->isHidden() ? "1" : "0"), false);
  ShowKeyboard(f, 2);
}

void CardPane::KeyboardKeyPress(Form1& f, const std::string& key) {
  torvel_main::LogEvent("ScreenKeyboard    " + key, true);
  // Cleared before the text is set, so the search that this starts no longer runs under a rubric
  // or address tag.
  f.SearchModeTag.clear();
  std::string text = systemText(f.tSearch->text());
  if (key == "bs") {
    if (text.empty()) return;
    // The system text has one byte per letter, so this removes a whole letter; in UTF-8 it would
    // cut a Cyrillic one in half.
    text.pop_back();
  } else if (key == "clear") {
    text.clear();
  } else {
    text += key;
  }
  f.tSearch->setText(shown(text));  // a change runs the search
}
