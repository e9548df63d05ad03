#pragma once
// The program's one log routine and its user-action list.
//
// A plain line is written only in log mode, to the log window and to this run's log file
// "log/log <local start time>.txt". An activity line is a user action: it is always stamped with
// the UTC time, enters the user-action list (saved packed at exit and uploaded later), and restarts
// the idle clock; in log mode it is logged like any line. The log never reports failures: a line
// that cannot be written is skipped.

#include "main/shell/vb_array.h"

#include <functional>
#include <string>
#include <string_view>

namespace torvel_main {

void LogEvent(std::string_view text, bool activity);

// Packs the user-action list and writes it to "log/aus <local time>.txt" in AppFolder. Should
// packing fail, the list is kept in plain text as "log/aus <local time>.failed" instead (the
// usage upload only reads "aus *.txt").
void SaveUserActionLog();

// Where log-mode lines are shown (the log window); none until set.
using LogWindowSink = std::function<void(const std::string& line)>;
void SetLogWindowSink(LogWindowSink sink);

const StringArray& UserActionList();
double LastActivityTime();        // mdlTime::SecondsNow at the last activity line; 0 before any
// The idle reset restarts the idle clock without an activity line.
void SetLastActivityTime(double seconds);
const std::string& LogFilePath();  // empty until the first line is written in log mode

// Forgets the list, the idle clock and the log file of an earlier run (start-up calls it first).
void ResetLog();

}  // namespace torvel_main
