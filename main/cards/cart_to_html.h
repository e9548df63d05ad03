#pragma once
// The card page: one CartRecord as a page in the HTML view's subset, kept in the record's
// PageHtml. The card pane shows it unchanged, the word search looks for words in it (markup
// included), and its "ts_href:" links drive the card pane. It is built when the card is read and
// again when the card's announcement lines change.
//
// Card texts are put in as text (page_text.h); only the description is the authors' own markup.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/cards/card_fault.h"
#include "main/cards/cart_record.h"
#include "main/cards/format_phone.h"
#include "main/cards/log_line.h"
#include "main/cards/phone_config.h"
#include "main/cards/read_cart.h"

class MapObjectLookup;
class RubricNames;

// What the page depends on besides the card. Texts are system text.
struct CardPageEnv {
  std::string appFolder;   // the program folder with a trailing "/"; photo thumbnails lie under it
  bool kioskMode = false;  // kiosk pages have no edit link
  bool editorMode = false;
  std::string dataFolder;                  // editor mode: the authors' card files lie under it
  const RubricNames* rubrics = nullptr;    // null: rubric links have no text
  const MapObjectLookup* map = nullptr;    // null: buildings show no street or house
  PhoneConfig phones;
  std::vector<std::string>* badPhones = &torvel_main::BadPhoneList;
  // Working hours of fewer than seven days are still shown; in editor mode the card file opens
  // for the author (empty: the shell gate opens a card file under dataFolder), otherwise a line
  // "Carts    Hours    <path>    <reason>" is logged.
  std::function<void(const std::string& path)> openFile;
  LogLine log;
};

namespace torvel_main {

// Builds the page and stores it in card.PageHtml. Working hours that cannot be shown (an empty
// item, more than seven days) give a fault and leave the page as it was; the caller hands the
// fault to the broken-card handler.
std::optional<CardFault> CartToHTML(CartRecord& card, const CardPageEnv& env);

// The reader's last step: CartToHTML with this environment (copied).
PageBuilder MakePageBuilder(CardPageEnv env);

}  // namespace torvel_main
