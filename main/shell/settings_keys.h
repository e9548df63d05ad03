#pragma once
// The names of the settings the main program shares with updater and the kiosk watchdog
// (docs/settings.md lists them with their values, writers and readers). The main program's own
// keys lie under application "qelvarru", section "torvel2009" (mdlMisc::GetAppSetting).

#include <string_view>

namespace torvel_main::keys {

inline constexpr std::string_view Running = "Running";  // "True" while a run is active
inline constexpr std::string_view WeeklyAutoUpdate = "WeeklyAutoUpdate";
inline constexpr std::string_view Internet = "Internet";
inline constexpr std::string_view PhotoAutoDownload = "PhotoAutoDownload";
inline constexpr std::string_view MapControls = "MapControls";
inline constexpr std::string_view AntiAliasing = "AntiAliasing";
inline constexpr std::string_view SwitchMapToFullScreen = "SwitchMapToFullScreen";
inline constexpr std::string_view LastOpenCartID = "LastOpenCartID";  // the installation id
inline constexpr std::string_view KioskWatchdog = "kioskwatchdog";
inline constexpr std::string_view KioskAskForReload = "kioskaskforreload";
inline constexpr std::string_view LastWeeklyUpdate = "Updater.LastWeeklyUpdate";
inline constexpr std::string_view RunOnceCartsOnly = "Updater.RunOnce.CartsOnly";
inline constexpr std::string_view UpdaterWindowState = "Updater.WindowState";
inline constexpr std::string_view HelpMouseScroll = "HelpMouseScroll_v1";

// The updater's command channel.
inline constexpr std::string_view SiteApp = "qelvarsite";
inline constexpr std::string_view SiteSection = "main";
inline constexpr std::string_view SiteCommand = "command";

// The development build's own settings: the card editor's and the build's folders.
inline constexpr std::string_view DevelopmentApp = "torvel2009_development";
inline constexpr std::string_view DevelopmentSection = "values";
inline constexpr std::string_view DevelopmentAppFolder = "AppFolder";
inline constexpr std::string_view DevelopmentDataFolder = "DataFolder";
inline constexpr std::string_view EditorFileIndex = "FileIndex";
inline constexpr std::string_view AddressMatcherFile = "AddressMatcherFile";  // the address matcher's input

// The colour picker's recent colours, under application "qelvarru".
inline constexpr std::string_view PaletteSection = "palette-2011";
inline constexpr std::string_view PrevColors = "PrevColors";

}  // namespace torvel_main::keys
