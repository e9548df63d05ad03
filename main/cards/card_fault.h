#pragma once
// Why one card could not be taken into the directory.

#include <string>

struct CardFault {
  enum class Kind {
    BrokenData,  // the card text holds something the program cannot show (an unknown office item …)
    Unreadable,  // the card file could not be read at all
  };
  Kind kind = Kind::BrokenData;
  std::string message;  // system text for the author (editor mode's message box)
  std::string reason;   // short system text for the log line
};
