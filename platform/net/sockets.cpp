/*
 * Brings POSIX sockets and host-name queries into the Qt event loop. A SocketWatch holds one
 * notifier for reading and one for writing; reports of data and of room to write switch their
 * notifier off until the owner asks again, and a shared connecting flag holds back reading until a
 * connect has its outcome. A started look-up runs on a detached thread and posts its result to the
 * application object, where a table guarded by a mutex tells whether the task is still wanted.
 * System error values pass through two mapping functions on the way out.
 */
#include "platform/net/sockets.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

namespace platform::net {

int socketErrorCode(int e) {
  switch (e) {
    case 0: return 0;
    case EINTR: return 10004;
    case EACCES: case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    // EWOULDBLOCK has no label of its own because on Linux it equals EAGAIN, and a duplicate case
    // would not compile.
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: case EBADF: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: case EPIPE: return 10054;
    case ENOBUFS: case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: case EHOSTDOWN: return 10065;
    default: return 10022;
  }
}

int resolverErrorCode(int eai) {
  switch (eai) {
    case 0: return 0;
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
#ifdef EAI_NODATA
    case EAI_NODATA: return 11004;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return 11004;
#endif
    // The cause lies in errno here, so the mapping must run on the querying thread before another
    // call overwrites it.
    case EAI_SYSTEM: return socketErrorCode(errno);
    default: return 11003;
  }
}

struct SocketWatch::Impl {
  int fd;
  Notify notifyOwner;
  // A copy runs, so the watch may be destroyed by what the call does.
  void notify(int event, int error) {
    const Notify call = notifyOwner;
    call(event, error);
  }
  std::unique_ptr<QSocketNotifier> reader, writer;
  bool connecting = false;
  bool stream = true;
  bool listening = false;
  // Shared, so that a copy held by a running handler outlives this object; the watch's destructor
  // sets it to false.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  void onReadable() {
    if (listening) {
      // The reader stays on: a listening socket remains readable while connections wait, so the
      // owner is called again until it has accepted them.
      notify(kEventAccept, 0);
      return;
    }
    if (!stream) {
      // Datagrams are not peeked at, since an empty one is valid and would look like a close. The
      // reader goes off before the call, because the owner may call readDone() inside it and that
      // must last.
      reader->setEnabled(false);
      notify(kEventRead, 0);
      return;
    }
    char byte;
    // Peeking leaves the byte for the owner and tells the cases apart: 1 means data, 0 the peer's
    // close, -1 an error.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // A false alarm: the reader stays on and fires again when something really comes.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    reader->setEnabled(false);  // until the owner reads, or for good after the end
    if (n > 0) notify(kEventRead, 0);
    else if (n == 0) notify(kEventClose, 0);
    else notify(kEventClose, socketErrorCode(errno));
  }

  void onWritable() {
    // A socket with room in its send buffer is writable all the time, so a writer left on would
    // fire without pause.
    writer->setEnabled(false);
    if (!connecting) {
      notify(kEventWrite, 0);
      return;
    }
    connecting = false;
    int error = 0;
    socklen_t length = sizeof error;
    // Writable only means that the connect has ended; SO_ERROR tells how, for example
    // ECONNREFUSED, which is reported as 10061.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    const std::shared_ptr<bool> guard = alive;
    // Done before the owner is told, because the callback may destroy the watch and this object
    // with it.
    if (error == 0) reader->setEnabled(true);
    notify(kEventConnect, socketErrorCode(error));
    if (!*guard) return;
  }
};

SocketWatch::SocketWatch(int fd, Notify notify) : impl_(std::make_unique<Impl>()) {
  impl_->fd = fd;
  impl_->notifyOwner = std::move(notify);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  // Stays in force if the query below fails, so such a socket is treated as a stream.
  int type = SOCK_STREAM;
  socklen_t length = sizeof type;
  ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length);
  impl_->stream = type == SOCK_STREAM;
  // The handlers keep this bare pointer. It holds because the destructor disconnects both
  // notifiers before the Impl is freed.
  Impl* impl = impl_.get();
  impl_->reader = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  impl_->writer = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
  // Nothing is read before the socket connects, listens or is bound: an unconnected stream socket
  // reads as closed.
  impl_->reader->setEnabled(false);
  impl_->writer->setEnabled(false);
  QObject::connect(impl_->reader.get(), &QSocketNotifier::activated, impl_->reader.get(), [impl] {
    // A socket that began listening after the watch started announces connections.
    int accepting = 0;
    socklen_t l = sizeof accepting;
    impl->listening = impl->stream && ::getsockopt(impl->fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &l) == 0 &&
                      accepting != 0;
    impl->onReadable();
  });
  QObject::connect(impl_->writer.get(), &QSocketNotifier::activated, impl_->writer.get(), [impl] { impl->onWritable(); });
}

SocketWatch::~SocketWatch() {
  *impl_->alive = false;
  // The watch may end inside its own notifier's signal (an owner closing in its handler): the
  // notifiers are switched off and cut loose now, and deleted once control is back in the loop.
  for (auto* n : {impl_->reader.release(), impl_->writer.release()}) {
    // release() has taken the notifier out of the Impl, whose end therefore cannot delete one that
    // is still emitting.
    n->setEnabled(false);
    QObject::disconnect(n, nullptr, nullptr, nullptr);
    n->deleteLater();
  }
}

void SocketWatch::expectConnect() {
  impl_->connecting = true;
  impl_->reader->setEnabled(false);
  impl_->writer->setEnabled(true);
}

void SocketWatch::wantWrite() {
  // During a connect the writer's signal stands for the outcome, so the request is dropped, not
  // remembered; the owner has to ask again after event 16.
  if (!impl_->connecting) impl_->writer->setEnabled(true);
}

void SocketWatch::readDone() {
  // Without effect during a connect; a successful one switches the reader on itself.
  if (!impl_->connecting) impl_->reader->setEnabled(true);
}

int systemResolve(const std::string& host, std::uint32_t& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
  if (rc != 0) return resolverErrorCode(rc);
  // Remains the result when the list has no IPv4 entry; otherwise the first such entry wins, and
  // only then is `address` written.
  int code = 11004;
  for (addrinfo* a = result; a; a = a->ai_next) {
    if (a->ai_family != AF_INET) continue;
    address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    code = 0;
    break;
  }
  ::freeaddrinfo(result);
  return code;
}

namespace {

struct LookupTable {
  std::mutex mutex;
  std::uint32_t next = 0;
  std::map<std::uint32_t, HostLookups::Done> pending;  // touched on the UI thread only
  Resolver resolver;
};

LookupTable& table() {
  static LookupTable* t = new LookupTable();  // worker threads may outlive static destruction
  return *t;
}

}  // namespace

std::uint32_t HostLookups::start(const std::string& host, Done done) {
  LookupTable& t = table();
  std::uint32_t task;
  Resolver resolver;
  {
    std::lock_guard lock(t.mutex);
    task = ++t.next;
    // Skips 0 when the counter wraps, as 0 is never a task number.
    if (task == 0) task = ++t.next;
    // Entered before the thread starts, so even an immediate result finds its task.
    t.pending.emplace(task, std::move(done));
    // Copied under the lock: a later setResolver() does not affect this look-up.
    resolver = t.resolver ? t.resolver : Resolver(systemResolve);
  }
  QCoreApplication* app = QCoreApplication::instance();
  // The name query may take long and cannot be interrupted; the thread ends on its own and its
  // result is dropped when the task was cancelled meanwhile.
  std::thread([task, host, resolver = std::move(resolver), app] {
    std::uint32_t address = 0;
    const int code = resolver(host, address);
    // Queued to the application object, so the table check and `done` run on its thread, not on
    // the worker.
    QMetaObject::invokeMethod(
        app,
        [task, code, address] {
          LookupTable& t = table();
          Done done;
          {
            std::lock_guard lock(t.mutex);
            const auto it = t.pending.find(task);
            if (it == t.pending.end()) return;
            // Moved out and erased first, then called with the lock released: `done` may start or
            // cancel look-ups, which lock the same non-recursive mutex.
            done = std::move(it->second);
            t.pending.erase(it);
          }
          done(task, code, address);
        },
        Qt::QueuedConnection);
  }).detach();
  return task;
}

void HostLookups::cancel(std::uint32_t task) {
  LookupTable& t = table();
  std::lock_guard lock(t.mutex);
  // Does not stop the thread; its result later finds no entry and is dropped.
  t.pending.erase(task);
}

void HostLookups::setResolver(Resolver resolver) {
  LookupTable& t = table();
  std::lock_guard lock(t.mutex);
  t.resolver = std::move(resolver);
}

int HostLookups::resolveNow(const std::string& host, std::uint32_t& address) {
  Resolver resolver;
  {
    LookupTable& t = table();
    std::lock_guard lock(t.mutex);
    // Only the copy is made under the lock, so a slow query does not block start() or cancel() on
    // other threads.
    resolver = t.resolver;
  }
  return resolver ? resolver(host, address) : systemResolve(host, address);
}

// Counts look-ups neither reported nor cancelled; one leaves the count just before its `done`
// runs.
std::size_t HostLookups::pending() {
  LookupTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.pending.size();
}

}  // namespace platform::net
