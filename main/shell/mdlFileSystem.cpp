/*
 * File operations on program paths: a path is turned into a native one by native(), which also
 * settles letter case, and then handed to POSIX calls or std::filesystem. Wildcard arguments go
 * through matchingFiles, whose results are already native and are used without a second
 * conversion. Errors meant to be thrown go through fail(), which builds the exception from errno,
 * so errno has to survive any cleanup in between. The two recursive searches share walk(), where
 * the Walk value decides whether hidden entries are skipped, the pattern is applied and an
 * unreadable subfolder is an error.
 */
#include "main/shell/mdlFileSystem.h"

#include "platform/sys/folder.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace sys = platform::sys;

namespace {

std::string native(std::string_view path) { return sys::resolveNoCase(sys::nativePath(path)); }

[[noreturn]] void fail(const std::string& what, std::string_view path) {
  throw std::system_error(errno, std::generic_category(), what + " " + sys::nativePath(path));
}

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

std::size_t lastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

// The files of the folder part of a pattern whose names match its last part, in listing order.
std::vector<std::string> matchingFiles(std::string_view pattern) {
  std::vector<std::string> out;
  const std::string folder = mdlFileSystem::FolderOf(pattern);
  const std::string name = mdlFileSystem::FileNameOf(pattern);
  std::vector<sys::FolderEntry> entries;
  // A pattern without a folder part, such as "*.txt", is looked up in the current directory.
  const std::string nativeFolder = folder.empty() ? "." : native(folder);
  if (!sys::listFolder(nativeFolder, entries)) return out;
  for (const auto& e : entries)
    if (!e.isFolder && sys::matchesWildcard(e.name, name)) out.push_back(nativeFolder + "/" + e.nativeName);
  return out;
}

void writeFile(std::string_view path, const void* data, std::size_t size) {
  const std::string p = native(path);
  // O_TRUNC empties an existing file at once, so its old contents are gone even if a later write
  // fails.
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail("cannot create", path);
  const char* at = static_cast<const char*>(data);
  // One write may take fewer bytes than asked, so the loop advances by n and repeats; size 0 skips
  // it and leaves an empty file.
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // close can change errno, so the error of the write is kept and put back for fail().
      const int err = errno;
      ::close(fd);
      errno = err;
      fail("cannot write", path);
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  // Some file systems report a delayed write error only at close, so this result counts too.
  if (::close(fd) != 0) fail("cannot write", path);
}

// Locales whose ANSI code page is Windows-1251: Russian, Ukrainian, Belarusian, Bulgarian,
// Serbian (Cyrillic) and the other Cyrillic ones by primary language.
bool isCyrillicLocale(long id) {
  // The low ten bits hold the primary language: 0x0419 & 0x3FF is 0x19, which is in the list
  // below.
  const long primary = id & 0x3FF;
  switch (primary) {
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2C: case 0x2F: case 0x3F: case 0x40: case 0x44:
    case 0x50: case 0x6D: case 0x85:
      return true;
    case 0x1A:  // Serbian and Bosnian: only their Cyrillic sub-languages
      return id == 0x0C1A || id == 0x1C1A || id == 0x201A || id == 0x281A || id == 0x301A;
    default:
      return false;
  }
}

enum class Walk { PlainFiles, EveryFile };

// Two passes per folder: its files first, then its subfolders, each recursed into after the
// listing is complete. Linked folders are not followed, so a link loop cannot make the walk endless.
bool walk(StringArray& found, const std::string& folder, std::string_view pattern, Walk kind) {
  std::vector<sys::FolderEntry> entries;
  if (!sys::listFolder(native(folder), entries)) return false;
  for (const auto& e : entries) {
    if (e.isFolder || (kind == Walk::PlainFiles && e.hidden)) continue;
    // Only the name is lower-cased here; the pattern must arrive in lower case.
    if (kind == Walk::PlainFiles && !sys::matchesWildcard(platform::text::lower(e.name), pattern)) continue;
    found.items.push_back(folder + e.name);
  }
  std::vector<std::string> subfolders;
  for (const auto& e : entries) {
    if (!e.isFolder || e.isLink || (kind == Walk::PlainFiles && e.hidden)) continue;
    if (platform::text::equalsNoCase(e.name, "pagefile.sys") || e.name.find('?') != std::string::npos) continue;
    // The trailing separator lets the next level form full paths by plain concatenation.
    subfolders.push_back(folder + e.name + sys::kSeparator);
  }
  for (const auto& sub : subfolders) {
    // PlainFiles ends the whole search at the first subfolder that cannot be listed, though paths
    // found so far stay in `found`; EveryFile passes over it and goes on.
    if (!walk(found, sub, pattern, kind) && kind == Walk::PlainFiles) fail("cannot list", sub);
  }
  return true;
}

}  // namespace

namespace ULTRA {

bool FileExists(std::string_view path) {
  struct stat st;
  // stat follows links, so a link to a regular file counts, while folders and devices do not.
  return !path.empty() && ::stat(native(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace ULTRA

namespace mdlFileSystem {

int CopyFile(std::string_view source, std::string_view target) {
  std::error_code ec;
  const std::filesystem::path from = native(source);
  if (!std::filesystem::is_regular_file(from, ec)) return -1;
  std::filesystem::copy_file(from, native(target), std::filesystem::copy_options::overwrite_existing, ec);
  return ec ? -1 : 0;
}

bool DeleteFile(std::string_view pathOrPattern) {
  std::vector<std::string> files;
  if (hasWildcard(FileNameOf(pathOrPattern))) {
    files = matchingFiles(pathOrPattern);
  } else {
    const std::string p = native(pathOrPattern);
    struct stat st;
    // lstat looks at the link itself, so a link to a folder is deleted like a file, while a real
    // folder is left alone.
    if (::lstat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) files.push_back(p);
  }
  if (files.empty()) return false;
  bool all = true;
  // unlink stands before "&& all" so that one failure does not keep the remaining files from being
  // deleted.
  for (const auto& f : files) all = ::unlink(f.c_str()) == 0 && all;
  return all;
}

bool RenameFile(std::string_view oldPath, std::string_view newPath) {
  const std::string from = native(oldPath), to = native(newPath);
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return false;
  // RENAME_NOREPLACE makes the test for an existing target and the rename a single step.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL can mean that the file system does not support the flag; the target is then looked up
  // separately before a plain rename.
  if (errno == EINVAL && ::lstat(to.c_str(), &st) != 0) return ::rename(from.c_str(), to.c_str()) == 0;
  // `st` still describes the source here, since the lookup of the target runs only after EINVAL.
  if (errno != EXDEV || !S_ISREG(st.st_mode)) return false;
  // Another file system: a move is a copy and a delete.
  std::error_code ec;
  // With copy_options::none an existing target is an error, so this route does not overwrite it
  // either.
  if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec)) return false;
  return std::filesystem::remove(from, ec);
}

void WriteBytesToFile(std::string_view path, std::span<const std::uint8_t> bytes) {
  writeFile(path, bytes.data(), bytes.size());
}

void WriteStringToFile(std::string_view path, std::string_view text) { writeFile(path, text.data(), text.size()); }

std::string ReadFileToString(std::string_view path, long localeId) {
  // The locale is only checked: the bytes are returned as the file holds them, without conversion.
  if (localeId != 0 && !isCyrillicLocale(localeId))
    throw std::invalid_argument("no code page for locale " + std::to_string(localeId));
  const std::string p = native(path);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open", path);
  std::string text;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      fail("cannot read", path);
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

double FileSize64(std::string_view pathOrPattern) {
  std::string file;
  if (hasWildcard(FileNameOf(pathOrPattern))) {
    const auto files = matchingFiles(pathOrPattern);
    if (files.empty()) return -1;
    file = files.front();
  } else {
    file = native(pathOrPattern);
  }
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  return HiLoToUnsigned64(static_cast<std::int32_t>(size >> 32), static_cast<std::int32_t>(size & 0xFFFFFFFFu));
}

// Both halves are reinterpreted as unsigned before they are joined: high 0 and low -1 give
// 4294967295, and high 1 and low 0 give 4294967296.
double HiLoToUnsigned64(std::int32_t high, std::int32_t low) {
  return static_cast<double>(static_cast<std::uint32_t>(high)) * 4294967296.0 +
         static_cast<double>(static_cast<std::uint32_t>(low));
}

int PathKind(std::string_view path) {
  // The size test keeps "/" whole; stripped, it would be empty and count as missing.
  if (path.size() > 1 && sys::isSeparator(path.back())) path.remove_suffix(1);
  if (path.empty()) return 0;
  // matchingFiles leaves folders out, so a pattern that matches only folders gives 0.
  if (hasWildcard(FileNameOf(path))) return matchingFiles(path).empty() ? 0 : 1;
  struct stat st;
  if (::stat(native(path).c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 2 : 1;
  return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}

void MakeFolder(std::string_view path) { ::mkdir(native(path).c_str(), 0777); }

// Creates each missing level in turn: "a/b/c" is tried as "a/", "a/b/" and "a/b/c/".
void MakePath(std::string_view folderPath) {
  // A path starting with two separators (a network share) creates nothing; a single leading "/"
  // is the root and belongs to the first prefix.
  if (folderPath.size() >= 2 && sys::isSeparator(folderPath[0]) && sys::isSeparator(folderPath[1])) return;
  std::string prefix;
  std::size_t start = 0;
  if (!folderPath.empty() && sys::isSeparator(folderPath[0])) {
    prefix += sys::kSeparator;
    start = 1;
  }
  while (start < folderPath.size()) {
    const auto end = folderPath.find_first_of("\\/", start);
    const auto part = folderPath.substr(start, end == std::string_view::npos ? end : end - start);
    // A doubled separator ends the work early: "a//b" creates only "a/".
    if (part.empty()) return;
    prefix += std::string(part) + sys::kSeparator;
    // EEXIST is accepted because the folder may appear between the PathKind test and mkdir.
    if (PathKind(prefix) == 0 && ::mkdir(native(prefix).c_str(), 0777) != 0 && errno != EEXIST)
      fail("cannot create folder", prefix);
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

std::string FolderOf(std::string_view path) {
  const auto at = lastSeparator(path);
  // The separator stays with the folder, so FolderOf and FileNameOf joined give the path again.
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string FileNameOf(std::string_view path) {
  const auto at = lastSeparator(path);
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string BaseNameOf(std::string_view path) {
  std::string name = FileNameOf(path);
  const auto dot = name.rfind('.');
  // Only the last extension goes: "a.tar.gz" gives "a.tar", and ".profile" gives an empty text.
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string WithTrailingBackslash(std::string_view path) {
  std::string out(path);
  // An empty path stays empty, because a separator alone would name the root.
  if (!out.empty() && !sys::isSeparator(out.back())) out += sys::kSeparator;
  return out;
}

std::string SlashesToBackslashes(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (sys::isSeparator(c)) c = sys::kSeparator;
  return out;
}

void FindFilesLike(StringArray& found, std::string_view folder, std::string_view lowerCasePattern) {
  if (!walk(found, WithTrailingBackslash(folder), lowerCasePattern, Walk::PlainFiles)) fail("cannot list", folder);
}

void ListFilesRecursive(StringArray& found, std::string_view folder) {
  // The result is dropped, so a folder that cannot be listed just adds nothing.
  walk(found, WithTrailingBackslash(folder), {}, Walk::EveryFile);
}

}  // namespace mdlFileSystem
