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

// x mod N for an x known to lie below Bound. The sums of a walk step stay within a few table
// sizes, and the cipher's bytes form one long dependency chain (each cipher byte feeds the next
// step), so a couple of compare-and-subtract steps beat a division on that chain.
template <unsigned N, unsigned Bound>
inline unsigned reduce(unsigned x) {
  if constexpr (Bound <= N) {
    return x;
  } else {
    x = x >= N ? x - N : x;
    return reduce<N, (Bound - N > N ? Bound - N : N)>(x);
  }
}

// One table's walk, held in locals while a buffer is handled, so that the stores into the table
// cannot be taken to overwrite the walk's own position. MaxCarry bounds the value mixed into j.
template <unsigned N, unsigned MaxCarry>
struct Walk {
  std::uint16_t* t;
  unsigned i, j;

  // Advance i, mix `carry` into j, swap, read.
  unsigned step(unsigned carry) {
    i = i + 1 == N ? 0 : i + 1;
    const unsigned a = t[i];
    j = reduce<N, 2 * N - 1 + MaxCarry>(a + j + carry);
    const unsigned b = t[j];
    t[i] = std::uint16_t(b);
    t[j] = std::uint16_t(a);
    return t[reduce<N, 2 * N - 1>(a + b)];
  }
};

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

// The three walks chained: the first is driven by the feedback byte, each next one by what the
// one before it read. The walks' positions live in the object between calls.
template <typename Body>
void ULTRA::Walks(Body body) {
  requireKeys();
  Walk<kSize1, 0xFF> w1{t1_.data(), i1_, j1_};
  Walk<kSize2, 0xFF> w2{t2_.data(), i2_, j2_};
  Walk<kSize3, kSize2 - 1> w3{t3_.data(), i3_, j3_};
  const auto keystream = [&](unsigned feedback) {
    const unsigned f = w1.step(feedback) & 0xFF;
    const unsigned w = w2.step(f);
    const unsigned z = w3.step(w);
    return std::uint8_t((f + w + z) & 0xFF);
  };
  body(keystream);
  i1_ = std::uint16_t(w1.i), j1_ = std::uint16_t(w1.j);
  i2_ = std::uint16_t(w2.i), j2_ = std::uint16_t(w2.j);
  i3_ = std::uint16_t(w3.i), j3_ = std::uint16_t(w3.j);
}

std::uint8_t ULTRA::KeystreamByte(std::uint8_t feedback) {
  std::uint8_t k = 0;
  Walks([&](auto keystream) { k = keystream(feedback); });
  return k;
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
  Walks([&](auto keystream) {
    unsigned feedback = feedback_;
    for (auto& byte : data) {
      const std::uint8_t c = byte;
      byte = std::uint8_t(c ^ keystream(feedback));
      feedback = c;
    }
    feedback_ = std::uint8_t(feedback);
  });
}

void ULTRA::EncryptBytes(std::span<std::uint8_t> data) {
  Walks([&](auto keystream) {
    unsigned feedback = feedback_;
    for (auto& byte : data) {
      const std::uint8_t c = std::uint8_t(byte ^ keystream(feedback));
      byte = c;
      feedback = c;
    }
    feedback_ = std::uint8_t(feedback);
  });
}
