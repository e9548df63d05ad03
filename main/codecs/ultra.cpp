#include "main/codecs/ultra.h"

#include <numeric>
#include <stdexcept>

namespace {

// Identity table, then one swap per entry driven by the running accumulator `s`, which carries on
// from one table's schedule into the next.
template <std::size_t N, typename Key>
void schedule(std::array<std::uint16_t, N>& table, const Key& key, std::size_t keyLength, unsigned& s) {
  std::iota(table.begin(), table.end(), std::uint16_t{0});
  for (std::size_t x = 0; x < N; ++x) {
    s = (table[x] + s + std::uint8_t(key[x % keyLength])) % N;
    std::swap(table[x], table[s]);
  }
}

// XOR-folds the low bytes of a table into `width` bytes, which key the next table.
template <std::size_t Width, std::size_t N>
std::array<std::uint8_t, Width> fold(const std::array<std::uint16_t, N>& table) {
  std::array<std::uint8_t, Width> out{};  // the mixing arrays start all zero
  for (std::size_t x = 0; x < N; ++x) out[x % Width] ^= std::uint8_t(table[x] & 0xFF);
  return out;
}

// One walk step of a table: advance i, mix `carry` into j, swap, read.
template <std::size_t N>
std::uint16_t step(std::array<std::uint16_t, N>& t, std::uint16_t& i, std::uint16_t& j, unsigned carry) {
  i = std::uint16_t((i + 1) % N);
  j = std::uint16_t((t[i] + j + carry) % N);
  std::swap(t[i], t[j]);
  return t[(t[i] + t[j]) % N];
}

}  // namespace

void ULTRA::SetKeys(std::string_view key1, std::string_view key2) {
  keyed_ = false;
  if (key1.empty()) throw std::invalid_argument("ULTRA: key 1 must not be empty");

  unsigned s = 0;
  schedule(t1_, key1, key1.size(), s);
  const auto a = fold<17>(t1_);
  schedule(t2_, a, a.size(), s);
  auto b = fold<23>(t2_);
  if (!key2.empty())
    for (std::size_t x = 0; x < b.size(); ++x) b[x] ^= std::uint8_t(key2[x % key2.size()]);
  schedule(t3_, b, b.size(), s);

  i1_ = j1_ = i2_ = j2_ = i3_ = j3_ = 0;
  feedback_ = 0;
  keyed_ = true;
}

void ULTRA::requireKeys() const {
  if (!keyed_) throw std::logic_error("ULTRA: SetKeys must come first");
}

std::uint8_t ULTRA::KeystreamByte(std::uint8_t feedback) {
  requireKeys();
  const unsigned f = step(t1_, i1_, j1_, feedback) & 0xFF;
  const unsigned w = step(t2_, i2_, j2_, f);
  const unsigned z = step(t3_, i3_, j3_, w);
  return std::uint8_t((f + w + z) & 0xFF);
}

std::uint8_t ULTRA::DecryptByte(std::uint8_t c) {
  const std::uint8_t k = KeystreamByte(feedback_);
  feedback_ = c;
  return c ^ k;
}

std::uint8_t ULTRA::EncryptByte(std::uint8_t p) {
  const std::uint8_t c = p ^ KeystreamByte(feedback_);
  feedback_ = c;
  return c;
}

void ULTRA::DecryptBytes(std::span<std::uint8_t> data) {
  for (auto& byte : data) byte = DecryptByte(byte);
}

void ULTRA::EncryptBytes(std::span<std::uint8_t> data) {
  for (auto& byte : data) byte = EncryptByte(byte);
}
