#pragma once
// What the program's event-driven socket objects need of the system: socket error codes in the
// numbering the program reports (10061 "refused", 11001 "host not found", …), a watch over one
// non-blocking socket that reports its events on the user-interface thread, and host-name look-ups
// on a worker thread whose results come back on the user-interface thread.
//
// A watch reports one event at a time with the program's event bits: 1 bytes can be read, 2 the
// socket can take bytes again (only after wantWrite), 8 a connection waits to be accepted, 16 a
// connect finished (only after expectConnect), 32 the peer closed. A failure comes with an error
// code. Reading is reported again only after the owner read (readDone), as a socket library that
// posts notifications does; so an owner that does not read is not called in a loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::net {

// Event bits of a socket notification.
inline constexpr int kEventRead = 1;
inline constexpr int kEventWrite = 2;
inline constexpr int kEventAccept = 8;
inline constexpr int kEventConnect = 16;
inline constexpr int kEventClose = 32;

// errno → socket error code (EAGAIN 10035, ECONNRESET and EPIPE 10054, ECONNREFUSED 10061, …);
// 0 stays 0; a value without a counterpart gives 10022 ("Invalid argument.").
int socketErrorCode(int errnoValue);
// getaddrinfo's EAI_* result → 11001 (no such name), 11002 (try again), 11003 (failure), 11004
// (name without an IPv4 address); 0 stays 0.
int resolverErrorCode(int eaiValue);

// Watches one socket; needs a QCoreApplication. The callback may destroy the watch.
class SocketWatch {
 public:
  using Notify = std::function<void(int eventBit, int errorCode)>;
  // Makes `fd` non-blocking. `fd` stays the caller's: the watch never closes it.
  SocketWatch(int fd, Notify notify);
  ~SocketWatch();
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

  // A non-blocking connect is under way: its outcome comes as event 16; reading is reported
  // only after it.
  void expectConnect();
  // A send would block: event 2 comes once the socket can take bytes again.
  void wantWrite();
  // The owner read from the socket (or the socket began listening, was bound for datagrams or
  // was accepted): reading is reported (again). A new watch reports no reading before this or a
  // finished connect.
  void readDone();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A resolver answers a host name with an IPv4 address (network byte order) and 0, or with an
// error code (11001 …). It runs on a worker thread.
using Resolver = std::function<int(const std::string& host, std::uint32_t& address)>;
int systemResolve(const std::string& host, std::uint32_t& address);

// Host-name look-ups; results arrive on the user-interface thread (needs a QCoreApplication).
class HostLookups {
 public:
  using Done = std::function<void(std::uint32_t task, int errorCode, std::uint32_t address)>;
  // A task number (never 0, never reused) whose `done` comes later unless it is cancelled.
  static std::uint32_t start(const std::string& host, Done done);
  // After cancel, nothing is reported for the task. Unknown tasks are ignored.
  static void cancel(std::uint32_t task);
  // The resolver of later look-ups; an empty one gives the system's.
  static void setResolver(Resolver resolver);
  // The same resolver, asked at once on the calling thread (a blocking query).
  static int resolveNow(const std::string& host, std::uint32_t& address);
  static std::size_t pending();
};

}  // namespace platform::net
