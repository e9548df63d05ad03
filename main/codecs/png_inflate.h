#pragma once
// The PNG decoder's own inflater for raw Deflate data (RFC 1951). It is lenient on purpose, so that
// a damaged picture still shows what can be recovered: the whole output so far is the window (no
// 32 KiB bound), distance codes 30 and 31 decode to distances up to 65536, a stored block's NLEN is
// not checked, and every stop keeps the bytes decoded before it. The output never grows past the
// caller's limit, which also caps runaway data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace codecs {

// Why inflating ended.
enum class PNGInflateStop {
    End,           // the block marked final ended normally
    InputEnded,    // the data ran out inside a block
    OutputFull,    // the output reached the limit
    BadBlockType,  // block type 3
    BadCode,       // a code no table holds, or a length symbol 286/287
    BadDistance,   // a match reaching before the start of the output
    BadTables,     // a dynamic block's code tables cannot be built
};

struct PNGInflateResult {
    std::unique_ptr<uint8_t[]> bytes;  // `size` decoded bytes (room for more may follow)
    size_t size = 0;
    PNGInflateStop stop = PNGInflateStop::End;
    std::string detail;                // what went wrong, for the caller's error text
};

// Inflates raw Deflate data (no zlib header; the trailing checksum is never read) into at most
// `limit` bytes.
PNGInflateResult pngInflate(std::span<const uint8_t> input, size_t limit);

}  // namespace codecs
