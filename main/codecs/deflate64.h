#pragma once
// Raw Deflate64 streams: RFC 1951 DEFLATE with no wrapper and no checksum, extended (when the
// deflate64 flag is set) by a 16-bit length escape and the distance codes 30 and 31. The card and
// rubricator archives and the packed user-action logs hold such streams; the uncompressed size
// travels beside the stream in the caller's own record.
//
// What the flag changes:
//   length symbol 285     plain: length 258        flag: 16 extra bits, length = 3 + value (3..65,538)
//   distance code 30      base 32,769, 14 extra bits (decoded with or without the flag)
//   distance code 31      base 49,153, 14 extra bits (decoded with or without the flag)
//
// Difference from other Deflate64 decoders: with the flag set, this decoder takes ANY length symbol
// whose decoded length is 258 as the escape, so symbol 284 with extra bits 31 is also followed by
// the 16-bit field. Our encoder never writes 258 as 284+31 in that mode, and the streams already
// on disk were written under this rule, so it is kept. Other decoders treat only symbol 285 as the
// escape; streams from them that code 258 as 284+31 do not decode here.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace mdlArcInflate {

// Output ceiling for a card or rubricator archive. Real bundles hold a few hundred KB; 64 MiB is
// ample for growth yet stops a forged size field or a compression bomb from eating the machine.
inline constexpr std::size_t kArchiveMaxOut = std::size_t{64} << 20;

// Output ceiling for a packed user-action log. A log of a long kiosk day is well under 1 MiB.
inline constexpr std::size_t kPackedTextMaxOut = std::size_t{16} << 20;

// Soft results of InflateBytes: decoding went on and data holds what was decoded.
inline constexpr std::int32_t kInflateOk = 0;
inline constexpr std::int32_t kInflateBlockType3 = -1;     // a block of the invalid type 3 was skipped
inline constexpr std::int32_t kInflateStoredLenMismatch = -2;  // a stored block's NLEN was not ~LEN

// Why a stream could not be decoded.
enum class InflateFailure {
  Truncated,         // the input ended before the final block was complete
  InvalidCode,       // bits that form no code of the table in use
  InvalidSymbol,     // literal/length symbol 286 or 287
  DistanceTooFar,    // a distance beyond the bytes decoded so far
  BadHeader,         // a dynamic block header that builds no usable code
  OutputTooLarge,    // the output would pass the caller's maxOut
  BadExpectedSize,   // a negative expected size
  OutOfMemory,       // the output buffer could not be grown
};

// A hard decoding failure. The caller's data is left as it was.
class InflateError : public std::runtime_error {
 public:
  InflateError(InflateFailure reason, const std::string& what) : std::runtime_error(what), reason_(reason) {}
  InflateFailure reason() const noexcept { return reason_; }

 private:
  InflateFailure reason_;
};

// Decodes the stream in data (first byte at index 0; bytes after the final block are ignored) and
// replaces data with the decoded bytes. outLen is the expected size, used only as a hint for the
// first buffer; maxOut is the most output the caller accepts. Returns 0, -1 (a type-3 block was
// met) or -2 (a stored block's NLEN mismatched); the later fault wins. Throws InflateError on a
// hard failure, leaving data unchanged. A stream that decodes to nothing gives an empty data.
std::int32_t InflateBytes(std::vector<std::uint8_t>& data, std::int32_t outLen, bool deflate64, std::size_t maxOut);

}  // namespace mdlArcInflate

namespace mdlArcDeflate {

// Compresses data in place into one raw stream (stored blocks, or one fixed or dynamic block) at
// level 0 (store only) to 9, with the Deflate64 limits when deflate64 is set. Both of the system's
// writers use level 5 with the flag. Throws std::invalid_argument for a level outside 0..9 before
// data is touched; any later failure (memory) propagates and leaves data holding its input.
void DeflateBytes(std::vector<std::uint8_t>& data, int level, bool deflate64);

}  // namespace mdlArcDeflate
