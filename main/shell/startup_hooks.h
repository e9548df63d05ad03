#pragma once
// Where the card store and the card editor plug into start-up. Start-up calls them after the main
// window is loaded and the identifiers are known, between the log lines "Main    Read    <" and
// "Main    Read    >"; the editor hook runs last. A hook left empty is skipped.

#include <functional>

namespace torvel_main {

class CardStoreHook {
 public:
  virtual ~CardStoreHook() = default;
  // Editor mode: the rubricator, then every card, from the text folders under DataFolder.
  virtual void LoadText() = 0;
  // Otherwise: the rubricator archive, then the card archives under AppFolder.
  virtual void LoadArchive() = 0;
  // Sets the linked flag of every catalogue photo that an organisation card shares with a
  // building card.
  virtual void MarkPhotoLinks() = 0;
};

struct StartupHooks {
  CardStoreHook* cardStore = nullptr;  // not owned; lives as long as the program
  // Editor mode only, after the cards are read: show the card editor behind the main window.
  std::function<void()> showEditor;
};

}  // namespace torvel_main
