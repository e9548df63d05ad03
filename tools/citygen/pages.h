#pragma once
// The program's local pages (html/): the welcome pages for the desktop and the kiosk, and the
// three pages they link to. Windows-1251 text in the HTML subset the program's view renders.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/citygen/cards.h"

namespace citygen {

// File name under html/ → page text. Rubric links ("rub:<n>") name only rubrics that hold cards.
std::map<std::string, std::string> makePages(const DirectoryData& directory, const std::set<int>& rubricsWithCards);

// The rubric ids of every "rub:" link of a page.
std::vector<int> rubricLinks(const std::string& page);

}  // namespace citygen
