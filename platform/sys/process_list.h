#pragma once
// The running processes one by one (id, program file, owner) and their termination, from /proc.

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::sys {

struct ProcessEntry {
  pid_t id = 0;
  // The program file the process runs, as the file system names it; when that file has since been
  // replaced or deleted, the name it had. Empty when neither the file nor the first argument can
  // be read.
  std::string program;
  uid_t owner = 0;  // real user id
};

// Every process /proc shows, in ascending id order. Empty when /proc cannot be read.
std::vector<ProcessEntry> listProcesses();

// Asks the process to end (SIGTERM) and, when it is still there after `graceMs`, ends it
// (SIGKILL). Only processes of the calling user are touched. False when the process could not be
// signalled (gone, or another user's).
bool terminateProcess(pid_t id, int graceMs = 1000);

}  // namespace platform::sys
