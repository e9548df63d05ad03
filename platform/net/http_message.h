#pragma once
// The one reader of HTTP/1.x answers that every client of the program uses: bytes go in as they
// arrive, in pieces of any size, and it works out the status line, the headers and the body framed
// by Content-Length, chunks or the close. Interim answers (1xx) are skipped in a loop bounded by
// their number and bytes, so a peer that sends nothing but "100 Continue" ends the read with an
// error instead of exhausting the program. It does no I/O: each client keeps its own time limits.
//
//   platform::net::HttpMessageReader reader({.maxBody = cap});
//   reader.feed(bytes);                       // as often as bytes come
//   if (reader.headDone()) … reader.status(), reader.header("Location") …
//   std::string piece = reader.takeBody();    // or leave it: body() keeps growing
//   if (reader.failed()) … reader.error() …   // "not HTTP", "too many interim answers", …
//   reader.finish();                          // the peer closed: ends a close-delimited body
//
// Failure texts: "not HTTP" (no status line, a head past its limit, broken framing), "too many
// interim answers", "more than <maxBody> bytes", "cut short" (the peer closed inside the answer).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

class HttpMessageReader {
 public:
  struct Limits {
    std::size_t maxHead = 64 * 1024;            // one head, status line included
    int maxInterim = 32;                        // 1xx heads before the answer
    std::size_t maxInterimBytes = 64 * 1024;    // their bytes together
    std::int64_t maxBody = INT64_MAX;           // body bytes (announced or received)
  };
  enum class Framing { Length, Chunked, UntilClose };

  HttpMessageReader() : HttpMessageReader(Limits{}) {}
  explicit HttpMessageReader(Limits limits) : limits_(limits) {}

  // Takes the next bytes and reads as far as they go. Bytes after a finished answer stay unread
  // (see consumed()); nothing is taken once the reader failed.
  void feed(std::string_view bytes);
  // The peer closed: a close-delimited body is complete; anything else unfinished is "cut short"
  // ("not HTTP" before a whole head).
  void finish();

  bool headDone() const { return headDone_; }
  bool done() const { return done_; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // True once the first bytes were "HTTP/" (a server answered, however badly after).
  bool isHttp() const { return isHttp_; }

  // Of the final (non-interim) head.
  int status() const { return status_; }
  const std::string& statusLine() const { return statusLine_; }
  // The first header of that name (letter case ignored), trimmed.
  std::optional<std::string> header(std::string_view name) const;
  Framing framing() const { return framing_; }
  // Content-Length of a Length body, else -1.
  std::int64_t contentLength() const { return framing_ == Framing::Length ? length_ : -1; }

  // Body bytes read and not yet taken.
  const std::string& body() const { return body_; }
  std::string takeBody() { return std::exchange(body_, {}); }
  std::int64_t bodyBytes() const { return bodyTotal_; }

  // Offsets in everything fed so far: where the final head began, and the end of the answer
  // (valid once done()). Bytes past consumed() belong to whatever the peer sends next.
  std::size_t finalHeadOffset() const { return finalHeadAt_; }
  std::size_t consumed() const { return consumed_; }

 private:
  void run();
  bool parseHead(std::string_view head);
  // Body bytes from the front of `in`; how many were read.
  std::size_t takePlain(std::string_view in);
  std::size_t takeChunks(std::string_view in);
  void fail(std::string why);
  void appendBody(std::string_view bytes);

  Limits limits_;
  std::string in_;               // fed, not yet read
  std::size_t inStart_ = 0;      // offset of in_[0] in everything fed
  std::size_t consumed_ = 0;
  std::size_t finalHeadAt_ = 0;
  std::size_t headScan_ = 0;     // where the search for the head's end resumes
  std::size_t trailerBytes_ = 0;
  int interimHeads_ = 0;
  std::size_t interimBytes_ = 0;
  bool isHttp_ = false;
  bool headDone_ = false;
  bool done_ = false;
  std::string error_;

  int status_ = 0;
  std::string statusLine_;
  std::vector<std::pair<std::string, std::string>> headers_;
  Framing framing_ = Framing::UntilClose;
  std::int64_t length_ = -1;
  std::int64_t chunkLeft_ = -1;  // bytes left in the current chunk; -1 before its size line
  bool chunkEnd_ = false;        // the line end after a chunk's data is due
  bool trailers_ = false;        // past the last chunk, reading trailers up to an empty line
  std::string body_;
  std::int64_t bodyTotal_ = 0;
};

}  // namespace platform::net
