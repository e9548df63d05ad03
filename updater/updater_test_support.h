#pragma once
// Temp folders, file helpers and list building for the updater's tests.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/text/cp1251.h"
#include "updater/update_hash.h"

namespace updater_test {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/updater_test_XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // The folder as the run takes it: system text ending in "/".
  std::string text() const { return path_.string() + "/"; }

 private:
  fs::path path_;
};

// A new Ed25519 private key, written as PEM (what `openssl genpkey -algorithm ed25519` makes).
inline void writeSigningKey(const fs::path& file) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  std::FILE* f = std::fopen(file.c_str(), "wb");
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  EVP_PKEY_free(key);
}

inline void put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under a folder, relative path → bytes.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out[fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : "")] =
        e.is_regular_file() ? slurp(e.path()) : std::string();
  return out;
}

// A list as `gen` writes it, from lines "path|size|hash" already joined by CR LF.
inline std::string listText(const std::string& body, const std::string& date = "2024.03.05 10:00:00") {
  return date + "\r\n" + updater::ListHash(body) + "\r\n1\r\n" + body;
}

// One list line for these bytes (path in Windows-1251).
inline std::string line(const std::string& path, const std::string& bytes) {
  return path + "|" + std::to_string(bytes.size()) + "|" + updater::GetUpdateHashForByteArray(bytes);
}

inline std::string cp(const char* utf8) { return platform::text::fromUtf8(utf8); }

}  // namespace updater_test
