#pragma once
// The update hash that names every listed, staged and installed file: the MD5 digest written as 32
// upper-case hexadecimal digits, digested once more and written the same way. Hashes are compared
// as exact texts.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace updater {

std::string GetUpdateHashForByteArray(std::span<const std::uint8_t> bytes);
std::string GetUpdateHashForByteArray(std::string_view bytes);

// The update hash of a file's content, read in pieces so that memory stays bounded whatever its
// size; nothing when the file cannot be opened or read.
std::optional<std::string> GetUpdateHashForFile(const std::string& nativePath);

// The update hash of bytes that come in pieces (a download on its way to disk).
class UpdateHasher {
 public:
  UpdateHasher();
  ~UpdateHasher();
  UpdateHasher(UpdateHasher&&) noexcept;
  UpdateHasher& operator=(UpdateHasher&&) noexcept;
  void update(std::string_view bytes);
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The hash a list carries over its body: the update hash of the body taken as UTF-16LE text
// (Windows-1251 characters widened, low byte first).
std::string ListHash(std::string_view cp1251Body);

}  // namespace updater
