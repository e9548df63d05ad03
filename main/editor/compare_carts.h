#pragma once
// The card comparison's work on files, apart from its window: the listed folder's card files,
// the removal of copies identical to their counterpart in the card folder, the deletion of one
// listed file and the page source the window shows. Paths are system text.

#include <functional>
#include <string>
#include <vector>

namespace torvel_editor {

// The folder's "*.txt" files (hidden ones too), names only, sorted by name.
std::vector<std::string> ListCardFiles(const std::string& folder);

// True when both name one folder (links resolved). Deleting from the card folder "copies" of
// themselves would delete the cards, so the deleting entries refuse it.
bool SameFolder(const std::string& a, const std::string& b);

struct CompareEnv {
  std::function<void(const std::string& caption)> caption;  // "0%", "25%" … then ""
  std::function<void(const std::string& text)> message;     // a failed delete, a refusal
  std::function<void()> pendingEvents;                       // let the window repaint
};

// Deletes every listed file whose counterpart of the same name in cartFolder has the same MD5.
// Returns how many were deleted; refuses (with a message) when the folders are one.
int RemoveIdentical(const std::string& listFolder, const std::string& cartFolder, const CompareEnv& env);

// Deletes files[index] of the folder (silently leaving it when it cannot) and returns the fresh
// list with the line to select: the file after the deleted one's place, or the one before when
// the last went; -1 when none is left. Refuses (with a message) on the card folder.
struct ListAfterDelete {
  std::vector<std::string> files;
  int selected = -1;
};
ListAfterDelete DeleteListed(const std::string& listFolder, const std::string& cartFolder,
                             const std::vector<std::string>& files, int index, const CompareEnv& env);

// The page with line breaks where a reader wants them: CR LF after "</tr>", "</td>", "</table>"
// and "<br>", and before "<table".
std::string PageSourceWithBreaks(const std::string& page);

}  // namespace torvel_editor
