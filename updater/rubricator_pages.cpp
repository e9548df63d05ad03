/*
 * Builds the rubricator pages from an icon folder's file names and stores them on disk. Settings
 * first become a pair of folders; the window function then lists the icons, composes all page
 * texts in memory, and only after that touches the page folder. So a failed listing leaves the
 * existing pages as they were. Errors travel as texts, with an empty string for success.
 */
#include "updater/rubricator_pages.h"

#include <cstdio>
#include <map>

#include "platform/sys/path.h"
#include "updater/file_ops.h"

namespace fs = std::filesystem;

namespace updater {
namespace {

// Changes only A to Z, so the result does not depend on the locale; other bytes pass through as
// they are.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string twoDigits(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

}  // namespace

// The group and rubric numbers join into the file name sought: group 2, rubric 5 looks for
// "0205.gif". With no icon for rubric 01 the page is an empty table.
std::string RubricatorPageText(int group, const std::vector<std::string>& iconNames) {
  std::map<std::string, std::string> byLowerName;
  // emplace keeps the first entry, so of two names that differ only in case the one listed earlier
  // is written into the page.
  for (const std::string& name : iconNames) byLowerName.emplace(lower(name), name);

  std::string text = "<table>\r\n";
  int cells = 0;  // cells of the open row; 0 when no row is open
  for (int rubric = 1; rubric <= kRubricsPerGroup; ++rubric) {
    const std::string number = twoDigits(group) + twoDigits(rubric);
    const auto icon = byLowerName.find(number + ".gif");
    if (icon == byLowerName.end()) break;  // the first gap ends the group
    if (++cells == 1) text += "  <tr height=%tr_height%>\r\n";
    text += "    <td><a href=rub:" + number + "><img src=pth:" + icon->second + "></img></a></td>\r\n";
    if (cells == 3) {
      text += "  </tr>\r\n";
      cells = 0;
    }
  }
  // Closes a row left with one or two cells; a full row was closed in the loop and set the count
  // back to 0.
  if (cells > 0) text += "  </tr>\r\n";
  return text + "</table>\r\n";
}

RubPagesFolders RubPagesFoldersFromSettings(const std::string& iconSetting, const std::string& pageSetting,
                                            const fs::path& programFolder) {
  fs::path folder = programFolder;
  // Without this step the parent of "/opt/city/bin/" would be "/opt/city/bin", and the default
  // icon folder would fall inside the program folder instead of beside it.
  if (!folder.has_filename()) folder = folder.parent_path();  // "…/bin/" → "…/bin"
  RubPagesFolders folders;
  folders.icons = iconSetting.empty() ? folder.parent_path() / "data" / "html"
                                      : fs::path(platform::sys::nativePath(iconSetting));
  folders.pages = pageSetting.empty() ? folder / "html" : fs::path(platform::sys::nativePath(pageSetting));
  return folders;
}

std::string RubricatorPageWindow(const RubPagesFolders& folders) {
  std::error_code ec;
  if (!fs::is_directory(folders.icons, ec))
    return "the icon folder " + platform::sys::systemPath(folders.icons.string()) + " does not exist";
  std::vector<std::string> names;
  for (fs::directory_iterator it(folders.icons, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate code, so that an entry whose type cannot be read is skipped and does not end the
    // listing through ec.
    std::error_code typeError;
    if (it->is_regular_file(typeError)) names.push_back(platform::sys::systemPath(it->path().filename().string()));
  }
  if (ec) return "cannot list the icon folder " + platform::sys::systemPath(folders.icons.string()) + ": " + ec.message();

  std::vector<std::string> pages;
  for (int group = 1; group <= kRubricGroups; ++group) pages.push_back(RubricatorPageText(group, names));

  fs::create_directories(folders.pages, ec);
  if (!fs::is_directory(folders.pages, ec))
    return "cannot create the page folder " + platform::sys::systemPath(folders.pages.string());
  std::vector<std::string> written;
  // The first failed write ends the run, and the pages written before it stay replaced. Group 1 is
  // at index 0 of the page texts.
  for (int group = 1; group <= kRubricGroups; ++group) {
    const std::string path = (folders.pages / ("rubricator" + twoDigits(group) + ".html")).string();
    const std::string error = mdlFileSystem::WriteFileBeside(path, pages[static_cast<std::size_t>(group - 1)]);
    if (!error.empty()) return error;
    written.push_back(path);
  }
  for (const std::string& path : written)
    if (!mdlFileSystem::FlushFile(path)) return "cannot flush " + platform::sys::systemPath(path);
  if (!mdlFileSystem::SyncFolder(folders.pages.string()))
    return "cannot flush the page folder " + platform::sys::systemPath(folders.pages.string());
  return {};
}

}  // namespace updater
