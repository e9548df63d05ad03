/*
 * Runs named HTTP reads side by side, each driven by its socket's signals and one idle timer.
 * start files a Read in the map and connects; once connected the request goes out, received bytes
 * go to the HTTP parser, and process decides from the parser's state whether to follow a redirect,
 * hand on body bytes, finish or fail. Callbacks carry the read's name, not a pointer, and look it
 * up afresh, because a caller's handler may have cancelled the read meanwhile. Completion and
 * failure both go through take, which removes the read before the caller hears of it.
 */
#include "platform/net/url_reader.h"

// A small HTTP/1.1 client of our own on Qt's sockets. Qt's own access manager repeats a request
// silently when a server closes the connection before answering, and could stall for good on a
// connection that carried junk; a server that breaks its answer must see exactly one request per
// read and the read must end, so each read here owns one connection and ends it itself.

#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

#include <map>

#include "platform/net/http_message.h"
#include "platform/text/qstring.h"
#include "platform/ui/scheduler.h"

namespace platform::net {
namespace {

// 300 and 304 are not in the list, so they fail in process as "HTTP 300" and "HTTP 304" even with
// a Location header.
bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

struct UrlReader::Impl {
  struct Read {
    std::string name;
    QUrl url;
    int redirects = 0;
    QTcpSocket* socket = nullptr;
    std::int64_t cap = kDefaultCap;
    std::int64_t lastByteMs = 0;
    platform::ui::Scheduler::TaskId timer = 0;

    HttpMessageReader answer;
    bool headTaken = false;  // the final head was looked at (status, redirect)
  };

  UrlReader& owner;
  platform::ui::Scheduler& scheduler;
  std::map<std::string, std::unique_ptr<Read>, std::less<>> reads;

  Impl(UrlReader& o, platform::ui::Scheduler& s) : owner(o), scheduler(s) {}

  // Drops sockets and timers without calling a handler; the timer callbacks hold this Impl's
  // pointer, so none may be left pending.
  ~Impl() {
    for (auto& [name, read] : reads) drop(*read);
  }

  // abort can emit signals at once, so the pointer is cleared and the connections are cut first;
  // otherwise onClosed could run in the middle of the teardown. deleteLater is needed because this
  // may run inside a signal of that very socket.
  void closeSocket(Read& read) {
    if (!read.socket) return;
    QTcpSocket* socket = read.socket;
    read.socket = nullptr;
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater();
  }

  void drop(Read& read) {
    scheduler.cancel(read.timer);
    read.timer = 0;
    closeSocket(read);
  }

  // Ends a read without a report; null means that it had already ended. Since the name leaves the
  // map here, a handler called afterwards can start a new read under the same name.
  std::unique_ptr<Read> take(const std::string& name) {
    auto it = reads.find(name);
    if (it == reads.end()) return nullptr;
    std::unique_ptr<Read> read = std::move(it->second);
    reads.erase(it);
    drop(*read);
    return read;
  }

  void fail(const std::string& name, const std::string& why) {
    auto read = take(name);
    if (read && owner.onFailure) owner.onFailure(name, why);
  }

  void complete(const std::string& name) {
    auto read = take(name);
    if (read && owner.onComplete) owner.onComplete(name, read->answer.takeBody());
  }

  // Received bytes do not move the timer, they only update lastByteMs, and the timer rearms itself
  // for the rest. With a last byte at 45,000 ms, a timer set at 0 fires at 60,000, finds 15,000 ms
  // idle and waits 45,000 more, so the read times out at 105,000.
  void armIdleTimer(Read& read, std::int64_t delayMs) {
    const std::string name = read.name;
    read.timer = scheduler.callAfter(int(delayMs), [this, name] {
      auto it = reads.find(name);
      if (it == reads.end()) return;
      Read& r = *it->second;
      r.timer = 0;
      const std::int64_t idle = scheduler.nowMs() - r.lastByteMs;
      if (idle >= kIdleTimeoutMs) fail(name, "timed out");
      else armIdleTimer(r, kIdleTimeoutMs - idle);
    });
  }

  Read* find(const std::string& name) {
    auto it = reads.find(name);
    return it == reads.end() ? nullptr : it->second.get();
  }

  // Used for the first address and again for each redirect: the parser and headTaken start afresh,
  // while the redirect count, the cap and the idle timer carry on.
  void connectTo(Read& read) {
    const bool secure = read.url.scheme().compare("https", Qt::CaseInsensitive) == 0;
    QTcpSocket* socket = secure ? new QSslSocket() : new QTcpSocket();
    read.socket = socket;
    HttpMessageReader::Limits limits;
    limits.maxBody = read.cap;
    read.answer = HttpMessageReader(limits);
    read.headTaken = false;
    const std::string name = read.name;
    // A TLS socket reports connected before its handshake is over, so the request waits for
    // encrypted.
    if (secure) {
      QObject::connect(static_cast<QSslSocket*>(socket), &QSslSocket::encrypted, socket,
                       [this, name] { sendRequest(name); });
    } else {
      QObject::connect(socket, &QTcpSocket::connected, socket, [this, name] { sendRequest(name); });
    }
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, name] { onReadyRead(name); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [this, name](QAbstractSocket::SocketError error) { onError(name, error); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, name] { onClosed(name); });
    const quint16 port = quint16(read.url.port(secure ? 443 : 80));
    if (secure) static_cast<QSslSocket*>(socket)->connectToHostEncrypted(read.url.host(), port);
    else socket->connectToHost(read.url.host(), port);
  }

  // A URL with port 8080, path /a and query b=1 gives the target /a?b=1 and adds :8080 to Host; a
  // URL that names no port sends the host alone.
  void sendRequest(const std::string& name) {
    Read* read = find(name);
    if (!read) return;
    const QUrl& url = read->url;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (url.port() != -1) host += ":" + QByteArray::number(url.port());
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                               "\r\nUser-Agent: qelvarru\r\nAccept: */*\r\nCache-Control: no-cache\r\n"
                               "Pragma: no-cache\r\nConnection: close\r\n\r\n";
    read->socket->write(request);
  }

  void onReadyRead(const std::string& name) {
    Read* read = find(name);
    if (!read) return;
    const QByteArray chunk = read->socket->readAll();
    if (chunk.isEmpty()) return;
    read->lastByteMs = scheduler.nowMs();
    // Taken before feed so that process can tell whether this chunk brought body bytes.
    const std::int64_t before = read->answer.bodyBytes();
    read->answer.feed(std::string_view(chunk.constData(), std::size_t(chunk.size())));
    process(name, before);
  }

  // Acts on what the answer's reader made of the bytes so far; may end the read.
  void process(const std::string& name, std::int64_t bodyBefore) {
    Read* read = find(name);
    if (!read) return;
    HttpMessageReader& answer = read->answer;
    if (answer.headDone() && !read->headTaken) {
      read->headTaken = true;
      const int status = answer.status();
      if (isRedirect(status)) {
        if (const auto location = answer.header("Location"); location && !location->empty())
          return redirect(name, *read, *location);
      }
      // A redirect status without a usable Location ends here too, for example as "HTTP 302".
      if (status >= 300) return fail(name, "HTTP " + std::to_string(status));
      // Progress is reported for the head even with no body yet, so the caller learns the expected
      // size early; a parser that has already failed goes on to its error below.
      if (!answer.failed()) {
        reportProgress(name);
        read = find(name);
        if (!read) return;
      }
    }
    if (answer.failed()) return fail(name, answer.error());
    if (answer.bodyBytes() != bodyBefore) {
      if (owner.onBody && !answer.body().empty()) {
        // The copy keeps the callable alive while it runs, even if the handler assigns a new
        // onBody.
        const auto onBody = owner.onBody;
        if (!onBody(name, read->answer.takeBody())) return fail(name, "not stored");
        read = find(name);
        if (!read) return;
      }
      reportProgress(name);
      read = find(name);
      if (!read) return;
    }
    if (read->answer.done()) complete(name);
  }

  // Five redirects are followed; the sixth finds the count at 5 and fails, after six requests. A
  // relative Location is resolved against the current URL.
  void redirect(const std::string& name, Read& read, const std::string& location) {
    if (read.redirects >= kMaxRedirects) return fail(name, "too many redirects");
    const QUrl next = read.url.resolved(QUrl(platform::text::toQString(location)));
    const QString scheme = next.scheme().toLower();
    if (!next.isValid() || (scheme != "http" && scheme != "https") || next.host().isEmpty())
      return fail(name, "bad redirect");
    if (read.url.scheme().compare("https", Qt::CaseInsensitive) == 0 && scheme == "http")
      return fail(name, "insecure redirect");
    // The idle timer is left running, so the new connection gets what remains of the 60 s since
    // the last byte.
    closeSocket(read);
    ++read.redirects;
    read.url = next;
    connectTo(read);
  }

  void reportProgress(const std::string& name) {
    Read* read = find(name);
    if (!read || !owner.onProgress) return;
    const std::int64_t announced = read->answer.contentLength();
    owner.onProgress(name, read->answer.bodyBytes(), announced < 0 ? 0 : announced);
  }

  // A close by the peer may be the ordinary end of an answer, so it is left to the parser to
  // judge; an error before the head is complete is reported in the socket's own words.
  void onError(const std::string& name, QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) return onClosed(name);
    Read* read = find(name);
    if (!read) return;
    // A reset after a complete head of an answer without its end: the answer is cut short.
    if (read->answer.headDone() && error == QAbstractSocket::NetworkError) return onClosed(name);
    fail(name, platform::text::fromQString(read->socket->errorString()));
  }

  // An answer without a stated length ends with the connection, so finish tells the parser that no
  // more bytes will come before process looks at the result.
  void onClosed(const std::string& name) {
    Read* read = find(name);
    if (!read) return;
    // Whatever is still buffered comes first.
    if (read->socket->bytesAvailable() > 0) {
      onReadyRead(name);
      read = find(name);
      if (!read) return;
    }
    const std::int64_t before = read->answer.bodyBytes();
    read->answer.finish();
    process(name, before);
  }
};

UrlReader::UrlReader() : UrlReader(platform::ui::eventLoopScheduler()) {}

UrlReader::UrlReader(platform::ui::Scheduler& scheduler) : impl_(std::make_unique<Impl>(*this, scheduler)) {}

UrlReader::~UrlReader() = default;

std::string UrlReader::start(std::string_view name, std::string_view url, std::int64_t cap) {
  const QUrl target(platform::text::toQString(url), QUrl::StrictMode);
  const QString scheme = target.scheme().toLower();
  if (!target.isValid() || (scheme != "http" && scheme != "https") || target.host().isEmpty())
    return "bad address";
  if (impl_->reads.count(name)) return "name in use";

  auto read = std::make_unique<Impl::Read>();
  read->name = std::string(name);
  read->url = target;
  read->cap = cap > 0 ? cap : kDefaultCap;
  read->lastByteMs = impl_->scheduler.nowMs();
  Impl::Read& r = *read;
  impl_->reads.emplace(r.name, std::move(read));
  // Armed before connecting, so look-up, connection and handshake count against the same 60 s.
  impl_->armIdleTimer(r, kIdleTimeoutMs);
  impl_->connectTo(r);
  return {};
}

void UrlReader::cancel(std::string_view name) { impl_->take(std::string(name)); }

bool UrlReader::running(std::string_view name) const { return impl_->reads.count(name) != 0; }

std::size_t UrlReader::runningCount() const { return impl_->reads.size(); }

}  // namespace platform::net
