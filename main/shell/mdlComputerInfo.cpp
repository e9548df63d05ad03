#include "main/shell/mdlComputerInfo.h"

#include "main/codecs/md5.h"
#include "main/shell/mdlFolderCreateDate.h"

#include <sys/statvfs.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace mdlComputerInfo {
namespace {

constexpr std::size_t kMachineIdLength = 16;
constexpr std::size_t kGuidTextLength = 39;  // "{8-4-4-4-12}" and the NUL that ends it
constexpr const char* kSystemMachineIdFile = "/etc/machine-id";

// The file whose creation time tells this installation of the system: the one named by "windir"
// (which tests set), else the machine id file, written once when the system was installed.
std::string creationTimeSource() {
  const char* windir = std::getenv("windir");
  if (windir && *windir) return windir;
  return kSystemMachineIdFile;
}

bool isDriveRoot(std::string_view path) {
  if (path.empty() || path == "/" || path == "\\") return true;
  if (path.size() < 2 || path.size() > 3 || path[1] != ':') return false;
  if (!std::isalpha(static_cast<unsigned char>(path[0]))) return false;
  return path.size() == 2 || path[2] == '/' || path[2] == '\\';
}

}  // namespace

std::string MachineId() {
  const auto record = mdlFolderCreateDate::GetFileCreationTime(creationTimeSource());
  if (record.empty()) return {};  // a machine that cannot be told has no id
  return mdlMD5_2010::MD5BytesLower(record).substr(0, kMachineIdLength);
}

std::string FormatVolumeSerial(std::uint32_t serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X-%04X", serial >> 16, serial & 0xFFFFu);
  return text;
}

std::string VolumeSerialText(std::string_view rootPath) {
  const std::string path = isDriveRoot(rootPath) ? "/" : std::string(rootPath);
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return "0000-0000";
  return FormatVolumeSerial(static_cast<std::uint32_t>(st.f_fsid & 0xFFFFFFFFu));
}

std::string HardwareProfileGuid(std::string_view machineIdFile) {
  const std::string none(kGuidTextLength, '\0');
  std::ifstream in{std::string(machineIdFile)};
  std::string id;
  if (!(in >> id) || id.size() != 32) return none;
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return none;
  return "{" + id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" +
         id.substr(20, 12) + "}" + std::string(1, '\0');
}

}  // namespace mdlComputerInfo
