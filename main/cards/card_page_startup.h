#pragma once
// The running program's page builder. The folders and modes come from start-up's program-wide
// state each time a page is built, so the builder can be connected before start-up decides them,
// and a page rebuilt later (new announcement lines) follows the same state. Rubric names come
// from the program's card store, the map object table from the start-up hook (read when a page is
// built, so the map may be connected later).
//
//   cards.buildPage = torvel_main::ProgramPageBuilder(cards, <exclamation message box>);

#include <functional>
#include <string>

#include "main/cards/read_cart.h"

namespace torvel_main {

class CardStoreStartup;

// Editor mode's warning box for working hours of more than seven days: an exclamation icon, one
// OK button and no caption of its own. It is shown before the card file opens and the program
// ends; the fault then carries no message, so no second box follows.
using HoursWarning = std::function<void(const std::string& text)>;

// `cards` must live as long as the builder (the program's hook does).
PageBuilder ProgramPageBuilder(const CardStoreStartup& cards, HoursWarning warning);

}  // namespace torvel_main
