#pragma once
// The card pane: the result list and one card's page side by side in OrgFrame. A click on a
// result slides the frame left onto the card's page, back slides it home and puts the map view
// back; previous and next step through the list in place. The page's links search a rubric, show
// a building, open a web page or a page of the welcome browser, start a correction request or
// open a photo. Beside it the wheel over the pane and the on-screen keyboard's link to the search
// box. The slide runs on timer steps of the window's scheduler, so every call returns at once;
// what follows a slide runs when it ends.

#include "main/shell/form1_links.h"
#include "platform/ui/scheduler.h"

#include <functional>
#include <string>

class CardPane : public CardPaneServices {
 public:
  static constexpr int kSlideStep = 8;      // pixels per step
  static constexpr int kSlidePauseMs = 10;  // between steps
  static constexpr int kWheelScrollMs = 300;

  CardPane() = default;
  ~CardPane() override;
  CardPane(const CardPane&) = delete;
  CardPane& operator=(const CardPane&) = delete;

  void Attach(Form1& f) override;
  void ShowKeyboard(Form1& f, int mode) override;
  void MouseWheel3(Form1& f, int keys, int rotation, int x, int y) override;
  void BackToList(Form1& f) override;
  void StopSlide(Form1& f) override;
  void ShowOneCart(Form1& f, std::int32_t cart) override;
  void CartsClick(Form1& f, int index) override;
  void ListScrollStart(Form1& f) override;
  void ListScrollStop(Form1& f) override;

  // The card page's link click.
  void HyperlinkClick(Form1& f, const std::string& href, const std::string& path);
  void EditCartRequest(Form1& f);
  // The pane's buttons: `button` is the box's name ("OrgBackPNG" …).
  void ButtonDown(Form1& f, const std::string& button);
  void ButtonUp(Form1& f, const std::string& button);
  // The keyboard's events on the main window, and the keyboard button's click.
  void KeyboardKeyPress(Form1& f, const std::string& key);
  void KeyboardButtonClick(Form1& f);
  // The end of a wheel-started scroll (tmrPaneScrollStop's tick).
  void WheelScrollStop(Form1& f);

  bool Sliding() const { return slideTask_ != 0; }

 private:
  void slide(Form1& f, int goal, std::function<void()> done);
  void slideStep(Form1& f);
  void stepButtons(Form1& f);
  void scrollTarget(Form1& f, bool page, bool up, bool start);

  platform::ui::Scheduler* scheduler_ = nullptr;
  platform::ui::Scheduler::TaskId slideTask_ = 0;
  int slideGoal_ = 0;
  std::function<void()> slideDone_;
};
