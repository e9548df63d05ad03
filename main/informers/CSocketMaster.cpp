/*
 * Gives one TCP or UDP socket, client or listener, an event-driven face with buffers for both
 * directions. Notifications enter through WndProc, which passes finished name lookups to
 * OnLookupDone and socket events to PostSocket; those move state_ on and call the owner's
 * handlers. Outgoing bytes wait in a queue until the system takes them, and received TCP bytes
 * wait in a buffer until GetData takes them. A handler may destroy the object, so the alive_ flag,
 * copied before the call, tells whether members may still be touched. The shared module keeps
 * track of sockets, lookups and unclaimed incoming connections.
 */
#include "main/informers/CSocketMaster.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "main/informers/modSocketMaster.h"
#include "platform/net/sockets.h"
#include "platform/sys/messagebox.h"

namespace informers {
namespace {

constexpr const char* kWrongState = "Wrong protocol or connection state for the requested transaction or request";
constexpr const char* kBadArgument =
    "The argument passed to a function was not in the correct format or in the specified range.";
constexpr const char* kInvalidArgument = "Invalid argument";
constexpr const char* kUnsupportedVariant = "Unsupported variant type.";
constexpr const char* kInvalidOperation = "Invalid operation at current state";
// The largest UDP payload over IPv4; the system has no option that reports it.
constexpr long kMaxDatagram = 65507;

std::string dotted(std::uint32_t addressNetworkOrder) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = addressNetworkOrder;
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// inet_pton wants all four decimal parts, so a host name or a shortened address fails and leaves
// address as it was.
bool parseDotted(const std::string& text, std::uint32_t& address) {
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  address = a.s_addr;
  return true;
}

// A port value as a number; nullopt when it is text that is not a whole number.
std::optional<std::int64_t> numeric(const PortValue& value) {
  if (const auto* n = std::get_if<std::int64_t>(&value)) return *n;
  std::string_view text = std::get<std::string>(value);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // from_chars takes a minus sign but no plus, so the plus is removed by hand: " +80 " gives 80,
  // while "80x" stops before its end and gives nullopt.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// AddressOfHost: an address for a dotted text or a host name (a blocking query); 0 or the error.
int addressOfHost(const std::string& text, std::uint32_t& address, std::string& dottedText) {
  if (text.empty()) return 10047;
  // Dotted text skips the query; a name blocks the caller until it is resolved.
  if (parseDotted(text, address)) {
    dottedText = text;
    return 0;
  }
  const int code = platform::net::HostLookups::resolveNow(text, address);
  if (code != 0) {
    dottedText.clear();
    return code;
  }
  dottedText = dotted(address);
  return 0;
}

}  // namespace

CSocketMaster::CSocketMaster() { modSocketMaster::InitiateProcesses(); }

CSocketMaster::~CSocketMaster() {
  *alive_ = false;
  CancelLookups();
  // A holder leaves its descriptor open: Accept hands the same one to the object that takes the
  // connection over, and PostSocket closes one that nobody took.
  if (!incomingHolder_ && handle_ != -1) {
    modSocketMaster::ForgetSocket(handle_);
    ::close(handle_);
  }
  modSocketMaster::FinalizeProcesses();
}

// Throwing leaves state_ as it is, unlike RaiseError, which sets sckError. An empty description is
// replaced by the text for the number.
[[noreturn]] void CSocketMaster::Throw(int number, const std::string& source, const std::string& description) {
  throw SocketError(number, source, description.empty() ? modSocketMaster::SocketErrorText(number) : description);
}

[[noreturn]] void CSocketMaster::ThrowSocketError(int code, const std::string& source) {
  Throw(code, source, modSocketMaster::SocketErrorText(code));
}

// Reports a failure to the owner instead of throwing, and returns false when the handler destroyed
// the object, after which no member may be touched. The flag cancelDisplay gives cancel its
// starting value, so the message box appears in one case: it started true and the handler set it
// to false.
bool CSocketMaster::RaiseError(int number, const std::string& source, bool cancelDisplay) {
  state_ = sckError;
  if (!onError) return true;
  const std::shared_ptr<bool> alive = alive_;
  std::string description = modSocketMaster::SocketErrorText(number);
  std::string src = source;
  std::string helpFile;
  bool cancel = cancelDisplay;
  // A copy is called, so the handler may replace onError or destroy the object while it runs.
  const auto handler = onError;
  handler(number, description, 0, src, helpFile, 0, cancel);
  if (!cancel && cancelDisplay) {
    platform::sys::messageBox({modSocketMaster::SocketErrorText(number), source, platform::sys::MsgButtons::Ok});
  }
  return *alive;
}

void CSocketMaster::setRemotePort(long port) {
  // A UDP socket may change its target between datagrams; a TCP one may do so only while closed.
  if (protocol_ == sckTCPProtocol && state_ != sckClosed) Throw(40020, "CSocketMaster.RemotePort", kInvalidOperation);
  if (port < 0 || port > 65535) Throw(40014, "CSocketMaster.RemotePort", kBadArgument);
  remotePort_ = port;
}

void CSocketMaster::setRemoteHost(const std::string& host) {
  if (protocol_ == sckTCPProtocol && state_ != sckClosed) Throw(40020, "CSocketMaster.RemoteHost", kInvalidOperation);
  remoteHost_ = host;
}

void CSocketMaster::setLocalPort(long port) {
  if (state_ != sckClosed) Throw(40020, "CSocketMaster.LocalPort", kInvalidOperation);
  if (port < 0 || port > 65535) Throw(40014, "CSocketMaster.LocalPort", kBadArgument);
  localPort_ = port;
}

void CSocketMaster::setProtocol(int protocol) {
  if (state_ != sckClosed) Throw(40020, "CSocketMaster.Protocol", kInvalidOperation);
  protocol_ = protocol;
}

std::string CSocketMaster::LocalHostName() const {
  char name[256] = {};
  // One byte is held back, so the zeroed array stays terminated even when the name is cut off.
  if (::gethostname(name, sizeof name - 1) != 0)
    throw SocketError(platform::net::socketErrorCode(errno), "CSocketMaster.GetLocalHostName",
                      modSocketMaster::SocketErrorText(platform::net::socketErrorCode(errno)));
  return name;
}

std::string CSocketMaster::LocalIP() const {
  // An open or listening socket answers with the address it was bound to; any other state costs a
  // blocking lookup of the machine's own name.
  if (state_ == sckOpen || state_ == sckListening) return localIP_;
  std::uint32_t address = 0;
  const int code = platform::net::HostLookups::resolveNow(LocalHostName(), address);
  if (code != 0) throw SocketError(code, "CSocketMaster.GetLocalIP", modSocketMaster::SocketErrorText(code));
  return dotted(address);
}

long CSocketMaster::BytesReceived() const {
  // TCP bytes are counted in this object's buffer, without those already taken; for UDP the system
  // is asked, which on Linux answers with the size of the next datagram.
  if (protocol_ == sckTCPProtocol) return long(received_.size() - receivedOffset_);
  int pending = 0;
  if (handle_ != -1) ::ioctl(handle_, FIONREAD, &pending);
  return pending;
}

// For a lookup wParam carries the task number. lParam carries the error in its high word and, for
// sockets, the event in its low word.
std::intptr_t CSocketMaster::WndProc(std::uintptr_t, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  // Failures raised while a notification is handled end its handling and reach no owner.
  try {
    if (message == modSocketMaster::kLookupDone) {
      OnLookupDone(std::uint32_t(wParam), modSocketMaster::HighWordOf(std::uint32_t(lParam)));
    } else if (message == modSocketMaster::kSocketNotification) {
      PostSocket(modSocketMaster::LowWordOf(std::uint32_t(lParam)), modSocketMaster::HighWordOf(std::uint32_t(lParam)));
    }
  } catch (const SocketError&) {
  }
  return 0;
}

// Makes the socket on first need and otherwise just confirms it. False means that RaiseError has
// already told the owner, so callers return without another report.
bool CSocketMaster::SocketExists() {
  if (handle_ != -1) return true;
  const int fd = ::socket(AF_INET, (protocol_ == sckTCPProtocol ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    RaiseError(platform::net::socketErrorCode(errno), "CSocketMaster.SocketExists");
    return false;
  }
  handle_ = fd;
  ProcessOptions();
  modSocketMaster::RegisterSocket(fd, this, true);
  return true;
}

void CSocketMaster::ProcessOptions() {
  const auto fail = [this] { ThrowSocketError(platform::net::socketErrorCode(errno), "CSocketMaster.ProcessOptions"); };
  if (protocol_ == sckUDPProtocol) {
    const int on = 1;
    if (::setsockopt(handle_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) fail();
    // One read or send must hold a whole datagram, hence the largest payload for both; TCP takes
    // the system's buffer sizes as its chunk sizes.
    recvChunk_ = sendChunk_ = kMaxDatagram;
    return;
  }
  int size = 0;
  socklen_t length = sizeof size;
  if (::getsockopt(handle_, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0) fail();
  recvChunk_ = size;
  length = sizeof size;
  if (::getsockopt(handle_, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0) fail();
  sendChunk_ = size;
}

void CSocketMaster::Connect(std::optional<std::string> remoteHost, std::optional<PortValue> remotePort) {
  if (state_ != sckClosed) Throw(40020, "CSocketMaster.Connect", kInvalidOperation);
  if (remoteHost) remoteHost_ = *remoteHost;
  if (remotePort) {
    const auto port = numeric(*remotePort);
    if (!port) Throw(40018, "CSocketMaster.Connect", kUnsupportedVariant);
    if (*port < 1 || *port > 65535) Throw(40014, "CSocketMaster.Connect", kBadArgument);
    remotePort_ = long(*port);
  }
  if (!SocketExists()) return;
  // UDP has no connection to make: binding is enough, and the target is used by each later send.
  if (protocol_ == sckUDPProtocol) {
    BindInternal(std::nullopt, std::nullopt);
    state_ = sckOpen;
    return;
  }
  ResolveIfHostname();
}

void CSocketMaster::ResolveIfHostname() {
  std::uint32_t address = 0;
  if (parseDotted(remoteHost_, address)) {
    ConnectToIP(address, 0);
    return;
  }
  // Set before the lookup starts, since OnLookupDone ignores a result that arrives in any other
  // state.
  state_ = sckResolvingHost;
  lookupBuffer_ = std::make_unique<char[]>(1024);
  const std::uint32_t task = modSocketMaster::StartHostLookup(remoteHost_, this);
  if (task == 0) {
    lookupBuffer_.reset();
    RaiseError(platform::net::socketErrorCode(errno), "CSocketMaster.ResolveIfHostname");
    return;
  }
  lookups_.push_back(task);
}

void CSocketMaster::OnLookupDone(std::uint32_t task, int errorCode) {
  if (state_ != sckResolvingHost) return;
  // The address is read before ForgetLookup gives up the task's entry.
  const std::uint32_t address = modSocketMaster::LookupAddress(task);
  lookups_.erase(std::remove(lookups_.begin(), lookups_.end(), task), lookups_.end());
  modSocketMaster::ForgetLookup(task);
  lookupBuffer_.reset();
  if (errorCode != 0) {
    ConnectToIP(0, errorCode);
    return;
  }
  state_ = sckHostResolved;
  ConnectToIP(address, 0);
}

void CSocketMaster::ConnectToIP(std::uint32_t address, int errorCode) {
  if (errorCode != 0) {
    RaiseError(errorCode, "CSocketMaster.ConnectToIP");
    return;
  }
  // A client socket is not bound first: the machine's own name may stand for an address (Debian's
  // 127.0.1.1) from which no outside host is reachable, and the system picks the right one.
  state_ = sckConnecting;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = address;
  peer.sin_port = htons(std::uint16_t(remotePort_));
  // A pending connection counts as started. Even one that succeeds at once stays in sckConnecting
  // here; the connect event in PostSocket is what makes it sckConnected.
  if (::connect(handle_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0 || errno == EINPROGRESS ||
      errno == EAGAIN) {
    if (auto* watch = modSocketMaster::WatchOf(handle_)) watch->expectConnect();
    return;
  }
  const int code = platform::net::socketErrorCode(errno);
  if (code == 10049) ThrowSocketError(code, "CSocketMaster.ConnectToIP");
  RaiseError(code, "CSocketMaster.ConnectToIP");
}

void CSocketMaster::Bind(std::optional<PortValue> localPort, std::optional<std::string> localIP) {
  if (state_ != sckClosed) Throw(40020, "CSocketMaster.Bind", kInvalidOperation);
  BindInternal(std::move(localPort), std::move(localIP));
  if (handle_ != -1) state_ = sckOpen;
}

void CSocketMaster::BindInternal(std::optional<PortValue> port, std::optional<std::string> address) {
  // Already bound: a UDP SendData comes here each time and Listen may follow a Bind, and both rely
  // on this return.
  if (state_ == sckOpen) return;
  long portNumber = localPort_;
  if (port) {
    const auto n = numeric(*port);
    if (!n) Throw(40018, "CSocketMaster.BindInternal", kUnsupportedVariant);
    if (*n < 0 || *n > 65535) Throw(40014, "CSocketMaster.BindInternal", kBadArgument);
    portNumber = long(*n);
  }
  const std::string text = address && !address->empty() ? *address : LocalIP();
  std::uint32_t ip = 0;
  std::string ipText;
  if (addressOfHost(text, ip, ipText) != 0) Throw(40014, "CSocketMaster.BindInternal", kInvalidArgument);
  if (!SocketExists()) return;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = ip;
  local.sin_port = htons(std::uint16_t(portNumber));
  if (::bind(handle_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
    ThrowSocketError(platform::net::socketErrorCode(errno), "CSocketMaster.BindInternal");
  localIP_ = ipText;
  if (auto* watch = modSocketMaster::WatchOf(handle_)) watch->readDone();
  // A given port is kept for later binds. With port 0 the system picks one; it goes to boundPort_
  // and leaves localPort_ alone, so a later bind with 0 asks anew.
  if (portNumber != 0) {
    localPort_ = portNumber;
    return;
  }
  socklen_t length = sizeof local;
  if (::getsockname(handle_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    ThrowSocketError(platform::net::socketErrorCode(errno), "CSocketMaster.BindInternal");
  boundPort_ = ntohs(local.sin_port);
}

void CSocketMaster::PostSocket(int event, int errorCode) {
  if (errorCode != 0) {
    RaiseError(errorCode, "CSocketMaster.PostSocket");
    return;
  }
  const std::shared_ptr<bool> alive = alive_;
  switch (event) {
    case platform::net::kEventRead:
      if (protocol_ == sckTCPProtocol && state_ == sckConnected) {
        if (RecvDataToBuffer() > 0 && *alive && state_ == sckConnected) {
          // The limit covers bytes the owner has not taken yet, not all bytes ever received.
          if (received_.size() - receivedOffset_ > kMaxWaiting) return DropOversizedReceive();
          if (onDataArrival) {
            const auto handler = onDataArrival;
            handler(long(received_.size() - receivedOffset_));
          }
        }
      } else if (protocol_ == sckUDPProtocol && state_ == sckOpen) {
        int pending = 0;
        ::ioctl(handle_, FIONREAD, &pending);
        // An empty datagram is not announced, but the read below still removes it. The handler may
        // destroy or close the object, so both are checked before the socket is used again.
        if (pending > 0 && onDataArrival) {
          const auto handler = onDataArrival;
          handler(pending);
          if (!*alive || handle_ == -1) return;
        }
        char byte;
        ::recv(handle_, &byte, 1, MSG_DONTWAIT);  // throws the datagram away
        if (auto* watch = modSocketMaster::WatchOf(handle_)) watch->readDone();
      }
      break;
    case platform::net::kEventWrite:
      if (state_ == sckConnected && sendQueue_.size() > sendOffset_) SendBufferedData();
      break;
    case platform::net::kEventAccept:
      if (state_ == sckListening) {
        const int h = ::accept4(handle_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (h < 0) ThrowSocketError(platform::net::socketErrorCode(errno), "CSocketMaster.PostSocket");
        modSocketMaster::KeepIncomingConnection(h);
        // While the handler runs, the remote fields describe the caller, so the owner can decide
        // by address. The listener's own values are saved for afterwards.
        const long savedPort = remotePort_;
        const std::string savedIP = remoteHostIP_, savedHost = remoteHost_;
        ReadPeerInfo(h);
        remoteHost_.clear();
        if (onConnectionRequest) {
          const auto handler = onConnectionRequest;
          handler(h);
          if (!*alive) {
            if (modSocketMaster::IncomingIsPending(h)) {
              modSocketMaster::ForgetSocket(h);
              ::close(h);
              modSocketMaster::ForgetIncoming(h);
            }
            return;
          }
        }
        // Restored only for a listener: a handler that closed this object and accepted the
        // connection with it needs the caller's values to stay.
        if (state_ == sckListening) {
          remotePort_ = savedPort;
          remoteHostIP_ = savedIP;
          remoteHost_ = savedHost;
        }
        // Still pending means that no object accepted the connection, so it is closed here. Its
        // entry goes before the descriptor, whose number the system may hand out again right after
        // close.
        if (modSocketMaster::IncomingIsPending(h)) {
          modSocketMaster::ForgetSocket(h);
          ::close(h);
          modSocketMaster::ForgetIncoming(h);
        }
      }
      break;
    case platform::net::kEventConnect:
      if (state_ == sckConnecting) {
        ReadPeerInfo(handle_);
        // Set before the handler, which may call SendData, and that throws for TCP outside
        // sckConnected.
        state_ = sckConnected;
        if (onConnect) {
          const auto handler = onConnect;
          handler();
        }
      }
      break;
    case platform::net::kEventClose:
      if (state_ == sckConnected) {
        // What the socket still holds belongs to the reply: the owner gets it before the close.
        DrainOnClose();
        if (!*alive || state_ != sckConnected) return;
        // The descriptor itself stays open in sckClosing until the owner closes or destroys the
        // object.
        state_ = sckClosing;
        if (onCloseSck) {
          const auto handler = onCloseSck;
          handler();
        }
      }
      break;
    default: break;
  }
}

void CSocketMaster::DrainOnClose() {
  long got = 0;
  for (;;) {
    // Reading calls no data handler, so all that is left is gathered first and announced once. The
    // state is still sckConnected then, and the owner's GetData needs that: bytes not taken in
    // that call cannot be taken after the move to sckClosing.
    const long n = RecvDataToBuffer();
    if (n <= 0 || state_ != sckConnected) break;
    got += n;
  }
  if (state_ != sckConnected) return;
  if (received_.size() - receivedOffset_ > kMaxWaiting) return DropOversizedReceive();
  if (got > 0 && onDataArrival) {
    const auto handler = onDataArrival;
    handler(long(received_.size() - receivedOffset_));
  }
}

void CSocketMaster::DropOversizedReceive() {
  // An owner that does not take its bytes, or a peer that sends without end: the connection goes.
  modSocketMaster::ForgetSocket(handle_);
  ::close(handle_);
  // Everything is emptied before the report, so the handler finds no half-closed socket.
  handle_ = -1;
  received_.clear();
  receivedOffset_ = 0;
  sendQueue_.clear();
  sendOffset_ = 0;
  RaiseError(10055, "CSocketMaster.RecvDataToBuffer");
}

long CSocketMaster::RecvDataToBuffer() {
  // Taken bytes are cut off once they make up half the buffer, which limits how much is moved:
  // with 600 of 1000 bytes taken 400 move, with 400 taken nothing does.
  if (receivedOffset_ > 0 && receivedOffset_ * 2 >= received_.size()) {
    received_.erase(0, receivedOffset_);
    receivedOffset_ = 0;
  }
  const std::size_t before = received_.size();
  const std::size_t chunk = std::size_t(std::max<long>(recvChunk_, 1));
  received_.resize(before + chunk);
  const ssize_t n = ::recv(handle_, received_.data() + before, chunk, MSG_DONTWAIT);
  // Saved at once, because resize and the watch call may change errno.
  const int error = errno;
  received_.resize(before + std::size_t(std::max<ssize_t>(n, 0)));
  if (auto* watch = modSocketMaster::WatchOf(handle_)) watch->readDone();
  // A result of 0 stands both for the peer's end of stream and, below, for nothing waiting;
  // callers stop reading on either.
  if (n >= 0) return long(n);
  // Nothing waiting after all is no failure.
  if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return 0;
  state_ = sckError;
  ThrowSocketError(platform::net::socketErrorCode(error), "CSocketMaster.RecvDataToBuffer");
}

void CSocketMaster::SendData(const std::vector<std::uint8_t>& data) {
  SendData(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

void CSocketMaster::SendData(std::string_view data) {
  if (protocol_ == sckUDPProtocol) {
    if (!SocketExists()) return;
    BindInternal(std::nullopt, std::nullopt);
    state_ = sckOpen;
  } else if (state_ != sckConnected) {
    Throw(40006, "CSocketMaster.SendData", kWrongState);
  }
  // When earlier bytes are still queued, the write event goes on with them, so appending is enough
  // here and keeps the order.
  const bool idle = sendQueue_.size() == sendOffset_;
  sendQueue_.append(data);
  if (idle) FlushSendQueue();
}

void CSocketMaster::FlushSendQueue() {
  if (protocol_ == sckUDPProtocol) SendBufferedDataUDP();
  else SendBufferedData();
}

void CSocketMaster::SendBufferedData() {
  const std::shared_ptr<bool> alive = alive_;
  while (sendQueue_.size() > sendOffset_ && state_ == sckConnected) {
    const std::size_t queued = sendQueue_.size() - sendOffset_;
    const std::size_t take = std::min<std::size_t>(queued, std::size_t(std::max<long>(sendChunk_, 1)));
    // MSG_NOSIGNAL turns a broken connection into an error code; without it SIGPIPE would end the
    // process by default.
    const ssize_t n = ::send(handle_, sendQueue_.data() + sendOffset_, take, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sentThisRun_ += long(n);
      sendOffset_ += std::size_t(n);
      if (sendOffset_ == sendQueue_.size()) {
        // The queue is reset before the handlers, so a SendData from inside them finds it idle and
        // starts a run of its own.
        sendQueue_.clear();
        sendOffset_ = 0;
        const long sent = sentThisRun_;
        sentThisRun_ = 0;
        if (onSendProgress) {
          const auto handler = onSendProgress;
          handler(sent, 0);
          if (!*alive) return;
        }
        if (onSendComplete) {
          const auto handler = onSendComplete;
          handler();
          if (!*alive) return;
        }
      } else if (sendOffset_ > (1u << 20) && sendOffset_ * 2 >= sendQueue_.size()) {
        // Reached with more than 1 MiB sent and at least half the queue: 1.5 MiB out of 2 MiB is
        // cut off, leaving 0.5 MiB to move.
        sendQueue_.erase(0, sendOffset_);
        sendOffset_ = 0;
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The system's buffer is full. The watch is asked for a write event, which PostSocket turns
      // into the next run, and the owner learns what went out so far: 30000 of 100000 bytes
      // reports 30000 and 70000.
      const long sent = sentThisRun_;
      sentThisRun_ = 0;
      if (auto* watch = modSocketMaster::WatchOf(handle_)) watch->wantWrite();
      if (sent > 0 && onSendProgress) {
        const auto handler = onSendProgress;
        handler(sent, long(sendQueue_.size() - sendOffset_));
      }
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    sentThisRun_ = 0;
    RaiseError(platform::net::socketErrorCode(errno), "CSocketMaster.SendBufferedData", false);
    return;
  }
}

void CSocketMaster::SendBufferedDataUDP() {
  std::uint32_t address = 0;
  std::string text;
  const int code = addressOfHost(remoteHost_, address, text);
  if (code != 0) {
    // The queue has to be emptied before throwing; otherwise SendData would find it busy and start
    // no flush for the next datagram.
    sendQueue_.clear();
    sendOffset_ = 0;
    if (remoteHost_.empty()) ThrowSocketError(10047, "CSocketMaster.SendBufferedDataUDP");
    Throw(40014, "CSocketMaster.SendBufferedDataUDP", kInvalidArgument);
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = address;
  peer.sin_port = htons(std::uint16_t(remotePort_));
  // Everything queued leaves as one datagram, and the queue is cleared whether or not the send
  // succeeds.
  const std::string datagram = sendQueue_.substr(sendOffset_);
  sendQueue_.clear();
  sendOffset_ = 0;
  if (::sendto(handle_, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&peer),
               sizeof peer) < 0)
    RaiseError(platform::net::socketErrorCode(errno), "CSocketMaster.SendBufferedDataUDP");
}

void CSocketMaster::GetBuffersLenght(long& received, long& queued) const {
  received = long(received_.size() - receivedOffset_);
  queued = long(sendQueue_.size() - sendOffset_);
}

void CSocketMaster::GetData(std::vector<std::uint8_t>& data, std::optional<int>, std::optional<long> maxLen) {
  if (protocol_ == sckUDPProtocol) {
    if (state_ != sckOpen) Throw(40006, "CSocketMaster.GetData", kWrongState);
    if (BytesReceived() == 0) return;
  } else if (state_ != sckConnected && !incomingHolder_) {
    Throw(40006, "CSocketMaster.GetData", kWrongState);
  }
  if (maxLen && *maxLen < 0) Throw(40014, "CSocketMaster.GetData", kBadArgument);
  TakeReceived(data, maxLen, false);
}

void CSocketMaster::PeekData(std::vector<std::uint8_t>& data, std::optional<int>, std::optional<long> maxLen) {
  if (protocol_ == sckUDPProtocol) {
    if (state_ != sckOpen) Throw(40006, "CSocketMaster.PeekData", kWrongState);
    if (BytesReceived() == 0) return;
  } else if (state_ != sckConnected) {
    Throw(40006, "CSocketMaster.PeekData", kWrongState);
  }
  if (maxLen && *maxLen < 0) Throw(40014, "CSocketMaster.PeekData", kBadArgument);
  TakeReceived(data, maxLen, true);
}

void CSocketMaster::TakeReceived(std::vector<std::uint8_t>& data, std::optional<long> maxLen, bool leaveInPlace) {
  const std::size_t buffered = received_.size() - receivedOffset_;
  // One call gives at most a chunk, so a longer reply takes several: with 100000 bytes waiting and
  // a chunk of 65536, the first call returns 65536 and the second 34464. maxLen can lower that
  // further.
  std::size_t n = recvChunk_ > 0 ? std::min(buffered, std::size_t(recvChunk_)) : buffered;
  if (maxLen) n = std::min(n, std::size_t(*maxLen));
  const auto* begin = reinterpret_cast<const std::uint8_t*>(received_.data() + receivedOffset_);
  data.assign(begin, begin + n);
  if (leaveInPlace) return;
  receivedOffset_ += n;
  if (receivedOffset_ == received_.size()) {
    received_.clear();
    receivedOffset_ = 0;
  }
}

void CSocketMaster::Listen() {
  // sckOpen is allowed for a socket already bound with Bind; from sckClosed it is bound below to
  // the stored port.
  if (state_ != sckClosed && state_ != sckOpen) Throw(40020, "CSocketMaster.Listen", kInvalidOperation);
  if (!SocketExists()) return;
  BindInternal(std::nullopt, std::nullopt);
  if (::listen(handle_, 5) != 0) ThrowSocketError(platform::net::socketErrorCode(errno), "CSocketMaster.Listen");
  state_ = sckListening;
  if (auto* watch = modSocketMaster::WatchOf(handle_)) watch->readDone();
}

void CSocketMaster::ReadPeerInfo(int handle) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return;
  remotePort_ = ntohs(peer.sin_port);
  remoteHostIP_ = dotted(peer.sin_addr.s_addr);
}

void CSocketMaster::Accept(long requestID) {
  if (state_ != sckClosed) Throw(40020, "CSocketMaster.Accept", kInvalidOperation);
  const int h = int(requestID);
  const bool held = modSocketMaster::IncomingIsPending(h);
  if (!held && modSocketMaster::SocketIsKnown(h)) Throw(40006, "CSocketMaster.Accept", kWrongState);
  protocol_ = sckTCPProtocol;
  handle_ = h;
  ProcessOptions();
  if (!held) {
    // The module makes this object the holder of a connection just accepted; it reads what comes
    // until an owner takes the connection over.
    incomingHolder_ = true;
    state_ = sckConnected;
    modSocketMaster::RegisterSocket(h, this, true);
    if (auto* watch = modSocketMaster::WatchOf(h)) watch->readDone();
    return;
  }
  CSocketMaster* holder = modSocketMaster::IncomingObject(h);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(h, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    ThrowSocketError(platform::net::socketErrorCode(errno), "CSocketMaster.Accept");
  boundPort_ = ntohs(local.sin_port);
  localIP_ = dotted(local.sin_addr.s_addr);
  ReadPeerInfo(h);
  state_ = sckConnected;
  // What arrived while the connection waited is copied, along with the holder's state, before
  // ForgetIncoming gives the holder up.
  received_.append(holder->received_, holder->receivedOffset_);
  const int holderState = holder->state_;
  modSocketMaster::MoveSocketEntry(h, this);
  modSocketMaster::ForgetIncoming(h);
  const std::shared_ptr<bool> alive = alive_;
  // The holder has already used up the read event for these bytes, so the new owner has to be told
  // here.
  if (received_.size() > receivedOffset_ && onDataArrival) {
    const auto handler = onDataArrival;
    handler(long(received_.size() - receivedOffset_));
    if (!*alive) return;
  }
  // A close seen by the holder is replayed after the data, in the order a live connection would
  // have brought them.
  if (holderState == sckClosing && state_ == sckConnected) {
    state_ = sckClosing;
    if (onCloseSck) {
      const auto handler = onCloseSck;
      handler();
    }
  }
}

void CSocketMaster::CancelLookups() {
  for (std::uint32_t task : lookups_) modSocketMaster::ForgetLookup(task);
  lookups_.clear();
  lookupBuffer_.reset();
}

void CSocketMaster::DestroySocket() {
  modSocketMaster::ForgetSocket(handle_);
  // Linux has released the descriptor even when close reports EINTR. After any other failure
  // handle_ is cleared too, so the number is not closed twice.
  if (::close(handle_) != 0 && errno != EINTR) {
    const int code = platform::net::socketErrorCode(errno);
    handle_ = -1;
    state_ = sckError;
    ThrowSocketError(code, "CSocketMaster.DestroySocket");
  }
  handle_ = -1;
}

void CSocketMaster::CloseSck() {
  if (handle_ == -1) return;
  state_ = sckClosing;
  CancelLookups();
  DestroySocket();
  // The remote host, remote port and local port are kept, so the object can connect again with the
  // same settings.
  boundPort_ = 0;
  remoteHostIP_.clear();
  received_.clear();
  receivedOffset_ = 0;
  sendQueue_.clear();
  sendOffset_ = 0;
  sentThisRun_ = 0;
  recvChunk_ = sendChunk_ = 0;
  incomingHolder_ = false;
  state_ = sckClosed;
}

}  // namespace informers
