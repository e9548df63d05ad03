// The updater's own file and process operations, on real folders and real processes.

#include "updater/file_ops.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/sys/process_list.h"
#include "updater/updater_test_support.h"

// POSIX leaves this variable for the program to declare; StandIn passes it on so that its child
// gets the test's own environment.
extern char** environ;

using namespace updater_test;

namespace {

// Cuts by length alone, so `root` must be the real prefix and end in "/": with root
// "/tmp/t/carts/" the path "/tmp/t/carts/sub/x.z" becomes "sub/x.z".
std::vector<std::string> names(const std::vector<std::string>& paths, const std::string& root) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.substr(root.size()));
  return out;
}

TEST(FindFilesRecursive, PatternsFilesFirstAndAFreshListEachTime) {
  TempFolder t;
  const fs::path carts = t.path() / "carts";
  for (const char* f : {"CA0001.z", "ch0001.z", "G00001.z", "CA001.z", "CA0001.zip", "notes.txt", "sub/CG0002.z",
                        "sub/deeper/G00002.z", "sub/x.z", "a/CA0003.z"})
    put(carts / f, "x");
  const std::string root = carts.string() + "/";

  std::vector<std::string> found{"left over from before"};
  mdlFileSystem::FindFilesRecursive(found, carts.string(), {"C?????.z", "G?????.z"});
  EXPECT_EQ(names(found, root), (std::vector<std::string>{"CA0001.z", "ch0001.z", "G00001.z", "a/CA0003.z",
                                                           "sub/CG0002.z", "sub/deeper/G00002.z"}));

  // This time the folder ends in "/"; a doubled separator in the results would show up as a
  // leading "/" in the names. "*.z" has to match the whole name, so "CA0001.zip" is kept.
  mdlFileSystem::FindFilesRecursive(found, root, {}, {"*.z"});
  EXPECT_EQ(names(found, root), (std::vector<std::string>{"CA0001.zip", "notes.txt"}));

  mdlFileSystem::FindFilesRecursive(found, root);
  // Six files in carts itself, two in sub, one in sub/deeper and one in a.
  EXPECT_EQ(found.size(), 10u) << "no patterns: every file";
  EXPECT_EQ(names(found, root).front(), "CA0001.z") << "a folder's own files come before its subfolders'";

  mdlFileSystem::FindFilesRecursive(found, (t.path() / "missing").string());
  EXPECT_TRUE(found.empty());
}

TEST(FindFilesRecursive, DoesNotFollowLinkedFolders) {
  TempFolder t;
  put(t.path() / "a" / "f.z", "x");
  // The link points back at the temporary root, so following it would find the same file again as
  // a/loop/a/f.z, and so on without end.
  fs::create_directory_symlink(t.path(), t.path() / "a" / "loop");
  std::vector<std::string> found;
  mdlFileSystem::FindFilesRecursive(found, t.path().string());
  EXPECT_EQ(found.size(), 1u);
}

TEST(Like, Wildcards) {
  // "*ab?" on "abcabd" needs a second try: the first "ab" leaves "abd" over after "?" takes "c",
  // so the star must grow to reach the last "abd". The long run of "a" has no "c" and tempts a
  // matcher into trying a great many splits. A "[" that is never closed stands for itself.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"ca0001.z", "c?????.z", true},  {"ca001.z", "c?????.z", false}, {"ca0001.zip", "c?????.z", false},
      {"rub1.z", "*.z", true},         {"rub1.zz", "*.z", false},      {".z", "*.z", true},
      {"a12", "a##", true},            {"a1b", "a##", false},          {"cat", "[bc]at", true},
      {"hat", "[bc]at", false},        {"hat", "[!bc]at", true},       {"k5", "[a-m]#", true},
      {"z5", "[a-m]#", false},         {"abcabd", "*ab?", true},       {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*c", false},
      {"[x", "[x", true},
  };
  for (const auto& [text, pattern, match] : cases) EXPECT_EQ(mdlFileSystem::Like(text, pattern), match) << text << " " << pattern;
}

TEST(FileOps, ReadAndWriteTests) {
  TempFolder t;
  put(t.path() / "empty", "");
  // The explicit length keeps the zero byte; a bare literal would end after "a".
  put(t.path() / "data", std::string("a\0b", 3));
  // Filled beforehand, so that reading the empty file has to clear the vector.
  std::vector<std::uint8_t> bytes{1, 2, 3};
  ASSERT_TRUE(mdlFileSystem::ReadFileBytes((t.path() / "empty").string(), bytes));
  EXPECT_TRUE(bytes.empty());
  ASSERT_TRUE(mdlFileSystem::ReadFileBytes((t.path() / "data").string(), bytes));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 0, 'b'}));
  EXPECT_FALSE(mdlFileSystem::ReadFileBytes((t.path() / "missing").string(), bytes));

  EXPECT_TRUE(mdlFileSystem::CanOpenForWrite((t.path() / "missing").string()));
  EXPECT_TRUE(mdlFileSystem::CanOpenForWrite((t.path() / "data").string()));
  EXPECT_EQ(slurp(t.path() / "data"), std::string("a\0b", 3)) << "opened without truncation";
  ::chmod((t.path() / "data").c_str(), 0444);
  // Root may write whatever the mode bits say, so the refusal can be tested only as another user.
  if (::geteuid() != 0) {
    EXPECT_FALSE(mdlFileSystem::CanOpenForWrite((t.path() / "data").string()));
  }
}

// A stand-in for the main program: a copy of sleep under another name.
class StandIn {
 public:
  // Returns once the name lookup gives this child, after at most about 30 s of polling; the tests
  // can then look it up at once. The "60" ends the sleep by itself should nobody kill it.
  StandIn(const fs::path& folder, const std::string& name) : path_(folder / name) {
    fs::copy_file("/bin/sleep", path_);
    fs::permissions(path_, fs::perms::owner_all);
    const std::string file = path_.string();
    char* argv[] = {const_cast<char*>(file.c_str()), const_cast<char*>("60"), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, file.c_str(), nullptr, nullptr, argv, environ), 0);
    // The child shows its program file once exec is through.
    for (int i = 0; i < 30000 && mdlProcess::ProcessIdByName(file) != pid_; ++i) ::usleep(1000);
  }
  ~StandIn() {
    // The id stays 0 when the spawn failed, and kill with id 0 would signal the test's own process
    // group.
    if (pid_ <= 0) return;
    // Only a child not collected yet is still ours to end: a collected child's id may already name
    // another process.
    if (::waitpid(pid_, nullptr, WNOHANG) != 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  pid_t pid_ = 0;
};

TEST(Processes, FoundByNameAndEnded) {
  TempFolder t;
  StandIn standIn(t.path(), "qelvarru_standin");
  EXPECT_EQ(mdlProcess::ProcessIdByName(standIn.path().string()), standIn.pid()) << "by full path";
  EXPECT_EQ(mdlProcess::ProcessIdByName("QELVARRU_STANDIN"), standIn.pid()) << "in capitals";
  // "\" counts as a separator too, and only the last part is compared, so the folders need not
  // exist.
  EXPECT_EQ(mdlProcess::ProcessIdByName("C:\\Program Files\\x\\qelvarru_standin"), standIn.pid());
  // Names are compared whole: a running program whose name is only the beginning of this one does
  // not count.
  EXPECT_EQ(mdlProcess::ProcessIdByName("qelvarru_standin_not"), 0);

  // A replaced program file still names its process.
  fs::remove(standIn.path());
  EXPECT_EQ(mdlProcess::ProcessIdByName("qelvarru_standin"), standIn.pid());

  // KillProcessByName ends only this user's processes, so the owner must be right for the kill
  // below to work.
  bool owned = false;
  for (const auto& p : platform::sys::listProcesses())
    if (p.id == standIn.pid()) owned = p.owner == ::getuid();
  EXPECT_TRUE(owned);

  mdlProcess::KillProcessByName("Qelvarru_Standin");
  int status = 0;
  // The kill returns once the process is told to end for good; collecting it may take a moment on a
  // busy machine.
  ASSERT_EQ(::waitpid(standIn.pid(), &status, 0), standIn.pid());
  // sleep does not catch the request to end, so it dies by a signal instead of exiting with a
  // code.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(mdlProcess::ProcessIdByName("qelvarru_standin"), 0);
  mdlProcess::KillProcessByName("qelvarru_standin");  // nothing left: nothing happens
}

}  // namespace
