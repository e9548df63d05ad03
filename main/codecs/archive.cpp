#include "main/codecs/archive.h"

#include <algorithm>

#include "main/codecs/deflate64.h"
#include "main/codecs/ultra.h"

namespace {

constexpr int kLevel = 5;  // the level every archive is written at
constexpr std::size_t kLengthBytes = 4;
// The decoder's first buffer is sized from the length in front only up to this much, so that a
// file opened with the wrong passwords (whose length field is noise) cannot make us reserve the
// whole archive ceiling before the stream has shown it holds that much.
constexpr std::size_t kFirstBufferCeiling = std::size_t{16} << 20;

}  // namespace

std::vector<std::uint8_t> SealArchive(std::span<const std::uint8_t> plain,
                                      const fixed_values::ArchivePasswords& keys) {
  if (plain.size() > mdlArcInflate::kArchiveMaxOut)
    throw ArchiveError("archive container larger than readers accept");

  std::vector<std::uint8_t> stream(plain.begin(), plain.end());
  mdlArcDeflate::DeflateBytes(stream, kLevel, true);

  std::vector<std::uint8_t> file;
  file.reserve(kLengthBytes + stream.size());
  const auto length = std::uint32_t(plain.size());
  for (std::size_t i = 0; i < kLengthBytes; ++i) file.push_back(std::uint8_t(length >> (8 * i)));
  file.insert(file.end(), stream.begin(), stream.end());

  ULTRA cipher;
  cipher.SetKeys(keys.first, keys.second);
  cipher.EncryptBytes(file);
  return file;
}

std::vector<std::uint8_t> OpenArchive(std::span<const std::uint8_t> file,
                                      const fixed_values::ArchivePasswords& keys) {
  if (file.size() < kLengthBytes) throw ArchiveError("archive cut short");

  ULTRA cipher;
  cipher.SetKeys(keys.first, keys.second);
  std::uint32_t length = 0;
  for (std::size_t i = 0; i < kLengthBytes; ++i) length |= std::uint32_t(cipher.DecryptByte(file[i])) << (8 * i);
  if (length > mdlArcInflate::kArchiveMaxOut)
    throw ArchiveError("archive length field out of range (wrong passwords or damaged file)");

  std::vector<std::uint8_t> data(file.begin() + kLengthBytes, file.end());
  cipher.DecryptBytes(data);

  std::int32_t result;
  try {
    const auto hint = std::int32_t(std::min<std::size_t>(length, kFirstBufferCeiling));
    result = mdlArcInflate::InflateBytes(data, hint, true, length);
  } catch (const mdlArcInflate::InflateError& error) {
    throw ArchiveError(std::string("archive stream undecodable: ") + error.what());
  }
  if (result != mdlArcInflate::kInflateOk) throw ArchiveError("archive stream damaged");
  if (data.size() != length) throw ArchiveError("archive stream length differs from its header");
  return data;
}
