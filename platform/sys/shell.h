#pragma once
// Opening web addresses, documents and programs for the user, with no shell in between: a web
// address, a document or a folder goes to the desktop's opener (xdg-open) as one argument, and is
// never run, whatever its permission bits say; a program is started only by the separate, explicit
// startProgram, with its own argument list.

#include <functional>
#include <string>
#include <vector>

namespace platform::sys {

struct ShellRequest {
  std::string target;                  // system text: a URL, or a path of a document or program
  std::vector<std::string> arguments;  // system text; startProgram only
  std::string folder;                  // working folder for programs; ignored unless it exists
};

enum class ShellResult {
  Started,
  Refused,  // a URL whose scheme is not http, https or mailto
  Failed,   // no such file (or no program), or the process could not be started
};

// URLs of the schemes http, https and mailto open; other schemes are refused. Anything else is a
// local path of a file or folder, handed to the opener (an executable file or a script too: its
// author's editor or viewer shows it).
ShellResult shellOpen(const ShellRequest& request);
// Starts the program at the local path `target` with `arguments`, in `folder`; Failed when it is
// no executable regular file.
ShellResult startProgram(const ShellRequest& request);

// Starts argv (argv[0] looked up in PATH when it has no "/") detached from this process; true when
// the program could be executed. Tests replace it to see what would be started.
using Launcher = std::function<bool(const std::vector<std::string>& argv, const std::string& nativeFolder)>;
void setLauncher(Launcher launcher);  // an empty function restores the real one
bool launchDetached(const std::vector<std::string>& argv, const std::string& nativeFolder);

}  // namespace platform::sys
