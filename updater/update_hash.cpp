/*
 * Computes the update hash for bytes in memory, for a file, for data arriving in pieces and for a
 * list body. The ways differ only in how they feed the first MD5 digest; all of them finish
 * through secondStep, so equal bytes give equal hashes whichever way they came.
 */
#include "updater/update_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "main/codecs/md5.h"
#include "platform/text/cp1251.h"

namespace updater {
namespace {

// The second digest runs over the 32 hexadecimal characters, not the 16 raw bytes. Lower-case
// digits in between would give a different hash.
std::string secondStep(const md5::Digest& first) {
  return md5::toHex(md5::digest(md5::toHex(first, md5::HexCase::Upper)), md5::HexCase::Upper);
}

// Large enough that the digest, not the reads, sets the pace.
constexpr std::size_t kFilePiece = 256 * 1024;

}  // namespace

std::string GetUpdateHashForByteArray(std::span<const std::uint8_t> bytes) {
  return secondStep(md5::digest(bytes));
}

std::string GetUpdateHashForByteArray(std::string_view bytes) { return secondStep(md5::digest(bytes)); }

std::optional<std::string> GetUpdateHashForFile(const std::string& nativePath) {
  const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  md5::Context context;
  // Kept per thread and off the stack because of its 256 KiB; threads can hash at the same time
  // without sharing it.
  static thread_local std::array<std::uint8_t, kFilePiece> piece;
  for (;;) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    // A signal interrupted the read before any data came, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;  // a folder, or a read error
    }
    if (n == 0) break;
    context.update(std::span<const std::uint8_t>(piece.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return secondStep(context.finish());
}

struct UpdateHasher::State {
  md5::Context context;
};

// State is complete only in this source, so the members that create or destroy it are defined
// here. A moved-from hasher has no state and must not be used until another is assigned to it.
UpdateHasher::UpdateHasher() : state_(std::make_unique<State>()) {}
UpdateHasher::~UpdateHasher() = default;
UpdateHasher::UpdateHasher(UpdateHasher&&) noexcept = default;
UpdateHasher& UpdateHasher::operator=(UpdateHasher&&) noexcept = default;

void UpdateHasher::update(std::string_view bytes) {
  state_->context.update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string UpdateHasher::finish() { return secondStep(state_->context.finish()); }

std::string ListHash(std::string_view cp1251Body) {
  md5::Context context;
  std::array<std::uint8_t, 4096> wide;
  std::size_t used = 0;
  for (const char c : cp1251Body) {
    const char16_t u = platform::text::toUnicode(static_cast<unsigned char>(c));
    wide[used++] = static_cast<std::uint8_t>(u & 0xFF);
    wide[used++] = static_cast<std::uint8_t>(u >> 8);
    // Two bytes are added per character and the buffer's size is even, so it fills exactly and a
    // pair is never split. The letter A, 0x41, becomes 41 00.
    if (used == wide.size()) {
      context.update(wide);
      used = 0;
    }
  }
  context.update(std::span<const std::uint8_t>(wide.data(), used));
  return secondStep(context.finish());
}

}  // namespace updater
