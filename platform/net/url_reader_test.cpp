/*
 * Exercises UrlReader over real sockets against a local test site, while its time-outs run on a
 * fake clock that moves only when a test advances it. The fixture's handlers record progress
 * reports and outcomes; a test starts reads, pumps the Qt event loop until the records or the
 * site's request log show what it waits for, and then checks them. Where silence matters, the loop
 * is pumped a little longer to catch a late or second report.
 */
#include "platform/net/url_reader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <optional>
#include <vector>

#include "main/codecs/md5.h"
#include "platform/ui/scheduler.h"
#include "tools/testsite/fixtures.h"
#include "tools/testsite/testsite.h"

namespace {

using platform::net::UrlReader;

struct Outcome {
  std::string name;
  bool ok = false;
  std::string bytes;    // when ok
  std::string failure;  // when not
};

class UrlReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "url_reader_test";
    static char* argv[] = {name, nullptr};
    // Qt keeps references to argc and argv, hence the statics; the application is shared by the
    // tests and is not deleted.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  void SetUp() override {
    reader_.onProgress = [this](const std::string& name, std::int64_t read, std::int64_t expected) {
      progress_.push_back({name, read, expected});
    };
    reader_.onComplete = [this](const std::string& name, std::string bytes) {
      outcomes_.push_back({name, true, std::move(bytes), {}});
    };
    reader_.onFailure = [this](const std::string& name, const std::string& why) {
      outcomes_.push_back({name, false, {}, why});
    };
  }

  // Runs the event loop until `done` holds; the limit only keeps a broken build from hanging.
  template <typename F>
  bool pumpUntil(F done, int limitMs = 20'000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > limitMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }

  // Each call reuses the name "r", so the previous read must have ended or start refuses with
  // "name in use". Only outcomes_ is cleared; progress_ keeps growing from call to call. If the
  // wait runs out, the result is a default Outcome: not ok, with an empty failure.
  Outcome readOne(const std::string& url, std::int64_t cap = UrlReader::kDefaultCap) {
    outcomes_.clear();
    EXPECT_EQ(reader_.start("r", url, cap), "");
    EXPECT_TRUE(pumpUntil([&] { return !outcomes_.empty(); }));
    return outcomes_.empty() ? Outcome{} : outcomes_.front();
  }

  struct Progress {
    std::string name;
    std::int64_t read, expected;
  };

  testsite::Site site_;
  // Declared before reader_, which keeps a reference to it and cancels timers through it when
  // destroyed.
  platform::ui::FakeScheduler clock_;
  UrlReader reader_{clock_};
  std::vector<Progress> progress_;
  std::vector<Outcome> outcomes_;
};

TEST_F(UrlReaderTest, ReadsAWholeFileWithProgress) {
  const std::string data = testsite::fixtures::scaledBytes(1 << 20);
  site_.putFile("/downloads/big.bin", data);
  const Outcome o = readOne(site_.url("/downloads/big.bin"));
  ASSERT_TRUE(o.ok) << o.failure;
  EXPECT_EQ(o.name, "r");
  // Digests are compared, so a mismatch prints two short strings and not a megabyte of data.
  EXPECT_EQ(md5::toHex(md5::digest(o.bytes), md5::HexCase::Lower),
            md5::toHex(md5::digest(data), md5::HexCase::Lower));
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back().read, 1 << 20);
  EXPECT_EQ(progress_.back().expected, 1 << 20);
  EXPECT_FALSE(reader_.running("r"));
  EXPECT_EQ(site_.requests().size(), 1u);
}

TEST_F(UrlReaderTest, ChunkedAnswerHasNoExpectedSize) {
  site_.setHandler("/chunked", [](const testsite::Request&) {
    testsite::Response r;
    r.chunked = true;
    r.body = std::string(5000, 'c');
    return r;
  });
  const Outcome o = readOne(site_.url("/chunked"));
  ASSERT_TRUE(o.ok) << o.failure;
  EXPECT_EQ(o.bytes, std::string(5000, 'c'));
  ASSERT_FALSE(progress_.empty());
  // A chunked answer announces no length, which reportProgress turns into 0; read still counts the
  // 5000 decoded bytes, without the chunk framing.
  for (const auto& p : progress_) EXPECT_EQ(p.expected, 0);
  EXPECT_EQ(progress_.back().read, 5000);
}

// Every hostile answer ends the read exactly once with its own outcome; the server stays usable.
TEST_F(UrlReaderTest, HostileAnswersEndOnceAndTheNextReadWorks) {
  const std::string body = testsite::fixtures::scaledBytes(4000);
  site_.putFile("/downloads/f.bin", body);
  site_.putFile("/downloads/ok.bin", "fine");
  struct Case {
    std::string fault;
    std::optional<std::string> bytes;  // the content, or else the failure text
    std::string failure;
    std::size_t requests = 1;
    std::int64_t cap = UrlReader::kDefaultCap;
  };
  // The redirect loop makes 6 requests: the first address and five followed redirects, with the
  // sixth redirect refused. The wrong-length answer is expected to succeed with the first 2000 of
  // the 4000 bytes, not to fail.
  const Case cases[] = {
      {"slow:400:5", body, ""},
      {"split:50", body, ""},
      {"truncated", std::nullopt, "cut short"},
      {"oversized", std::nullopt, "more than 65536 bytes", 1, 65536},
      {"wrong-length", body.substr(0, 2000), ""},
      {"garbage", std::nullopt, "not HTTP"},
      {"redirect-loop", std::nullopt, "too many redirects", 6},
      {"status:500", std::nullopt, "HTTP 500"},
      {"status:404", std::nullopt, "HTTP 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    site_.setFault("/downloads/f.bin", *testsite::parseFault(c.fault));
    // Makes the count below that of this case alone, so a silent repeat of the request would show.
    site_.clearRequests();
    const Outcome o = readOne(site_.url("/downloads/f.bin"), c.cap);
    if (c.bytes) {
      EXPECT_TRUE(o.ok) << o.failure;
      EXPECT_EQ(o.bytes, *c.bytes);
    } else {
      EXPECT_FALSE(o.ok);
      EXPECT_EQ(o.failure, c.failure);
    }
    EXPECT_EQ(site_.requests().size(), c.requests);
    // Nothing further arrives for that read.
    pumpUntil([] { return false; }, 30);
    EXPECT_EQ(outcomes_.size(), 1u);

    const Outcome next = readOne(site_.url("/downloads/ok.bin"));
    EXPECT_TRUE(next.ok) << next.failure;
    EXPECT_EQ(next.bytes, "fine");
  }
}

TEST_F(UrlReaderTest, ASilentServerTimesOutAfterAMinuteWithoutBytes) {
  site_.setFault("/hang", *testsite::parseFault("hang"));
  ASSERT_EQ(reader_.start("h", site_.url("/hang")), "");
  ASSERT_TRUE(pumpUntil([&] { return site_.requests().size() == 1; }));
  // The idle time is measured from the fake clock's value at start, so 59,999 ms leaves the timer
  // one short and the next 1 ms makes it due at exactly 60,000.
  clock_.advance(UrlReader::kIdleTimeoutMs - 1);
  pumpUntil([] { return false; }, 20);
  EXPECT_TRUE(outcomes_.empty());
  clock_.advance(1);
  // Checked without pumping: the fake scheduler has to run due tasks inside advance.
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(outcomes_[0].failure, "timed out");
  EXPECT_FALSE(reader_.running("h"));
}

TEST_F(UrlReaderTest, StartRefusalsAndCancelReportNothing) {
  // Wrong scheme, no scheme, no host. A refusal must not occupy the name, as "a" is started for
  // real below.
  EXPECT_EQ(reader_.start("a", "ftp://x/file"), "bad address");
  EXPECT_EQ(reader_.start("a", "not a url"), "bad address");
  EXPECT_EQ(reader_.start("a", "http:///nohost"), "bad address");

  site_.setFault("/hang", *testsite::parseFault("hang"));
  ASSERT_EQ(reader_.start("a", site_.url("/hang")), "");
  EXPECT_EQ(reader_.start("a", site_.url("/echo")), "name in use");
  ASSERT_TRUE(pumpUntil([&] { return site_.requests().size() == 1; }));
  reader_.cancel("a");
  EXPECT_FALSE(reader_.running("a"));
  // A timer left behind by cancel would fire now and show up as "timed out".
  clock_.advance(2 * UrlReader::kIdleTimeoutMs);
  pumpUntil([] { return false; }, 50);
  EXPECT_TRUE(outcomes_.empty());
  EXPECT_TRUE(progress_.empty());
}

TEST_F(UrlReaderTest, SeveralReadsRunSideBySide) {
  site_.putFile("/one", "first");
  site_.putFile("/two", "second");
  site_.setFault("/one", *testsite::parseFault("split:100"));
  ASSERT_EQ(reader_.start("1", site_.url("/one")), "");
  ASSERT_EQ(reader_.start("2", site_.url("/two")), "");
  // start only begins to connect, so both reads are still listed before the event loop has run.
  EXPECT_EQ(reader_.runningCount(), 2u);
  ASSERT_TRUE(pumpUntil([&] { return outcomes_.size() == 2; }));
  // The split answer finishes last although it started first.
  EXPECT_EQ(outcomes_[0].name, "2");
  EXPECT_EQ(outcomes_[0].bytes, "second");
  EXPECT_EQ(outcomes_[1].name, "1");
  EXPECT_EQ(outcomes_[1].bytes, "first");
}

TEST_F(UrlReaderTest, RefusedConnectionAndAReaderDestroyedInItsHandler) {
  const Outcome refused = readOne("http://127.0.0.1:" + std::to_string(testsite::Site::closedPort()) + "/x");
  EXPECT_FALSE(refused.ok);
  // No head had come, so the text is the socket's own error string.
  EXPECT_EQ(refused.failure, "Connection refused");

  auto own = std::make_unique<UrlReader>(clock_);
  bool called = false;
  own->onComplete = [&](const std::string&, std::string) {
    called = true;
    // The handler destroys the reader that is calling it; by then the read has left the map and
    // its socket is due for deletion.
    own.reset();
  };
  site_.putFile("/x", "x");
  ASSERT_EQ(own->start("x", site_.url("/x")), "");
  // own is already null when the wait ends, so the flag is watched instead of the reader.
  ASSERT_TRUE(pumpUntil([&] { return called; }));
  EXPECT_EQ(own, nullptr);
}

}  // namespace
