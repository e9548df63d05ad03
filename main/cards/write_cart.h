#pragma once
// The card writer: one CartRecord becomes one card file, in a fixed order of lines and misc items,
// so that every card file the editor saves has the same shape.
//
// The file is written whole or not at all: the text goes to a new file beside the target, is
// flushed to the disk and then takes the target's place, so a failure leaves the old card as it
// was. A line break inside a value is written as the two characters "\n" (one line per key must
// stay one line). A "|" inside a list item, or a "~" inside a misc kind or value, would change
// the card when read back: such a record is refused and nothing is written.

#include <string>

#include "main/cards/cart_record.h"

struct WriteOutcome {
  std::string error;  // empty when the file was written

  bool ok() const { return error.empty(); }
};

namespace torvel_main {

// The card text of the record (lines ended by CR LF), or the reason it cannot be written.
WriteOutcome CartText(const CartRecord& card, std::string& text);

// Writes the record to path (created or replaced).
WriteOutcome WriteCart(const CartRecord& card, const std::string& path);

}  // namespace torvel_main
