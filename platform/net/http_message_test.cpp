/*
 * Checks the answer reader against answers held in strings, with no socket involved. readAll()
 * feeds one answer to a fresh reader in fixed-size pieces, signals the close if asked, and copies
 * the end state into an Outcome that outlives the reader. One test runs a table of answers through
 * it at several piece sizes and another varies the limits. The last drives a reader by hand,
 * because it looks at the state between two feeds.
 */
#include "platform/net/http_message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::net::HttpMessageReader;

struct Outcome {
  bool done = false;
  std::string error, body;
  int status = 0;
};

// Feeds `wire` in pieces of `piece` bytes, then the close when `closes`.
Outcome readAll(const std::string& wire, std::size_t piece, bool closes, HttpMessageReader::Limits limits = {}) {
  HttpMessageReader reader(limits);
  // Feeding goes on after the reader is done or has failed, so the cases also show that later
  // bytes change neither the body nor the error. `piece` must be above 0 for a non-empty wire, or
  // the loop would not advance.
  for (std::size_t at = 0; at < wire.size(); at += piece) reader.feed(std::string_view(wire).substr(at, piece));
  if (closes) reader.finish();
  return {reader.done(), reader.error(), reader.body(), reader.status()};
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Every answer reads the same whatever pieces it comes in.
TEST(HttpMessageReader, AnswersOfEveryShapeInAnyPieces) {
  // The status line without the empty line that ends a head, so a case can add headers or, as in
  // ok + "\r\nbody", have none.
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const struct Case {
    const char* name;
    std::string wire;
    bool closes;
    bool done;
    std::string error, body;
    int status;
  } cases[] = {
      {"length", ok + "Content-Length: 5\r\n\r\nhello", false, true, "", "hello", 200},
      {"length, bytes after it stay unread", ok + "Content-Length: 2\r\n\r\nhello", false, true, "", "he", 200},
      {"bare LF lines", "HTTP/1.0 200 OK\nContent-Length: 3\n\nabc", false, true, "", "abc", 200},
      {"chunked with trailers", ok + "Transfer-Encoding: chunked\r\n\r\n3;x=1\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n",
       false, true, "", "abcde", 200},
      {"chunked, close after the last chunk", ok + "Transfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n", true, true, "",
       "a", 200},
      {"until the close", ok + "\r\nbody", true, true, "", "body", 200},
      {"until the close, still open", ok + "\r\nbody", false, false, "", "body", 200},
      {"interim heads first", repeat("HTTP/1.1 100 Continue\r\n\r\n", 3) + ok + "Content-Length: 1\r\n\r\nx", false,
       true, "", "x", 200},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, true, "", "", 204},
      {"error status keeps its body", "HTTP/1.1 500 Oops\r\nContent-Length: 2\r\n\r\nno", false, true, "", "no", 500},
      {"short of its length", ok + "Content-Length: 9\r\n\r\nabc", true, false, "cut short", "abc", 200},
      {"short chunk", ok + "Transfer-Encoding: chunked\r\n\r\n9\r\nabc", true, false, "cut short", "abc", 200},
      {"no HTTP", "<html>hello</html>", false, false, "not HTTP", "", 0},
      {"closed inside the head", ok + "Content-Le", true, false, "not HTTP", "", 0},
      {"bad status", "HTTP/1.1 2x0 OK\r\n\r\n", false, false, "not HTTP", "", 0},
      {"bad length", ok + "Content-Length: -1\r\n\r\n", false, false, "not HTTP", "", 200},
      {"lengths disagree", ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", false, false, "not HTTP", "", 200},
      {"bad chunk size", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc", false, false, "not HTTP", "", 200},
      {"huge chunk size", ok + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\nabc", false, false, "not HTTP",
       "", 200},
      {"chunk data longer than its size", ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nabc\r\n", false, false,
       "not HTTP", "a", 200},
      {"endless chunk size line", ok + "Transfer-Encoding: chunked\r\n\r\n" + std::string(5000, '1'), false, false,
       "not HTTP", "", 200},
      {"endless head", ok + "X: " + std::string(70'000, 'a'), false, false, "not HTTP", "", 0},
      {"interim flood", repeat("HTTP/1.1 100 Continue\r\n\r\n", 100'000), false, false, "too many interim answers", "",
       100},
      {"one huge interim head", "HTTP/1.1 102 Processing\r\n" + repeat("X: 1234567890\r\n", 5000) + "\r\n", false,
       false, "not HTTP", "", 0},
  };
  for (const Case& c : cases) {
    // Single bytes break up line ends and numbers, pieces of 7 cut at shifting places, and the
    // full size hands over the answer in one feed.
    for (std::size_t piece : {std::size_t(1), std::size_t(7), c.wire.size()}) {
      // Leaves out only the interim flood, 100,000 heads of 25 bytes, which would take 2.5 million
      // feeds; the heads of 70,000 bytes and more still run bytewise.
      if (piece == 1 && c.wire.size() > 100'000) continue;
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const Outcome o = readAll(c.wire, piece, c.closes);
      // Not done does not imply an error: a close-delimited answer that is still open is neither.
      EXPECT_EQ(o.done, c.done);
      EXPECT_EQ(o.error, c.error);
      EXPECT_EQ(o.body, c.body);
      // Failures have a status too: 0 when the head was refused as a whole, 200 when a length or
      // chunk broke after a good status line, 100 after the interim flood.
      EXPECT_EQ(o.status, c.status);
    }
  }
}

TEST(HttpMessageReader, LimitsAreTheCallers) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  HttpMessageReader::Limits limits;
  limits.maxBody = 4;
  // An announced length is held to the cap as well: 5 fails, while exactly 4 passes further down.
  EXPECT_EQ(readAll(ok + "Content-Length: 5\r\n\r\nhello", 3, false, limits).error, "more than 4 bytes");
  // With no length announced, only received bytes can break the cap. The head has 19 bytes, so
  // pieces of 3 bring 2 body bytes and then 3 more, of which 2 still fit.
  const Outcome endless = readAll(ok + "\r\n" + std::string(100, 'x'), 3, false, limits);
  EXPECT_EQ(endless.error, "more than 4 bytes");
  EXPECT_EQ(endless.body, "xxxx");  // what fitted stays, for callers that cut rather than fail
  EXPECT_EQ(readAll(ok + "Content-Length: 4\r\n\r\nhell", 3, false, limits).error, "");
  limits.maxInterim = 2;
  EXPECT_EQ(readAll(repeat("HTTP/1.1 100 Continue\r\n\r\n", 3) + ok + "\r\n", 5, true, limits).error,
            "too many interim answers");
  // Two interim heads just meet the limit. The answer has no length, so it is done only because
  // readAll() closes.
  EXPECT_TRUE(readAll(repeat("HTTP/1.1 100 Continue\r\n\r\n", 2) + ok + "\r\n", 5, true, limits).done);
}

TEST(HttpMessageReader, HeadersOffsetsAndStreamedBody) {
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  // The lower-case name and the blanks around the value let one look-up of "Location" show both
  // case folding and trimming.
  const std::string head = "HTTP/1.1 302 Found\r\nlocation:  /next \r\nContent-Length: 6\r\n\r\n";
  HttpMessageReader reader;
  reader.feed(interim + head + "abc");
  ASSERT_TRUE(reader.headDone());
  EXPECT_EQ(reader.status(), 302);
  EXPECT_EQ(reader.statusLine(), "HTTP/1.1 302 Found");
  EXPECT_EQ(reader.header("Location"), "/next");
  EXPECT_EQ(reader.header("Server"), std::nullopt);
  EXPECT_EQ(reader.contentLength(), 6);
  EXPECT_EQ(reader.takeBody(), "abc");
  reader.feed("defNEXT");
  EXPECT_TRUE(reader.done());
  EXPECT_EQ(reader.takeBody(), "def");
  // Counts taken bytes too: 6, although each take returned 3.
  EXPECT_EQ(reader.bodyBytes(), 6);
  EXPECT_EQ(reader.finalHeadOffset(), interim.size());
  // The four bytes of "NEXT" are left out, as they follow the answer.
  EXPECT_EQ(reader.consumed(), interim.size() + head.size() + 6);
}

}  // namespace
