/*
 * Hands out a closure that fills a fresh page environment from the program state on each call,
 * passes the card to CartToHTML and returns its fault, if there is one.
 */
#include "main/cards/card_page_startup.h"

#include "main/cards/card_store_startup.h"
#include "main/cards/cart_to_html.h"
#include "main/shell/log.h"
#include "main/shell/torvel_main.h"

namespace torvel_main {

PageBuilder ProgramPageBuilder(const CardStoreStartup& cards, HoursWarning warning) {
  return [&cards, warning = std::move(warning)](CartRecord& card) -> std::optional<CardFault> {
    const ProgramState& state = State();
    CardPageEnv env;
    env.appFolder = state.AppFolder;
    env.kioskMode = state.KioskModeOn;
    env.editorMode = state.EditorModeOn;
    env.dataFolder = state.DataFolder;
    env.rubrics = &Cards().rubrics;
    env.map = cards.map;
    env.log = [](const std::string& line) { LogEvent(line, false); };
    auto fault = CartToHTML(card, env);
    // Without editor mode or a callback the message stays in the fault for the caller to deal
    // with.
    if (fault && state.EditorModeOn && !fault->message.empty() && warning) {
      warning(fault->message);
      fault->message.clear();
    }
    return fault;
  };
}

}  // namespace torvel_main
