/*
 * Connects the card loaders to the running program: each load takes a new snapshot of the program
 * state and the connected hooks, then fills the store from text or archives. MarkPhotoLinks reads
 * the loaded cards, so it must follow a load.
 */
#include "main/cards/card_store_startup.h"

#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/startup.h"
#include "main/shell/torvel_main.h"

namespace torvel_main {

CardStore& Cards() {
  static CardStore store;
  return store;
}

CardStoreEnv CardStoreStartup::env() const {
  const ProgramState& state = State();
  CardStoreEnv e;
  e.appFolder = state.AppFolder;
  e.dataFolder = state.DataFolder;
  e.editorMode = state.EditorModeOn;
  e.kioskMode = state.KioskModeOn;
  e.logoIds = state.LogoIds.items;
  e.map = map;
  e.photos = photos;
  e.buildPage = buildPage;
  e.log = [](const std::string& line) { LogEvent(line, false); };
  e.clock = &mdlTime::CurrentClock();
  e.showMessage = showMessage;
  e.exit = &ProgramExit();
  return e;
}

void CardStoreStartup::LoadText() {
  const CardStoreEnv e = env();
  // Rubrics come first because pages are built while cards are read, and the program's page
  // builder is given the rubric names.
  LoadRubricatorText(store_, e);
  LoadCartsText(store_, e);
}

void CardStoreStartup::LoadArchive() {
  const CardStoreEnv e = env();
  LoadRubricatorArchive(store_, e);
  LoadCartsArchive(store_, e);
}

void CardStoreStartup::MarkPhotoLinks() {
  if (photos) LinkSharedPhotos(store_.carts, *photos);
}

}  // namespace torvel_main
