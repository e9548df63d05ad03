#pragma once
// The .z container of the card and rubricator archives. Inside the sealed layers (cipher, length,
// Deflate64: main/codecs/archive.h) lies the container text:
//
//   bytes 0-7        the directory's length D, eight decimal digits with leading zeros
//   bytes 8..8+D-1   the directory: entries "offset*length*name" joined by "|"
//   bytes 8+D..      the member area: the members back to back, in directory order
//
// An offset counts from 1 within the member area. Members are raw bytes (card and rubricator
// texts in the system code page). The updater's packer writes archives with Write; the card
// store reads them with Read. Neither needs the toolkit.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/codecs/fixed_values.h"

namespace ZArchive {

struct Member {
  std::string name;   // a file name with its extension, as "CA0001.txt"
  std::string bytes;  // the member's bytes, unchanged

  friend bool operator==(const Member&, const Member&) = default;
};

struct Entry {
  std::uint64_t offset = 0;  // from 1 within the member area
  std::uint64_t length = 0;
  std::string name;
};

// The members of an archive, or why it could not be read. A failed read holds no members.
struct Contents {
  std::vector<Member> members;
  std::string error;  // empty when the archive was read

  bool ok() const { return error.empty(); }
};

// The archive file bytes, or why they could not be made.
struct Sealed {
  std::vector<std::uint8_t> bytes;
  std::string error;

  bool ok() const { return error.empty(); }
};

// The container text for the members. A name that is empty or holds "|" or "*" cannot stand in
// the directory: the text is then empty and `error` says why.
std::string BuildContainer(const std::vector<Member>& members, std::string* error = nullptr);

// The directory of a container text, every entry checked against the member area before any is
// returned. On failure the list is empty and `error` says why.
std::vector<Entry> ReadDirectory(std::string_view container, std::string& error);

// The members of a container text (no cipher, no compression).
Contents ParseContainer(std::string_view container);

// Whole archive files.
Sealed Write(const std::vector<Member>& members,
             const fixed_values::ArchivePasswords& keys = fixed_values::archivePasswords());
Contents Read(std::span<const std::uint8_t> file,
              const fixed_values::ArchivePasswords& keys = fixed_values::archivePasswords());

}  // namespace ZArchive
