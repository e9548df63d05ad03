#pragma once
// The plain counterpart of the archives' codec layers for the benchmarks' anchors: zlib's raw
// deflate at level 5, then a stream cipher from OpenSSL (AES-128 in counter mode) over the
// compressed bytes; and back. Link zlib and OpenSSL's crypto library.

#include <openssl/evp.h>
#include <zlib.h>

#include <string>
#include <string_view>

namespace bench {

inline std::string plainCipher(std::string_view bytes) {
  static const unsigned char key[16] = {'Q', 'w', '7', 'r', 'T', 'b', '2', 'K', 'p', '9', 'e', 'R', 'z', '8', 'v', 'H'};
  static const unsigned char iv[16] = {};
  std::string out(bytes.size(), '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key, iv);
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

inline std::string plainSeal(std::string_view text) {
  z_stream z{};
  deflateInit2(&z, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string packed(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  packed.resize(z.total_out);
  deflateEnd(&z);
  return plainCipher(packed);
}

// The text a plainSeal made (counter mode deciphers as it enciphers); empty when it is broken.
inline std::string plainOpen(std::string_view sealed) {
  const std::string packed = plainCipher(sealed);
  std::string text;
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  char chunk[1 << 16];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    text.append(chunk, sizeof chunk - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? text : std::string();
}

}  // namespace bench
