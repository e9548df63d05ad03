#pragma once
// Engine helpers that are not geometry: settings values with a machine-wide fallback and picture
// loading with a memory limit.

#include <QImage>

#include <cstdint>
#include <string>
#include <string_view>

namespace VTXGlobalNS {

// The engine's per-user settings key and its parts.
inline constexpr std::string_view kEngineKey = "Software\\Mervale Team\\Sketchwell";
inline constexpr std::string_view kSettingsKey = "Software\\Mervale Team\\Sketchwell\\Settings";
inline constexpr std::string_view kAliasesKey = "Software\\Mervale Team\\Sketchwell\\Aliases";
inline constexpr std::string_view kPlugInsKey = "Software\\Mervale Team\\Sketchwell\\PlugIns";

// A 32-bit number from the current user's key. (The store has no machine-wide part; the shared
// defaults of an installation live in the same per-user file.) False, `out` unchanged, when the
// value is absent or not a number.
bool SmartQueryRegValue(std::string_view keyPath, std::string_view valueName, std::uint32_t& out);

// Decoding a picture may take at most this many megabytes unless the setting
// Settings\PictureMemoryLimit (megabytes) says otherwise: a crafted file must not claim gigabytes.
inline constexpr std::uint32_t kDefaultPictureLimitMB = 256;
std::uint32_t PictureMemoryLimitMB();

enum class PictureError { None, Unreadable, TooLarge };
// Reads a picture file in any format the toolkit knows; a null image and the reason on failure.
QImage LoadPicture(const std::string& path, PictureError* error = nullptr);

}  // namespace VTXGlobalNS
