/*
 * Checks engine registration, path aliases, numeric settings and the image encoder lookup. The
 * fixture points the settings store at a file in a temporary directory, so keys are written and
 * read back there and not in the user's own settings. Registration is checked by reading the keys
 * it wrote, and unregistration by planting further keys and seeing which remain.
 */
#include "engine/document/aliases.h"
#include "engine/document/registration.h"
#include "engine/document/utilities.h"
#include "platform/settings/store.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace platform::settings;

namespace {

// Gives a test its own settings file. The variable is set before the test body first uses
// Store::user(). The directory name depends on the process id alone, so tests in one process share
// it, and TearDown must delete it to let the next one start empty.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("registration_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    setenv("QELVAR_SETTINGS_FILE", (dir_ / "settings.ini").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Reads one text value; an empty name means the key's default value, where registration puts its
  // file type texts.
  static std::string text(Hive hive, std::string_view key, std::string_view name = "") {
    std::string v;
    RegKey(Store::user(), hive, key).readText(name, v);
    return v;
  }
  fs::path dir_;
};

}  // namespace

TEST_F(SettingsFile, RegistrationWritesFileTypesAndUnregistrationRemovesTheEngineKeys) {
  ASSERT_EQ(VTXGlobalNS::RegisterEngine("/opt/q/libVTX.so"), S_OK);
  EXPECT_EQ(text(Hive::ClassesRoot, ".gdt"), "gdtfile");
  EXPECT_EQ(text(Hive::ClassesRoot, "gdtfile"), "Graphics Document");
  // The icon entry is the library path, a comma and the icon's index in the library.
  EXPECT_EQ(text(Hive::ClassesRoot, "gdtfile\\DefaultIcon"), "/opt/q/libVTX.so,4");
  EXPECT_EQ(text(Hive::ClassesRoot, "gscfile\\DefaultIcon"), "/opt/q/libVTX.so,7");
  // Layer files are left out on registering, although unregistering removes their keys.
  EXPECT_FALSE(RegKey(Store::user(), Hive::ClassesRoot, ".glr").exists());
  EXPECT_EQ(text(Hive::ClassesRoot, "TypeLib\\{85E1D6C8-6FF8-4DA9-AA77-B6E1437F20BA}\\1.0\\0\\linux64"),
            "/opt/q/libVTX.so");
  // The description is filed under its locale, 0x409 written as hex digits without a prefix.
  EXPECT_EQ(text(Hive::ClassesRoot, "Component Categories\\{FA7ACF3B-7C5D-4F0A-87D7-E320950EF68F}", "409"),
            "Sketchwell PlugIns");

  // Layer keys left by another installation and the engine's own settings go too.
  RegKey(Store::user(), Hive::ClassesRoot, ".glr").writeText("", "glrfile");
  RegKey(Store::user(), Hive::ClassesRoot, "glrfile\\DefaultIcon").writeText("", "x,5");
  RegKey(Store::user(), Hive::CurrentUser, "Software\\Mervale Team\\Sketchwell\\Aliases").writeNumber("Count", 0);
  // A key outside the engine's branch, planted to show that the removal does not reach its
  // neighbours.
  RegKey(Store::user(), Hive::CurrentUser, "Software\\Other").writeNumber("Keep", 1);
  ASSERT_EQ(VTXGlobalNS::UnregisterEngine(), S_OK);
  for (const char* k : {".gdt", "gdtfile", ".glr", "glrfile", ".gcl", "gscfile", "TypeLib\\{85E1D6C8-6FF8-4DA9-AA77-B6E1437F20BA}"}) {
    EXPECT_FALSE(RegKey(Store::user(), Hive::ClassesRoot, k).exists()) << k;
  }
  EXPECT_FALSE(RegKey(Store::user(), Hive::CurrentUser, "Software\\Mervale Team\\Sketchwell").exists());
  EXPECT_TRUE(RegKey(Store::user(), Hive::CurrentUser, "Software\\Other").exists());
  EXPECT_EQ(VTXGlobalNS::UnregisterEngine(), S_OK);  // twice is harmless
}

TEST_F(SettingsFile, AliasesAndNumbersFromTheEngineSettings) {
  const RegKey aliases(Store::user(), Hive::CurrentUser, VTXGlobalNS::kAliasesKey);
  // Aliases are stored as a count and numbered pairs of name and path, starting at 0.
  aliases.writeNumber("Count", 1);
  aliases.writeText("Alias Name 0", "Maps");
  aliases.writeText("Alias Path 0", "/data/");
  // The name matches in any letter case, and the backslash becomes a slash. The next line adds
  // leading spaces and a forward slash.
  EXPECT_EQ(VTXGlobalNS::PathFromAlias("@maps\\city.glr"), "/data/city.glr");
  EXPECT_EQ(VTXGlobalNS::PathFromAlias("  @Maps/x.glr"), "/data/x.glr");
  // Without a separator, with an empty name or with ".." steps the answer is an empty path.
  EXPECT_EQ(VTXGlobalNS::PathFromAlias("@Maps"), "");
  EXPECT_EQ(VTXGlobalNS::PathFromAlias("@\\x"), "");
  EXPECT_EQ(VTXGlobalNS::PathFromAlias("@Maps/../../x"), "");
  // Without its closing slash the path gives the same kind of result: the separator is added when
  // missing.
  aliases.writeText("Alias Path 0", "/data");
  EXPECT_EQ(VTXGlobalNS::PathFromAlias("@Maps\\x"), "/data/x");
  // A count larger than the pairs written ends at the first missing pair.
  aliases.writeNumber("Count", 4000000000u);
  EXPECT_EQ(VTXGlobalNS::PathFromAlias("@Other\\x"), "");

  // Starts at 7 so that a failed query, which must leave it alone, differs from a stored 0 that
  // was read.
  std::uint32_t v = 7;
  EXPECT_FALSE(VTXGlobalNS::SmartQueryRegValue(VTXGlobalNS::kSettingsKey, "AntiAliasing", v));
  EXPECT_EQ(v, 7u);
  RegKey(Store::user(), Hive::CurrentUser, VTXGlobalNS::kSettingsKey).writeText("AntiAliasing", "0");
  EXPECT_FALSE(VTXGlobalNS::SmartQueryRegValue(VTXGlobalNS::kSettingsKey, "AntiAliasing", v));  // not a number
  RegKey(Store::user(), Hive::CurrentUser, VTXGlobalNS::kSettingsKey).writeNumber("AntiAliasing", 0);
  EXPECT_TRUE(VTXGlobalNS::SmartQueryRegValue(VTXGlobalNS::kSettingsKey, "AntiAliasing", v));
  EXPECT_EQ(v, 0u);
}

TEST(ImageEncoders, MimeTypesCompareExactly) {
  // The result is a position in Qt's list of writers, which can vary between installations, so the
  // test asks only that one is found.
  EXPECT_GE(VTXGlobalNS::GetEncoderClsid("image/png"), 0);
  EXPECT_GE(VTXGlobalNS::GetEncoderClsid("image/jpeg"), 0);
  EXPECT_EQ(VTXGlobalNS::GetEncoderClsid("IMAGE/PNG"), -1);
}
