/*
 * Checks the blocking POST against a test site on the local host: the exact request text, replies
 * of several shapes, and endings where no usable answer comes. A typical test sets a handler or a
 * fault on the site, makes a call that returns only when it is over, and then looks at the result
 * or the site's request log. No event loop is pumped, as the call does its own waiting.
 */
#include "platform/net/wininet_post.h"

#include "tools/testsite/testsite.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPath = "/form";

testsite::Response answer(std::string body, int status = 200, bool chunked = false) {
  testsite::Response r;
  r.status = status;
  r.body = std::move(body);
  r.chunked = chunked;
  return r;
}

TEST(WinInetPost, SendsOneHttp10FormPostAndReturnsTheBody) {
  testsite::Site site;
  site.setHandler(kPath, [](const testsite::Request&) { return answer("Reply = OK"); });
  // Ten bytes, so Content-Length must be 10; nothing is escaped or re-encoded on the way.
  const std::string body = "a=1&x1=+\xC0\xC1";  // sent unchanged, Cyrillic bytes and "+" raw
  EXPECT_EQ(modWinInet::WinInetPost("127.0.0.1", site.port(), kPath, body), "Reply = OK");
  ASSERT_EQ(site.requests(kPath).size(), 1u);
  const testsite::Request r = site.requests(kPath)[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.version, "HTTP/1.0");
  EXPECT_EQ(r.body, body);
  EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(site.port()));
  EXPECT_EQ(r.header("User-Agent"), "http generic");
  EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(r.header("Pragma"), "no-cache");
  EXPECT_EQ(r.header("Cache-Control"), "no-cache");
}

TEST(WinInetPost, HostHeaderOmitsThePortEighty) {
  const std::string text = modWinInet::RequestText("qelvarru.example", 80, "/p", "ab");
  EXPECT_EQ(text,
            "POST /p HTTP/1.0\r\nHost: qelvarru.example\r\nUser-Agent: http generic\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 2\r\n"
            "Pragma: no-cache\r\nCache-Control: no-cache\r\n\r\nab");
}

// Post keeps the body whatever the status, since it looks only at whether the head was complete; a
// chunked reply must come back without its framing.
TEST(WinInetPost, RepliesOfEveryShapeComeBackWhole) {
  std::string big;
  // 10,000 bytes at no more than 2048 per recv take at least five reads.
  for (int i = 0; i < 10'000; ++i) big += static_cast<char>('a' + i % 26);
  struct Case {
    const char* name;
    testsite::Response reply;
    std::string expected;
  } cases[] = {
      {"longer than many pieces", answer(big), big},
      {"chunked", answer(big, 200, true), big},
      {"error status keeps its body", answer("Reply = OK but 500", 500), "Reply = OK but 500"},
      {"empty", answer(""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsite::Site site;
    site.setHandler(kPath, [&](const testsite::Request&) { return c.reply; });
    const modWinInet::PostResult result = modWinInet::Post("127.0.0.1", site.port(), kPath, "a=1");
    EXPECT_TRUE(result.answered);
    EXPECT_EQ(result.body, c.expected);
  }
}

TEST(WinInetPost, FailuresGiveNoAnswerWithinTheTimeLimit) {
  EXPECT_EQ(modWinInet::WinInetPost("127.0.0.1", testsite::Site::closedPort(), kPath, "a=1"), "");
  EXPECT_FALSE(modWinInet::Post("127.0.0.1", testsite::Site::closedPort(), kPath, "a=1").answered);
  // Names under .invalid are reserved and do not resolve; the look-up counts against the 2 s limit
  // like the rest of the call.
  EXPECT_FALSE(modWinInet::Post("no-such-host.invalid", 80, kPath, "a=1", 2s).answered);

  for (const char* mode : {"hang", "garbage", "reset"}) {
    SCOPED_TRACE(mode);
    testsite::Site site;
    site.setHandler(kPath, [](const testsite::Request&) { return answer("never"); });
    site.setFault(kPath, *testsite::parseFault(mode));
    const auto start = std::chrono::steady_clock::now();
    const modWinInet::PostResult result = modWinInet::Post("127.0.0.1", site.port(), kPath, "a=1", 500ms);
    // answered comes from the parser having recognised HTTP, so junk counts the same as silence.
    EXPECT_FALSE(result.answered);
    EXPECT_EQ(result.body, "");
    // A loose bound: it shows that the call ends, with ample room above the 500 ms limit for a
    // slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  }
}

TEST(WinInetPost, RedirectsAreNotFollowed) {
  testsite::Site site;
  site.setHandler(kPath, [](const testsite::Request&) { return answer("moved"); });
  site.setFault(kPath, *testsite::parseFault("redirect-loop"));
  // A redirect is an answer like any other here: answered is true and no second request follows.
  const modWinInet::PostResult result = modWinInet::Post("127.0.0.1", site.port(), kPath, "a=1");
  EXPECT_TRUE(result.answered);
  EXPECT_EQ(site.requests(kPath).size(), 1u);
}

TEST(WinInetPost, AnEndlessReplyIsCutAtTheLimit) {
  testsite::Site site;
  site.setHandler(kPath, [](const testsite::Request&) { return answer("x"); });
  site.setFault(kPath, *testsite::parseFault("oversized"));
  const modWinInet::PostResult result = modWinInet::Post("127.0.0.1", site.port(), kPath, "a=1", 20s);
  EXPECT_TRUE(result.answered);
  // The parser stops at 1,048,576 bytes and Post still hands over what came before, where
  // UrlReader would fail the read.
  EXPECT_EQ(result.body.size(), modWinInet::kMaxReply);
}

}  // namespace
