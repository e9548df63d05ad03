/*
 * Runs the control against a local test site and checks the order of its statuses, the bytes sent
 * and the replies kept. Socket traffic moves only while pumpUntil runs, and the control's time
 * moves only through advance, so time-outs come at exact ticks. The fixture gathers statuses in
 * states_, which tests clear between exchanges. The last test checks reply framing alone, without
 * a socket.
 */
#include "main/informers/torvel_socketmaster.h"

#include <gtest/gtest.h>

#include "main/codecs/md5.h"
#include "main/codecs/site_request.h"
#include "main/informers/socket_test_support.h"
#include "main/shell/mdlTime.h"
#include "platform/sys/clock.h"
#include "platform/ui/scheduler.h"
#include "tools/testsite/testsite.h"

namespace {

using namespace informers;
using namespace informers::testing;
using Strings = std::vector<std::string>;

class SocketPostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureApp(); }
  void SetUp() override {
    useTestResolver();
    // The 300 ms matter for the caption check, where seconds are rounded to whole ones.
    clock_.setUtc({2009, 3, 7, 11, 5, 9, 300});
    mdlTime::SetClock(clock_);
    post_.onStateChanged = [this](std::string& s) { states_.push_back(s); };
    post_.captionSink = [this](const std::string& c) { caption_ = c; };
  }
  void TearDown() override {
    // The clock and resolver are shared by the whole process, so they are put back before this
    // fixture's clock goes away.
    mdlTime::SetClock(platform::sys::systemClock());
    platform::net::HostLookups::setResolver({});
  }

  // Moves the fake time on in timer ticks, the clock with it.
  void advance(int ms) {
    // The clock moves before the scheduler, so a tick sees the time at which it is due. Use
    // multiples of 10: 15 would move 20 ms.
    for (int t = 0; t < ms; t += 10) {
      clock_.advance(10);
      scheduler_.advance(10);
    }
  }

  std::string port() const { return std::to_string(site_.port()); }

  testsite::Site site_;
  platform::sys::ManualClock clock_;
  platform::ui::FakeScheduler scheduler_;
  // Declared after scheduler_, which its constructor takes and which must outlive its timer.
  torvel_socketmaster post_{scheduler_};
  Strings states_;
  std::string caption_;
};

TEST_F(SocketPostTest, PostsAndReusesTheConnection) {
  const std::string echo =
      "HTTP/1.1 200 OK\r\nServer: testsite\r\nContent-Type: application/octet-stream\r\nContent-Length: 3\r\n"
      "Connection: keep-alive\r\n\r\na=1";
  post_.HttpPost(kTestHost, port(), "/echo", "a=1", "Keep-Alive", false);
  ASSERT_TRUE(pumpUntil([&] { return !states_.empty() && states_.back() == "received"; }));
  // "sending" comes twice, once from SendRequest and once from the socket's progress event. The
  // leading "closing" and "closed" come from HttpPost, which closes before every new connect.
  EXPECT_EQ(states_, (Strings{"closing", "closed", "connecting", "connected", "sending", "sending", "sendcomplete",
                              "receiving", "received"}));
  EXPECT_EQ(post_.ReceivedBytes(), echo);
  ASSERT_EQ(site_.requests().size(), 1u);
  const std::string raw = site_.requests()[0].raw;
  // Size and digest pin the request byte for byte. The Host line carries no port, so the site's
  // changing port does not alter them.
  EXPECT_EQ(raw.size(), 418u);
  EXPECT_EQ(md5::toHex(md5::digest(raw), md5::HexCase::Lower), "055cbd39c15a26fb81b3375512d2f55f");

  states_.clear();
  post_.HttpPost(kTestHost, port(), "/echo", "a=1", "Keep-Alive", false);
  ASSERT_TRUE(pumpUntil([&] { return !states_.empty() && states_.back() == "received"; }));
  // No connect statuses: same server and port on an open connection, so the request goes straight
  // out.
  EXPECT_EQ(states_, (Strings{"sending", "sending", "sendcomplete", "receiving", "received"}));
  EXPECT_EQ(site_.connectionCount(), 1);

  states_.clear();
  post_.HttpPost(kTestHost, port(), "/echo", "a=1", "close", true);
  // The "closed" from the forced reconnect cannot end this wait early, because HttpPost has
  // already added "connecting" after it.
  ASSERT_TRUE(pumpUntil([&] { return !states_.empty() && states_.back() == "closed"; }));
  EXPECT_EQ(Strings(states_.begin(), states_.begin() + 3), (Strings{"closing", "closed", "connecting"}));
  EXPECT_EQ(states_[states_.size() - 2], "received");
  EXPECT_EQ(site_.connectionCount(), 2);
  const std::string closeRaw = site_.requests().back().raw;
  // Five bytes fewer than before, as "close" is five letters shorter than "Keep-Alive".
  EXPECT_EQ(closeRaw.size(), 413u);
  EXPECT_EQ(md5::toHex(md5::digest(closeRaw), md5::HexCase::Lower), "57fa36e2ee87dcf37ef1f1e0e0ab3cad");
}

TEST_F(SocketPostTest, ConnectTimeOutWithNothingDispatched) {
  post_.HttpPost(kTestHost, port(), "/echo", "a=1", "Keep-Alive", false);
  // Nothing pumps the event loop, so the connect cannot finish and only the fake timer runs.
  advance(4990);
  EXPECT_EQ(post_.Status(), "connecting");
  states_.clear();
  // Ticks at 5.00 and 5.01 s; the limit is passed only when more than 5 s have gone by.
  advance(20);
  EXPECT_EQ(states_, (Strings{"closing", "closed", "connection timeout"}));
  EXPECT_EQ(post_.Status(), "closed");
  // The start at second 1236423909.3 plus about 5 s rounds to 1236423914. The sending stamp is
  // still 0 because no request went out.
  EXPECT_EQ(caption_, "1236423914    0");
}

// Replies come whole whatever their pieces; broken or missing ones end in a status of their own.
TEST_F(SocketPostTest, RepliesByTheirFraming) {
  struct Case {
    std::string fault, path;
    std::string last;  // the status the exchange ends with
  } cases[] = {
      {"slow", "/echo", "received"},
      {"split:30", "/echo", "received"},
      {"truncated", "/echo", "receive error incomplete reply"},
      {"", "/map/otuget-1.php", "received"},  // chunked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault + " " + c.path);
    site_.setFault(c.path, c.fault.empty() ? testsite::Fault{} : *testsite::parseFault(c.fault));
    states_.clear();
    // The forced reconnect gives each case a connection of its own, free of what the last fault
    // left behind.
    post_.HttpPost("127.0.0.1", port(), c.path, std::string(200, 'p'), "Keep-Alive", true);
    // A faulty answer closes its connection after it.
    const std::string end = c.fault.empty() ? c.last : c.last == "received" ? "closed" : c.last;
    ASSERT_TRUE(pumpUntil([&] { return !states_.empty() && states_.back() == end; }));
    // Exactly one "received" shows that a reply in pieces is not reported early or twice.
    EXPECT_EQ(std::count(states_.begin(), states_.end(), "received"), c.last == "received" ? 1 : 0);
    if (c.last != "received") continue;
    const std::string bytes = post_.ReceivedBytes();
    if (c.path == "/echo") {
      EXPECT_TRUE(bytes.ends_with("\r\n\r\n" + std::string(200, 'p')));
    } else {
      // The kept reply still has its chunk framing, down to the zero chunk and the blank line.
      EXPECT_TRUE(bytes.ends_with("\r\n0\r\n\r\n"));
      EXPECT_EQ(mdlCipher::FirstChunkOfReply(bytes), "Reply = BAD");
    }
  }
}

TEST_F(SocketPostTest, ASilentServerIsLeftAfterThirtySeconds) {
  site_.setFault("/hang", *testsite::parseFault("hang"));
  post_.HttpPost("127.0.0.1", port(), "/hang", "a=1", "Keep-Alive", false);
  // The fake clock stands still while the request goes out, so the 30 s wait starts from a known
  // moment.
  ASSERT_TRUE(pumpUntil([&] { return post_.Status() == "sendcomplete"; }));
  advance(29'990);
  EXPECT_EQ(post_.Status(), "sendcomplete");
  states_.clear();
  // Brings the wait from 29.99 to 30.02 s, just over the limit.
  advance(30);
  EXPECT_EQ(states_, (Strings{"closing", "closed", "receive error timeout"}));
  EXPECT_EQ(post_.socket().state(), sckClosed);
}

TEST(SocketPostFraming, CompleteLengthOfReplies) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The chunked lengths add up by hand: 3 for the size line, 5 for "abc" and its line end, 3 for
  // the zero chunk and 2 for the blank line make 13; the trailer line adds 14, giving 27. Bytes
  // after a whole reply do not count. The last two chunk sizes lie at the edge of the 64-bit range
  // and beyond it, and must not wrap round into a short length.
  const struct {
    std::string reply;
    std::optional<std::size_t> length;
  } cases[] = {
      {head + "abc", std::nullopt},
      {head + "abcde", head.size() + 5},
      {head + "abcdeNEXT", head.size() + 5},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\n\r\nuntil the close", std::nullopt},
      {chunked + "3\r\nabc\r\n", std::nullopt},
      {chunked + "3\r\nabc\r\n0\r\n\r\n", chunked.size() + 13},
      {chunked + "3\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n", chunked.size() + 27},
      {chunked + "fffffffffffffffe\r\nabc\r\n0\r\n\r\n", std::nullopt},
      {chunked + "ffffffffffffffffff\r\nabc", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(torvel_socketmaster::CompleteLength(c.reply), c.length) << c.reply;
  }
}

}  // namespace
