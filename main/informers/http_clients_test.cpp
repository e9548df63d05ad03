// The program's three HTTP clients (the URL reader of the informers and the updater, the blocking
// POST of the exit, the socket POST control) against the same hostile answers: each ends with its
// own clear outcome, never a crash or a hang, and reads the good parts of an answer alike.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "main/informers/socket_test_support.h"
#include "main/informers/torvel_socketmaster.h"
#include "platform/net/url_reader.h"
#include "platform/net/wininet_post.h"
#include "platform/ui/scheduler.h"
#include "tools/testsite/testsite.h"

namespace {

using namespace informers;
using namespace informers::testing;
using namespace std::chrono_literals;

constexpr const char* kPath = "/h";
const std::string kReply = "Reply = OK";

// Starts the read and runs the event loop until a callback has set the outcome. Empty means "still
// waiting", so the "ok " prefix also lets an answer with an empty body end the wait.
std::string urlOutcome(const testsite::Site& site) {
  platform::net::UrlReader reader;
  std::string outcome;
  reader.onComplete = [&](const std::string&, std::string bytes) { outcome = "ok " + bytes; };
  reader.onFailure = [&](const std::string&, const std::string& why) { outcome = why; };
  EXPECT_EQ(reader.start("r", site.url(kPath)), "");
  EXPECT_TRUE(pumpUntil([&] { return !outcome.empty(); }, 30'000));
  return outcome;
}

// This client blocks, so no event loop is needed. It gives no reason for a failure, and an answer
// with an error status still counts as answered.
std::string postOutcome(const testsite::Site& site) {
  const modWinInet::PostResult result = modWinInet::Post(kTestHost, site.port(), kPath, "a=1", 10s);
  return result.answered ? "ok " + result.body : "no answer";
}

std::string socketOutcome(const testsite::Site& site) {
  torvel_socketmaster post;
  std::vector<std::string> states;
  post.onStateChanged = [&](std::string& s) { states.push_back(s); };
  post.HttpPost(kTestHost, std::to_string(site.port()), kPath, "a=1", "Keep-Alive", true);
  EXPECT_TRUE(pumpUntil(
      [&] {
        // "closed" ends the wait only once "connecting" has been seen; before that it may just be
        // the state ahead of the connection.
        const std::string& s = post.Status();
        return s == "received" || s.starts_with("receive error") ||
               (s == "closed" && std::count(states.begin(), states.end(), "connecting"));
      },
      30'000));
  // Looks through the recorded states, not the current one, because the control may have moved on
  // to "closed" after receiving.
  if (std::count(states.begin(), states.end(), "received")) {
    const std::string bytes = post.ReceivedBytes();
    // The received bytes include the headers; the body begins after the four bytes of the blank
    // line.
    return "ok " + bytes.substr(bytes.find("\r\n\r\n") + 4);
  }
  // Searches from the end so that the latest error is reported, even if another state followed it.
  for (auto it = states.rbegin(); it != states.rend(); ++it)
    if (it->starts_with("receive error")) return *it;
  return post.Status();
}

TEST(HttpClients, HostileAnswersAgainstAllThree) {
  ensureApp();
  useTestResolver();
  const std::string page500 = "<html><body>status 500</body></html>\n";
  // The clients differ on purpose. A truncated answer is an error for the URL reader and the
  // socket, while the blocking POST returns the part that came; an oversized one it cuts at
  // kMaxReply. Status 500 is a failure for the URL reader alone.
  const struct Case {
    std::string fault;
    std::string url, post, socket;  // each client's outcome: "ok <body>" or its failure
  } cases[] = {
      {"", "ok " + kReply, "ok " + kReply, "ok " + kReply},
      {"slow:3:5", "ok " + kReply, "ok " + kReply, "ok " + kReply},
      {"split:50", "ok " + kReply, "ok " + kReply, "ok " + kReply},
      {"wrong-length", "ok Reply", "ok Reply", "ok Reply"},
      {"truncated", "cut short", "ok Reply", "receive error incomplete reply"},
      {"garbage", "not HTTP", "no answer", "receive error bad reply"},
      {"status:500", "HTTP 500", "ok " + page500, "ok " + page500},
      {"interim-flood", "too many interim answers", "ok ", "receive error bad reply"},
      {"oversized", "more than 16777216 bytes", "ok " + std::string(modWinInet::kMaxReply, 'x'),
       "receive error reply too large"},
  };
  testsite::Site site;
  site.setHandler(kPath, [](const testsite::Request&) {
    testsite::Response r;
    r.body = kReply;
    return r;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // The site is shared by all cases, so the case without a fault sets an empty one.
    site.setFault(kPath, c.fault.empty() ? testsite::Fault{} : *testsite::parseFault(c.fault));
    EXPECT_EQ(urlOutcome(site), c.url);
    EXPECT_EQ(postOutcome(site), c.post);
    EXPECT_EQ(socketOutcome(site), c.socket);
  }
  // The resolver is shared by the process; resetting it keeps the test one from reaching later
  // tests.
  platform::net::HostLookups::setResolver({});
}

}  // namespace
