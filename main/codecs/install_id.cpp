/*
 * Makes installation ids and checks them by recomputing their second half. Creation and validation
 * share one MD5 helper, so they cannot drift apart.
 */
#include "main/codecs/install_id.h"

#include <cstdio>
#include <random>

#include "main/codecs/fixed_values.h"
#include "main/codecs/md5.h"

namespace mdlCipher {
namespace {

constexpr std::size_t kPartLength = 8;

std::string checkPart(std::string_view machineId, std::string_view randomPart) {
  return mdlMD5_2010::MD5StringLower(fixed_values::installIdMix(machineId, randomPart))
      .substr(0, kPartLength);
}

}  // namespace

std::string NewInstallId(std::string_view machineId) {
  std::random_device entropy;
  char randomPart[kPartLength + 1];
  // Zero padding keeps the part at 8 characters even for small values: 0x2a gives "0000002a".
  std::snprintf(randomPart, sizeof randomPart, "%08x", unsigned(entropy()));
  return randomPart + checkPart(machineId, randomPart);
}

bool IsValidInstallId(std::string_view candidate, std::string_view machineId) {
  // Tested first because substr throws when its start lies past the end.
  if (candidate.size() != 2 * kPartLength) return false;
  return candidate.substr(kPartLength) == checkPart(machineId, candidate.substr(0, kPartLength));
}

}  // namespace mdlCipher
