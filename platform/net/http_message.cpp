/*
 * Parses an HTTP answer from bytes that arrive in pieces of any size. feed() appends to a buffer
 * and run() takes from it whatever is complete: heads first, skipping interim ones, then the body
 * by the framing that parseHead() chose. Incomplete input stays buffered, and the progress within
 * it is held in members, so the next feed() resumes there. finish() must be called when the
 * connection closes, since for some answers only the close marks the end. The first error stops
 * all further reading.
 */
#include "platform/net/http_message.h"

#include <algorithm>
#include <charconv>

namespace platform::net {
namespace {

// Bounds how much may pile up while a line feed is still awaited in the chunked framing.
constexpr std::size_t kMaxChunkLine = 1024;
constexpr std::uint64_t kMaxChunk = 1ull << 40;

// Changes ASCII letters only, so the result does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The end of a head starting at 0 (past its empty line), or npos; `scan` is where the search
// resumes next time (a line start), so a head that trickles in is not searched over and over.
std::size_t headEnd(std::string_view in, std::size_t& scan) {
  std::size_t lineStart = scan;
  for (;;) {
    const auto lf = in.find('\n', lineStart);
    if (lf == std::string_view::npos) {
      scan = lineStart;
      return std::string_view::npos;
    }
    const std::size_t length = lf - lineStart;
    // An empty line at offset 0 does not end the head, as no status line has come yet. In
    // "HTTP/1.1 200 OK\r\n\r\n" the second line starts at 17 and the result is 19.
    if (lineStart > 0 && (length == 0 || (length == 1 && in[lineStart] == '\r'))) return lf + 1;
    lineStart = lf + 1;
  }
}

}  // namespace

void HttpMessageReader::feed(std::string_view bytes) {
  if (failed() || done_) {
    if (done_) in_.append(bytes);  // kept for consumed(); never read
    return;
  }
  in_.append(bytes);
  run();
}

void HttpMessageReader::run() {
  std::size_t pos = 0;  // read up to here in in_
  auto advance = [&](std::size_t n) {
    pos += n;
    // Counts from the start of the whole stream: inStart_ is the stream offset of the first byte
    // still in the buffer.
    consumed_ = inStart_ + pos;
  };
  while (!failed() && !done_) {
    const std::string_view rest = std::string_view(in_).substr(pos);
    if (!headDone_) {
      if (!isHttp_) {
        // Compares as many bytes as have arrived, up to five. "HTT" waits for more, while "HTX"
        // fails at once.
        const std::size_t n = std::min<std::size_t>(rest.size(), 5);
        if (!equalsIgnoreCase(rest.substr(0, n), std::string_view("HTTP/").substr(0, n))) return fail("not HTTP");
        if (n < 5) break;
        isHttp_ = true;
      }
      // isHttp_ stays set after an interim answer, so the head that follows it is checked here.
      if (rest.size() >= 5 && !equalsIgnoreCase(rest.substr(0, 5), "HTTP/")) return fail("not HTTP");
      const std::size_t end = headEnd(rest, headScan_);
      if (end == std::string_view::npos) {
        if (rest.size() > limits_.maxHead) return fail("not HTTP");
        break;
      }
      if (end > limits_.maxHead) return fail("not HTTP");
      // Overwritten by each head, so after interim answers it ends up as the offset of the final
      // one.
      finalHeadAt_ = inStart_ + pos;
      // The scan position is relative to the head's start, so the next head has to begin again at
      // 0.
      headScan_ = 0;
      const std::string_view head = rest.substr(0, end);
      advance(end);
      if (!parseHead(head)) return;
      // Answers below 200 only precede the real one. Their number and total size are limited, so a
      // stream of them cannot go on forever.
      if (status_ < 200) {
        ++interimHeads_;
        interimBytes_ += end;
        if (interimHeads_ > limits_.maxInterim || interimBytes_ > limits_.maxInterimBytes)
          return fail("too many interim answers");
        continue;
      }
      headDone_ = true;
      // The length is -1 when it is not known beforehand; such bodies pass here and are limited in
      // appendBody().
      if (length_ > limits_.maxBody) return fail("more than " + std::to_string(limits_.maxBody) + " bytes");
      if (framing_ == Framing::Length && length_ == 0) done_ = true;
      continue;
    }
    const std::size_t used = framing_ == Framing::Chunked ? takeChunks(rest) : takePlain(rest);
    advance(used);
    // Nothing taken means that more input is needed; without this break the loop would spin on the
    // same bytes.
    if (used == 0 || failed()) break;
  }
  // The buffer is cut only after the loop, because `rest` and the views made from it point into
  // it.
  in_.erase(0, pos);
  inStart_ += pos;
}

bool HttpMessageReader::parseHead(std::string_view head) {
  std::string_view rest = head;
  const auto firstEnd = rest.find('\n');
  const std::string_view line = trim(rest.substr(0, firstEnd));
  rest.remove_prefix(firstEnd + 1);
  // "HTTP/1.x NNN reason"
  const auto space = line.find(' ');
  int status = 0;
  if (space != std::string_view::npos && line.size() >= space + 4) {
    const std::string_view code = line.substr(space + 1, 3);
    const auto [end, ec] = std::from_chars(code.data(), code.data() + 3, status);
    // All three characters must be digits: for "20x" the parse stops after two, and the status
    // becomes 0, which is refused below.
    if (ec != std::errc() || end != code.data() + 3) status = 0;
  }
  if (status < 100 || status > 999) {
    fail("not HTTP");
    return false;
  }
  status_ = status;
  statusLine_ = std::string(line);
  // Drops the headers of an earlier interim answer, so only those of the latest head remain.
  headers_.clear();
  std::int64_t length = -1;
  bool chunked = false;
  while (!rest.empty()) {
    const auto lf = rest.find('\n');
    const std::string_view headerLine = trim(rest.substr(0, lf));
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    const auto colon = headerLine.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trim(headerLine.substr(0, colon));
    const std::string_view value = trim(headerLine.substr(colon + 1));
    if (equalsIgnoreCase(key, "Content-Length")) {
      std::int64_t n = -1;
      // The whole value must be one number that fits 64 bits. A repeated header with the same
      // number is accepted.
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // Two lengths that disagree leave the body's end to whoever reads it: no answer at all.
      if (ec != std::errc() || end != value.data() + value.size() || n < 0 || (length >= 0 && n != length)) {
        fail("not HTTP");
        return false;
      }
      length = n;
    } else if (equalsIgnoreCase(key, "Transfer-Encoding")) {
      std::string lowered(value);
      for (char& c : lowered) c = lower(c);
      chunked = lowered.find("chunked") != std::string::npos;
    }
    headers_.emplace_back(key, value);
  }
  if (status < 200) return true;
  // These two statuses have no body, whatever the headers say. Otherwise chunked framing wins over
  // a length, and with neither the body runs until the connection closes.
  if (status == 204 || status == 304) {
    framing_ = Framing::Length;
    length_ = 0;
  } else if (chunked) {
    framing_ = Framing::Chunked;
    length_ = -1;
  } else if (length >= 0) {
    framing_ = Framing::Length;
    length_ = length;
  } else {
    framing_ = Framing::UntilClose;
    length_ = -1;
  }
  return true;
}

std::optional<std::string> HttpMessageReader::header(std::string_view name) const {
  // When a header occurs more than once, the first one received is returned.
  for (const auto& [key, value] : headers_)
    if (equalsIgnoreCase(key, name)) return value;
  return std::nullopt;
}

void HttpMessageReader::appendBody(std::string_view bytes) {
  const std::int64_t room = limits_.maxBody - bodyTotal_;
  if (std::int64_t(bytes.size()) > room) {
    // Keeps the part that still fits before failing. With a limit of 10 and 8 bytes stored, 5 more
    // add 2 and then report the error.
    body_.append(bytes.substr(0, std::size_t(std::max<std::int64_t>(room, 0))));
    bodyTotal_ = limits_.maxBody;
    return fail("more than " + std::to_string(limits_.maxBody) + " bytes");
  }
  body_.append(bytes);
  bodyTotal_ += std::int64_t(bytes.size());
}

std::size_t HttpMessageReader::takePlain(std::string_view rest) {
  std::size_t take = rest.size();
  // Bytes beyond the stated length are not taken: with length 5 and 7 bytes at hand, 5 go to the
  // body and 2 stay in the buffer.
  if (framing_ == Framing::Length) take = std::min<std::size_t>(take, std::size_t(length_ - bodyTotal_));
  appendBody(rest.substr(0, take));
  if (framing_ == Framing::Length && bodyTotal_ == length_) done_ = true;
  return take;
}

// Steps through size line, data, the line end after the data and, after a zero size, the trailers.
// "5\r\nhello\r\n0\r\n\r\n" yields "hello" and is done at the last empty line. The returned count
// covers complete lines and the data taken, so a partial line is offered again with the next
// bytes.
std::size_t HttpMessageReader::takeChunks(std::string_view in) {
  std::size_t pos = 0;
  while (!failed() && !done_) {
    if (chunkEnd_ || trailers_) {
      const auto lf = in.find('\n', pos);
      if (lf == std::string_view::npos) {
        if (in.size() - pos > kMaxChunkLine) fail("not HTTP");
        break;
      }
      const bool empty = trim(in.substr(pos, lf - pos)).empty();
      pos = lf + 1;
      if (trailers_) {
        trailerBytes_ += lf + 1;
        if (empty) done_ = true;
        else if (trailerBytes_ > limits_.maxHead) fail("not HTTP");
        continue;
      }
      // Only a line end may follow the chunk's data; anything else means the stated size was
      // wrong.
      if (!empty) {
        fail("not HTTP");
        break;
      }
      chunkEnd_ = false;
      continue;
    }
    if (chunkLeft_ < 0) {
      const auto lf = in.find('\n', pos);
      if (lf == std::string_view::npos) {
        if (in.size() - pos > kMaxChunkLine) fail("not HTTP");
        break;
      }
      std::string_view line = trim(in.substr(pos, lf - pos));
      // Drops a chunk extension: "1a;x=1" leaves "1a", which is hexadecimal for 26.
      line = trim(line.substr(0, line.find(';')));
      std::uint64_t size = 0;
      const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
      if (line.empty() || ec != std::errc() || end != line.data() + line.size() || size > kMaxChunk) {
        fail("not HTTP");
        break;
      }
      pos = lf + 1;
      if (size == 0) {
        trailers_ = true;
        continue;
      }
      chunkLeft_ = std::int64_t(size);
    }
    const std::size_t take = std::min<std::size_t>(std::size_t(chunkLeft_), in.size() - pos);
    // The input ended right after the size line; chunkLeft_ remembers the size for the next call.
    if (take == 0) break;
    appendBody(in.substr(pos, take));
    pos += take;
    chunkLeft_ -= std::int64_t(take);
    if (chunkLeft_ > 0) break;
    // -1 means that no chunk is open, so a new size line is read once the line end has passed.
    chunkLeft_ = -1;
    chunkEnd_ = true;
  }
  return pos;
}

void HttpMessageReader::finish() {
  if (failed() || done_) return;
  if (!headDone_) return fail("not HTTP");
  // A close after the last chunk ends the answer whatever trailers were still due.
  if (framing_ == Framing::UntilClose || trailers_) {
    done_ = true;
    return;
  }
  // The close came before the stated length was reached or before the final zero chunk.
  fail("cut short");
}

void HttpMessageReader::fail(std::string why) {
  // Only the first reason is kept, since later ones would merely follow from it.
  if (error_.empty()) error_ = std::move(why);
}

}  // namespace platform::net
