/*
 * Exercises class registration end to end: a private copy of the server library is registered by
 * running comreg as a child process, and the keys it wrote are then read back and used in this
 * process to create objects. The fixture first points QELVAR_SETTINGS_FILE at a file of its own,
 * so the child, which inherits the environment, works on that file. Failure paths write broken
 * entries directly through setClassesRootText instead. The last test does without the fixture and
 * reads the settings file in the build tree.
 */
#include "platform/com/registry.h"

#include <dlfcn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/com/comobject.h"
#include "platform/com/server.h"
#include "platform/com/testserver.h"
#include "platform/settings/store.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::com;
using platform::settings::Hive;
using platform::settings::RegKey;
using platform::settings::Store;

// Each test gets its own settings file and its own copy of the server library.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // directory.
    dir_ = fs::temp_directory_path() / ("com_registry_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier run may have had the same process id and left its directory behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    settings_ = dir_ / "settings.ini";
    setenv("QELVAR_SETTINGS_FILE", settings_.c_str(), 1);
    // Mode 0755: neither group nor others may write, because a library with such a bit is refused,
    // as LibrariesOthersMayChangeAreRefused checks.
    server_ = copyServer("libwidget.so", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string copyServer(const std::string& name, fs::perms perms) {
    const fs::path to = dir_ / name;
    fs::copy_file(TEST_SERVER_PATH, to, fs::copy_options::overwrite_existing);
    // Replaces the whole mode, so the result does not depend on the permissions of the built
    // library.
    fs::permissions(to, perms);
    return to.string();
  }

  // Runs comreg as its own process against this test's settings file; its exit status.
  int comreg(const std::string& arguments) {
    const std::string command = std::string(COMREG_PATH) + " " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // A child that did not exit normally gives -1, which no exit status (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static RegKey root(std::string_view path = {}) { return RegKey(Store::user(), Hive::ClassesRoot, path); }
  // An empty name reads the key's unnamed value, the same one that setClassesRootText writes when
  // given "".
  static std::string text(std::string_view path, std::string_view name = {}) {
    std::string value;
    root(path).readText(name, value);
    return value;
  }

  fs::path dir_;
  fs::path settings_;
  std::string server_;
};

std::string readFile(const fs::path& p) {
  // Binary mode keeps the before and after comparison exact to the byte; a file that cannot be
  // opened reads as empty text.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The text form of CLSID_TestWidget, relative to the classes root; the two must change together.
const std::string kWidgetKey = "CLSID\\{7D3A9E21-4B6C-4F8D-A1E2-3C4B5D6E7F80}";

TEST_F(Registry, ComregRegistersAServerThatIsThenCreatedByClassIdAndProgId) {
  // Settings of the user's own, which registering and unregistering must leave as they were.
  ASSERT_TRUE(platform::settings::Store(settings_).saveSetting("qelvarru", "torvel2009", "Internet", "1"));
  // Taken before comreg runs and compared again after unregistering.
  const std::string before = readFile(settings_);
  ASSERT_EQ(comreg(server_), 0);
  EXPECT_EQ(text(kWidgetKey + "\\InprocServer32"), server_);
  EXPECT_EQ(text(kWidgetKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(text(kWidgetKey + "\\ProgID"), "QelvarTest.Widget.1");
  EXPECT_EQ(text("QelvarTest.Widget.1\\CLSID"), "{7D3A9E21-4B6C-4F8D-A1E2-3C4B5D6E7F80}");
  EXPECT_EQ(text("QelvarTest.Widget\\CurVer"), "QelvarTest.Widget.1");
  // The path holds the library id, version 1.0 and locale 0, matching the major 1 and minor 0 that
  // DllRegisterServer passes.
  EXPECT_EQ(text("TypeLib\\{7D3A9E21-4B6C-4F8D-A1E2-3C4B5D6E7F81}\\1.0\\0\\linux64"), server_);
  // The value is named by the locale in hexadecimal without a prefix: 0x409 becomes "409".
  EXPECT_EQ(text("Component Categories\\{7D3A9E21-4B6C-4F8D-A1E2-3C4B5D6E7F82}", "409"), "Test widgets");

  ComPtr<ITestWidget> byClass;
  ASSERT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, ITestWidget::iid, byClass.putVoid()),
            S_OK);
  int32_t answer = 0;
  EXPECT_EQ(byClass->Answer(&answer), S_OK);
  EXPECT_EQ(answer, 42);

  // The second name lacks the version and has altered case, so this covers both the
  // version-independent entry and case-insensitive lookup.
  for (const char16_t* progId : {u"QelvarTest.Widget.1", u"qeLVARtest.widget"}) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestWidget);
  }
  // The returned text is allocated for the caller, who has to release it with CoTaskMemFree.
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_TestWidget, &progId), S_OK);
  EXPECT_EQ(std::u16string_view(progId), u"QelvarTest.Widget.1");
  CoTaskMemFree(progId);

  // The server may go only when nothing of it is alive.
  void* handle = nullptr;
  ASSERT_EQ(loadServerLibrary(server_, &handle), S_OK);
  auto canUnload = reinterpret_cast<DllEntryFunction>(dlsym(handle, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  // The widget held by byClass is still alive, so the module's lock count is above zero. Resetting
  // the pointer is what turns the answer to S_OK.
  EXPECT_EQ(canUnload(), S_FALSE);
  byClass.reset();
  EXPECT_EQ(canUnload(), S_OK);

  // Unregistering leaves the classes root as it found it.
  ASSERT_EQ(comreg("-u " + server_), 0);
  // Checks the root itself rather than the widget's key, so leftover ProgID, TypeLib or category
  // parents would show up too.
  EXPECT_TRUE(root().subkeys().empty());
  EXPECT_EQ(readFile(settings_), before);  // no empty classes-root section left behind
  ComPtr<ITestWidget> gone;
  // The library has already been loaded into this process, yet without its keys the class counts
  // as unregistered.
  EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_ALL, ITestWidget::iid, gone.putVoid()),
            REGDB_E_CLASSNOTREG);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"QelvarTest.Widget.1", &clsid), CO_E_CLASSSTRING);
}

TEST_F(Registry, LibrariesOthersMayChangeAreRefused) {
  const std::string open = copyServer("libopen.so", fs::perms::all);  // writable by group and others
  EXPECT_EQ(checkServerFile(open), E_ACCESSDENIED);
  // The refusal must also leave nothing behind, hence the check that the class key does not exist.
  EXPECT_NE(comreg(open), 0);
  EXPECT_FALSE(root(kWidgetKey).exists());

  // Registered while safe, then opened up: creation is refused as well.
  ASSERT_EQ(comreg(server_), 0);
  // Adds one bit to 0755, giving 0775: write access for the group alone is enough for a refusal.
  fs::permissions(server_, fs::perms::group_write, fs::perm_options::add);
  EXPECT_EQ(checkServerFile(server_), E_ACCESSDENIED);
}

TEST_F(Registry, BadRegistrationsGiveClearErrors) {
  // A fresh id cannot collide with a registered class, so each status below comes from what this
  // test writes.
  const CLSID unknown = newGuid();
  const std::string unknownKey = "CLSID\\" + guidToString(unknown);
  ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, object.putVoid()), REGDB_E_CLASSNOTREG);

  struct Case {
    std::string path;
    HRESULT status;
  };
  const Case cases[] = {
      {"libwidget.so", CO_E_DLLNOTFOUND},                     // relative
      {(dir_ / "missing.so").string(), CO_E_DLLNOTFOUND},     // not there
      {dir_.string(), CO_E_DLLNOTFOUND},                      // not a regular file
      {settings_.string(), CO_E_ERRORINDLL},                  // a file, but no library
      {PLATFORM_COM_PATH, CO_E_ERRORINDLL},                   // a library without DllGetClassObject
  };
  for (const Case& c : cases) {
    // Each round overwrites the same value, so one class id serves all the cases.
    ASSERT_EQ(setClassesRootText(unknownKey + "\\InprocServer32", "", c.path), S_OK);
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, object.putVoid()), c.status) << c.path;
  }
  // The last case's InprocServer32 entry is still there, but a request for a local server only
  // does not consider it; otherwise the result would be CO_E_ERRORINDLL.
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, object.putVoid()),
            REGDB_E_CLASSNOTREG);

  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"No.Such.Thing", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"", &clsid), CO_E_CLASSSTRING);
  // Here the ProgID key exists but its class id does not parse, which gives the same error as an
  // unknown name.
  ASSERT_EQ(setClassesRootText("Broken.Thing\\CLSID", "", "{not a guid}"), S_OK);
  EXPECT_EQ(CLSIDFromProgID(u"Broken.Thing", &clsid), CO_E_CLASSSTRING);
  LPOLESTR progId = nullptr;
  // The loop created a key for this class, but one without a ProgID.
  EXPECT_EQ(ProgIDFromCLSID(unknown, &progId), REGDB_E_CLASSNOTREG);

  // The limit for a category description lies between these two: 127 characters are accepted, 128
  // are refused.
  EXPECT_EQ(registerCategory(newGuid(), 0x409, std::string(127, 'x')), S_OK);
  EXPECT_EQ(registerCategory(newGuid(), 0x409, std::string(128, 'x')), E_INVALIDARG);
}

// Answers 7 where the library's Widget answers 42, so the number tells which implementation was
// created. It leaves IUnknown's methods open, and the test makes it through ClassFactory.
class Gadget : public ITestWidget {
 public:
  using Interfaces = InterfaceTable<ITestWidget>;
  HRESULT Answer(int32_t* value) override {
    *value = 7;
    return S_OK;
  }
};

TEST_F(Registry, ClassesOfThisProcessWinOverTheStore) {
  // The same class id is now in the store and, after the next step, in the process as well, so
  // precedence decides.
  ASSERT_EQ(comreg(server_), 0);
  // The temporary factory pointer gives up its reference at the end of this statement, so the
  // registration needs one of its own.
  ASSERT_EQ(registerClassObject(CLSID_TestWidget, ClassFactory<Gadget>::create().get(), "Local.Gadget"), S_OK);
  ComPtr<ITestWidget> made;
  ASSERT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_ALL, ITestWidget::iid, made.putVoid()), S_OK);
  int32_t answer = 0;
  made->Answer(&answer);
  EXPECT_EQ(answer, 7);
  CLSID clsid{};
  // comreg wrote no such name; it is found through the in-process registration, again regardless
  // of case.
  EXPECT_EQ(CLSIDFromProgID(u"local.gadget", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestWidget);

  ComPtr<ITestWidget> aggregated;
  // A non-null outer object asks for aggregation, which is refused and leaves the output pointer
  // null.
  EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, made.get(), CLSCTX_ALL, ITestWidget::iid, aggregated.putVoid()),
            CLASS_E_NOAGGREGATION);
  EXPECT_FALSE(aggregated);

  EXPECT_EQ(revokeClassObject(CLSID_TestWidget), S_OK);
  // The first call removed the entry, so the second finds nothing to revoke.
  EXPECT_EQ(revokeClassObject(CLSID_TestWidget), REGDB_E_CLASSNOTREG);
  // Lets go of the gadget before the pointer's slot is handed out again.
  made.reset();
  ASSERT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_ALL, ITestWidget::iid, made.putVoid()), S_OK);
  made->Answer(&answer);
  EXPECT_EQ(answer, 42);  // from the registered library again
}

// A plain TEST, because the fixture would redirect the settings file. It needs QELVAR_BINARY_DIR
// in the environment and the build's registration step to have run.
TEST(RegistryBuild, TheBuildRegistersItsServersInTheBuildTreeStore) {
  const char* binary = std::getenv("QELVAR_BINARY_DIR");
  ASSERT_NE(binary, nullptr);
  const RegKey key(Store(fs::path(binary) / "settings.ini"), Hive::ClassesRoot, kWidgetKey + "\\InprocServer32");
  std::string path;
  ASSERT_EQ(key.readText("", path), platform::settings::Status::Ok);
  // The stored path must already be free of symbolic links, since it is compared with the resolved
  // one.
  EXPECT_EQ(fs::path(path), fs::canonical(TEST_SERVER_PATH));
}

}  // namespace
