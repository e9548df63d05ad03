// Hostile input for the codecs that read outside data: packed texts (log files and uploads),
// Base64 text, site replies and archive files. None may crash, hang or allocate past its ceiling.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "main/codecs/archive.h"
#include "main/codecs/base64.h"
#include "main/codecs/packed_text.h"
#include "main/codecs/site_request.h"
#include "main/codecs/ultra.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string out;
  if (mdlCipher::UnpackText(text, out) != 0 && !out.empty()) __builtin_trap();

  std::vector<std::uint8_t> bytes(data, data + size);
  const std::vector<std::uint8_t> original = bytes;
  if (!Base64().Base64_String(bytes, false) && bytes != original) __builtin_trap();

  mdlCipher::CheckedReplyPayload(mdlCipher::FirstChunkOfReply(text));
  mdlCipher::ReplyFirstChunkComplete(text);

  // The input stands for a deciphered archive, so that the length check and the decoder are
  // reached; enciphering it first is what a packer with the right passwords would do.
  const fixed_values::ArchivePasswords keys{std::string(fixed_values::kArchivePassword1Default),
                                            std::string(fixed_values::kArchivePassword2Default)};
  std::vector<std::uint8_t> file(data, data + size);
  ULTRA cipher;
  cipher.SetKeys(keys.first, keys.second);
  cipher.EncryptBytes(file);
  try {
    OpenArchive(file, keys);
  } catch (const ArchiveError&) {
  }
  return 0;
}
