#pragma once
// The card text reader: one card text becomes one CartRecord.
//
// A card text is lines of a five-character key ("name=", any letter case) and a value taken
// unchanged. Lines end with CR LF; a bare LF also ends a line, so that a card saved by another
// editor still reads. Lines that start with no key are skipped. "tag2=", "misc=", "adrs=" and
// "offc=" hold lists separated by "|"; the items of address and office lines start with a
// four-character item key ("idx ", "rs_ " …).
//
// Besides the values, the reader derives the card id (from the path), the logotype size, the
// sort class, the search text, the bus-stop mark, each address's building and address text, and
// the numeric position; then the page builder runs.

#include <functional>
#include <optional>
#include <string>

#include "main/cards/card_fault.h"
#include "main/cards/cart_record.h"
#include "main/cards/log_line.h"

class LogoIndex;
class MapObjectLookup;

// Where a card text comes from. A member of an archive carries its text (even an empty one) and
// is never looked for on disk; a card file is read from its path.
struct CartSource {
  static CartSource Text(std::string text, std::string name) { return {false, std::move(text), std::move(name)}; }
  static CartSource File(std::string path) { return {true, {}, std::move(path)}; }

  bool fromFile = false;
  std::string text;  // system text
  std::string path;  // the file's full path or the member's name (system text)
};

// Builds card.PageHtml; a fault stops the card like broken card data. Empty: no page.
using PageBuilder = std::function<std::optional<CardFault>(CartRecord& card)>;

struct CartReaderContext {
  std::string appFolder;   // system text; the logotypes lie in its "logotypes" folder
  bool kioskMode = false;  // kiosk visitors see no photos
  const LogoIndex* logos = nullptr;      // null: no card has a logotype
  const MapObjectLookup* map = nullptr;  // null: buildings have no street or house
  PageBuilder buildPage;
  LogLine log;  // notes on card lines that are skipped
};

namespace torvel_main {

// Fills card (a new or cleared record) from the source. A fault leaves card half filled; the
// caller must not keep it (see fatal_card_data.h for what to do).
std::optional<CardFault> ReadCart(CartRecord& card, const CartSource& source, const CartReaderContext& context);

}  // namespace torvel_main
