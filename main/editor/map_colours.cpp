/*
 * Turns the author's typed answers into colours and numbers and applies them to the running map.
 * Each entry puts its questions through the InputBox, returns at the first cancelled one, and
 * looks the map up through EditorMapSite after the last answer, so a missing map is noticed only
 * then. Colour texts go through ColourOfText, the contour kind through SmoothingOfText.
 */
#include "main/editor/map_colours.h"

#include <climits>
#include <cstdlib>

#include "main/editor/mdlColorPalette.h"
#include "platform/text/cp1251.h"

namespace torvel_editor {

namespace {

std::string u8(const char* utf8) { return platform::text::fromUtf8(utf8); }

}  // namespace

std::uint32_t ColourOfText(const std::string& text) { return mdlColorPalette::ColorHexToLong(text); }

std::optional<int> SmoothingOfText(const std::string& text) {
  // The blanks are cut first, so the length and digit checks below see the number alone: " 2 "
  // becomes "2". A blank text has no first character to find and gives nothing.
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const std::size_t last = text.find_last_not_of(" \t");
  const std::string number = text.substr(first, last - first + 1);
  // One leading sign is skipped for the digit check but stays in the text for strtoll; a sign with
  // no digit after it is refused.
  std::size_t at = number[0] == '-' || number[0] == '+' ? 1 : 0;
  // Ten characters at most, sign included, keep strtoll far from its own overflow; "2147483648"
  // passes here and is refused by the INT_MAX check.
  if (at == number.size() || number.size() > 10) return std::nullopt;
  for (std::size_t i = at; i < number.size(); ++i)
    if (number[i] < '0' || number[i] > '9') return std::nullopt;
  const long long value = std::strtoll(number.c_str(), nullptr, 10);
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

void AskMapBackColour(const EditorMapSite& site, const InputBox& ask) {
  const std::optional<std::string> colour = ask(u8("Укажите цвет"));
  if (!colour) return;
  // An empty std::function throws when called, so it is tested first and stands for "no map".
  platform::com::ComPtr<IDocument> doc = site.document ? site.document() : platform::com::ComPtr<IDocument>();
  if (doc) doc->put_BackColor(static_cast<OLE_COLOR>(ColourOfText(*colour)));
}

void AskTradeColours(const EditorMapSite& site, const InputBox& ask) {
  const std::optional<std::string> fill = ask(u8("Укажите цвет заливки"));
  if (!fill) return;
  const std::optional<std::string> contour = ask(u8("Укажите цвет контура"));
  if (!contour) return;
  const torvel_map::StyleTemplates* templates = site.templates ? site.templates() : nullptr;
  if (!templates) return;
  try {
    torvel_map::SetTradeColor(*templates, static_cast<std::int32_t>(ColourOfText(*fill)),
                              static_cast<std::int32_t>(ColourOfText(*contour)));
  } catch (const std::exception&) {
    // A map without the trade template keeps its colours.
  }
}

void AskForestStyle(const EditorMapSite& site, const InputBox& ask) {
  const std::optional<std::string> first = ask(u8("Укажите цвет леса #1"));
  if (!first) return;
  const std::optional<std::string> second = ask(u8("Укажите цвет леса #2"));
  if (!second) return;
  const std::optional<std::string> smoothing = ask(u8("Укажите сглаживание (1, 2, 0)"));
  if (!smoothing) return;
  // Unlike a colour text, which always yields some colour, a smoothing text that is not a number
  // ends the entry before either fill is set.
  const std::optional<int> kind = SmoothingOfText(*smoothing);
  const torvel_map::StyleTemplates* templates = site.templates ? site.templates() : nullptr;
  if (!kind || !templates) return;
  try {
    torvel_map::SetForestStyle(*templates, static_cast<std::int32_t>(ColourOfText(*first)),
                               static_cast<std::int32_t>(ColourOfText(*second)), *kind);
  } catch (const std::exception&) {
    // A contour kind the engine refuses leaves the kinds; the fills are set by then.
  }
}

}  // namespace torvel_editor
