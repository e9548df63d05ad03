#pragma once
// The editor's mass action on building cards: every finished residential multi-storey building
// card of the card folder (subfolders too) gains the provider item "провайдер~<label>" as its last
// misc item. It works on the card files; the card table is not touched.
//
// Every candidate is read before any is written, so a broken card stops the run with no file
// changed; a card that already names the provider is left alone, so a second run changes nothing.

#include <string>
#include <vector>

#include "main/editor/cart_editing.h"

namespace torvel_editor {

struct MassActionOutcome {
  int written = 0;                  // cards written with the new item
  std::vector<std::string> failed;  // qualifying cards that could not be written (or are read-only)
  bool broken = false;              // a card could not be read: env.fatal has it, nothing written
};

// The default provider label ("КТВ").
std::string DefaultProviderLabel();

MassActionOutcome AddProviderToBuildings(const EditorEnv& env, const std::string& label);

}  // namespace torvel_editor
