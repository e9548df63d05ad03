#pragma once
// The outer layers of a card or rubricator archive file: the container bytes compressed as a raw
// Deflate64 stream at level 5, their length as 4 little-endian bytes in front, and the whole
// enciphered with ULTRA under the archive passwords. The updater's packer seals, the card store
// opens; the container inside (directory and members) is the card store's business.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "main/codecs/fixed_values.h"

// An archive that cannot be opened: cut, written with other passwords, or damaged.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The archive file bytes for `plain`. Throws ArchiveError for a container larger than any reader
// accepts.
std::vector<std::uint8_t> SealArchive(std::span<const std::uint8_t> plain,
                                      const fixed_values::ArchivePasswords& keys = fixed_values::archivePasswords());

// The container bytes of an archive file. Throws ArchiveError unless the stream decodes cleanly to
// exactly the length in front; a length above the archive ceiling is refused before decoding.
std::vector<std::uint8_t> OpenArchive(std::span<const std::uint8_t> file,
                                      const fixed_values::ArchivePasswords& keys = fixed_values::archivePasswords());
