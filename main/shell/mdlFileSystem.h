#pragma once
// File and folder helpers of the main program and the updater. Paths are system text and may use
// "\" or "/" as separators; they reach the file system through platform/sys/path.h, and names are
// looked up without regard to case, as the program's data folders were always treated. Where a
// helper adds a separator it adds "/".
//
// Each helper keeps its own way of failing, which callers rely on: 0 / -1 (CopyFile), true / false
// (FileExists, DeleteFile, RenameFile), 1 / 2 / 0 / -1 (PathKind), -1 for "not found"
// (FileSize64), silence (MakeFolder, ListFilesRecursive and the path texts), or a
// std::system_error to the caller (the write and read helpers, MakePath, FindFilesLike).

#include "main/shell/vb_array.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ULTRA {

// True when the path names a file whose length can be read.
bool FileExists(std::string_view path);

}  // namespace ULTRA

namespace mdlFileSystem {

int CopyFile(std::string_view source, std::string_view target);  // replaces the target
bool DeleteFile(std::string_view pathOrPattern);  // false also when nothing matches
bool RenameFile(std::string_view oldPath, std::string_view newPath);  // false when the new path exists

void WriteBytesToFile(std::string_view path, std::span<const std::uint8_t> bytes);
void WriteStringToFile(std::string_view path, std::string_view text);
// Locale 0 (the system's code page) or a locale whose code page is Windows-1251; other locales
// throw std::invalid_argument, since the program holds text in that one code page.
std::string ReadFileToString(std::string_view path, long localeId = 0);

// The size of the first matching file (wildcards allowed); -1 when none matches.
double FileSize64(std::string_view pathOrPattern);
double HiLoToUnsigned64(std::int32_t high, std::int32_t low);

// 1 a file matches (wildcards allowed), else 2 a folder of that name exists, else 0; -1 when the
// path cannot be examined. One trailing separator is ignored.
int PathKind(std::string_view path);
void MakeFolder(std::string_view path);
void MakePath(std::string_view folderPath);

std::string FolderOf(std::string_view path);
std::string FileNameOf(std::string_view path);
std::string BaseNameOf(std::string_view path);
std::string WithTrailingBackslash(std::string_view path);  // adds "/", this platform's separator
std::string SlashesToBackslashes(std::string_view text);   // every separator in this platform's form

// Append the full paths of matching files of the folder, then of its subfolders in listing order.
void FindFilesLike(StringArray& found, std::string_view folder, std::string_view lowerCasePattern);
void ListFilesRecursive(StringArray& found, std::string_view folder);

}  // namespace mdlFileSystem
