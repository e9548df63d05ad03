#pragma once
// The welcome and help browser: local pages of the program's html folder in one HTML control, a
// history of the pages opened so that the back tab can return, and the pages' link words turned
// into actions of the program (rubric searches, the settings pane, the update program, the request
// form, further pages). A page taller than the browser scrolls inside it: it follows a drag with the
// left button, the wheel and the keys of a scroll bar.

#include "main/html/drag_scroll.h"
#include "main/html/shell_services.h"
#include "main/html/torvel_html.h"
#include "main/html/welcome_host.h"

#include <QWidget>

#include <string>
#include <vector>

namespace html {

class torvel_welcome : public QWidget {
 public:
  // The page's distance from the browser's left and right, and from its top and bottom.
  static constexpr int kPageLeft = 23;
  static constexpr int kPageTop = 20;
  // The placeholder pages may carry and the text that replaces it.
  static constexpr const char* kHeightPlaceholder = "%tr_height%";
  static constexpr const char* kHeightValue = "100";

  torvel_welcome(ShellServices& shell, WelcomeHost& host, QWidget* parent = nullptr);

  // Opens a local page; a page that cannot be read leaves the page and the history as they were
  // and is logged. False then.
  bool OpenHTMLFromFile(const std::string& sPathToHTML);
  // The same for a page named by a link: only pages under the program's html folder or the start
  // page's folder open; any other is logged and ignored.
  bool OpenHTMLFromLink(const std::string& sPathToHTML);
  // Back one page; nothing with fewer than two entries.
  void OpenPrev();
  // Opens the page as the first of a new history, as at start-up (the kiosk's idle reset).
  bool OpenFirstPage(const std::string& sPathToHTML);

  const std::vector<std::string>& PageHistory() const { return history_; }
  torvel_html& HTML() { return *html_; }

  // Scrolling. The steps are those of the control's scroll bars: a line of 10 pixels for the arrow
  // keys, three lines a wheel notch, the visible height for Page Up, Page Down and the space bar.
  static constexpr int kLineStep = 10;
  static constexpr int kWheelStep = 3 * kLineStep;
  // Moves the page by `pixels` (down the page when positive), within its ends.
  void ScrollBy(std::int64_t pixels);
  // A wheel turn: 120 a notch, positive away from the user (up the page).
  void Wheel(int rotation);
  const DragScrollState& scrollState() const { return scroll_; }
  QWidget& pageWindow() { return *pageWindow_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void measure();
  void placePage();
  void press(const platform::ui::MouseEvent& e);
  void drag(const platform::ui::MouseEvent& e);

  void onHyperlink(const std::string& href, const std::string& path);
  void rubricSearch(const std::string& number);
  std::shared_ptr<const platform::gfx::Picture> loadImage(const std::string& source, const std::string& path);

  ShellServices& shell_;
  WelcomeHost& host_;
  QWidget* pageWindow_;  // the browser's inner rectangle, clipping the page
  torvel_html* html_;
  std::vector<std::string> history_;
  bool goingBack_ = false;
  DragScrollState scroll_;
  int wheelPending_ = 0;
  bool dragged_ = false;       // the press being held has moved the page
  bool ignoreNextLink_ = false;  // a drag ended on a link: the release is no click
};

}  // namespace html
