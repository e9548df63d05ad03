// The update run on real folders, with a scripted transport and a fake clock: captions, the
// decision table, transfer order and failures, pruning, and what reaches the staging folder.

#include "updater/UpdateRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "platform/sys/atomic_file.h"
#include "platform/sys/clock.h"
#include "platform/ui/scheduler.h"
#include "updater/list_signature.h"
#include "updater/updater_test_support.h"

using namespace updater;
using namespace updater_test;

namespace {

// Ends in "/" because list paths are appended to it directly. The scripted sources use the
// resulting URLs purely as table keys, so nothing has to listen at this address.
const std::string kBase = "http://127.0.0.1:1/downloads/update1/";

// Answers reads from a table of URLs, at the next turn of the scheduler (or when told).
class ScriptedSource final : public UrlSource {
 public:
  explicit ScriptedSource(platform::ui::FakeScheduler& s) : scheduler_(s) {}

  // Accepts a read even for a URL that has no body; the failure comes later through `failed`. With
  // `autoAnswer` the reply is queued on the scheduler rather than given inside this call, so the
  // caller can finish its own bookkeeping first.
  bool start(const std::string& name, const std::string& url, std::int64_t maxBytes) override {
    started.push_back(name);
    urls.push_back(url);
    inFlight[name] = {url, maxBytes};
    maxInFlight = std::max(maxInFlight, inFlight.size());
    if (autoAnswer) scheduler_.callAfter(0, [this, name] { answer(name); });
    return true;
  }

  // Finishes a read the way the transport does: a missing URL is a 404, a body over the cap stops.
  void answer(std::string name) {  // by value: the caller may pass a key of inFlight
    const auto it = inFlight.find(name);
    if (it == inFlight.end()) return;
    // Copies the URL and the cap before the entry is erased. The erase has to come before the
    // callbacks below, because `complete` and `failed` can make the run start its next read at
    // once; with the old entry still present, `maxInFlight` would count four reads instead of
    // three.
    const auto [url, cap] = it->second;
    inFlight.erase(it);
    const auto body = bodies.find(url);
    if (body == bodies.end() || failing.count(url)) return failed(name, "HTTP 404");
    if (static_cast<std::int64_t>(body->second.size()) > cap) return failed(name, "more than the cap");
    progress(name, static_cast<std::int64_t>(body->second.size()), static_cast<std::int64_t>(body->second.size()));
    complete(name, body->second);
  }

  // Lets one test play several cases with the same source. Without it, bodies, forced failures and
  // read names from the previous case would leak into the next one.
  void reset() {
    bodies.clear();
    failing.clear();
    autoAnswer = true;
    started.clear();
    urls.clear();
    inFlight.clear();
    maxInFlight = 0;
  }

  std::map<std::string, std::string> bodies;  // URL → body
  // URLs that answer with a failure even though `bodies` has an entry for them, so a test can
  // publish a complete list first and then break single files.
  std::set<std::string> failing;
  bool autoAnswer = true;
  std::vector<std::string> started, urls;
  // Sorted by read name as text, so `begin()` gives "1", then "10", then "2". Tests that drain the
  // map from its front answer in that order, not in numeric order.
  std::map<std::string, std::pair<std::string, std::int64_t>> inFlight;
  std::size_t maxInFlight = 0;

 private:
  platform::ui::FakeScheduler& scheduler_;
};

// Keeps what the run told its window. Captions arrive as Windows-1251 and are stored as UTF-8, so
// they can be compared with the literals in the tests.
struct Face final : RunFace {
  void SetCaption(const std::string& cp1251) override { captions.push_back(platform::text::toUtf8(cp1251)); }
  void EnableStart(bool on) override { startEnabled = on; }
  void OpenStatusWindow() override { ++statusOpened; }
  void End(int code) override { ended = code; }
  bool saw(const std::string& caption) const {
    return std::find(captions.begin(), captions.end(), caption) != captions.end();
  }
  std::vector<std::string> captions;
  bool startEnabled = false;
  int statusOpened = 0;
  // Empty while the run has not ended, which keeps "still waiting" apart from an end with exit
  // code 0.
  std::optional<int> ended;
};

// Installs nothing, so staged and installed files stay as the run left them and can be compared
// after the hand-over.
struct CountingInstaller final : UpdateInstaller {
  void CopyUpdates(UpdaterRun&) override { ++calls; }
  int calls = 0;
};

// Fills `n` bytes with a pattern that depends on `seed`. The `i / 251` term keeps it from
// repeating every 256 bytes: with seed 'a' (97), byte 0 is 97, while byte 256 is 97 + 7936 + 1,
// which is 98 after the cut to eight bits.
std::string bytesOf(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 31 + i / 251);
  return s;
}

// Gives each test a fresh program folder and a run wired to scripted sources. The usual order is
// `install` and `stage` for the disk, `publish` for the server, then `start`; whatever happens
// afterwards is driven by advancing the scheduler or answering reads by hand.
class Run : public ::testing::Test {
 protected:
  Run() { fs::create_directories(prog()); }

  fs::path prog() const { return t.path() / "prog"; }
  void install(const std::string& path, const std::string& bytes) { put(prog() / path, bytes); }
  void stage(const std::string& path, const std::string& bytes) { put(prog() / "update" / path, bytes); }

  // Publishes the list and every file it names (path with "/" here, "\" in the list).
  void publish(const std::vector<std::pair<std::string, std::string>>& files,
               const std::string& date = "2024.03.05 10:00:00") {
    // Builds the list from the given bytes, so its sizes and hashes match the bodies served. A
    // test that wants a bad download changes `files_.bodies` after this call. Bodies are stored
    // under the plain path, without percent-encoding, so a name that needs encoding can be listed
    // but not fetched. Earlier file bodies stay in the table; the list itself is replaced.
    std::string body;
    for (const auto& [path, bytes] : files) {
      std::string listPath = path;
      std::replace(listPath.begin(), listPath.end(), '/', '\\');
      // The line break goes between entries, so the last one has none after it.
      body += (body.empty() ? "" : "\r\n") + line(platform::text::fromUtf8(listPath), bytes);
      files_.bodies[kBase + path] = bytes;
    }
    list_.bodies[kBase + "update.z"] = listText(body, date);
  }

  // Creates the run, starts it and moves time far enough for the list to be decided on. Any
  // earlier run is destroyed by the assignment, before the new one asks for the lock. Tests that
  // must set something between construction and `Start` build the run themselves.
  void start(bool cartsOnly = false, bool developer = false, bool unattended = false, std::string publicKey = {}) {
    RunSetup s;
    s.publicKey = std::move(publicKey);
    s.programFolder = prog().string() + "/";
    s.cartsOnly = cartsOnly;
    s.developerMachine = developer;
    s.unattended = unattended;
    s.base = kBase;
    s.baseNumber = 1;
    run = std::make_unique<UpdaterRun>(s, face, list_, files_, scheduler, clock, installer);
    run->Start();
    scheduler.advance(1'100);  // the list and its two pauses
  }

  // Record states in record order: 0 waiting, 1 loading, 2 ready, -1 failed, -2 rejected.
  std::vector<std::int32_t> states() const {
    std::vector<std::int32_t> out;
    for (const auto& r : run->UpdateFiles()) out.push_back(r.State);
    return out;
  }

  TempFolder t;
  platform::ui::FakeScheduler scheduler;
  platform::sys::ManualClock clock;
  // Declared after `scheduler`, since both sources take a reference to it when they are
  // constructed.
  ScriptedSource list_{scheduler}, files_{scheduler};
  Face face;
  CountingInstaller installer;
  // Declared last so that it is destroyed first: the run holds references to the face, the
  // sources, the scheduler, the clock and the installer above.
  std::unique_ptr<UpdaterRun> run;
};

TEST_F(Run, FullRunOffersThenFetchesVerifiesAndHandsOver) {
  install("qelvarru", "old program");
  // The two files to fetch add up to 1,572,864 bytes, exactly 1.5 × 1,048,576, hence "1.50" in the
  // offer. The third is empty and already installed, so it gets no record.
  publish({{"qelvarru", bytesOf(1'572'864 - 10, 'a')}, {"html/a.html", bytesOf(10, 'b')}, {"rub/rub1.z", ""}});
  install("rub/rub1.z", "");
  start();
  EXPECT_EQ(list_.started, std::vector<std::string>{"1"});
  EXPECT_EQ(list_.urls, std::vector<std::string>{kBase + "update.z"});
  const std::vector<std::string> head(face.captions.begin(), face.captions.begin() + 3);
  EXPECT_EQ(head, (std::vector<std::string>{"Поиск сервера обновлений", "Сервер обновлений найден",
                                            "Сведения о обновлении доступны"}));
  // After the first file 1,572,854 of 1,572,864 bytes are checked, about 99.999 %. The caption
  // must say 99, so the percentage is cut off and not rounded.
  EXPECT_TRUE(face.saw("Проверка текущей версии 99%"));
  EXPECT_TRUE(face.saw("Проверка текущей версии 100%"));
  EXPECT_EQ(face.captions.back(), "Доступно обновление от 05 марта 2024, размер 1.50 МБайт");
  EXPECT_TRUE(face.startEnabled);
  EXPECT_TRUE(files_.started.empty()) << "nothing fetched before the click";

  run->cmdStart_Click();
  EXPECT_FALSE(face.startEnabled);
  scheduler.advance(10);
  EXPECT_EQ(states(), (std::vector<std::int32_t>{2, 2}));
  EXPECT_TRUE(face.saw("Загружено обновлений 99%") || face.saw("Загружено обновлений 100%"));
  EXPECT_EQ(face.captions.back(), "Проверено обновлений 100%");
  EXPECT_EQ(installer.calls, 1);
  EXPECT_EQ(slurp(prog() / "update" / "qelvarru"), bytesOf(1'572'864 - 10, 'a'));
  EXPECT_EQ(slurp(prog() / "qelvarru"), "old program") << "only the installation touches installed files";
  EXPECT_FALSE(face.ended);
}

// Covers the combinations of an installed and a staged copy. A current installed file needs no
// record and its staged copy goes; otherwise a matching staged copy is ready at once, and a stale
// one is deleted and fetched again.
TEST_F(Run, DecisionTable) {
  const std::string v = "new", old = "old";
  // installed, staged → expected record state (none = no record) and whether a staged copy remains
  struct Row {
    const char* path;
    std::optional<std::string> installed, staged;
    std::optional<std::int32_t> record;
    bool stagedAfter;
  } rows[] = {
      {"a1", v, std::nullopt, std::nullopt, false},   {"a2", v, v, std::nullopt, false},
      {"a3", old, std::nullopt, 0, false},            {"a4", old, v, 2, true},
      {"a5", old, old, 0, false},                     {"a6", std::nullopt, std::nullopt, 0, false},
      {"a7", std::nullopt, v, 2, true},               {"a8", std::nullopt, old, 0, false},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& r : rows) {
    files.push_back({r.path, v});
    if (r.installed) install(r.path, *r.installed);
    if (r.staged) stage(r.path, *r.staged);
  }
  // Never records: the list itself, and paths that lead out of the program folder or into staging.
  for (const char* p : {"update.z", "update/x"}) files.push_back({p, v});
  publish(files);
  std::string body = list_.bodies[kBase + "update.z"].substr(58);
  // These lines are added by hand because `publish` would turn the leading "/" of the absolute
  // path into a backslash. Size and hash are right for `v`, so the path alone is the reason for
  // getting no record.
  for (const char* p : {"..\\x", "/abs/x", "C:\\x", "carts\\\\x"}) body += "\r\n" + std::string(p) + "|3|" + GetUpdateHashForByteArray(v);
  list_.bodies[kBase + "update.z"] = listText(body);
  fs::create_directories(prog() / "a9");  // a folder named like a file counts as absent

  start();
  std::map<std::string, std::int32_t> records;
  for (const auto& r : run->UpdateFiles()) records[r.Path] = r.State;
  for (const auto& r : rows) {
    // A path without a record becomes `nullopt`, so a missing record and state 0 (waiting) cannot
    // be confused.
    EXPECT_EQ(records.count(r.path) ? std::optional<std::int32_t>(records[r.path]) : std::nullopt, r.record) << r.path;
    EXPECT_EQ(fs::exists(prog() / "update" / r.path), r.stagedAfter) << r.path;
  }
  // The six are a3 to a8: a1 and a2 are current.
  EXPECT_EQ(records.size(), 6u) << "the list, guarded paths: no records";
  // a3, a5, a6 and a8 wait for a download of 3 bytes each, 12 in total. a4 and a7 are already
  // staged and add nothing.
  EXPECT_EQ(run->totalBytes(), 4 * 3) << "only records to fetch count";
}

// All sizes are zero, so a percentage taken as done / total would divide by zero; both checking
// and loading must come out whole. Empty files still need records and staged copies, because their
// absence from the disk is a difference.
TEST_F(Run, EmptyFilesMakeAWholePercentage) {
  publish({{"a", ""}, {"b", ""}});
  start();
  EXPECT_TRUE(face.saw("Проверка текущей версии 100%"));
  EXPECT_EQ(face.captions.back(), "Доступно обновление от 05 марта 2024, размер 0.00 МБайт");
  run->cmdStart_Click();
  scheduler.advance(10);
  EXPECT_EQ(states(), (std::vector<std::int32_t>{2, 2}));
  EXPECT_TRUE(fs::exists(prog() / "update" / "a"));
  EXPECT_EQ(installer.calls, 1);
}

// Both copies hold the right bytes but cannot be opened. The installed one must not pass as
// current, nor the staged one as ready, so both records wait for a download.
TEST_F(Run, UnreadableFilesCountAsDiffering) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  install("a", "new");
  stage("b", "new");
  ::chmod((prog() / "a").c_str(), 0);
  ::chmod((prog() / "update" / "b").c_str(), 0);
  publish({{"a", "new"}, {"b", "new"}});
  start();
  EXPECT_EQ(states(), (std::vector<std::int32_t>{0, 0}));
}

// The choice of folder respects case: "Carts/CA0002.z" gets no record although it is absent from
// the disk. All four files have 4 bytes, so checking moves in steps of 25 %, including the two
// that are not considered.
TEST_F(Run, CardsOnlyRunConsidersCardsAndRubricatorButCountsEverything) {
  publish({{"carts/CA0001.z", "abcd"}, {"html/x", "efgh"}, {"Carts/CA0002.z", "ijkl"}, {"rub/rub1.z", "mnop"}});
  start(/*cartsOnly=*/true);
  std::vector<std::string> paths;
  for (const auto& r : run->UpdateFiles()) paths.push_back(r.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"carts\\CA0001.z", "rub\\rub1.z"}));
  // Skips the three opening captions about the server and the list.
  const std::vector<std::string> checks(face.captions.begin() + 3, face.captions.begin() + 7);
  EXPECT_EQ(checks, (std::vector<std::string>{"Проверка текущей версии 25%", "Проверка текущей версии 50%",
                                              "Проверка текущей версии 75%", "Проверка текущей версии 100%"}));
  scheduler.advance(10);
  EXPECT_EQ(files_.started.size(), 2u) << "downloads start without the offer";
  EXPECT_EQ(installer.calls, 1);
}

// With nothing left to fetch there is no offer and no click: the hand-over happens while the list
// is being decided on.
TEST_F(Run, EveryRecordStagedGoesStraightToTheInstallation) {
  publish({{"a", "one"}, {"b", "two"}});
  stage("a", "one");
  stage("b", "two");
  start();
  EXPECT_EQ(installer.calls, 1);
  EXPECT_FALSE(face.startEnabled);
  EXPECT_TRUE(files_.started.empty());
}

TEST_F(Run, NothingToDoPrunesGhostArchives) {
  for (bool cardsOnly : {false, true}) {
    SCOPED_TRACE(cardsOnly ? "cards-only" : "full");
    face = Face{};
    // Installed again in each pass, since the pass before deleted the two ghosts. The text file
    // and the archive in photo/ show the limits of pruning: other file types and other folders
    // stay.
    for (const char* f : {"carts/CA0001.z", "carts/sub/G00001.z", "rub/rub1.z", "carts/CA0399.z", "rub/old.z",
                          "carts/notes.txt", "photo/x.z"})
      install(f, "x");
    // The list spells the folder "RUB" while the disk has "rub". The archive must survive, so
    // names are compared without regard to case before anything is deleted.
    publish({{"carts/CA0001.z", "x"}, {"carts/sub/G00001.z", "x"}, {"RUB/rub1.z", "x"}});
    start(cardsOnly);
    for (const char* kept : {"carts/CA0001.z", "carts/sub/G00001.z", "rub/rub1.z", "carts/notes.txt", "photo/x.z"})
      EXPECT_TRUE(fs::exists(prog() / kept)) << kept;
    EXPECT_FALSE(fs::exists(prog() / "carts/CA0399.z"));
    EXPECT_FALSE(fs::exists(prog() / "rub/old.z"));
    if (cardsOnly) {
      EXPECT_EQ(face.ended, 0);
    } else {
      // The files are current, but the window says that the run deleted two archives.
      EXPECT_EQ(face.captions.back(), "Приложение не требует обновления. Удалено архивов, которых нет в списке: 2");
      EXPECT_FALSE(face.startEnabled);
      EXPECT_FALSE(face.ended);
    }
    EXPECT_EQ(installer.calls, 0);
    run.reset();
  }
}

// A list that names no archive in carts/ or rub/ says nothing about what belongs there. Treating
// every archive as a ghost would empty both folders.
TEST_F(Run, AListWithoutArchivesOfAFolderLeavesThatFolderAlone) {
  for (const char* f : {"carts/CA0001.z", "rub/rub1.z"}) install(f, "x");
  publish({{"qelvarru", "x"}});
  install("qelvarru", "x");
  start();
  EXPECT_TRUE(fs::exists(prog() / "carts/CA0001.z"));
  EXPECT_TRUE(fs::exists(prog() / "rub/rub1.z"));
}

TEST_F(Run, ListFailures) {
  // Nothing answers: the cards-only run says so and ends.
  start(/*cartsOnly=*/true);
  EXPECT_EQ(face.captions.back(), "Ошибка связи с сервером обновлений");
  EXPECT_EQ(face.ended, 1);
  run.reset();

  // A full run waits 20 s, says so, and still takes a list that arrives later.
  face = Face{};
  // Holds the reply back so that the wait runs out.
  list_.autoAnswer = false;
  publish({{"a", "x"}});
  start();
  // `start` has already used 1,100 ms, so this brings the clock to 19,900 ms; the next 100 ms
  // reach the limit of 20,000.
  scheduler.advance(18'800);  // 20 s after the request, less one step
  EXPECT_EQ(face.captions.back(), "Поиск сервера обновлений");
  scheduler.advance(100);
  EXPECT_EQ(face.captions.back(), "Ошибка связи с сервером обновлений");
  EXPECT_FALSE(face.ended);
  scheduler.advance(5'000);
  // "1" is the name the run gives its list read. The time-out message did not cancel the read, so
  // the answer is still accepted.
  list_.answer("1");
  scheduler.advance(1'000);
  EXPECT_EQ(face.captions.back(), "Доступно обновление от 05 марта 2024, размер 0.00 МБайт");
}

// A damaged list must be refused as a whole, before it can lead to a deletion or a download. The
// ghost archive and the staged copy are there to make such a change visible.
TEST_F(Run, RefusedListChangesNothing) {
  install("carts/CA0001.z", "x");
  install("carts/CA0399.z", "ghost");
  stage("a", "stale");
  publish({{"carts/CA0001.z", "x"}, {"a", "new"}});
  // One flipped bit is enough to make the list invalid.
  list_.bodies[kBase + "update.z"][30] ^= 1;
  const auto before = snapshot(prog());
  start(/*cartsOnly=*/true);
  EXPECT_EQ(face.captions.back(), "Ошибка получения сведений о обновлении");
  EXPECT_TRUE(files_.started.empty());
  // A living run keeps its lock in the staging folder, so the folders are compared after it is
  // destroyed.
  run.reset();
  EXPECT_EQ(snapshot(prog()), before);
}

// With a public key set, only a list with its good signature beside it is taken; anything else is
// refused like a damaged list, before any file is fetched or deleted.
TEST_F(Run, ASetPublicKeyTakesOnlyASignedList) {
  TempFolder keys;
  writeSigningKey(keys.path() / "one.pem");
  writeSigningKey(keys.path() / "other.pem");
  const std::string publicKey = PublicKeyOf((keys.path() / "one.pem").string());
  const std::string otherKey = PublicKeyOf((keys.path() / "other.pem").string());
  install("carts/CA0399.z", "ghost");
  const std::string offer = "Доступно обновление от 05 марта 2024, размер 0.00 МБайт";
  const std::string refused = "Ошибка получения сведений о обновлении";
  // "list" stands for the bytes of the published list, and "garbage" for a signature that is not
  // base64. Other texts are signed as they stand, so that signature is well formed but belongs to
  // different bytes.
  const struct Case {
    const char* name;
    std::string key;
    std::optional<std::string> signedBytes;  // what the signature beside the list signs; none: no file
    std::string caption;
  } cases[] = {
      {"good signature", publicKey, "list", offer},
      {"no signature", publicKey, std::nullopt, refused},
      {"signature of other bytes", publicKey, "other", refused},
      {"signature by another key", otherKey, "list", refused},
      {"garbage", publicKey, "garbage", refused},
      {"no key set: taken unchecked", "", std::nullopt, offer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed because the signature of one case would otherwise still be served in the next: "no
    // signature" comes right after "good signature".
    list_.reset();
    files_.reset();
    face = Face{};
    publish({{"carts/CA0001.z", "x"}});
    const std::string list = list_.bodies[kBase + "update.z"];
    if (c.signedBytes) {
      std::string signature;
      // Signs with one.pem in each case. The case with another key differs in the public key
      // handed to the run, not in the signature.
      ASSERT_EQ(SignList(*c.signedBytes == "list" ? list : *c.signedBytes, (keys.path() / "one.pem").string(), signature), "");
      if (*c.signedBytes == "garbage") signature = "not base64 at all\r\n";
      list_.bodies[kBase + "update.z.sig"] = signature;
    }
    start(false, false, false, c.key);
    // Leaves time for the signature, which is requested on top of the list.
    scheduler.advance(1'000);
    EXPECT_EQ(face.captions.back(), c.caption);
    EXPECT_TRUE(files_.started.empty());
    // Holds for the accepted lists too: CA0001.z is not installed, so the run stops at its offer,
    // and ghosts are not deleted at that point.
    EXPECT_TRUE(fs::exists(prog() / "carts" / "CA0399.z"));
    run.reset();
  }
}

TEST_F(Run, TransferOrderAndAtMostThreeAtOnce) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 1; i <= 10; ++i) files.push_back({"f" + std::to_string(i), bytesOf(100, static_cast<char>(i))});
  publish(files);
  files_.autoAnswer = false;
  start(/*cartsOnly=*/false, /*developer=*/false, /*unattended=*/true);  // downloads without the button
  while (!files_.inFlight.empty()) files_.answer(files_.inFlight.begin()->first);
  // The first three records start in order, then each finished read brings in the highest one
  // still waiting. Answering "1" starts 10, answering "10" starts 9, answering "2" starts 8, and
  // so on down to 4. The successor must start inside the answer, or the loop above would end
  // early.
  EXPECT_EQ(files_.started, (std::vector<std::string>{"1", "2", "3", "10", "9", "8", "7", "6", "5", "4"}));
  EXPECT_EQ(files_.maxInFlight, 3u);
  EXPECT_EQ(installer.calls, 1);
}

// Up to three failures the run goes on fetching; the fourth stops new starts, while reads already
// under way may finish. In both cases an incomplete set is not installed.
TEST_F(Run, FailedTransfersStopNewStartsBeyondThree) {
  for (int failures : {3, 4}) {
    SCOPED_TRACE(failures);
    face = Face{};
    files_.reset();
    std::vector<std::pair<std::string, std::string>> files;
    // The number of failures is part of the name, because the first pass leaves staged copies
    // behind; under the same names the second pass would find them ready and not fetch them.
    for (int i = 1; i <= 8; ++i) files.push_back({"f" + std::to_string(i) + "_" + std::to_string(failures), "x"});
    publish(files);
    // Records 1 to 3 fail; with four failures record 8, the first one started after them, too.
    for (int i : {1, 2, 3}) files_.failing.insert(kBase + files[i - 1].first);
    // Records count from 1 and the vector from 0, so index 7 is record 8.
    if (failures == 4) files_.failing.insert(kBase + files[7].first);
    files_.autoAnswer = false;
    start(false, false, /*unattended=*/true);
    for (const char* key : {"1", "2", "3", "8"}) files_.answer(key);
    while (!files_.inFlight.empty()) files_.answer(files_.inFlight.begin()->first);  // the rest in turn
    const auto s = states();
    const auto waiting = std::count(s.begin(), s.end(), 0);
    if (failures == 3) {
      EXPECT_EQ(waiting, 0) << "three failures: every other record is fetched";
      EXPECT_EQ(std::count(s.begin(), s.end(), 2), 5);
    } else {
      EXPECT_GT(waiting, 0) << "four failures: records still wait, none starts";
    }
    EXPECT_EQ(face.captions.back(), "Ошибка связи с сервером обновлений");
    EXPECT_EQ(face.ended, 1);
    EXPECT_EQ(installer.calls, 0);
    run.reset();
  }
}

// A single failure does not hold up the other records, but the hand-over needs all of them, so
// four ready files out of five install nothing.
TEST_F(Run, OneFailureOfFiveFetchesTheRestAndInstallsNothing) {
  publish({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}});
  files_.failing.insert(kBase + "c");
  start(/*cartsOnly=*/false, false, /*unattended=*/true);
  scheduler.advance(10);
  EXPECT_EQ(states(), (std::vector<std::int32_t>{2, 2, -1, 2, 2}));
  EXPECT_EQ(installer.calls, 0);
  EXPECT_EQ(face.captions.back(), "Ошибка связи с сервером обновлений");
  EXPECT_EQ(face.ended, 1);
}

TEST_F(Run, BadBodiesNeverReachTheStagingFolder) {
  publish({{"changed", "original"}, {"longer", "four"}, {"fine", "ok"}});
  // Same length with one bit changed: the body arrives whole and its hash is wrong, so the record
  // is rejected (-2).
  files_.bodies[kBase + "changed"][3] ^= 1;
  // 13 bytes where the list says 4. The read is stopped at the cap, so this counts as a failed
  // transfer (-1) and not as a bad hash.
  files_.bodies[kBase + "longer"] = "four and more";
  start(false, false, /*unattended=*/true);
  scheduler.advance(10);
  EXPECT_EQ(states(), (std::vector<std::int32_t>{-2, -1, 2}));
  EXPECT_FALSE(fs::exists(prog() / "update" / "changed"));
  EXPECT_FALSE(fs::exists(prog() / "update" / "longer"));
  // One record failed and one was rejected; the message about the bad file takes precedence over
  // the one about the connection.
  EXPECT_EQ(face.captions.back(), "Ошибка в принятом файле. Обновление остановлено");
  EXPECT_EQ(face.ended, 1);
}

TEST_F(Run, AFullStagingDiskFailsTheRecord) {
  publish({{"a", "1"}, {"b", "2"}});
  // Built by hand because the writer has to be in place before `Start`.
  RunSetup s;
  s.programFolder = prog().string() + "/";
  s.unattended = true;
  s.base = kBase;
  run = std::make_unique<UpdaterRun>(s, face, list_, files_, scheduler, clock, installer);
  run->setFileWriter([](const std::string& path, int fd, std::string_view bytes) -> std::string {
    if (path.find("/b") != std::string::npos) {
      // The run tells a full disk from other write errors by the error code, so `errno` must be
      // set along with the returned text.
      errno = ENOSPC;
      return "No space left on device";
    }
    return platform::sys::writeAllBytes(fd, bytes) ? "" : "write";
  });
  run->Start();
  scheduler.advance(1'200);
  EXPECT_EQ(states(), (std::vector<std::int32_t>{2, -1}));
  EXPECT_FALSE(fs::exists(prog() / "update" / "b"));
  EXPECT_EQ(installer.calls, 0);
  // The cause is named, and nothing half-written stays behind.
  EXPECT_EQ(face.captions.back(), "Недостаточно места на диске. Обновление остановлено");
  // A leftover temporary file for "b" would be a third entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(prog() / "update"), fs::directory_iterator()), 2);  // a, lock
}

// The hash taken while bytes arrive covers what was received, not what the disk kept. Reading the
// staged files again before the hand-over is what finds the difference here. "?" is one byte long
// like both bodies, so a comparison of sizes would not notice it.
TEST_F(Run, FinalCheckCatchesAStagedCopyThatChanged) {
  publish({{"a", "1"}, {"b", "2"}});
  RunSetup s;
  s.programFolder = prog().string() + "/";
  s.unattended = true;
  s.base = kBase;
  run = std::make_unique<UpdaterRun>(s, face, list_, files_, scheduler, clock, installer);
  // The disk keeps something else than what was written.
  run->setFileWriter([](const std::string&, int fd, std::string_view) {
    return platform::sys::writeAllBytes(fd, "?") ? "" : "write";
  });
  run->Start();
  scheduler.advance(1'200);
  EXPECT_EQ(face.captions.back(), "Ошибка в принятом файле. Обновление остановлено");
  EXPECT_EQ(installer.calls, 0);
}

TEST_F(Run, UrlsAreEncodedAndSecondRunIsRefused) {
  publish({{"html/Тест страница.html", "x"}});
  start(false, /*developer=*/true);
  // The Windows-1251 path is converted to UTF-8 before encoding, so "Т" becomes %D0%A2; the blank
  // becomes %20 and the backslash a "/".
  EXPECT_EQ(run->FileUrl(platform::text::fromUtf8("html\\Тест страница.html")),
            kBase + "html/%D0%A2%D0%B5%D1%81%D1%82%20%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D0%B0.html");
  EXPECT_EQ(face.statusOpened, 1);

  // The first run is still alive and holds the lock of the same program folder. The second has
  // sources of its own, so an empty `l2.started` proves that it gave up before asking for the
  // list.
  Face other;
  RunSetup s;
  s.programFolder = prog().string() + "/";
  s.cartsOnly = true;
  s.base = kBase;
  ScriptedSource l2(scheduler), f2(scheduler);
  UpdaterRun second(s, other, l2, f2, scheduler, clock, installer);
  second.Start();
  EXPECT_EQ(other.captions, std::vector<std::string>{"Обновление уже выполняется"});
  EXPECT_EQ(other.ended, 1);
  EXPECT_TRUE(l2.started.empty());
}

// A setting is cleared by storing an empty text, not by removing it: the default "unset" would
// come back if the key were gone. The second call must therefore treat empty as off.
TEST(Startup, SettingsAreReadOnceAndCleared) {
  TempFolder t;
  const platform::settings::Store store(t.path() / "settings.ini");
  store.saveSetting("qelvarru", "torvel2009", "Updater.RunOnce.CartsOnly", "True");
  store.saveSetting("qelvarru", "torvel2009", "Updater.WindowState", "Minimize");
  const StartupSettings first = TakeStartupSettings(store);
  EXPECT_TRUE(first.cartsOnly);
  EXPECT_TRUE(first.minimised);
  EXPECT_EQ(store.getSetting("qelvarru", "torvel2009", "Updater.RunOnce.CartsOnly", "unset"), "");
  EXPECT_EQ(store.getSetting("qelvarru", "torvel2009", "Updater.WindowState", "unset"), "");
  const StartupSettings second = TakeStartupSettings(store);
  EXPECT_FALSE(second.cartsOnly);
  EXPECT_FALSE(second.minimised);
}

// Words are compared with regard to case and count only with a blank after them, except `pack`,
// which can stand alone: "Server" is a normal run without an error, while a bare "server" or "gen"
// is a normal run with one. A usable base gets a "/" at its end if it lacks one; an unusable base
// keeps its word and text and sets the error.
TEST(Startup, CommandLineWords) {
  struct Case {
    const char* text;
    CommandLine::Word word;
    const char* rest;
    bool error;
  } cases[] = {
      {"", CommandLine::Normal, "", false},
      {"gen /tmp/my release", CommandLine::Gen, "/tmp/my release", false},
      {"gen", CommandLine::Normal, "", true},
      {"pack", CommandLine::Pack, "", false},
      {"copy 100 200", CommandLine::Copy, "100 200", false},
      {"remove 100 200", CommandLine::Remove, "100 200", false},
      {"server http://127.0.0.1:8080/downloads/update1/", CommandLine::Server, "http://127.0.0.1:8080/downloads/update1/", false},
      {"server https://example.test/u", CommandLine::Server, "https://example.test/u/", false},
      {"server ftp://x/", CommandLine::Server, "ftp://x/", true},
      {"server", CommandLine::Normal, "", true},
      {"server http://", CommandLine::Server, "http://", true},
      {"Server http://x/", CommandLine::Normal, "http://x/", false},
  };
  for (const auto& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.text);
    EXPECT_EQ(parsed.word, c.word) << c.text;
    EXPECT_EQ(parsed.rest, c.rest) << c.text;
    EXPECT_EQ(!parsed.error.empty(), c.error) << c.text;
  }
}

// The downloader's timers on their own.
struct HeldSource final : UrlSource {
  bool start(const std::string& name, const std::string&, std::int64_t) override {
    names.push_back(name);
    return true;
  }
  std::vector<std::string> names;
};

// The untimed read adds no timer, and element 0 exists but stays off, so the timed reads sit at 1
// and 2. The failure switches off its timer, and the later 10 s bring no second error for it.
// "late" runs out after 2 s, yet its data is still delivered when it arrives: a time-out reports
// an error without dropping the read.
TEST(Downloader, TimersPerTimedRead) {
  platform::ui::FakeScheduler scheduler;
  HeldSource source;
  torvel_downloader d(source, scheduler);
  std::vector<std::string> events;
  d.Complete = [&](const std::string& key, std::string data) { events.push_back("complete " + key + " " + data); };
  d.Error = [&](const std::string& key) { events.push_back("error " + key); };

  d.Start("untimed", "http://x/a");
  EXPECT_EQ(d.tmrTimeout().size(), 1u) << "no time-out, no timer element";
  d.Start("late", "http://x/b", 2);
  d.Start("fails", "http://x/c", 5);
  // Stops the test here on a wrong size, since the lines below index elements 1 and 2.
  ASSERT_EQ(d.tmrTimeout().size(), 3u);
  EXPECT_EQ(d.tmrTimeout()[1].tag, "late");
  EXPECT_EQ(d.tmrTimeout()[2].tag, "fails");
  EXPECT_FALSE(d.tmrTimeout()[0].enabled);

  source.failed("fails", "HTTP 500");
  EXPECT_FALSE(d.tmrTimeout()[2].enabled);
  scheduler.advance(2'000);
  source.complete("late", "data");
  scheduler.advance(10'000);
  EXPECT_EQ(events, (std::vector<std::string>{"error fails", "error late", "complete late data"}));
}

}  // namespace
