#pragma once
// The card store: at start-up the rubricator and every card are read into memory, from the
// authors' text files in editor mode, else from the .z archives the updater installs.
//
//   editor mode   <data>/rub/*.txt, <data>/carts/*.txt (subfolders too)
//   otherwise     <app>/rub/rub1.z, <app>/carts/??????.z (subfolders too)
//
// Outside editor mode nothing in the data stops the program: a damaged archive adds no card and
// is logged as "Carts    Bad    <archive>    <reason>" while the others load; a broken card is
// left out (fatal_card_data.h); a missing archive or folder gives empty tables and one line.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/cards/cart_table.h"
#include "main/cards/fatal_card_data.h"
#include "main/cards/log_line.h"
#include "main/cards/read_cart.h"
#include "main/cards/rubric_names.h"
#include "main/codecs/fixed_values.h"

class MapObjectLookup;
class PhotoCatalogue;

namespace platform::sys {
class Clock;
class Exit;
}  // namespace platform::sys

struct CardStore {
  CartTable carts;
  RubricNames rubrics;
  std::vector<BadCard> bad;  // cards and archives left out, in reading order, with the reason
};

// What the loaders need of start-up. Texts are system text; folders may lack the trailing "/".
struct CardStoreEnv {
  std::string appFolder;
  std::string dataFolder;
  bool editorMode = false;
  bool kioskMode = false;
  std::vector<std::string> logoIds;      // lower-case card ids of the logotype files
  const MapObjectLookup* map = nullptr;  // filled before the cards are read
  PhotoCatalogue* photos = nullptr;      // null: no photo links are marked
  PageBuilder buildPage;                 // runs for every card as it is read
  LogLine log;                           // plain lines
  const platform::sys::Clock* clock = nullptr;  // null: the machine's clock
  std::optional<fixed_values::ArchivePasswords> keys;  // null: the configured archive passwords
  // Broken card data in editor mode (fatal_card_data.h).
  std::function<void(const std::string& text)> showMessage;
  std::function<void(const std::string& path)> openFile;
  platform::sys::Exit* exit = nullptr;
};

namespace torvel_main {

// Fill store.rubrics anew.
void LoadRubricatorText(CardStore& store, const CardStoreEnv& env);
void LoadRubricatorArchive(CardStore& store, const CardStoreEnv& env);

// Make store.carts hold the cards read, files in listing order, archives in listing order and
// their members in directory order. Each logs its time: "Carts    C    <s>", "Carts    Z    <s>".
void LoadCartsText(CardStore& store, const CardStoreEnv& env);
void LoadCartsArchive(CardStore& store, const CardStoreEnv& env);

// Marks the catalogue slot of every photo that an organisation card ("C…") shares with a building
// card ("G…"); ids compare without regard to case.
void LinkSharedPhotos(const CartTable& carts, PhotoCatalogue& catalogue);

// Seconds with three decimals and a "." (log lines do not follow the user's locale).
std::string FormatSeconds(std::int64_t milliseconds);

}  // namespace torvel_main
