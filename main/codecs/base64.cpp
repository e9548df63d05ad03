/*
 * Converts between bytes and Base64 text in memory, and for files by reading the whole input and
 * passing it through the same conversion. Encoder and decoder build their result in a separate
 * vector and move it into the caller's only at the end, which is why a refusal leaves the input
 * unchanged.
 */
#include "main/codecs/base64.h"

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kPad = '*';
constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kLf = '\n';
// Output lines hold 72 characters (18 groups), short enough for log files and mail.
constexpr std::size_t kLineLength = 72;
constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  // 0xFF cannot clash with a real value, as those end at 63. The pad character keeps this mark
  // too, and the decoder handles it apart.
  for (auto& v : table) v = kNotInAlphabet;
  for (std::uint8_t i = 0; i < 64; ++i) table[std::uint8_t(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecodeTable = makeDecodeTable();

}  // namespace

bool Base64::Base64_String(std::vector<std::uint8_t>& abytData, bool blnEncrypt) const {
  return blnEncrypt ? EncodeBytes(abytData) : DecodeBytes(abytData);
}

bool Base64::EncodeBytes(std::vector<std::uint8_t>& data) {
  if (data.empty()) return false;
  const std::size_t groups = (data.size() + 2) / 3;
  const std::size_t pad = groups * 3 - data.size();
  std::vector<std::uint8_t> out;
  // Four characters per group and two per full line: 54 bytes make 18 groups, so 72 + 2 = 74.
  out.reserve(4 * groups + 2 * (4 * groups / kLineLength));
  std::size_t onLine = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t i = 3 * g + k;
      // Bytes past the end count as zero: "a" becomes 0x610000, which gives "YQAA" before the pad
      // turns it into "YQ**".
      v = v << 8 | (i < data.size() ? data[i] : 0u);
    }
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(v >> shift) & 63]);
    onLine += 4;
    if (onLine == kLineLength) {
      out.push_back(kCr);
      out.push_back(kLf);
      onLine = 0;
    }
  }
  // The pad overwrites the last characters of the text, before a closing line break if any.
  std::size_t last = out.size() - 1;
  // For 53 bytes the text has 74 characters, so last goes from 73 to 71, the final character
  // before CR LF.
  if (out.back() == kLf) last -= 2;
  for (std::size_t k = 0; k < pad; ++k) out[last - k] = kPad;
  data = std::move(out);
  return true;
}

bool Base64::DecodeBytes(std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> text;
  text.reserve(data.size());
  for (auto byte : data)
    if (byte != kCr && byte != kLf) text.push_back(byte);
  if (text.empty() || text.size() % 4 != 0) return false;

  std::size_t pad = 0;
  while (pad < text.size() && text[text.size() - 1 - pad] == kPad) ++pad;
  // One or two pad characters: a last group carries at least one byte.
  if (pad > 2) return false;

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t g = 0; g < text.size(); g += 4) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint8_t c = text[g + k];
      std::uint8_t value = kDecodeTable[c];
      // Only pads in the counted tail become zero; one further forward stays outside the alphabet
      // and is refused.
      if (c == kPad && g + k >= text.size() - pad) value = 0;
      if (value == kNotInAlphabet) return false;
      v = v << 6 | value;
    }
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
  }
  // "YQ**" decodes to 61 00 00, and the two pads drop the two zero bytes.
  out.resize(out.size() - pad);
  data = std::move(out);
  return true;
}

bool Base64::Base64_File(const std::filesystem::path& input, const std::filesystem::path& output,
                         bool blnEncrypt) const {
  std::error_code error;
  // When the output does not exist yet, the comparison reports false and the work goes on.
  if (std::filesystem::equivalent(input, output, error)) return false;

  std::ifstream in(input, std::ios::binary);
  if (!in) return false;
  std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return false;
  if (!Base64_String(data, blnEncrypt)) return false;

  // Opening truncates the output, so it waits until the conversion has succeeded.
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  // Flushing first lets write errors show in the result.
  return bool(out.flush());
}
