/*
 * Decodes a raw Deflate stream into one buffer that is allocated up front and never grows.
 * pngInflate creates an Inflater and runs it once; run reads each block header and passes the
 * block to stored, codes or dynamic, and dynamic builds its two tables and then continues in
 * codes. These methods share the bit buffer, the input position and the output size, so each block
 * starts exactly where the one before it stopped. Whatever ends the decoding, the bytes produced
 * so far are returned together with the reason.
 */
#include "main/codecs/png_inflate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace codecs {

namespace {

constexpr unsigned kMaxCodeBits = 15;
// Codes up to this length decode with one table look-up; longer ones (rare) are walked bit by bit.
constexpr unsigned kFastBits = 10;
// Symbols 286 and 287 are counted because the fixed code is complete only with them; codes rejects
// them when they turn up.
constexpr size_t kLiteralLengthSymbols = 288;
constexpr size_t kDistanceSymbols = 32;
constexpr size_t kCodeLengthSymbols = 19;
// Deflate cannot expand one input byte to more than this many output bytes (a 258-byte match per
// two one-bit codes, four per byte). Capping the buffer by it keeps a tiny hostile stream that
// claims a huge picture from allocating memory it can never fill.
constexpr size_t kMaxExpansion = 1032;

// A length is its base plus the value of its extra bits: symbol 265 is index 8, base 11 with one
// extra bit, so 11 or 12.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Codes 30 and 31 are never written by Deflate; we read them as the natural continuation.
constexpr std::array<uint32_t, 32> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
// Code 30 reaches 32769 + 16383 = 49152 with its 14 extra bits, which is why code 31 starts at
// 49153.
constexpr std::array<uint8_t, 32> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a block sends the lengths of its code-length code. Lengths that are not sent
// stay 0, which means unused.
constexpr std::array<uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code. Short codes sit in `fast`, indexed by the next kFastBits input bits
// (first bit lowest), holding symbol << 4 | length; 0 there means "longer code or none".
struct HuffmanTable {
    // A stored length is at least 1, so even the entry for symbol 0 differs from 0.
    std::array<uint16_t, 1u << kFastBits> fast{};
    std::array<uint16_t, kMaxCodeBits + 1> count{};
    std::array<uint16_t, kLiteralLengthSymbols> symbols{};  // ordered by code
    std::array<uint32_t, kMaxCodeBits + 1> firstCode{};      // the first code of each length
    std::array<uint16_t, kMaxCodeBits + 1> firstIndex{};     // its position in `symbols`
    unsigned codes = 0;
};

enum class Completeness { Complete, Incomplete, OverSubscribed };

// The input delivers a code's first bit lowest, while canonical codes count with the first bit
// highest. Code 110 becomes 011.
uint32_t reverseBits(uint32_t code, unsigned length)
{
    uint32_t reversed = 0;
    for (unsigned i = 0; i < length; ++i) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

// Sorts the symbols by code length and derives the codes from that order. Each length must be at
// most 15 and n at most 288. After OverSubscribed the table is only partly filled and must not be
// used for decoding.
Completeness buildTable(HuffmanTable& table, const uint8_t* lengths, size_t n)
{
    table = HuffmanTable{};
    for (size_t s = 0; s < n; ++s)
        ++table.count[lengths[s]];
    table.codes = static_cast<unsigned>(n - table.count[0]);
    table.count[0] = 0;
    // The number of codes still free at the current length; it doubles with each added bit.
    // Lengths 1, 2, 2 give 2 - 1 = 1, then 2 - 2 = 0, a complete code. Lengths 1, 1, 1 give -1,
    // more codes than one bit can tell apart.
    int left = 1;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        left = left * 2 - table.count[len];
        if (left < 0)
            return Completeness::OverSubscribed;
    }
    // offset holds the next free place in symbols for each length. Symbols are visited in rising
    // order, so those of equal length stay in that order, as the canonical numbering requires.
    std::array<uint16_t, kMaxCodeBits + 2> offset{};
    for (unsigned len = 1; len <= kMaxCodeBits; ++len)
        offset[len + 1] = static_cast<uint16_t>(offset[len] + table.count[len]);
    for (size_t s = 0; s < n; ++s) {
        if (lengths[s])
            table.symbols[offset[lengths[s]]++] = static_cast<uint16_t>(s);
    }
    // Canonical codes in order of (length, symbol); short ones are spread over the fast table.
    uint32_t code = 0;
    size_t index = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        table.firstCode[len] = code;
        table.firstIndex[len] = static_cast<uint16_t>(index);
        for (unsigned i = 0; i < table.count[len]; ++i, ++code, ++index) {
            // Long codes get no fast entry, but the loop still has to advance code and index past
            // them.
            if (len > kFastBits)
                continue;
            uint32_t reversed = reverseBits(code, len);
            uint16_t entry = static_cast<uint16_t>(table.symbols[index] << 4 | len);
            // The bits after a short code can be anything, so each slot that begins with it gets
            // the entry: a 3-bit code fills 1024 / 8 = 128 slots.
            for (uint32_t at = reversed; at < table.fast.size(); at += 1u << len)
                table.fast[at] = entry;
        }
        // The next length continues from the next free code with a zero appended: lengths 1, 2, 2
        // get the codes 0, 10 and 11.
        code <<= 1;
    }
    return left == 0 ? Completeness::Complete : Completeness::Incomplete;
}

// A single one-bit code, or none at all, is the one incomplete code Deflate allows.
bool isLoneOneBitCode(const HuffmanTable& table) { return table.codes == 1 && table.count[1] == 1; }

struct FixedTables {
    HuffmanTable literals;
    HuffmanTable distances;
    FixedTables()
    {
        std::array<uint8_t, kLiteralLengthSymbols> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.end(), 8);
        buildTable(literals, lengths.data(), lengths.size());
        std::array<uint8_t, kDistanceSymbols> distance{};
        // 32 codes of five bits use up the code space exactly, so no five bits are left without a
        // symbol.
        distance.fill(5);
        buildTable(distances, distance.data(), distance.size());
    }
};

const FixedTables& fixedTables()
{
    // Built on first use and shared from then on; C++ makes this initialisation happen once even
    // when threads race for it.
    static const FixedTables tables;
    return tables;
}

class Inflater {
public:
    // The input is referred to, not copied, so it must outlive the object.
    Inflater(std::span<const uint8_t> input, size_t limit) : in_(input.data()), inSize_(input.size()), limit_(limit)
    {
        // What this input can produce at most: no need to reserve more even if the limit is larger.
        size_t capacity = limit_;
        // The comparison keeps the multiplication from overflowing. Ten input bytes reserve at
        // most 10 × 1032 + 1024 = 11344 bytes.
        if (inSize_ < (SIZE_MAX - 1024) / kMaxExpansion)
            capacity = std::min(capacity, inSize_ * kMaxExpansion + 1024);
        // The array is not initialised, so only the first size bytes of the result have meaning.
        result_.bytes.reset(new uint8_t[std::max<size_t>(capacity, 1)]);
        capacity_ = capacity;
        out_ = result_.bytes.get();
    }

    // May be called once per object, because it moves the result and its buffer out at the end.
    PNGInflateResult run()
    {
        PNGInflateStop stop = PNGInflateStop::End;
        for (;;) {
            refill();
            if (overread()) {
                stop = fail(PNGInflateStop::InputEnded, "the compressed data end before the final block");
                break;
            }
            unsigned final = take(1);
            unsigned type = take(2);
            // Zeros shifted in past the end would read as a stored block that is not final, so
            // this check comes before the type is used.
            if (overread()) {
                stop = fail(PNGInflateStop::InputEnded, "the compressed data end inside a block header");
                break;
            }
            if (type == 0)
                stop = stored();
            else if (type == 1)
                stop = codes(fixedTables().literals, fixedTables().distances);
            else if (type == 2)
                stop = dynamic();
            else
                stop = fail(PNGInflateStop::BadBlockType, "a block of the reserved type 3");
            if (stop != PNGInflateStop::End || final)
                break;
        }
        result_.size = size_;
        result_.stop = stop;
        return std::move(result_);
    }

private:
    // Records the detail text and hands the reason back, so that a caller can report and stop in
    // one statement.
    PNGInflateStop fail(PNGInflateStop stop, const char* detail)
    {
        result_.detail = detail;
        return stop;
    }

    struct Bits {
        uint64_t bits;
        unsigned count;
        size_t pos;  // next input byte to load; past the end when zeros were shifted in
    };

    // Keeps at least 57 bits in the buffer; beyond the input it shifts in zeros and counts them,
    // so that reading past the end is noticed (overread) instead of decoding garbage.
    void refill(Bits& s) const
    {
        // Loads eight bytes at once but counts only the whole bytes that fit: with 13 bits held,
        // pos moves by 6 and count becomes 61. Bits above count already belong to the next byte,
        // and a later load ORs the same values over them. The load treats the first byte as the
        // lowest, so it relies on a little-endian machine.
        if (s.pos + 8 <= inSize_) {
            uint64_t word;
            std::memcpy(&word, in_ + s.pos, 8);
            s.bits |= word << s.count;
            s.pos += (63 - s.count) >> 3;
            s.count |= 56;
            return;
        }
        while (s.count <= 56) {
            // pos advances past the end as well; overread depends on that.
            uint64_t byte = s.pos < inSize_ ? in_[s.pos] : 0;
            ++s.pos;
            s.bits |= byte << s.count;
            s.count += 8;
        }
    }
    void refill()
    {
        Bits s{bits_, bitCount_, inPos_};
        refill(s);
        bits_ = s.bits;
        bitCount_ = s.count;
        inPos_ = s.pos;
    }

    // pos × 8 - count is the number of bits used so far. With 10 input bytes and pos 12, a count
    // of 20 means 76 bits used, which is within the 80 available, while a count of 12 means 84 and
    // is an overread.
    bool overread(const Bits& s) const { return s.pos * 8 - s.count > inSize_ * 8; }
    bool overread() const { return overread(Bits{bits_, bitCount_, inPos_}); }

    // Does not refill, so the caller must make sure that n bits are in the buffer. Zero bits give
    // 0.
    static unsigned take(Bits& s, unsigned n)
    {
        unsigned value = static_cast<unsigned>(s.bits & ((uint64_t{1} << n) - 1));
        s.bits >>= n;
        s.count -= n;
        return value;
    }
    unsigned take(unsigned n)
    {
        Bits s{bits_, bitCount_, inPos_};
        unsigned value = take(s, n);
        bits_ = s.bits;
        bitCount_ = s.count;
        return value;
    }

    // The next symbol of `table`, or -1 when no code matches.
    static int decode(Bits& s, const HuffmanTable& table)
    {
        // Looks at the next ten bits without using them up; only the length of the code found is
        // then removed.
        uint16_t entry = table.fast[s.bits & ((1u << kFastBits) - 1)];
        if (entry) {
            unsigned len = entry & 15;
            s.bits >>= len;
            s.count -= len;
            return entry >> 4;
        }
        return decodeLong(s, table);
    }

    // Codes longer than the fast table: the first kFastBits bits are known to begin no shorter
    // code, so the canonical walk continues from there one bit at a time.
    static int decodeLong(Bits& s, const HuffmanTable& table)
    {
        uint32_t code = reverseBits(static_cast<uint32_t>(s.bits), kFastBits);
        for (unsigned len = kFastBits + 1; len <= kMaxCodeBits; ++len) {
            // Appends the next input bit at the low end, which keeps the code in canonical order.
            code = code << 1 | static_cast<uint32_t>(s.bits >> (len - 1) & 1);
            // This wraps around when code is below the first code of the length, so the comparison
            // with firstCode has to accompany it.
            uint32_t offset = code - table.firstCode[len];
            if (code >= table.firstCode[len] && offset < table.count[len]) {
                s.bits >>= len;
                s.count -= len;
                return table.symbols[table.firstIndex[len] + offset];
            }
        }
        return -1;
    }
    int decode(const HuffmanTable& table)
    {
        Bits s{bits_, bitCount_, inPos_};
        int symbol = decode(s, table);
        bits_ = s.bits;
        bitCount_ = s.count;
        return symbol;
    }

    PNGInflateStop stored()
    {
        // Back to whole bytes: drop the rest of the current byte and hand unread bytes back.
        take(bitCount_ & 7);
        // Example: a first refill leaves inPos_ at 7 with 56 bits. The header takes 3 and the
        // alignment 5, so 48 bits or 6 bytes are unread, and the block continues at byte 1.
        size_t pos = inPos_ - bitCount_ / 8;
        // The position jumps, so the buffer must be emptied completely; leftover bits would be
        // ORed into the next load.
        bits_ = 0;
        bitCount_ = 0;
        // pos can lie past the end because of the shifted-in zeros. Testing that first keeps the
        // subtraction from wrapping.
        if (pos > inSize_ || inSize_ - pos < 4) {
            inPos_ = inSize_;
            return fail(PNGInflateStop::InputEnded, "the compressed data end inside a stored block header");
        }
        size_t length = in_[pos] | in_[pos + 1] << 8;  // NLEN (the next two bytes) is not checked
        pos += 4;
        size_t available = std::min(length, inSize_ - pos);
        size_t room = capacity_ - size_;
        // Whatever fits is copied even when the block turns out to be cut short or too long.
        size_t copy = std::min(available, room);
        std::memcpy(out_ + size_, in_ + pos, copy);
        size_ += copy;
        inPos_ = pos + copy;
        // When input and room run out at the same byte, the full output is the reason reported.
        if (copy < length && copy == room)
            return fail(PNGInflateStop::OutputFull, "more data than the picture holds");
        if (copy < length)
            return fail(PNGInflateStop::InputEnded, "the compressed data end inside a stored block");
        return PNGInflateStop::End;
    }

    PNGInflateStop dynamic()
    {
        refill();
        // The largest counts are 288 and 32, which together just fill the lengths array below.
        unsigned literalCount = take(5) + 257;
        unsigned distanceCount = take(5) + 1;
        unsigned codeLengthCount = take(4) + 4;
        std::array<uint8_t, kCodeLengthSymbols> codeLengthLengths{};
        for (unsigned i = 0; i < codeLengthCount; ++i) {
            if (bitCount_ < 3)
                refill();
            codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(take(3));
        }
        if (overread())
            return fail(PNGInflateStop::InputEnded, "the compressed data end inside a table header");
        HuffmanTable codeLengths;
        if (buildTable(codeLengths, codeLengthLengths.data(), codeLengthLengths.size()) != Completeness::Complete)
            return fail(PNGInflateStop::BadTables, "a block's code-length code is not a complete code");

        std::array<uint8_t, kLiteralLengthSymbols + kDistanceSymbols> lengths{};
        const unsigned total = literalCount + distanceCount;
        unsigned n = 0;
        // Literal and distance lengths form one sequence, so a repeat may start in the first group
        // and end in the second.
        while (n < total) {
            refill();
            int symbol = decode(codeLengths);
            if (symbol < 0)
                return fail(PNGInflateStop::BadTables, "a block's code lengths hold an unknown code");
            if (symbol < 16) {
                lengths[n++] = static_cast<uint8_t>(symbol);
                continue;
            }
            uint8_t value = 0;
            unsigned repeat = 0;
            // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros, and 18
            // writes 11 to 138 zeros.
            if (symbol == 16) {
                if (n == 0)
                    return fail(PNGInflateStop::BadTables, "a block's code lengths repeat a length before the first");
                value = lengths[n - 1];
                repeat = 3 + take(2);
            } else if (symbol == 17) {
                repeat = 3 + take(3);
            } else {
                repeat = 11 + take(7);
            }
            // Must come before the fill, which would otherwise write beyond the declared lengths.
            if (n + repeat > total)
                return fail(PNGInflateStop::BadTables, "a block's code lengths repeat past their end");
            std::fill_n(lengths.begin() + n, repeat, value);
            n += repeat;
        }
        if (overread())
            return fail(PNGInflateStop::InputEnded, "the compressed data end inside a table header");
        // Without this symbol the block could never end normally. literalCount is at least 257, so
        // index 256 always belongs to the literal group.
        if (lengths[256] == 0)
            return fail(PNGInflateStop::BadTables, "a block has no end-of-block code");

        auto literals = std::make_unique<HuffmanTable>();
        auto distances = std::make_unique<HuffmanTable>();
        Completeness literalCode = buildTable(*literals, lengths.data(), literalCount);
        if (literalCode == Completeness::OverSubscribed ||
            (literalCode == Completeness::Incomplete && !isLoneOneBitCode(*literals)))
            return fail(PNGInflateStop::BadTables, "a block's literal/length code is not a complete code");
        Completeness distanceCode = buildTable(*distances, lengths.data() + literalCount, distanceCount);
        // A distance code without any symbols is accepted, since a block may hold literals only.
        // If a match appears after all, decode returns -1 and the block fails as BadCode.
        if (distanceCode == Completeness::OverSubscribed ||
            (distanceCode == Completeness::Incomplete && distances->codes > 0 && !isLoneOneBitCode(*distances)))
            return fail(PNGInflateStop::BadTables, "a block's distance code is not a complete code");
        return codes(*literals, *distances);
    }

    // The hot loop keeps the bit buffer and the output position in locals, so that they stay in
    // registers instead of going through memory at every symbol.
    PNGInflateStop codes(const HuffmanTable& literals, const HuffmanTable& distances)
    {
        // Until the write-back at the end the members are out of date, so every way out of the
        // loop is a break and not a return.
        Bits s{bits_, bitCount_, inPos_};
        size_t size = size_;
        PNGInflateStop stop = PNGInflateStop::End;
        for (;;) {
            // One refill is enough for a whole turn: a match needs at most 15 + 5 + 15 + 14 = 49
            // bits.
            refill(s);
            int symbol = decode(s, literals);
            if (symbol < 256) {
                if (symbol < 0) {
                    stop = fail(PNGInflateStop::BadCode, "a code that matches no table entry");
                    break;
                }
                // An overread is possible only once pos has passed the end, so the cheap
                // comparison spares the full check for most symbols. It comes before the write, so
                // that no byte made from shifted-in zeros reaches the output.
                if (s.pos > inSize_ && overread(s)) {
                    stop = fail(PNGInflateStop::InputEnded, "the compressed data end inside a block");
                    break;
                }
                if (size == capacity_) {
                    stop = fail(PNGInflateStop::OutputFull, "more data than the picture holds");
                    break;
                }
                out_[size++] = static_cast<uint8_t>(symbol);
                continue;
            }
            if (symbol == 256) {
                // In the fixed code seven zero bits are the end symbol, so a truncated stream
                // could pass for a normal end without this check.
                if (s.pos > inSize_ && overread(s))
                    stop = fail(PNGInflateStop::InputEnded, "the compressed data end inside a block");
                break;
            }
            unsigned lengthCode = static_cast<unsigned>(symbol - 257);
            if (lengthCode >= kLengthBase.size()) {
                stop = fail(PNGInflateStop::BadCode, "a length symbol 286 or 287");
                break;
            }
            size_t length = kLengthBase[lengthCode] + take(s, kLengthExtra[lengthCode]);
            int distanceCode = decode(s, distances);
            if (distanceCode < 0) {
                stop = fail(PNGInflateStop::BadCode, "a distance code that matches no table entry");
                break;
            }
            // The distance code is below 32, because the distance tables are built from at most 32
            // symbols.
            size_t distance = kDistanceBase[distanceCode] + take(s, kDistanceExtra[distanceCode]);
            if (s.pos > inSize_ && overread(s)) {
                stop = fail(PNGInflateStop::InputEnded, "the compressed data end inside a block");
                break;
            }
            // size includes the output of earlier blocks, so a match may reach back across a block
            // boundary.
            if (distance > size) {
                stop = fail(PNGInflateStop::BadDistance, "a match that reaches before the start of the data");
                break;
            }
            // Noted before the length is cut down. A match that fills the buffer exactly is no
            // error; a longer one is copied as far as it fits and then reported.
            bool full = length > capacity_ - size;
            length = std::min(length, capacity_ - size);
            copyMatch(out_ + size, distance, length);
            size += length;
            if (full) {
                stop = fail(PNGInflateStop::OutputFull, "more data than the picture holds");
                break;
            }
        }
        // The next block resumes from these values, and run takes the final size from them after
        // an error too.
        bits_ = s.bits;
        bitCount_ = s.count;
        inPos_ = s.pos;
        size_ = size;
        return stop;
    }

    // The caller has already checked that distance stays within the output and that length fits
    // the remaining room.
    static void copyMatch(uint8_t* to, size_t distance, size_t length)
    {
        const uint8_t* from = to - distance;
        if (distance >= length) {
            std::memcpy(to, from, length);
        } else if (distance == 1) {
            std::memset(to, *from, length);
        } else {
            // Source and target overlap, so the bytes must be copied in rising order, each one
            // possibly read again later: distance 3 and length 8 after abc give abcabcab.
            for (size_t i = 0; i < length; ++i)
                to[i] = from[i];
        }
    }

    const uint8_t* in_;
    size_t inSize_;
    size_t inPos_ = 0;
    uint64_t bits_ = 0;
    unsigned bitCount_ = 0;
    size_t limit_;
    // The size actually allocated for, which can be below limit_ when the input is short; the
    // output checks use this value.
    size_t capacity_ = 0;
    uint8_t* out_ = nullptr;
    size_t size_ = 0;
    PNGInflateResult result_;
};

}  // namespace

PNGInflateResult pngInflate(std::span<const uint8_t> input, size_t limit)
{
    return Inflater(input, limit).run();
}

}  // namespace codecs
