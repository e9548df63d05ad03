#include "main/html/torvel_welcome.h"

#include "main/html/local_files.h"
#include "main/shell/mdlFileSystem.h"
#include "main/shell/updater_program.h"
#include "platform/text/cp1251.h"
#include "platform/ui/resources.h"

#include <QResizeEvent>

#include <exception>

namespace html {
namespace {

constexpr platform::gfx::Color kBrowserBack = 0xD1F9DD;  // RGB DDF9D1
constexpr int kLastRubric = 2000;
constexpr const char* kLogPrefix = "WelcomeWindow    ";

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// A rubric number: decimal digits only, within the rubricator's range.
bool parseRubric(std::string_view text, int& number) {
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
    : QWidget(parent), shell_(shell), host_(host), html_(new torvel_html(shell.scheduler(), this)) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, platform::gfx::colorRefToQColor(kBrowserBack));
  setPalette(palette);
  setAutoFillBackground(true);

  html_->ReadProperties(torvel_html::HostedProperties());
  html_->move(kPageLeft, kPageTop);
  html_->setBackColor(kBrowserBack);
  html_->setDefaultFontSize(12);
  html_->setDefaultSpacing(8);
  html_->setDefaultPadding(8);
  html_->isAllImagesInCentre(true);
  html_->setLogSink([this](const std::string& line) { shell_.LogEvent(line, false); });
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
}

void torvel_welcome::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  platform::ui::resizeNow(html_, std::max(0, width() - 2 * kPageLeft), std::max(0, height() - 2 * kPageTop));
}

bool torvel_welcome::OpenHTMLFromFile(const std::string& sPathToHTML) {
  const bool goingBack = goingBack_;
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
  html_->setDocumentHTML(text);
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
  shell_.LogEvent(std::string(kLogPrefix) + "Hyperlink    " + href, true);
  host_.SetTabsContextTag(href);
  if (href == "empty" || href == "123") return;
  if (href.compare(0, 4, "rub:") == 0) {
    rubricSearch(href.substr(4));
    return;
  }
  if (href == "settings") {
    history_.push_back(shell_.WelcomePageName());
    host_.TabsShowSettings();
    host_.TabSet2();
    return;
  }
  if (endsWith(href, "adm.html") || endsWith(href, "aeroport.html") || endsWith(href, "rubricator.html")) {
    host_.TabSet2();
  } else if (href == "update") {
    shell_.ShellE(reinterpret_cast<std::intptr_t>(this), "Open", torvel_main::UpdaterProgram(shell_.AppFolder()), "", "", 0);
    return;
  } else if (href == "add") {
    history_.push_back(shell_.WelcomePageName());
    host_.RequestsWindowShow();
    host_.TabSet2();
    return;
  }
  if (href.size() >= 5 && platform::text::lower(std::string_view(href).substr(href.size() - 5)) == ".html") {
    OpenHTMLFromLink(path + href);
  }
}

void torvel_welcome::rubricSearch(const std::string& number) {
  int rubric = 0;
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
