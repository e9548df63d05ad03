#include "platform/net/wininet_post.h"

#include "platform/net/http_message.h"
#include "platform/net/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace modWinInet {

namespace {

using Clock = std::chrono::steady_clock;

// A name look-up cannot be interrupted, so it runs on a thread of its own that we may walk away
// from; the shared state outlives whichever side finishes last.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int error = 0;
  std::uint32_t address = 0;
};

bool resolve(const std::string& host, Clock::time_point deadline, std::uint32_t& address) {
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host] {
    std::uint32_t found = 0;
    const int error = platform::net::HostLookups::resolveNow(host, found);
    std::lock_guard lock(lookup->mutex);
    lookup->error = error;
    lookup->address = found;
    lookup->finished = true;
    lookup->done.notify_all();
  }).detach();
  std::unique_lock lock(lookup->mutex);
  if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) return false;
  if (lookup->error != 0) return false;
  address = lookup->address;
  return true;
}

int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const int left = msLeft(deadline);
    if (left == 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, left);
    if (n > 0) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

bool connectTo(int fd, std::uint32_t address, std::uint16_t port, Clock::time_point deadline) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
  if (errno != EINPROGRESS) return false;
  if (!waitFor(fd, POLLOUT, deadline)) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!waitFor(fd, POLLOUT, deadline)) return false;
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads the answer until it is complete by its framing, the peer closes, it breaks, or the time is
// up. The body is cut at kMaxReply: what came up to there is kept.
void receive(int fd, Clock::time_point deadline, platform::net::HttpMessageReader& reader) {
  char piece[kReadPiece];
  while (!reader.done() && !reader.failed()) {
    if (!waitFor(fd, POLLIN, deadline)) return;
    const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return reader.finish();
    reader.feed(std::string_view(piece, static_cast<std::size_t>(n)));
  }
}

}  // namespace

std::string RequestText(std::string_view host, std::uint16_t port, std::string_view path, std::string_view body) {
  std::string text;
  text.reserve(256 + body.size());
  text += "POST ";
  text += path;
  text += " HTTP/1.0\r\nHost: ";
  text += host;
  if (port != 80) text += ":" + std::to_string(port);
  text += "\r\nUser-Agent: http generic\r\n";
  text += "Content-Type: application/x-www-form-urlencoded\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "Pragma: no-cache\r\nCache-Control: no-cache\r\n\r\n";
  text += body;
  return text;
}

PostResult Post(std::string_view host, std::uint16_t port, std::string_view path, std::string_view body,
                std::chrono::milliseconds timeLimit) {
  PostResult result;
  const Clock::time_point deadline = Clock::now() + timeLimit;
  std::uint32_t address = 0;
  if (!resolve(std::string(host), deadline, address)) return result;
  const Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return result;
  if (!connectTo(fd.get(), address, port, deadline)) return result;
  // A failed send shows as no reply, as the server may still have answered what it got.
  sendAll(fd.get(), RequestText(host, port, path, body), deadline);
  platform::net::HttpMessageReader::Limits limits;
  limits.maxBody = kMaxReply;
  platform::net::HttpMessageReader reader(limits);
  receive(fd.get(), deadline, reader);
  result.answered = reader.isHttp();
  // A broken or short answer gives what came before the break.
  if (reader.headDone()) result.body = reader.takeBody();
  return result;
}

std::string WinInetPost(std::string_view host, std::uint16_t port, std::string_view path, std::string_view body,
                        int accessType) {
  // Only direct access exists here; any other open type fails as the system library's would
  // without a proxy configured.
  if (accessType != kOpenTypeDirect) return {};
  return Post(host, port, path, body).body;
}

}  // namespace modWinInet
