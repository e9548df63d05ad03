/*
 * Turns a list of named members into one container text and back, and passes that text through the
 * sealing layers. Writing runs BuildContainer and then SealArchive; reading runs OpenArchive and
 * then ParseContainer, and an ArchiveError from either layer ends up as the error text of the
 * result. Both public directory readers share one internal routine that checks the whole directory
 * before anything is returned, and the code that cuts out members relies on those checks for its
 * bounds.
 */
#include "main/cards/zarchive.h"

#include <cstdio>

#include "main/codecs/archive.h"

namespace ZArchive {
namespace {

// The directory length field: eight decimal digits.
constexpr std::size_t kLengthDigits = 8;
constexpr std::size_t kDirectoryLimit = 100'000'000;  // the first length eight digits cannot write
// Numbers of a directory entry are at most this many digits: 18 digits still fit a 64-bit count,
// and no real member area comes near it, so longer numbers are damage.
constexpr std::size_t kMaxNumberDigits = 18;

bool allDigits(std::string_view text) {
  // Without this line the empty length in "1**A.txt" would read as 0.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool readNumber(std::string_view text, std::uint64_t& value) {
  // On failure value is left as it was. Leading zeros count towards the digit limit too.
  if (!allDigits(text) || text.size() > kMaxNumberDigits) return false;
  value = 0;
  for (char c : text) value = value * 10 + std::uint64_t(c - '0');
  return true;
}

std::string entryError(std::size_t index, const char* what) {
  return "directory entry " + std::to_string(index + 1) + ": " + what;
}

// One "offset*length*name" entry, checked against the member area.
bool readEntry(std::string_view text, std::uint64_t area, Entry& entry, std::string& why) {
  const auto star1 = text.find('*');
  const auto star2 = star1 == std::string_view::npos ? star1 : text.find('*', star1 + 1);
  // Exactly two stars are accepted. In "1*5*A.txt" they stand at 1 and 3, which gives offset 1,
  // length 5 and the name from position 4 on.
  if (star2 == std::string_view::npos || text.find('*', star2 + 1) != std::string_view::npos) {
    why = "not three fields";
    return false;
  }
  if (!readNumber(text.substr(0, star1), entry.offset) ||
      !readNumber(text.substr(star1 + 1, star2 - star1 - 1), entry.length)) {
    why = "offset or length not a number";
    return false;
  }
  entry.name = std::string(text.substr(star2 + 1));
  // Must come before the bounds check, where offset - 1 would wrap on 0. With an area of 10 bytes,
  // offset 6 and length 6 fail there because 5 > 4, while offset 11 and length 0 pass.
  if (entry.offset < 1) {
    why = "offset 0";
    return false;
  }
  // offset + length - 1 <= area, written so that it cannot wrap.
  if (entry.length > area || entry.offset - 1 > area - entry.length) {
    why = "member beyond the member area";
    return false;
  }
  if (entry.name.empty()) {
    why = "empty name";
    return false;
  }
  return true;
}

std::string_view asText(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string BuildContainer(const std::vector<Member>& members, std::string* error) {
  std::string directory, area;
  std::uint64_t offset = 1;
  for (const Member& m : members) {
    if (m.name.empty() || m.name.find_first_of("|*") != std::string::npos) {
      if (error) *error = "member name \"" + m.name + "\" cannot stand in the directory";
      return {};
    }
    if (!directory.empty()) directory += '|';
    directory += std::to_string(offset) + '*' + std::to_string(m.bytes.size()) + '*' + m.name;
    area += m.bytes;
    // An empty member does not move the offset: sizes 100, 0 and 50 give the offsets 1, 101 and
    // 101.
    offset += m.bytes.size();
  }
  // A nine-digit length would not fit the buffer below, and snprintf would cut it down to a wrong
  // number.
  if (directory.size() >= kDirectoryLimit) {
    if (error) *error = "directory longer than eight digits can tell";
    return {};
  }
  char length[kLengthDigits + 1];
  std::snprintf(length, sizeof length, "%08zu", directory.size());
  return length + directory + area;
}

namespace {

// The checked directory; areaStart receives where the member area begins.
std::vector<Entry> readDirectory(std::string_view container, std::string& error, std::size_t& areaStart) {
  error.clear();
  std::uint64_t d = 0;
  if (container.size() < kLengthDigits || !readNumber(container.substr(0, kLengthDigits), d)) {
    error = "directory length is not eight digits";
    return {};
  }
  // The subtraction cannot wrap, since the check above made sure of eight bytes.
  if (d > container.size() - kLengthDigits) {
    error = "directory longer than the container";
    return {};
  }
  const std::string_view directory = container.substr(kLengthDigits, d);
  areaStart = kLengthDigits + d;
  const std::uint64_t area = container.size() - kLengthDigits - d;

  std::vector<Entry> entries;
  if (directory.empty()) return entries;  // an archive with no members
  std::size_t start = 0;
  // Each turn takes the text up to the next bar. After a trailing bar that text is empty and
  // readEntry refuses it; one bad entry discards those already collected.
  while (true) {
    const auto bar = directory.find('|', start);
    const auto text = directory.substr(start, bar == std::string_view::npos ? bar : bar - start);
    Entry entry;
    std::string why;
    if (!readEntry(text, area, entry, why)) {
      error = entryError(entries.size(), why.c_str());
      return {};
    }
    entries.push_back(std::move(entry));
    if (bar == std::string_view::npos) return entries;
    start = bar + 1;
  }
}

}  // namespace

std::vector<Entry> ReadDirectory(std::string_view container, std::string& error) {
  std::size_t areaStart = 0;
  return readDirectory(container, error, areaStart);
}

Contents ParseContainer(std::string_view container) {
  Contents out;
  std::size_t areaStart = 0;
  const std::vector<Entry> entries = readDirectory(container, out.error, areaStart);
  if (!out.ok()) return out;
  const std::string_view area = container.substr(areaStart);
  out.members.reserve(entries.size());
  // The directory check has bounded offset and length, so substr stays inside the area. Entries
  // may overlap or point backwards, and each member gets its own copy.
  for (const Entry& e : entries)
    out.members.push_back({e.name, std::string(area.substr(e.offset - 1, e.length))});
  return out;
}

Sealed Write(const std::vector<Member>& members, const fixed_values::ArchivePasswords& keys) {
  Sealed out;
  const std::string container = BuildContainer(members, &out.error);
  if (!out.ok()) return out;
  // ArchiveError becomes an error text, while other exceptions pass through. The bytes are
  // assigned after sealing has succeeded, so they stay empty on failure.
  try {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(container.data());
    out.bytes = SealArchive({bytes, container.size()}, keys);
  } catch (const ArchiveError& e) {
    out.error = e.what();
  }
  return out;
}

Contents Read(std::span<const std::uint8_t> file, const fixed_values::ArchivePasswords& keys) {
  std::vector<std::uint8_t> container;
  try {
    container = OpenArchive(file, keys);
  } catch (const ArchiveError& e) {
    Contents failed;
    failed.error = e.what();
    return failed;
  }
  // Members are copied out of the container, so the result does not depend on this local buffer.
  return ParseContainer(asText(container));
}

}  // namespace ZArchive
