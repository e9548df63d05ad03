#pragma once
// What the main window's tabs, timers and unload ask of the card pane, the search and the card
// editor. Each default does nothing until its room fills it.

#include <cstdint>
#include <string>
#include <vector>

class Form1;

// The card pane and the on-screen keyboard.
class CardPaneServices {
 public:
  virtual ~CardPaneServices() = default;
  // 0 hides the on-screen keyboard, 1 shows it.
  virtual void ShowKeyboard(Form1&, int /*show*/) {}
  // A wheel notch over the card pane: the visible list or card page scrolls.
  virtual void MouseWheel3(Form1&, int /*keys*/, int /*rotation*/, int /*x*/, int /*y*/) {}
  // Slides the pane back from a card page to the list.
  virtual void BackToList(Form1&) {}
  // Ends a slide where it is and puts the list in view at once, with nothing to follow the slide.
  virtual void StopSlide(Form1&) {}
  // Shows one card on the card page without moving the pane.
  virtual void ShowOneCart(Form1&, std::int32_t /*cart*/) {}
  // A click on entry `index` (1-based) of the result list.
  virtual void CartsClick(Form1&, int /*index*/) {}
  // The result list starts and ends a glide.
  virtual void ListScrollStart(Form1&) {}
  virtual void ListScrollStop(Form1&) {}
  // Connects the pane's buttons, the card page and the keyboard once the window is built.
  virtual void Attach(Form1&) {}
};

// The search's user-action record.
class SearchServices {
 public:
  virtual ~SearchServices() = default;
  // Enters a pending search text into the user-action list when `text` does not continue it.
  // By default, Form1's own record.
  virtual void AUSSaveUserSearch(Form1& form, const std::string& text);
};

// The card editor window, open behind the main window in editor mode.
class CardEditorLink {
 public:
  virtual ~CardEditorLink() = default;
  virtual bool EditorOpen() const { return false; }
  virtual void Unload() {}
  // Shows the building card ("G" and the map object id in five digits).
  virtual void SetGCart(const std::string& /*cardId*/) {}
  // Shows the colour picker, set to this colour.
  virtual void FindColor(std::uint32_t /*colour*/) {}
  // The entries of the editor's search list, first to last; each holds a card id at characters 6–11.
  virtual std::vector<std::string> SearchEntries() const { return {}; }
  // Selects entry `index` (0-based) of that list and opens its card in the editor.
  virtual void OpenSearchEntry(int /*index*/) {}
};
