#pragma once
// The editor's "Интерфейс" menu: the author tries the map's background colour, the trade
// buildings' colours and the forests' look on the running map. Nothing is stored; the next start
// uses the main window's own colours.

#include <functional>
#include <optional>
#include <string>

#include "main/map/map_builders.h"
#include "platform/com/comptr.h"

namespace torvel_editor {

// What the editor reaches of the main window's map; each empty (or null) when there is no map.
struct EditorMapSite {
  std::function<platform::com::ComPtr<IDocument>()> document;
  std::function<const torvel_map::StyleTemplates*()> templates;
  // The shape whose class the colour picker recolours.
  std::function<platform::com::ComPtr<IShape>()> pickedShape;
};

// Asks one question; nothing when the author cancels.
using InputBox = std::function<std::optional<std::string>(const std::string& prompt)>;

// A colour text: six hexadecimal digits in red, green, blue order; an empty text is black.
std::uint32_t ColourOfText(const std::string& text);
// A whole number, blanks around it allowed.
std::optional<int> SmoothingOfText(const std::string& text);

// Each asks all its questions first; a cancelled question ends the entry with nothing changed.
// Errors of the change itself are passed over (as far as the change got, it stays).
void AskMapBackColour(const EditorMapSite& site, const InputBox& ask);
void AskTradeColours(const EditorMapSite& site, const InputBox& ask);
void AskForestStyle(const EditorMapSite& site, const InputBox& ask);

}  // namespace torvel_editor
