#pragma once
// The per-user settings store: one file shared by qelvarru, updater and the administrators' kiosk
// watchdog, seen through two faces.
//
//   using namespace platform::settings;
//   Store store = Store::user();                         // the user's file (see below)
//   std::string on = store.getSetting("qelvarru", "torvel2009", "Internet", "1");
//   store.saveSetting("qelvarru", "torvel2009", "Running", "True");
//   store.deleteSection("qelvarsite", "main");
//
//   RegKey key(store, Hive::CurrentUser, "Software\\Vendor\\Product\\Settings");
//   std::uint32_t aa = 1;
//   if (key.readNumber("AntiAliasing", aa) == Status::NotFound) aa = 1;
//   key.writeText("Path", "/opt/x");                     // creates the key when missing
//   for (const auto& name : key.subkeys()) { ... }        // ordered without regard to case
//   key.removeTree();
//
// The file: $QELVAR_SETTINGS_FILE when set (tests, the build tree), else
// $XDG_CONFIG_HOME/qelvarru/settings.ini, else ~/.config/qelvarru/settings.ini. Its format is in
// docs/settings.md. Every call looks whether the file changed (a new file renamed over it, its size
// and times, the change count writers keep in "<file>.lock") and reads and parses it again only
// then, so a value another process wrote is seen at once while a large file is not parsed for every
// setting; every change takes an exclusive flock on "<file>.lock", re-reads the file, and replaces it
// as a whole (temporary file, fsync, rename). A file with lines that cannot be read gives the
// values it can and, before its first rewrite, is kept aside as "<file>.bad"; the damaged lines
// are reported to the log sink as one line per version of the file. Names and values are system text (Windows-1251); names compare without regard to case.

#include "platform/settings/tree.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::settings {

// Where diagnostics go (a file kept aside, a change that could not be stored). Standard error until
// the program sets its own log.
using LogSink = std::function<void(const std::string& line)>;
void setLogSink(LogSink sink);

// The file named by the environment as described above.
std::filesystem::path userSettingsFile();

class Store {
 public:
  explicit Store(std::filesystem::path file);
  static Store user();

  const std::filesystem::path& file() const { return file_; }

  // Application settings: application, section and key select one text.
  std::string getSetting(std::string_view app, std::string_view section, std::string_view key,
                         std::string_view defaultValue = {}) const;
  // False when the names are not valid key names or the file could not be written.
  bool saveSetting(std::string_view app, std::string_view section, std::string_view key,
                   std::string_view value) const;
  // False when there was nothing to delete or the file could not be written.
  bool deleteSetting(std::string_view app, std::string_view section, std::string_view key) const;
  bool deleteSection(std::string_view app, std::string_view section) const;

  // The whole content as read now (empty when the file is missing or unreadable).
  Node load() const;
  // The same without a copy: shared with later reads of the same version of the file.
  std::shared_ptr<const Node> loadShared() const;
  // An application setting of a content from load(): several settings from one reading.
  static std::string settingIn(const Node& root, std::string_view app, std::string_view section, std::string_view key,
                               std::string_view defaultValue = {});
  // Reads the content under the lock, lets `change` edit it, and stores it when `change` returns
  // true. False when the lock or the write failed, or the file exists but cannot be read.
  bool update(const std::function<bool(Node&)>& change) const;

 private:
  std::filesystem::path file_;
};

enum class Hive { CurrentUser, ClassesRoot };

enum class Status {
  Ok,
  NotFound,   // no such key or value
  WrongType,  // a text read as a number or the other way round
  BadName,    // a key path the store cannot hold (empty part, control character, …)
  Failed,     // the file could not be locked or written
};

struct RegValue {
  enum class Type { Text, Number };
  std::string name;  // empty: the key's unnamed value
  Type type = Type::Text;
  std::string text;
  std::uint32_t number = 0;
};

// A key of a hive, named by its path ("Software\\Vendor\\Product"; empty for the hive itself). A
// RegKey is only a name: each call goes to the file.
class RegKey {
 public:
  RegKey(Store store, Hive hive, std::string_view path);

  RegKey subkey(std::string_view relativePath) const;
  const std::string& path() const { return path_; }

  bool exists() const;
  Status create() const;      // with every missing key on the way
  Status removeTree() const;  // the key with all its subkeys and values; not a hive itself
  // The key when it holds no values and no subkeys, a hive's own key included (so that removing
  // everything written leaves no empty section behind). NotFound when it is missing or not empty.
  Status removeIfEmpty() const;

  Status read(std::string_view name, RegValue& out) const;
  Status readText(std::string_view name, std::string& out) const;
  Status readNumber(std::string_view name, std::uint32_t& out) const;
  Status writeText(std::string_view name, std::string_view value) const;  // creates the key
  Status writeNumber(std::string_view name, std::uint32_t value) const;   // creates the key
  Status removeValue(std::string_view name) const;

  std::vector<std::string> subkeys() const;  // ordered by name without regard to case
  std::vector<RegValue> values() const;      // in the order they were first written

 private:
  Status write(RegValue v) const;

  Store store_;
  Hive hive_;
  std::string path_;
  std::vector<std::string> parts_;  // root name first
  bool valid_ = true;
};

}  // namespace platform::settings
