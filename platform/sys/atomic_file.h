#pragma once
// Replacing a file as a whole: the new bytes go to a temporary file beside the target, are flushed
// to disk and renamed over it, so a reader sees the old file or the new one, never half of either,
// and a failure leaves the old file untouched and no temporary file behind. The new file keeps the
// old file's permissions (an administrator's choice), else gets those of a newly created file.

#include <string>
#include <string_view>

namespace platform::sys {

// Empty on success; otherwise what failed, with the system's reason.
std::string replaceFileAtomically(const std::string& nativePath, std::string_view bytes);

// Writes every byte to an open descriptor, going on after interruptions; false on any error.
bool writeAllBytes(int fd, std::string_view bytes);

}  // namespace platform::sys
