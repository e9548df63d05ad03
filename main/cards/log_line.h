#pragma once
// Where the card store writes its plain log lines (no activity flag): start-up connects it to
// LogEvent; an empty function drops the lines.

#include <functional>
#include <string>

using LogLine = std::function<void(const std::string& line)>;

// The separator between the fields of a log line.
inline constexpr const char* kLogSep = "    ";
