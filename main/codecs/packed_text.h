#pragma once
// Packed text: a text kept or sent compactly with a damage check. The text's bytes are compressed
// with Deflate64; a 16-byte header (length, four zero bytes, the first 8 hex digits of the
// stream's MD5) goes in front, and the record is written in the Base64 variant. The user-action
// logs are stored this way and uploaded repacked.

#include <string>
#include <string_view>

namespace mdlCipher {

// 0 with `out` set to the packed text; -1 with `out` empty on any failure (also for a text longer
// than any reader accepts).
int PackText(std::string_view text, std::string& out);

// 0 with `out` set to the text; -1 with `out` empty unless the record decodes, its tag matches,
// its length is within the reader's ceiling and the stream inflates cleanly to exactly that
// length. Line breaks anywhere in `packed` are ignored.
int UnpackText(std::string_view packed, std::string& out);

// The first 16 lower-case hex digits of the text's MD5.
std::string ShortHash16(std::string_view text);

}  // namespace mdlCipher
