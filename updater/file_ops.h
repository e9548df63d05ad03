#pragma once
// The file and process operations only the update program has. Paths are system text
// (Windows-1251, "\" or "/" separators).

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdlFileSystem {

// The file's whole content; false when it cannot be opened or read.
bool ReadFileBytes(std::string_view path, std::vector<std::uint8_t>& bytes);

// True when the path is not an existing file, or the file can be opened for writing (without
// truncating it); false otherwise.
bool CanOpenForWrite(std::string_view path);

// Fills `found` (emptied first) with the full paths of the files under `folder`: each folder's own
// files, then its subfolders' in turn, depth first, in name order. A file is taken when its lower-case
// name matches one of `include` (when any are given) and none of `exclude`. Patterns: "?" one
// character, "*" any run, "#" one digit, "[abc]" / "[a-z]" / "[!abc]" one character of (not of)
// the list. Linked folders are not followed. A missing folder yields no files.
void FindFilesRecursive(std::vector<std::string>& found, std::string_view folder,
                        const std::vector<std::string>& include = {}, const std::vector<std::string>& exclude = {});

// Writes a file as a whole: the bytes go to a temporary file beside it, which is renamed over it,
// so the path never names half a file. Writing to disk is started at once but not waited for:
// FlushFile and SyncFolder make many such files durable together, which costs far less than
// waiting for each. Empty on success, else why not; no temporary file is left behind.
std::string WriteFileBeside(const std::string& nativePath, std::string_view bytes);

// Waits until a file's bytes are on disk; false when that failed.
bool FlushFile(const std::string& nativePath);
// Flushes a folder's entries (renames into it) to disk; false when that failed.
bool SyncFolder(const std::string& nativeFolder);

// The pattern comparison FindFilesRecursive uses, exact in case.
bool Like(std::string_view text, std::string_view pattern);

}  // namespace mdlFileSystem

namespace mdlProcess {

// The id of the first running process (lowest id) whose program file name equals the part of
// `program` after its last separator, without regard to case; 0 when none does.
pid_t ProcessIdByName(std::string_view program);

// Ends the first such process of this user: asked to end, then ended after 1 s. Nothing when none.
void KillProcessByName(std::string_view program);

}  // namespace mdlProcess
