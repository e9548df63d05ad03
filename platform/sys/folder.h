#pragma once
// Folder listings in a stable order: by name without regard to case (Windows-1251 alphabet), so
// that every run and every machine lists the same files in the same order.

#include <string>
#include <string_view>
#include <vector>

namespace platform::sys {

struct FolderEntry {
  std::string name;        // system text (Windows-1251)
  std::string nativeName;  // as the file system has it
  bool isFolder = false;   // a folder, or a link to one
  bool isLink = false;     // a symbolic link (walks do not follow linked folders)
  bool hidden = false;     // the name starts with "."
};

// The entries of a folder but "." and "..", sorted. Names Windows-1251 cannot hold, and names with
// "\" in them (which would read as a separator), are left out: the program could not name them.
// False when the folder cannot be read.
bool listFolder(std::string_view nativeFolder, std::vector<FolderEntry>& out);

// "*" any run of characters, "?" any one, other characters themselves without regard to case;
// "*.*" matches every name. Both in system text.
bool matchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace platform::sys
