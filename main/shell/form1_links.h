#pragma once
// What the main window's tabs, timers and unload ask of the card pane, the search and the card
// editor. Each default does nothing until its room fills it.

#include <string>

class Form1;

// The card pane and the on-screen keyboard.
class CardPaneServices {
 public:
  virtual ~CardPaneServices() = default;
  // 0 hides the on-screen keyboard, 1 shows it.
  virtual void ShowKeyboard(Form1&, int /*show*/) {}
  // A wheel notch over the card pane: the visible list or card page scrolls.
  virtual void MouseWheel3(Form1&, int /*keys*/, int /*rotation*/, int /*x*/, int /*y*/) {}
};

// The search's user-action record.
class SearchServices {
 public:
  virtual ~SearchServices() = default;
  // Enters a pending search text into the user-action list when `text` does not continue it.
  virtual void AUSSaveUserSearch(Form1&, const std::string& /*text*/) {}
};

// The card editor window, open behind the main window in editor mode.
class CardEditorLink {
 public:
  virtual ~CardEditorLink() = default;
  virtual bool EditorOpen() const { return false; }
  virtual void Unload() {}
};
