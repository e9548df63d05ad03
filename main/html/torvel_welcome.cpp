/*
 * Shows local HTML pages in a control that may be taller than the window clipping it, and scrolls
 * by moving the control inside that window. Wheel, keys and drags all end in placePage, which
 * keeps the offset within the page, while measure refreshes the heights after a resize or a
 * finished layout. Clicked links reach onHyperlink, which asks the host or the shell for an action
 * or opens another page through the folder check. Opened pages are added to a history, and
 * OpenPrev sets a flag that makes OpenHTMLFromFile drop an entry instead.
 */
#include "main/html/torvel_welcome.h"

#include "main/html/local_files.h"
#include "main/shell/mdlFileSystem.h"
#include "main/shell/updater_program.h"
#include "platform/text/cp1251.h"
#include "platform/ui/resources.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

namespace html {
namespace {

constexpr platform::gfx::Color kBrowserBack = 0xD1F9DD;  // RGB DDF9D1
constexpr int kLastRubric = 2000;
constexpr const char* kLogPrefix = "WelcomeWindow    ";

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty: an empty one is found at every position and the
// loop would not end.
void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// A rubric number: decimal digits only, within the rubricator's range.
bool parseRubric(std::string_view text, int& number) {
  // Four digits at most keep the number at 9999 or below, so it cannot overflow. Leading zeros
  // pass, so "0007" gives 7, while "2001" fails the range test at the end.
  if (text.empty() || text.size() > 4) return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number <= kLastRubric;
}

}  // namespace

torvel_welcome::torvel_welcome(ShellServices& shell, WelcomeHost& host, QWidget* parent)
    : QWidget(parent),
      shell_(shell),
      host_(host),
      pageWindow_(new QWidget(this)),
      html_(new torvel_html(shell.scheduler(), pageWindow_)) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, platform::gfx::colorRefToQColor(kBrowserBack));
  setPalette(palette);
  setAutoFillBackground(true);
  // A click anywhere on the browser gives it the keys that scroll the page.
  setFocusPolicy(Qt::ClickFocus);

  html_->ReadProperties(torvel_html::HostedProperties());
  pageWindow_->move(kPageLeft, kPageTop);
  html_->setBackColor(kBrowserBack);
  html_->setDefaultFontSize(12);
  html_->setDefaultSpacing(8);
  html_->setDefaultPadding(8);
  html_->isAllImagesInCentre(true);
  html_->setLogSink([this](const std::string& line) { shell_.LogEvent(line, false); });
  // A page that calls OpenHTMLFromFile takes the link route with its folder check, not the method
  // of the same name. The declared count of 1 is what a[0] relies on.
  html_->setHostMethods({
      {"OpenHTMLFromFile", 1, [this](const std::vector<std::string>& a) { OpenHTMLFromLink(a[0]); }},
      {"OpenPrev", 0, [this](const std::vector<std::string>&) { OpenPrev(); }},
  });
  html_->events().HyperlinkClick = [this](const std::string& href, const std::string& path) {
    onHyperlink(href, path);
  };
  html_->events().LoadImage = [this](const std::string& source, const std::string& path) {
    return loadImage(source, path);
  };
  // The page moves with a drag that starts beside its links; the control reports the pointer on
  // the page, which moves, so it is measured in the browser's window, which does not.
  auto inWindow = [this](const platform::ui::MouseEvent& e) { return e.moved(0, static_cast<float>(html_->y())); };
  html_->events().MouseDown = [this, inWindow](const platform::ui::MouseEvent& e) { press(inWindow(e)); };
  html_->events().MouseMove = [this, inWindow](const platform::ui::MouseEvent& e) { drag(inWindow(e)); };
  html_->events().MouseUp = [this](const platform::ui::MouseEvent&) { scroll_.Pressed = false; };
  // A release that ends a drag must not follow the link under the pointer. The flag set here is
  // read and cleared by onHyperlink, so it has to be set before the control reports the click.
  html_->events().LinkReleased = [this] {
    ignoreNextLink_ = scroll_.Pressed && dragged_;
    scroll_.Pressed = false;
  };
  html_->events().Complete = [this](Long) { measure(); };
  measure();
}

void torvel_welcome::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The margins come off both sides: a browser 400 wide gives a page window of 354. A browser
  // smaller than its margins gives zero, not a negative size.
  pageWindow_->resize(std::max(0, width() - 2 * kPageLeft), std::max(0, height() - 2 * kPageTop));
  platform::ui::resizeNow(html_, pageWindow_->width(), html_->height());
  measure();
}

void torvel_welcome::measure() {
  scroll_.VisibleHeight = pageWindow_->height();
  scroll_.SheetHeight = html_->height();
  scroll_.ScrollLocked = scroll_.VisibleHeight >= scroll_.SheetHeight;
  placePage();
}

void torvel_welcome::placePage() {
  // The inner maximum keeps the upper bound from falling below 0, which std::clamp does not allow,
  // should maxOffset be negative. An offset of 150 then puts the control at y = -150.
  scroll_.ScrollOffset = std::clamp<std::int64_t>(scroll_.ScrollOffset, 0, std::max<std::int64_t>(0, scroll_.maxOffset()));
  html_->move(0, static_cast<int>(-scroll_.ScrollOffset));
}

void torvel_welcome::ScrollBy(std::int64_t pixels) {
  scroll_.ScrollOffset += pixels;
  placePage();
}

void torvel_welcome::Wheel(int rotation) {
  // Touch pads turn in small steps; a notch's worth scrolls a wheel step.
  wheelPending_ += rotation;
  // Division drops the fraction and the remainder waits for the next event: three turns of 50 make
  // 150, which scrolls one notch (30 pixels up) and keeps 30.
  const int notches = wheelPending_ / 120;
  wheelPending_ -= notches * 120;
  ScrollBy(-static_cast<std::int64_t>(notches) * kWheelStep);
}

void torvel_welcome::wheelEvent(QWheelEvent* event) { Wheel(event->angleDelta().y()); }

void torvel_welcome::keyPressEvent(QKeyEvent* event) {
  const std::int64_t page = std::max<std::int64_t>(kLineStep, scroll_.VisibleHeight);
  switch (event->key()) {
    case Qt::Key_Up: ScrollBy(-kLineStep); break;
    case Qt::Key_Down: ScrollBy(kLineStep); break;
    case Qt::Key_PageUp: ScrollBy(-page); break;
    case Qt::Key_PageDown: case Qt::Key_Space: ScrollBy(page); break;
    case Qt::Key_Home: ScrollBy(-scroll_.ScrollOffset); break;
    case Qt::Key_End: ScrollBy(scroll_.maxOffset() - scroll_.ScrollOffset); break;
    default: QWidget::keyPressEvent(event); return;
  }
}

void torvel_welcome::press(const platform::ui::MouseEvent& e) {
  setFocus(Qt::MouseFocusReason);
  scroll_.PressX = e.x;
  scroll_.PressY = e.y;
  scroll_.LastDragY = -1;
  dragged_ = false;
  scroll_.Pressed = e.button == platform::ui::kLeftButton && !scroll_.ScrollLocked;
}

void torvel_welcome::drag(const platform::ui::MouseEvent& e) {
  if (!scroll_.Pressed) return;
  const double t = shell_.DragThreshold();
  if (!dragged_ && std::abs(e.x - scroll_.PressX) < t && std::abs(e.y - scroll_.PressY) < t) return;
  dragged_ = true;
  const auto y = static_cast<std::int64_t>(std::nearbyint(e.y));
  // The first move past the threshold just records its position, so the page does not jump by the
  // distance already covered. With a threshold of 5 and a press at y = 100, a move to 106 is
  // recorded and the next one, to 110, scrolls by -4.
  if (scroll_.LastDragY != -1) ScrollBy(scroll_.LastDragY - y);  // the page follows the pointer
  scroll_.LastDragY = y;
}

bool torvel_welcome::OpenHTMLFromFile(const std::string& sPathToHTML) {
  const bool goingBack = goingBack_;
  // Taken and cleared before the read, so a failed step back cannot make the next page drop an
  // entry.
  goingBack_ = false;
  const std::string p = mdlFileSystem::SlashesToBackslashes(sPathToHTML);
  std::string text;
  try {
    text = mdlFileSystem::ReadFileToString(p);
  } catch (const std::exception& error) {
    shell_.LogEvent(std::string(kLogPrefix) + "Page    " + sPathToHTML + "    " + error.what(), false);
    return false;
  }
  replaceAll(text, kHeightPlaceholder, kHeightValue);
  html_->setDocumentPath(mdlFileSystem::FolderOf(p));
  scroll_.ScrollOffset = 0;  // a page opens at its top
  html_->setDocumentHTML(text);
  // Going back from C in A, B, C has loaded B, which is already the entry before last; removing C
  // makes it the last.
  if (goingBack) {
    if (!history_.empty()) history_.pop_back();
  } else {
    history_.push_back(sPathToHTML);
  }
  return true;
}

bool torvel_welcome::OpenHTMLFromLink(const std::string& sPathToHTML) {
  const std::string startFolder = mdlFileSystem::FolderOf(mdlFileSystem::SlashesToBackslashes(shell_.StartPage()));
  const bool allowed = liesUnder(sPathToHTML, shell_.AppFolder() + "html/") ||
                       (!startFolder.empty() && liesUnder(sPathToHTML, startFolder));
  if (!allowed) {
    shell_.LogEvent(std::string(kLogPrefix) + "Page    " + sPathToHTML + "    outside the page folders", false);
    return false;
  }
  return OpenHTMLFromFile(sPathToHTML);
}

void torvel_welcome::OpenPrev() {
  if (history_.size() < 2) return;
  const std::string prev = history_[history_.size() - 2];
  if (endsWith(prev, shell_.WelcomePageName())) {
    host_.TabSet1();
    host_.SetTabsState("welcome");
  }
  goingBack_ = true;
  OpenHTMLFromFile(prev);
  goingBack_ = false;
}

bool torvel_welcome::OpenFirstPage(const std::string& sPathToHTML) {
  history_.clear();
  return OpenHTMLFromFile(sPathToHTML);
}

void torvel_welcome::onHyperlink(const std::string& href, const std::string& path) {
  if (ignoreNextLink_) {
    ignoreNextLink_ = false;
    return;
  }
  shell_.LogEvent(std::string(kLogPrefix) + "Hyperlink    " + href, true);
  host_.SetTabsContextTag(href);
  if (href == "empty" || href == "123") return;
  if (href.compare(0, 4, "rub:") == 0) {
    rubricSearch(href.substr(4));
    return;
  }
  if (href == "settings") {
    // The pane is no page, so the welcome page's name stands for it in the history. From A, the
    // entries become A and the name; OpenPrev then opens A and removes the name.
    history_.push_back(shell_.WelcomePageName());
    host_.TabsShowSettings();
    host_.TabSet2();
    return;
  }
  // These pages change the tabs and then go on to be opened below; the words tested after them end
  // here.
  if (endsWith(href, "adm.html") || endsWith(href, "aeroport.html") || endsWith(href, "rubricator.html")) {
    host_.TabSet2();
  } else if (href == "update") {
    shell_.StartProgram(reinterpret_cast<std::intptr_t>(this), torvel_main::UpdaterProgram(shell_.AppFolder()), "", "", 0);
    return;
  } else if (href == "add") {
    history_.push_back(shell_.WelcomePageName());
    host_.RequestsWindowShow();
    host_.TabSet2();
    return;
  }
  // The length test comes first because substr would throw when the unsigned difference wraps. The
  // ending is compared in lower case, so .HTML opens too.
  if (href.size() >= 5 && platform::text::lower(std::string_view(href).substr(href.size() - 5)) == ".html") {
    OpenHTMLFromLink(path + href);
  }
}

void torvel_welcome::rubricSearch(const std::string& number) {
  int rubric = 0;
  // A bad number ends the call before any tab or search state has changed.
  if (!parseRubric(number, rubric)) return;
  host_.TabSet3();
  host_.TabsShowMap();
  host_.SetSearchModeTag("rubrika");
  host_.Search(host_.RubricName(rubric));
  host_.Interface("3");
}

std::shared_ptr<const platform::gfx::Picture> torvel_welcome::loadImage(const std::string& source,
                                                                         const std::string& path) {
  if (source.compare(0, 4, "res:") == 0) return platform::ui::bitmapPicture(std::string_view(source).substr(4));
  return loadPictureFile(mdlFileSystem::SlashesToBackslashes(path + source));
}

}  // namespace html
