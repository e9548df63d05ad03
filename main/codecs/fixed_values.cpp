#include "main/codecs/fixed_values.h"

namespace fixed_values {

ArchivePasswords archivePasswords() {
  return {std::string(kArchivePassword1Default), std::string(kArchivePassword2Default)};
}

std::string pickNonce(std::string_view nonce) {
  constexpr std::size_t kNonceLength = 16;
  if (nonce.size() != kNonceLength) return {};
  std::string pick;
  pick.reserve(kNonceLength);
  pick.append(nonce.substr(9, 3));
  pick.append(nonce.substr(0, 4));
  pick.append(nonce.substr(12, 4));
  pick.append(nonce.substr(4, 5));
  return pick;
}

std::string installIdMix(std::string_view machineId, std::string_view randomPart) {
  std::string mix;
  mix.reserve(24);
  for (std::size_t i = 0; i < 8; ++i) {
    if (2 * i < machineId.size()) mix += machineId[2 * i];
    if (2 * i + 1 < machineId.size()) mix += machineId[2 * i + 1];
    if (i < randomPart.size()) mix += randomPart[i];
  }
  return mix;
}

}  // namespace fixed_values
