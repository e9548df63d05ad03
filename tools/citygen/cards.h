#pragma once
// The sample city's directory data, made from the city model: one building card per map entry with
// a street, organisation cards housed in those buildings, and the rubricator. Card texts come out
// exactly as the card editor's writer writes them, so that a card read and written again is the
// same file.
//
// Texts are Windows-1251 bytes. Everything is deterministic: a city gives the same data every time.

#include <map>
#include <string>
#include <vector>

#include "tools/citygen/model.h"

namespace citygen {

// One rubric of the rubricator: group = id ÷ 100 for level 2, the id itself for a group.
struct Rubric {
  int id = 0;
  std::string name;  // Windows-1251
};

struct DirectoryData {
  std::map<std::string, std::string> cards;       // "CA0001.txt" → card text
  std::map<std::string, std::string> rubricator;  // "01_<group>.txt" → rubricator text
  std::vector<Rubric> rubrics;                    // groups and rubrics, ascending ids
  std::vector<std::string> logoIds;               // cards that get a logotype ("CH0101" …)
  // Address entries that do not name a building with a street, by card id, and why they are there.
  std::map<std::string, std::string> listedAddresses;
  // Phones of a digit count the phone formatter does not format, by card id.
  std::map<std::string, std::string> listedPhones;
  // Counts for the manifest: "cards.G", "cards.CA", "stops", … → number.
  std::map<std::string, int> counts;
};

DirectoryData makeDirectory(const City& city);

// The building id nearest to a point among the buildings with a street that are no bus stops.
int nearestBuilding(const City& city, double x, double y);

// The rubric ids that the welcome pages link to ("rub:<n>").
const std::vector<int>& welcomeRubrics();

}  // namespace citygen
