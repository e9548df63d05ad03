#pragma once
// The program's card store and how start-up reads it: the card table, the rubricator and the
// list of cards left out live here for the whole run, and CardStoreStartup is the hook start-up
// calls between "Main    Read    <" and "Main    Read    >".
//
// The program connects it before start-up runs:
//   static torvel_main::CardStoreStartup cards;
//   cards.map = <map object table>; cards.photos = <photo catalogue>; cards.buildPage = <page builder>;
//   cards.showMessage = <OK message box>;
//   context.hooks.cardStore = &cards;

#include <functional>
#include <string>

#include "main/cards/card_store.h"
#include "main/shell/startup_hooks.h"

namespace torvel_main {

// The one card store of the program.
CardStore& Cards();

class CardStoreStartup final : public CardStoreHook {
 public:
  explicit CardStoreStartup(CardStore& store = Cards()) : store_(store) {}

  const MapObjectLookup* map = nullptr;  // null: buildings get no street or house
  PhotoCatalogue* photos = nullptr;      // null: no photo is marked
  PageBuilder buildPage;                 // empty: cards get no page
  // Broken card data in editor mode: an OK message box with the program's title.
  std::function<void(const std::string& text)> showMessage;

  // Folders, modes, logotypes, log, clock and exit come from start-up's program-wide state.
  void LoadText() override;
  void LoadArchive() override;
  void MarkPhotoLinks() override;

 private:
  CardStoreEnv env() const;

  CardStore& store_;
};

}  // namespace torvel_main
