#pragma once
// The rubricator page generator (`rubpages`): one HTML page per first-level rubric group
// (rubricator01.html … rubricator17.html), a table of icon links to the group's second-level
// rubrics, three to a row. A group's icons are taken from 01 on as long as their numbers run
// without a gap ("GGRR.gif", found without regard to case, written as the folder lists them).

#include <filesystem>
#include <string>
#include <vector>

namespace updater {

inline constexpr int kRubricGroups = 17;
inline constexpr int kRubricsPerGroup = 32;

// The page text of group `group` (1–17) over the icon folder's file names.
std::string RubricatorPageText(int group, const std::vector<std::string>& iconNames);

struct RubPagesFolders {
  std::filesystem::path icons;
  std::filesystem::path pages;
};
// `Updater.RubPages.IconFolder` (default data/html beside the program folder) and
// `Updater.RubPages.PageFolder` (default the program folder's html/).
RubPagesFolders RubPagesFoldersFromSettings(const std::string& iconSetting, const std::string& pageSetting,
                                            const std::filesystem::path& programFolder);

// RubricatorPageWindow's work: makes all 17 pages, then writes each atomically (the page folder is
// created when missing) and flushes them together. Empty on success, else why not; a missing icon
// folder writes nothing.
std::string RubricatorPageWindow(const RubPagesFolders& folders);

}  // namespace updater
