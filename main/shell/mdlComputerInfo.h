#pragma once
// The machine id and two fingerprints that tell one computer from another.

#include <cstdint>
#include <string>
#include <string_view>

namespace mdlComputerInfo {

// The first 16 lower-case hex digits of the MD5 of the creation-time record of the file named by
// the environment variable "windir", or of /etc/machine-id; empty when it cannot be read.
std::string MachineId();

// The file-system id of the volume as "XXXX-XXXX" (upper-case hex); a drive root such as "c:" or
// an empty path means "/"; "0000-0000" when the volume cannot be examined.
std::string VolumeSerialText(std::string_view rootPath);
std::string FormatVolumeSerial(std::uint32_t serial);

// /etc/machine-id as "{8-4-4-4-12}" followed by a NUL (39 characters); 39 NULs when it cannot be
// read.
std::string HardwareProfileGuid(std::string_view machineIdFile = "/etc/machine-id");

}  // namespace mdlComputerInfo
