#pragma once
// The card editor of the running program: built from start-up's folders, the program's card store
// and reader, shown behind the main window in editor mode.

#include <memory>

#include "main/cards/read_cart.h"
#include "main/editor/Form2.h"

struct CardStore;
class MapObjectLookup;

namespace torvel_editor {

// A broken card read back takes editor mode's fatal path: message, the card opened for its
// author, the program's end.
// site: the main window's map for the "Интерфейс" entries and the colour picker.
std::unique_ptr<Form2> MakeProgramEditor(CardStore& store, const PageBuilder& buildPage, const MapObjectLookup* map,
                                         EditorMapSite site = {});

}  // namespace torvel_editor
