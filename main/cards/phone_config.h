#pragma once
// The local dialling values the phone formatter shows. They describe the directory's own city, so
// they are set once here; tests pass their own.
//
// Values are system text (Windows-1251 bytes).

#include <string>

struct PhoneConfig {
  // The city's dialling code, shown in grey before the six-digit local numbers.
  std::string HomeDialCode = "3439";
  // The local operator whose subscribers have five-digit numbers (eight with its exchange code).
  std::string OperatorLabel = "\xC3\xD2\xD1";  // "ГТС", the city telephone network
  // That operator's three-digit exchange code, shown before the five-digit numbers.
  std::string OperatorCode = "317";
};
