/*
 * Signs a list with an Ed25519 private key and checks such a signature against a public key, with
 * OpenSSL doing the cryptography. SignList turns the raw signature into one base64 line;
 * VerifyList undoes that line through the strict unbase64 before checking it against the list's
 * bytes. PublicKeyOf derives, from the same private key file, the text that VerifyList takes as
 * its key. Failures come back as text, or as an empty string from PublicKeyOf.
 */
#include "updater/list_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

namespace updater {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdContext = std::unique_ptr<EVP_MD_CTX, MdFree>;

// Takes off the line end that SignList adds, and blanks at either end. A line break in front stays
// and makes unbase64 refuse the text.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string base64(const unsigned char* bytes, std::size_t size) {
  // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 64 bytes give 88 characters
  // in a buffer of 89, and the resize drops the NUL.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, int(size));
  out.resize(std::size_t(n));
  return out;
}

// Exactly `size` bytes from base64 text; false for anything else.
bool unbase64(std::string_view text, std::size_t size, std::vector<unsigned char>& out) {
  text = trimmed(text);
  if (text.empty() || text.size() % 4 != 0 || text.size() > 4 * ((size + 2) / 3)) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=') return false;
  std::vector<unsigned char> decoded(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts padding as zero bytes. A 32-byte key is 44 characters with one '=', so
  // n is 33 and 33 - 1 matches; a 64-byte signature gives 66 - 2.
  std::size_t padding = 0;
  if (text.ends_with("==")) padding = 2;
  else if (text.ends_with("=")) padding = 1;
  if (std::size_t(n) - padding != size) return false;
  decoded.resize(size);
  out = std::move(decoded);
  return true;
}

Pkey readPrivateKey(const std::string& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return nullptr;
  Pkey key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  // PEM_read_PrivateKey accepts other key types as well, so an RSA key, for one, ends here as
  // null.
  if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) key.reset();
  return key;
}

}  // namespace

std::string SignList(std::string_view list, const std::string& privateKeyFile, std::string& signature) {
  const Pkey key = readPrivateKey(privateKeyFile);
  if (!key) return "not an Ed25519 private key (PEM): " + privateKeyFile;
  const MdContext context(EVP_MD_CTX_new());
  unsigned char bytes[kSignatureBytes];
  std::size_t size = sizeof bytes;
  // The digest is null because Ed25519 hashes the message itself; the whole list goes in through
  // one EVP_DigestSign call, not piece by piece.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), bytes, &size, reinterpret_cast<const unsigned char*>(list.data()), list.size()) != 1)
    return "cannot sign with " + privateKeyFile;
  signature = base64(bytes, size) + "\r\n";
  return {};
}

std::string VerifyList(std::string_view list, std::string_view signature, std::string_view publicKey) {
  std::vector<unsigned char> raw;
  if (!unbase64(publicKey, kKeyBytes, raw)) return "Updater.PublicKey is not an Ed25519 public key in base64";
  const Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
  if (!key) return "Updater.PublicKey is not an Ed25519 public key in base64";
  std::vector<unsigned char> sig;
  if (!unbase64(signature, kSignatureBytes, sig)) return "not a signature";
  const MdContext context(EVP_MD_CTX_new());
  // EVP_DigestVerify gives 0 for a mismatch and may give a negative value for an error, so only 1
  // passes.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestVerify(context.get(), sig.data(), sig.size(), reinterpret_cast<const unsigned char*>(list.data()),
                       list.size()) != 1)
    return "the signature does not match";
  return {};
}

std::string PublicKeyOf(const std::string& privateKeyFile) {
  const Pkey key = readPrivateKey(privateKeyFile);
  if (!key) return {};
  unsigned char raw[kKeyBytes];
  std::size_t size = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1 || size != kKeyBytes) return {};
  return base64(raw, size);
}

}  // namespace updater
