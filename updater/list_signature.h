#pragma once
// Signed update lists. The list itself (update.z) keeps its format; its Ed25519 signature travels
// beside it as update.z.sig, one line of base64. `updater gen` signs with a private key file (PEM,
// as `openssl genpkey -algorithm ed25519` writes it); a run checks the list against the public key
// of the setting Updater.PublicKey (the raw 32-byte key in base64). docs/updating.md says how to
// make and keep the keys.

#include <cstdint>
#include <string>
#include <string_view>

namespace updater {

inline constexpr std::string_view kSignatureName = "update.z.sig";
inline constexpr std::string_view kPublicKeySetting = "Updater.PublicKey";
// The signature file is one short line; anything longer is no signature.
inline constexpr std::int64_t kMaxSignatureBytes = 4096;

// Signs `list`; "" and the signature line (base64, CR LF at the end) in `signature`, else why not.
std::string SignList(std::string_view list, const std::string& privateKeyFile, std::string& signature);

// "" when `signature` (as the file holds it) is a good signature of `list` by `publicKey`, else
// why not ("the public key is not ...", "not a signature", "the signature does not match").
std::string VerifyList(std::string_view list, std::string_view signature, std::string_view publicKey);

// The public key of a private key file, as Updater.PublicKey takes it; "" when the file is no
// Ed25519 private key.
std::string PublicKeyOf(const std::string& privateKeyFile);

}  // namespace updater
