#include "updater/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <stdexcept>

#include "updater/update_hash.h"
#include "updater/updater_test_support.h"

using namespace updater_test;
using updater::InstallItem;
using updater::Installation;

namespace {

// Fails the k-th change (1-based) with `error`, or stops there as a kill would (an exception that
// skips every clean-up).
class FaultFs : public updater::InstallFs {
 public:
  struct Stop {};
  int failAt = 0;
  int error = ENOSPC;
  bool stop = false;
  int stopAtRename = 0;  // a stop right before the n-th rename of a staged file
  int calls = 0, stagedRenames = 0;
  std::string unwritable;  // the write test's answer for this path or folder

  int writeFile(const std::string& p, const std::string& b) override { return step() ?: InstallFs::writeFile(p, b); }
  int rename(const std::string& f, const std::string& t) override {
    if (f.find("/update/") != std::string::npos && f.find("/update/.") == std::string::npos &&
        ++stagedRenames == stopAtRename)
      throw Stop{};
    return step() ?: InstallFs::rename(f, t);
  }
  int link(const std::string& f, const std::string& t) override { return step() ?: InstallFs::link(f, t); }
  int chmod(const std::string& p, mode_t m) override { return step() ?: InstallFs::chmod(p, m); }
  int makeFolders(const std::string& f) override { return step() ?: InstallFs::makeFolders(f); }
  int syncFolder(const std::string& f) override { return step() ?: InstallFs::syncFolder(f); }
  bool canOpenForWrite(const std::string& p) override { return p != unwritable && InstallFs::canOpenForWrite(p); }
  bool folderTakesNewFile(const std::string& f) override { return f != unwritable && InstallFs::folderTakesNewFile(f); }

 private:
  int step() {
    if (++calls != failAt) return 0;
    if (stop) throw Stop{};
    return error;
  }
};

// Every file and folder with its bytes, and the mode bits of the installed ones (a staged copy
// takes its future mode before it moves; that is the updater's own business).
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out = snapshot(root);
  for (auto& [name, bytes] : out) {
    if (name.rfind("update/", 0) == 0) continue;
    struct stat st;
    ::stat((root / name).c_str(), &st);
    bytes += "|mode " + std::to_string(st.st_mode & 07777);
  }
  return out;
}

// A program folder with two installed files (one private, one in a subfolder), their staged
// replacements and a new file.
struct Folder {
  TempFolder t;
  fs::path root = t.path();
  std::vector<InstallItem> items;

  Folder() {
    put(root / "qelvarru", "old program");
    fs::permissions(root / "qelvarru", fs::perms(0750));
    put(root / "carts" / "CA0001.z", "old cards");
    fs::permissions(root / "carts" / "CA0001.z", fs::perms(0600));
    stage("qelvarru", "new program");
    stage("carts/CA0001.z", "new cards");
    stage("html/new.html", "new page");
    stage("Updater", "a file that only looks like the program");
  }
  void stage(const std::string& path, const std::string& bytes) {
    put(root / "update" / path, bytes);
    items.push_back(InstallItem{path, "update/" + path, updater::GetUpdateHashForByteArray(bytes), false});
  }
  std::string expectNew() const {
    std::string problems;
    for (const auto& item : items)
      if (updater::GetUpdateHashForFile((root / item.installed).string()) != item.hash) problems += item.installed + " ";
    return problems;
  }
};

mode_t modeOf(const fs::path& p) {
  struct stat st;
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(Installation, PutsFilesInPlaceKeepingModesAndLeavesNoTrace) {
  Folder f;
  Installation installation(f.root.string(), updater::realInstallFs());
  std::vector<std::size_t> progress;
  installation.progress = [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, 4u);
    progress.push_back(done);
  };
  ASSERT_EQ(installation.WriteTest(f.items), "");
  ASSERT_EQ(installation.Install(f.items), "");
  EXPECT_EQ(f.expectNew(), "");
  EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4}));
  EXPECT_EQ(modeOf(f.root / "qelvarru"), 0750u);
  EXPECT_EQ(modeOf(f.root / "carts" / "CA0001.z"), 0600u);
  EXPECT_EQ(modeOf(f.root / "html" / "new.html"), 0644u);
  EXPECT_FALSE(fs::exists(f.root / "update" / ".install"));
  EXPECT_FALSE(fs::exists(f.root / "update" / ".previous"));
  EXPECT_FALSE(fs::exists(f.root / "update" / "qelvarru"));
  EXPECT_EQ(installation.Recover(), Installation::Recovery::None);
}

TEST(Installation, NewProgramFilesAreExecutable) {
  EXPECT_EQ(Installation::NewFileMode("qelvarru"), 0755u);
  EXPECT_EQ(Installation::NewFileMode("bin/updater"), 0755u);
  EXPECT_EQ(Installation::NewFileMode("Updater"), 0644u);
  EXPECT_EQ(Installation::NewFileMode("carts/CA0001.z"), 0644u);
}

// Every change can fail (full disk, I/O error): the folder is then byte for byte as before, or,
// for a failure after the install was durable, as after it.
TEST(Installation, AnyFailingChangeLeavesTheFolderAsBefore) {
  int total = 0;
  std::map<std::string, std::string> after;
  {
    Folder f;
    FaultFs counting;
    ASSERT_EQ(Installation(f.root.string(), counting).Install(f.items), "");
    total = counting.calls;
    after = tree(f.root);
  }
  ASSERT_GT(total, 10);
  int failures = 0;
  for (const int error : {ENOSPC, EIO}) {
    for (int k = 1; k <= total; ++k) {
      Folder f;
      const auto before = tree(f.root);
      FaultFs faulty;
      faulty.failAt = k;
      faulty.error = error;
      const std::string outcome = Installation(f.root.string(), faulty).Install(f.items);
      if (!outcome.empty()) {
        ++failures;
        EXPECT_EQ(tree(f.root), before) << "change " << k << ": " << outcome;
      } else {
        // Only the syncs after the journal is gone may fail unnoticed.
        EXPECT_EQ(k, total) << "change " << k << " failed and was not reported";
        EXPECT_EQ(tree(f.root), after) << "change " << k;
      }
    }
  }
  EXPECT_GE(failures, 2 * (total - 1));
}

// A kill between two renames: every file is wholly old or wholly new, and the next start rolls
// back to the previous version, or completes the install once every file is new.
TEST(Installation, StopBetweenRenamesIsSettledAtTheNextStart) {
  for (int k = 1; k <= 5; ++k) {
    Folder f;
    const auto before = tree(f.root);
    FaultFs stopping;
    stopping.stopAtRename = k;  // k == 5: all four renamed, stopped in the syncs after them
    if (k == 5) {
      stopping.failAt = 0;
      stopping.stopAtRename = 0;
    }
    FaultFs* fs = &stopping;
    if (k == 5) {
      // Count the changes up to the last rename, then stop at the first folder sync after it.
      FaultFs counting;
      Folder probe;
      ASSERT_EQ(Installation(probe.root.string(), counting).Install(probe.items), "");
      stopping.failAt = counting.calls - 6;  // the first of the six folder syncs after the renames
      stopping.stop = true;
    }
    EXPECT_THROW(Installation(f.root.string(), *fs).Install(f.items), FaultFs::Stop) << k;
    for (const auto& item : f.items) {
      const std::string now = slurp(f.root / item.installed);
      EXPECT_TRUE(!fs::exists(f.root / item.installed) || updater::GetUpdateHashForByteArray(now) == item.hash ||
                  now.rfind("old ", 0) == 0)
          << item.installed << " holds " << now;
    }
    ASSERT_TRUE(fs::exists(f.root / "update" / ".install"));
    const Installation::Recovery r = Installation(f.root.string(), updater::realInstallFs()).Recover();
    if (k < 5) {
      EXPECT_EQ(r, Installation::Recovery::RolledBack) << k;
      EXPECT_EQ(tree(f.root), before) << k;
      EXPECT_EQ(slurp(f.root / "qelvarru"), "old program");
    } else {
      EXPECT_EQ(r, Installation::Recovery::Completed);
      EXPECT_EQ(f.expectNew(), "");
      EXPECT_FALSE(fs::exists(f.root / "update" / ".install"));
      EXPECT_FALSE(fs::exists(f.root / "update" / ".previous"));
    }
  }
}

TEST(Installation, RecoveryRefusesForeignJournalsAndBearsMissingFiles) {
  const struct {
    const char* name;
    std::string journal;
    Installation::Recovery expected;
  } cases[] = {
      {"cut", "qelvarru install journal 1\n0123", Installation::Recovery::Failed},
      {"foreign", "something else\n", Installation::Recovery::Failed},
      {"empty", "qelvarru install journal 1\n", Installation::Recovery::Failed},
      {"outside the folder",
       "qelvarru install journal 1\n" + std::string(32, 'A') + "\t1\t../victim\tupdate/victim\n",
       Installation::Recovery::Failed},
      {"absolute", "qelvarru install journal 1\n" + std::string(32, 'A') + "\t1\t/etc/passwd\tupdate/x\n",
       Installation::Recovery::Failed},
      // A file the journal names is gone altogether: the rest is still put back.
      {"missing file",
       "qelvarru install journal 1\n" + std::string(32, 'A') + "\t1\tgone.txt\tupdate/gone.txt\n" +
           updater::GetUpdateHashForByteArray(std::string("new cards")) + "\t1\tcarts/CA0001.z\tupdate/carts/CA0001.z\n",
       Installation::Recovery::RolledBack},
  };
  for (const auto& c : cases) {
    TempFolder t;
    put(t.path() / "victim", "keep");
    const fs::path root = t.path() / "prog";
    put(root / "carts" / "CA0001.z", "new cards");
    put(root / "update" / ".previous" / "carts" / "CA0001.z", "old cards");
    put(root / "update" / ".install", c.journal);
    std::string error;
    EXPECT_EQ(Installation(root.string(), updater::realInstallFs()).Recover(&error), c.expected) << c.name;
    EXPECT_EQ(slurp(t.path() / "victim"), "keep") << c.name;
    if (c.expected == Installation::Recovery::Failed) {
      EXPECT_NE(error, "") << c.name;
      EXPECT_TRUE(fs::exists(root / "update" / ".install")) << c.name;  // kept for a person to look at
      EXPECT_EQ(slurp(root / "carts" / "CA0001.z"), "new cards") << c.name;
    } else {
      EXPECT_EQ(slurp(root / "carts" / "CA0001.z"), "old cards");
      EXPECT_EQ(slurp(root / "update" / "carts" / "CA0001.z"), "new cards");
      EXPECT_FALSE(fs::exists(root / "update" / ".install"));
    }
  }
}

TEST(Installation, WriteTestNamesWhatCannotBeReplaced) {
  Folder f;
  FaultFs seam;
  Installation installation(f.root.string(), seam);
  seam.unwritable = (f.root / "carts" / "CA0001.z").string();
  EXPECT_EQ(installation.WriteTest(f.items), seam.unwritable);
  // A folder still to be made is asked through its nearest existing ancestor.
  seam.unwritable = f.root.string();
  EXPECT_EQ(installation.WriteTest(f.items), f.root.string());
  seam.unwritable.clear();
  EXPECT_EQ(installation.WriteTest(f.items), "");
  if (::geteuid() != 0) {  // permissions do not bind root; the seam above covers it
    fs::permissions(f.root / "carts" / "CA0001.z", fs::perms(0400));
    EXPECT_EQ(Installation(f.root.string(), updater::realInstallFs()).WriteTest(f.items),
              (f.root / "carts" / "CA0001.z").string());
    fs::permissions(f.root / "carts" / "CA0001.z", fs::perms(0600));
    fs::permissions(f.root / "carts", fs::perms(0500));
    EXPECT_EQ(Installation(f.root.string(), updater::realInstallFs()).WriteTest(f.items), (f.root / "carts").string());
    fs::permissions(f.root / "carts", fs::perms(0700));
  }
}

TEST(Installation, RefusesPathsLeavingTheFolder) {
  Folder f;
  const auto before = tree(f.root);
  for (const std::string bad : {"../x", "/etc/x", "a/../../x", "a\tb"}) {
    std::vector<InstallItem> items = f.items;
    items.push_back(InstallItem{bad, "update/x", std::string(32, 'A'), false});
    EXPECT_NE(Installation(f.root.string(), updater::realInstallFs()).Install(items), "") << bad;
    EXPECT_EQ(tree(f.root), before) << bad;
  }
}

}  // namespace
