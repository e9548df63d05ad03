/*
 * Runs a small HTTP server on the loopback address, with one accepting thread and one detached
 * thread per connection. Each connection reads a request, records it, picks the fault set for its
 * path, and sends an answer either whole or damaged as the fault asks. All threads share one State
 * through a shared_ptr; its mutex guards the records and tables, and the protocol part has a mutex
 * of its own. Stopping goes through a pipe: one byte is written and never read, so every wait that
 * polls the pipe sees it from then on.
 */
#include "tools/testsite/testsite.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "main/codecs/fixed_values.h"
#include "tools/testsite/site_internal.h"

namespace testsite {
namespace {

using Clock = std::chrono::steady_clock;

// Checked only while the empty line that ends the head has not been found.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 64 * 1024 * 1024;

// The sizes are compared first because this form of std::equal does not know where the second
// range ends. The casts are needed because tolower is undefined for negative char values.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

// The whole text must be a number that fits an int: "5x", "+5" and "" give nothing. "-5" is
// accepted, so callers check the sign themselves.
std::optional<int> parseNumber(std::string_view s) {
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// The end of the head (just past its empty line): the first line, CR LF or bare LF, that is empty.
std::size_t headEnd(std::string_view in) {
  std::size_t lineStart = 0;
  for (;;) {
    const auto lf = in.find('\n', lineStart);
    if (lf == std::string_view::npos) return std::string_view::npos;
    const std::size_t lineLength = lf - lineStart;
    // An empty first line does not count as the end, so the caller must strip leading line breaks
    // before calling. For "GET / HTTP/1.1\r\n\r\n" the result is 18, the full length.
    if (lineStart > 0 && (lineLength == 0 || (lineLength == 1 && in[lineStart] == '\r'))) return lf + 1;
    lineStart = lf + 1;
  }
}

int percentDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%41b" becomes "Ab", while "%4" or "%zz" makes the whole text invalid. "+" stays a plus sign.
std::optional<std::string> percentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = percentDigit(s[i + 1]), lo = percentDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace

// Gives the first header of that name. A missing header and an empty one look the same to the
// caller.
std::string Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoreCase(key, name)) return value;
  return {};
}

// Reads the body as name=value pairs and returns the first match without percent-decoding, so
// checks run over the bytes as sent. Items without "=" are skipped. Unlike header(), this tells a
// missing field from an empty one.
std::optional<std::string> Request::field(std::string_view name) const {
  std::string_view rest = body;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view item = rest.substr(0, amp);
    const auto eq = item.find('=');
    if (eq != std::string_view::npos && item.substr(0, eq) == name) return std::string(item.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return std::nullopt;
}

// Takes a word, with arguments after a colon where the mode has them: "status:503", "split:50",
// "slow:10:100". Malformed or unexpected arguments give nothing rather than a default, so "hang:5"
// is refused.
std::optional<Fault> parseFault(std::string_view text) {
  static const std::map<std::string_view, Fault::Mode> plain = {
      {"slow", Fault::Mode::Slow},          {"hang", Fault::Mode::Hang},
      {"truncated", Fault::Mode::Truncated}, {"oversized", Fault::Mode::Oversized},
      {"wrong-length", Fault::Mode::WrongLength}, {"garbage", Fault::Mode::Garbage},
      {"reset", Fault::Mode::Reset},        {"redirect-loop", Fault::Mode::RedirectLoop},
      {"split", Fault::Mode::Split},        {"interim-flood", Fault::Mode::InterimFlood},
  };
  const auto colon = text.find(':');
  const std::string_view word = text.substr(0, colon);
  Fault fault;
  if (word == "status") {
    // Status is the one mode that cannot stand without its argument.
    if (colon == std::string_view::npos) return std::nullopt;
    const auto code = parseNumber(text.substr(colon + 1));
    if (!code || *code < 100 || *code > 999) return std::nullopt;
    fault.mode = Fault::Mode::Status;
    fault.status = *code;
    return fault;
  }
  const auto it = plain.find(word);
  if (it == plain.end()) return std::nullopt;
  fault.mode = it->second;
  // Set before the return for a bare word, so "split" alone waits 200 ms; "split:50" overwrites
  // it.
  if (fault.mode == Fault::Mode::Split) fault.gapMs = 200;
  if (colon == std::string_view::npos) return fault;
  const std::string_view args = text.substr(colon + 1);
  if (fault.mode == Fault::Mode::Split) {
    const auto ms = parseNumber(args);
    if (!ms || *ms < 0) return std::nullopt;
    fault.gapMs = *ms;
    return fault;
  }
  if (fault.mode != Fault::Mode::Slow) return std::nullopt;
  const auto second = args.find(':');
  if (second == std::string_view::npos) return std::nullopt;
  const auto bytes = parseNumber(args.substr(0, second));
  const auto ms = parseNumber(args.substr(second + 1));
  if (!bytes || !ms || *bytes < 1 || *ms < 0) return std::nullopt;
  fault.pieceBytes = *bytes;
  fault.gapMs = *ms;
  return fault;
}

std::string reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Everything the threads touch. It is owned by a shared_ptr so that a detached connection thread
// can finish with the mutex even after the Site that made it is gone.
struct Site::State {
  Clock::time_point started = Clock::now();
  int listenFd = -1;
  int stopPipe[2] = {-1, -1};
  std::uint16_t port = 0;
  std::thread acceptor;

  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  // Detached threads cannot be joined, so ~Site waits for this to fall to zero instead.
  int liveConnections = 0;  // threads serving a connection; each ends with its connection
  std::condition_variable connectionEnded;
  // Descriptors of the connections being served, kept so that ~Site can shut them down.
  std::vector<int> openFds;
  std::vector<Request> requests;
  std::map<std::string, Fault, std::less<>> faults;
  std::map<std::string, Response, std::less<>> files;
  std::map<std::string, std::function<Response(const Request&)>, std::less<>> handlers;
  std::filesystem::path folder;
  int connectionCount = 0;
  int inFlight = 0;
  ProtocolState protocol;

  ~State() {
    if (listenFd >= 0) ::close(listenFd);
    for (int fd : stopPipe)
      if (fd >= 0) ::close(fd);
  }

  // Looks without waiting. The stop byte is never taken out of the pipe, so once true this stays
  // true for every thread.
  bool stopping() const {
    pollfd p{stopPipe[0], POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

  // Waits `ms`; true when the site is stopping.
  bool pause(int ms) const {
    pollfd p{stopPipe[0], POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }

  // Waits until `fd` can be read (true) or the site stops (false).
  bool waitReadable(int fd) const {
    pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    for (;;) {
      const int n = ::poll(p, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      // Stopping wins when both descriptors are ready. A hang-up or error on the connection counts
      // as readable, and the recv that follows reports it.
      if (n < 0 || (p[1].revents & POLLIN)) return false;
      return true;
    }
  }

  // Repeats until all bytes are out, since one send may take only part of them. MSG_NOSIGNAL turns
  // a write to a closed connection into an error; without it SIGPIPE could end the process.
  bool sendAll(int fd, std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p[2] = {{fd, POLLOUT, 0}, {stopPipe[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 || (p[1].revents & POLLIN)) return false;
        continue;
      }
      if (n <= 0) return false;
      bytes.remove_prefix(std::size_t(n));
    }
    return true;
  }

  // Needs its own shared_ptr to hand a copy to each connection thread.
  void acceptLoop(std::shared_ptr<State> self) {
    for (;;) {
      if (!waitReadable(listenFd)) return;
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Without this, small pieces could be held back and merged by the kernel, which would blur
      // the gaps of the slow and split faults.
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // The connection is counted and listed before its thread starts, so ~Site, which joins this
      // loop first, cannot miss one.
      std::lock_guard lock(mutex);
      const int number = ++connectionCount;
      openFds.push_back(fd);
      ++liveConnections;
      std::thread([self, fd, number] { self->serve(fd, number); }).detach();
    }
  }

  void serve(int fd, int number) {
    // Lives as long as the connection: bytes read past one request stay here for the next, so
    // pipelined requests are not lost.
    std::string in;
    while (serveOne(fd, number, in)) {
    }
    // Unlisting and closing happen under one lock. Otherwise ~Site could shut down a descriptor
    // number that the system had already given to something else.
    std::lock_guard lock(mutex);
    openFds.erase(std::remove(openFds.begin(), openFds.end(), fd), openFds.end());
    ::close(fd);
    --liveConnections;
    connectionEnded.notify_all();
  }

  // Reads more bytes into `in`; false when the peer closed, failed or the site stops.
  bool readMore(int fd, std::string& in) const {
    if (!waitReadable(fd)) return false;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      in.append(buffer, std::size_t(n));
      return true;
    }
  }

  // One request and its answer; false when the connection is to end.
  bool serveOne(int fd, int number, std::string& in) {
    std::size_t skip = 0;
    std::size_t end;
    for (;;) {
      while (skip < in.size() && (in[skip] == '\r' || in[skip] == '\n')) ++skip;
      // Drops line breaks left over before the request line, as headEnd needs the text to start
      // with a real line.
      in.erase(0, skip);
      skip = 0;
      // The search starts again from the beginning after each read, so a head or its line end may
      // be cut anywhere between reads.
      end = headEnd(in);
      if (end != std::string::npos) break;
      if (in.size() > kMaxHead) {
        sendAll(fd, plainAnswer(431, true));
        return false;
      }
      if (!readMore(fd, in)) return false;
    }
    Request request;
    request.arrivalMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    request.connection = number;
    if (!parseHead(std::string_view(in).substr(0, end), request)) {
      sendAll(fd, plainAnswer(400, true));
      return false;
    }
    std::size_t length = 0;
    if (const std::string cl = request.header("Content-Length"); !cl.empty()) {
      const auto n = parseNumber(trim(cl));
      // A number above kMaxBody gets 413, as 70000000 against 67108864; "abc" or "-1" gets 400.
      if (!n || *n < 0 || std::size_t(*n) > kMaxBody) {
        sendAll(fd, plainAnswer(n && *n > 0 ? 413 : 400, true));
        return false;
      }
      length = std::size_t(*n);
    } else if (!request.header("Transfer-Encoding").empty()) {
      // Chunked request bodies are not decoded, so without a Content-Length the end of the body
      // cannot be known.
      sendAll(fd, plainAnswer(411, true));
      return false;
    }
    while (in.size() < end + length)
      if (!readMore(fd, in)) return false;
    // Line breaks sent after the body go into the raw record, but only those already received.
    // Later ones are dropped when the next request is read.
    std::size_t rawEnd = end + length;
    while (rawEnd < in.size() && (in[rawEnd] == '\r' || in[rawEnd] == '\n')) ++rawEnd;
    request.body = in.substr(end, length);
    request.raw = in.substr(0, rawEnd);
    in.erase(0, rawEnd);

    const bool clientCloses = wantsClose(request);
    Fault fault;
    {
      // Recorded before the answer, so a waiting caller sees the request even if its fault never
      // answers. The fault is copied so that the lock is not held while sending; a later setFault
      // does not affect this request.
      std::lock_guard lock(mutex);
      // Counts the request itself, so 1 means that no other was being answered when it arrived.
      request.inFlight = ++inFlight;
      requests.push_back(request);
      if (const auto it = faults.find(request.path); it != faults.end()) fault = it->second;
    }
    arrived.notify_all();
    const bool keep = answer(fd, request, fault, clientCloses);
    {
      std::lock_guard lock(mutex);
      --inFlight;
    }
    return keep;
  }

  static bool wantsClose(const Request& request) {
    const std::string connection = request.header("Connection");
    if (equalsIgnoreCase(trim(connection), "close")) return true;
    // HTTP/1.0 closes unless keep-alive is asked for; other versions stay open unless they ask for
    // close.
    return request.version == "HTTP/1.0" && !equalsIgnoreCase(trim(connection), "keep-alive");
  }

  static bool parseHead(std::string_view head, Request& request) {
    std::vector<std::string_view> lines;
    while (!head.empty()) {
      const auto lf = head.find('\n');
      std::string_view line = head.substr(0, lf);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!line.empty()) lines.push_back(line);
      if (lf == std::string_view::npos) break;
      head.remove_prefix(lf + 1);
    }
    if (lines.empty()) return false;
    const std::string_view first = lines[0];
    const auto s1 = first.find(' ');
    // Splitting at the first and last space keeps spaces inside the target: "GET /a b HTTP/1.1"
    // gives "/a b". With a single space both searches meet and the line is refused.
    const auto s2 = first.rfind(' ');
    if (s1 == std::string_view::npos || s2 == s1) return false;
    request.method = first.substr(0, s1);
    request.target = first.substr(s1 + 1, s2 - s1 - 1);
    request.version = first.substr(s2 + 1);
    if (!request.version.starts_with("HTTP/") || request.target.empty()) return false;
    const auto q = request.target.find('?');
    // The path is kept as sent, without the query and not percent-decoded. Faults, handlers and
    // files are all looked up by this form.
    request.path = request.target.substr(0, q);
    if (q != std::string::npos) request.query = request.target.substr(q + 1);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto colon = lines[i].find(':');
      if (colon == std::string_view::npos) return false;
      request.headers.emplace_back(trim(lines[i].substr(0, colon)), trim(lines[i].substr(colon + 1)));
    }
    return true;
  }

  // "announced" replaces the true length in Content-Length while the body stays whole. It has no
  // effect on a chunked response, which carries no such header.
  static std::string serialize(const Response& r, bool close, std::optional<std::size_t> announced = {}) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " +
                      (r.reason.empty() ? reasonPhrase(r.status) : r.reason) + "\r\n";
    out += "Server: testsite\r\n";
    for (const auto& [key, value] : r.headers) out += key + ": " + value + "\r\n";
    std::string body;
    if (r.chunked) {
      out += "Transfer-Encoding: chunked\r\n";
      char size[16];
      const auto [end, ec] = std::to_chars(size, size + sizeof size, r.body.size(), 16);
      (void)ec;
      // The body is a single chunk with its size in hexadecimal, 255 as "ff". An empty body skips
      // it, because a chunk of size zero already marks the end.
      if (!r.body.empty()) body.append(size, end).append("\r\n").append(r.body).append("\r\n");
      body += "0\r\n\r\n";
    } else {
      out += "Content-Length: " + std::to_string(announced.value_or(r.body.size())) + "\r\n";
      body = r.body;
    }
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    return out + body;
  }

  static std::string plainAnswer(int status, bool close) {
    Response r;
    r.status = status;
    r.headers.emplace_back("Content-Type", "text/plain");
    r.body = std::to_string(status) + " " + reasonPhrase(status) + "\n";
    return serialize(r, close);
  }

  // Sends the answer to `request` as `fault` wants it; false when the connection is to end.
  bool answer(int fd, const Request& request, const Fault& fault, bool clientCloses) {
    using Mode = Fault::Mode;
    // The modes in this switch answer without calling route(), so no handler runs and the protocol
    // records nothing. The remaining modes build the real answer first and damage only its
    // sending.
    switch (fault.mode) {
      case Mode::Hang: {
        // Reads on and throws the bytes away, so the thread notices when the client leaves or the
        // site stops.
        std::string ignored;
        while (readMore(fd, ignored)) ignored.clear();
        return false;
      }
      case Mode::Reset: {
        // With a linger time of zero, the close in serve() sends a reset instead of an orderly
        // end.
        const linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        return false;
      }
      case Mode::Garbage: {
        std::string junk(4096, '\0');
        // The start value is fixed, so the junk is the same each time. The top byte is used
        // because the low bits of such a generator repeat after short periods.
        std::uint32_t x = 0x2545F491;
        for (char& c : junk) {
          x = x * 1664525u + 1013904223u;
          c = char(x >> 24);
        }
        junk[0] = '\x01';  // never "HTTP/"
        sendAll(fd, junk);
        return false;
      }
      case Mode::Oversized: {
        // With no length and "Connection: close", the body ends only when the connection does, and
        // the blocks go on until the client leaves or the site stops.
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nServer: testsite\r\nContent-Type: application/octet-stream\r\n"
                         "Connection: close\r\n\r\n"))
          return false;
        const std::string block(65536, 'x');
        while (sendAll(fd, block) && !stopping()) {
        }
        return false;
      }
      case Mode::RedirectLoop: {
        Response r;
        r.status = 302;
        // Points back to the same target, query included, so a client that follows it asks the
        // same thing again.
        r.headers.emplace_back("Location", "http://127.0.0.1:" + std::to_string(port) + request.target);
        r.body = "moved\n";
        sendAll(fd, serialize(r, true));
        return false;
      }
      case Mode::Status: {
        Response r;
        r.status = fault.status;
        r.headers.emplace_back("Content-Type", "text/html");
        r.body = "<html><body>status " + std::to_string(fault.status) + "</body></html>\n";
        sendAll(fd, serialize(r, true));
        return false;
      }
      default: break;
    }

    const Response response = route(request);
    // Any fault ends the connection after its answer, so damaged framing cannot spill into a
    // following request.
    const bool close = clientCloses || fault.mode != Mode::None;
    std::string bytes;
    if (fault.mode == Mode::WrongLength && !response.chunked) {
      // Announces half and sends all: a 100-byte body goes out under "Content-Length: 50".
      bytes = serialize(response, close, response.body.size() / 2);
    } else {
      bytes = serialize(response, close);
    }
    const std::size_t headSize = bytes.find("\r\n\r\n") + 4;
    switch (fault.mode) {
      case Mode::Truncated:
        // The head goes out whole with the true length, but only half of what follows it: of 100
        // announced bytes, 50 arrive before the close.
        sendAll(fd, std::string_view(bytes).substr(0, headSize + (bytes.size() - headSize) / 2));
        return false;
      case Mode::Slow: {
        std::string_view rest = bytes;
        while (!rest.empty()) {
          // The head is cut into pieces too, not just the body. With 16-byte pieces, 40 bytes go
          // as 16, 16 and 8 with two pauses; there is none after the last.
          const std::size_t n = std::min<std::size_t>(rest.size(), std::size_t(fault.pieceBytes));
          if (!sendAll(fd, rest.substr(0, n))) return false;
          rest.remove_prefix(n);
          if (!rest.empty() && pause(fault.gapMs)) return false;
        }
        return false;
      }
      case Mode::InterimFlood: {
        std::string flood;
        // Each interim answer is 25 bytes, so 2,500,000 bytes come before the real one.
        for (int i = 0; i < 100'000; ++i) flood += "HTTP/1.1 100 Continue\r\n\r\n";
        if (sendAll(fd, flood)) sendAll(fd, bytes);
        return false;
      }
      case Mode::Split:
        if (!sendAll(fd, std::string_view(bytes).substr(0, headSize))) return false;
        if (pause(fault.gapMs)) return false;
        sendAll(fd, std::string_view(bytes).substr(headSize));
        return false;
      default:
        return sendAll(fd, bytes) && !close;
    }
  }

  // Looks in order at handlers, stored files, the protocol's paths, the echo and the download
  // folder. The first match wins, so a handler can stand in for a built-in path.
  Response route(const Request& request) {
    std::function<Response(const Request&)> handler;
    std::filesystem::path base;
    {
      std::lock_guard lock(mutex);
      if (const auto it = handlers.find(request.path); it != handlers.end()) handler = it->second;
      else if (const auto f = files.find(request.path); f != files.end()) return f->second;
      base = folder;
    }
    // Runs on a copy and after the lock is released, so a handler may call the Site's own methods
    // without blocking on itself.
    if (handler) return handler(request);
    if (auto answer = protocolAnswer(request, protocol)) return *answer;
    if (request.path == "/echo") {
      Response r;
      r.headers.emplace_back("Content-Type", "application/octet-stream");
      r.body = request.body;
      return r;
    }
    constexpr std::string_view kDownloads = "/downloads/";
    if (request.path.starts_with(kDownloads) && !base.empty()) {
      if (auto r = fileAnswer(base, std::string_view(request.path).substr(kDownloads.size()))) return *r;
    }
    return notFound();
  }

  static Response notFound() {
    Response r;
    r.status = 404;
    r.headers.emplace_back("Content-Type", "text/html");
    r.body = "<html><body>404 Not Found</body></html>\n";
    return r;
  }

  static std::optional<Response> fileAnswer(const std::filesystem::path& base, std::string_view relative) {
    // Decoded before it is split, so "%2e%2e" is seen as ".." and "%2F" as a separator.
    const auto decoded = percentDecoded(relative);
    if (!decoded || decoded->empty()) return std::nullopt;
    std::filesystem::path path = base;
    std::string_view rest = *decoded;
    while (!rest.empty()) {
      const auto slash = rest.find('/');
      const std::string_view part = rest.substr(0, slash);
      // ".." would climb out of the folder, and a zero byte would cut the name short when it
      // reaches the system. An empty part, as in "a//b", is refused too.
      if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos ||
          part.find('\\') != std::string_view::npos)
        return std::nullopt;
      path /= std::string(part);
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    std::error_code ec;
    // The form with an error code does not throw. A folder or a missing file gives nothing, and
    // route() turns that into 404.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    Response r;
    r.headers.emplace_back("Content-Type", "application/octet-stream");
    r.body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return r;
  }
};

// If a step here throws, State's destructor closes what was opened. The accepting thread starts
// last, so the port and the request key can be set without a lock.
Site::Site(Options options) : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.folder = options.files;
  s.protocol.requestKey = fixed_values::kRequestKeyDefault;
  if (::pipe2(s.stopPipe, O_CLOEXEC) != 0) throw std::runtime_error("testsite: pipe failed");
  s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.listenFd < 0) throw std::runtime_error("testsite: socket failed");
  const int one = 1;
  ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(options.port);
  if (::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listenFd, 128) != 0)
    throw std::runtime_error("testsite: cannot listen on port " + std::to_string(options.port));
  // Port 0 lets the system choose, so the real number has to be read back.
  socklen_t length = sizeof address;
  ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  s.port = ntohs(address.sin_port);
  s.acceptor = std::thread([self = state_] { self->acceptLoop(self); });
}

// The order matters: stop byte, then join so that no new connection is added, then the lock.
// Taking the lock before the join could deadlock, since the accepting thread needs it to register
// a connection.
Site::~Site() {
  State& s = *state_;
  const char byte = 1;
  (void)!::write(s.stopPipe[1], &byte, 1);
  s.acceptor.join();
  std::unique_lock lock(s.mutex);
  // Wakes connections blocked in a send to a client that stopped reading.
  for (int fd : s.openFds) ::shutdown(fd, SHUT_RDWR);
  // The wait gives up the lock, which each connection needs in order to sign off. A handler that
  // does not return keeps this waiting.
  s.connectionEnded.wait(lock, [&] { return s.liveConnections == 0; });
}

std::uint16_t Site::port() const { return state_->port; }

std::string Site::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

void Site::setFiles(std::filesystem::path folder) {
  std::lock_guard lock(state_->mutex);
  state_->folder = std::move(folder);
}

// Replaces an earlier file at the same path. The path is matched without a query and comes before
// the built-in answers.
void Site::putFile(std::string_view path, std::string bytes, std::string contentType) {
  Response r;
  r.headers.emplace_back("Content-Type", std::move(contentType));
  r.body = std::move(bytes);
  std::lock_guard lock(state_->mutex);
  state_->files.insert_or_assign(std::string(path), std::move(r));
}

// An empty function removes the handler. Handlers run on connection threads, so one handler may
// run several times at once.
void Site::setHandler(std::string_view path, std::function<Response(const Request&)> handler) {
  std::lock_guard lock(state_->mutex);
  if (handler) state_->handlers.insert_or_assign(std::string(path), std::move(handler));
  else state_->handlers.erase(std::string(path));
}

// Mode None removes the entry. The fault stays until it is changed or cleared and applies to each
// request for the path.
void Site::setFault(std::string_view path, Fault fault) {
  std::lock_guard lock(state_->mutex);
  if (fault.mode == Fault::Mode::None) state_->faults.erase(std::string(path));
  else state_->faults.insert_or_assign(std::string(path), fault);
}

void Site::clearFaults() {
  std::lock_guard lock(state_->mutex);
  state_->faults.clear();
}

// Takes the protocol's mutex, not State's, because usageUpload reads the value under that one.
void Site::setUsageAnswer(UsageAnswer answer) {
  std::lock_guard lock(state_->protocol.mutex);
  state_->protocol.usageAnswer = answer;
}

void Site::setRequestKey(std::string key) {
  std::lock_guard lock(state_->protocol.mutex);
  state_->protocol.requestKey = std::move(key);
}

std::vector<Request> Site::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

// Matches the path without its query and keeps the order in which requests were recorded.
std::vector<Request> Site::requests(std::string_view path) const {
  std::lock_guard lock(state_->mutex);
  std::vector<Request> out;
  for (const auto& r : state_->requests)
    if (r.path == path) out.push_back(r);
  return out;
}

// Also starts the count for waitForRequests again from zero; the number of connections is left
// alone.
void Site::clearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

// Counts requests recorded since the last clear, including earlier ones, so it may return at once.
// A request counts once fully read, answered or not; false means the time ran out.
bool Site::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->arrived.wait_for(lock, timeout, [&] { return state_->requests.size() >= count; });
}

std::vector<std::string> Site::usageTexts() const {
  std::lock_guard lock(state_->protocol.mutex);
  return state_->protocol.usageTexts;
}

std::vector<std::string> Site::userRequests() const {
  std::lock_guard lock(state_->protocol.mutex);
  return state_->protocol.userRequests;
}

// Counts connections accepted since the start, including closed ones. Fewer connections than
// requests means that some were reused.
int Site::connectionCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->connectionCount;
}

std::uint16_t Site::closedPort() {
  // A socket bound but never listening: the port stays ours for the process's life, and a
  // connect to it is refused at once.
  static const std::uint16_t port = [] {
    // Never closed after success, which is what keeps the port reserved. If this throws, the
    // static stays unset and the next call tries again.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("testsite: cannot reserve a closed port");
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }();
  return port;
}

}  // namespace testsite
