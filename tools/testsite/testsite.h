#pragma once
// Our test site: a real HTTP/1.1 server on 127.0.0.1 that answers like each outside peer of the
// program (the program's web site, the weather, rates and news services, the update downloads)
// for the sample city, and misbehaves on request. Tests start one on a free port; it runs on its
// own threads (one accepting, one per open connection) and stops when destroyed.
//
//   testsite::Site site;                                  // a free port, fixtures made by code
//   site.setFiles(folder);                                // GET /downloads/<path> serves files
//   site.setFault("/downloads/update1/update.z", *testsite::parseFault("truncated"));
//   … the program under test reads site.url("/downloads/update1/update.z") …
//   site.waitForRequests(1, 5s);
//   for (const auto& r : site.requests()) …               // every request, raw, in arrival order
//
// Heads may end lines with CR LF or a bare LF; bodies are read by Content-Length in bytes;
// connections are kept alive unless the client asks otherwise. Every answer with a fault closes
// its connection afterwards, so what it left on the wire cannot spoil the next request.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsite {

struct Fault {
  enum class Mode {
    None,
    Slow,          // the answer in pieces of `pieceBytes`, `gapMs` apart
    Hang,          // reads the request and answers nothing until the client goes
    Truncated,     // sends half of the body its head announces, then closes
    Oversized,     // a head without a length, then bytes without end
    WrongLength,   // announces half of the body it sends
    Garbage,       // 4 KiB that are no HTTP at all, then closes
    Reset,         // resets the connection (RST) after the request
    RedirectLoop,  // "302 Found" back to the same address, each time
    Status,        // the status `status` with a short page
    Split,         // the head, `gapMs` (200) later the rest
    InterimFlood,  // about 2.5 MB of "100 Continue" heads before the answer
  };
  Mode mode = Mode::None;
  int status = 0;
  int pieceBytes = 16;
  int gapMs = 20;
};

// "slow" | "slow:<bytes>:<ms>" | "hang" | "truncated" | "oversized" | "wrong-length" | "garbage" |
// "reset" | "redirect-loop" | "status:<code>" | "split" | "split:<ms>" | "interim-flood"; nullopt for
// anything else.
std::optional<Fault> parseFault(std::string_view text);

struct Request {
  std::string raw;  // as received: head, body and the line ends that followed the body at once
  std::string method, target, path, query, version;  // path: the target before "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  double arrivalMs = 0;  // when its head was complete, since the site started
  int inFlight = 0;      // requests being answered at that moment, this one included
  int connection = 0;    // 1-based number of the connection it came on

  // The first header of that name (letter case ignored); "" when there is none.
  std::string header(std::string_view name) const;
  // A form field of the body ("a" finds "a=…" between "&"s); nullopt when absent.
  std::optional<std::string> field(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string reason;  // "" gives the usual phrase
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool chunked = false;  // the body as one chunk and the last chunk, all in one write
};

// How the site answers a usage upload whose check and packed text are good.
enum class UsageAnswer { Ok, Bad, Empty };

struct Options {
  std::uint16_t port = 0;  // 0: any free port
  std::filesystem::path files;
};

class Site {
 public:
  explicit Site(Options options = {});
  ~Site();
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path = "/") const;

  // Files served under "/downloads/"; a path with ".." or "." segments is 404.
  void setFiles(std::filesystem::path folder);
  // An answer for an exact path (any method, any query); it takes precedence over everything else.
  void putFile(std::string_view path, std::string bytes, std::string contentType = "application/octet-stream");
  void setHandler(std::string_view path, std::function<Response(const Request&)> handler);
  // A fault for a path (without query); Mode::None removes it.
  void setFault(std::string_view path, Fault fault);
  void clearFaults();

  // The site protocol's knobs.
  void setUsageAnswer(UsageAnswer answer);
  void setRequestKey(std::string key);  // the request form's key; the built-in one at first

  std::vector<Request> requests() const;
  std::vector<Request> requests(std::string_view path) const;
  void clearRequests();
  // Waits until at least `count` requests arrived since the last clear.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  // What the site kept: unpacked usage texts, and the bodies of request-form posts that verified.
  std::vector<std::string> usageTexts() const;
  std::vector<std::string> userRequests() const;
  // Connections accepted so far.
  int connectionCount() const;

  // A port on 127.0.0.1 where nothing listens (connecting is refused).
  static std::uint16_t closedPort();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace testsite
