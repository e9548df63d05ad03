#pragma once
// The one handler for card data the program cannot show (an unknown office item, impossible
// working hours).
//
// In editor mode the author must mend the card before the directory can run: the message box
// names the fault, the card file opens for editing (only a ".txt" under the data folder, so that
// a name taken from an archive never becomes something to open) and the program ends at once.
// Outside editor mode a visitor must never meet this: the card is left out, logged as
// "Carts    Bad    <path>    <reason>" and listed as bad, and reading goes on.

#include <functional>
#include <string>
#include <vector>

#include "main/cards/card_fault.h"
#include "main/cards/log_line.h"

namespace platform::sys {
class Exit;
}

struct BadCard {
  std::string path;    // the card file's path or the member's name (or an archive's path)
  std::string reason;
};

struct FatalCardDataEnv {
  bool editorMode = false;
  std::string dataFolder;  // system text
  // An OK message box with the program's title; empty: nothing is shown. A fault without a message
  // (the author will see where in the file) shows no box.
  std::function<void(const std::string& text)> showMessage;
  // Opens the card file for the author; empty: the shell gate (ShellE, "Open").
  std::function<void(const std::string& path)> openFile;
  platform::sys::Exit* exit = nullptr;  // null: the process's own exit
  LogLine log;
};

// The exit code of the immediate end on broken card data.
inline constexpr int kBrokenCardExitCode = 1;

enum class FaultOutcome {
  CardSkipped,    // outside editor mode: the card stays out, reading goes on
  ProgramEnding,  // editor mode: the exit was asked for; callers stop reading
};

FaultOutcome HandleFatalCardData(const CardFault& fault, const std::string& filePath, const FatalCardDataEnv& env,
                                 std::vector<BadCard>* bad = nullptr);

// True when path names a ".txt" file inside the folder (after "." and ".." are resolved).
bool IsCardTextUnder(const std::string& path, const std::string& folder);
