/*
 * Reads exchange values from the settings and rearranges or mixes characters by fixed positions.
 * The overloads without arguments pass the user's settings store to the overloads that do the
 * reading, so both follow the same fallback rules. The pick functions return an empty string for
 * input of the wrong length, while the mix gives a shorter result instead.
 */
#include "main/codecs/fixed_values.h"

#include "platform/settings/store.h"

namespace fixed_values {

ArchivePasswords archivePasswords() { return archivePasswords(platform::settings::Store::user()); }

ArchivePasswords archivePasswords(const platform::settings::Store& store) {
  const auto read = [&store](std::string_view key, std::string_view fallback) {
    return store.getSetting(kSettingsApplication, kSettingsSection, key, fallback);
  };
  ArchivePasswords passwords{read(kArchivePassword1Key, kArchivePassword1Default),
                             read(kArchivePassword2Key, kArchivePassword2Default)};
  // Only the first password falls back when it is stored empty; the second is passed on as read.
  if (passwords.first.empty()) passwords.first = kArchivePassword1Default;
  return passwords;
}

std::string pickNonce(std::string_view nonce) {
  constexpr std::size_t kNonceLength = 16;
  if (nonce.size() != kNonceLength) return {};
  std::string pick;
  pick.reserve(kNonceLength);
  // "0123456789abcdef" becomes "9ab0123cdef45678"; the four runs together use every position once.
  pick.append(nonce.substr(9, 3));
  pick.append(nonce.substr(0, 4));
  pick.append(nonce.substr(12, 4));
  pick.append(nonce.substr(4, 5));
  return pick;
}

std::string requestKey() { return requestKey(platform::settings::Store::user()); }

std::string requestKey(const platform::settings::Store& store) {
  std::string key = store.getSetting(kSettingsApplication, kSettingsSection, kRequestKeyKey,
                                     kRequestKeyDefault);
  // An emptied setting would make every id a digest of the fields alone; the site would refuse it.
  if (key.empty()) key = kRequestKeyDefault;
  return key;
}

std::string pickRequestId(std::string_view requestId) {
  if (requestId.size() != kRequestCheckPositions.size()) return {};
  std::string pick;
  pick.reserve(kRequestCheckPositions.size());
  for (std::size_t position : kRequestCheckPositions) pick += requestId[position];
  return pick;
}

std::string installIdMix(std::string_view machineId, std::string_view randomPart) {
  std::string mix;
  mix.reserve(24);
  for (std::size_t i = 0; i < 8; ++i) {
    // Machine id "abcd" with random part "12345678" gives "ab1cd2345678": once one argument runs
    // out, the other goes on alone.
    if (2 * i < machineId.size()) mix += machineId[2 * i];
    if (2 * i + 1 < machineId.size()) mix += machineId[2 * i + 1];
    if (i < randomPart.size()) mix += randomPart[i];
  }
  return mix;
}

}  // namespace fixed_values
