#pragma once
// The card validator: the rules every card and rubricator file of the sample city keeps, checked
// on the files as they lie in a data folder (carts/, rub/). The build fails on any breach.
//
//   - Windows-1251 without byte 0x98, every line ended by CR LF;
//   - only the card reader's keys, "name=" first; the text is what the card writer writes for
//     the card it reads as (so a read and a write give the same file);
//   - office items only txt wrk tel fax web eml icq inn kpp ogr rs_ ks_ bik;
//   - hours: items "<digit><р|в|к><separator><text>", working days and days off adding up to 7,
//     no empty item, no ";" at the end, working-day times HH:MM-HH:MM;
//   - phones and faxes of 5, 6, 8, 10 or 11 digits, unless the card is listed;
//   - "phot=" ids in the photo catalogue, separated by single blanks; "tag2=" ids in the
//     rubricator;
//   - every "idx" names a map entry with a street, unless the card is listed; a stop card's first
//     address is a bus stop;
//   - rubricator files "NN_<group>.txt" with a line "NN~<group>", ids up to 2000, rubric ids
//     group × 100 + 01..30 in groups up to 19, names unique;
//   - catalogue authors that look like card ids name existing cards.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/citygen/model.h"

namespace citygen {

struct CardRules {
  std::map<std::string, std::string> listedAddresses;  // card id → reason
  std::map<std::string, std::string> listedPhones;     // card id → reason
};

// One line per breach: "<file>: <what>". Empty when the folder keeps every rule.
std::vector<std::string> validateDirectory(const std::filesystem::path& dataFolder, const City& city,
                                           const CardRules& rules);

// The checks of one card text alone (no catalogue, rubricator or map), for tests and tools.
std::vector<std::string> validateCardText(const std::string& name, const std::string& text);

// The checks of one hours text.
std::vector<std::string> validateHours(const std::string& hours);

}  // namespace citygen
