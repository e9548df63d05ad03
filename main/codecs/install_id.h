#pragma once
// The installation id tells the web site one installation from another: 8 random lower-case hex
// characters, then 8 check characters that bind them to the computer's machine id.

#include <string>
#include <string_view>

namespace mdlCipher {

// A new id for this machine; the random part is 32 bits from the system's entropy source.
std::string NewInstallId(std::string_view machineId);

// True when `candidate` has 16 characters and its last 8 are the check of its first 8 (taken as
// they stand) for this machine id; case counts.
bool IsValidInstallId(std::string_view candidate, std::string_view machineId);

}  // namespace mdlCipher
