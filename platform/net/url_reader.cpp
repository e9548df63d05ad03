#include "platform/net/url_reader.h"

// A small HTTP/1.1 client of our own on Qt's sockets. Qt's own access manager repeats a request
// silently when a server closes the connection before answering, and could stall for good on a
// connection that carried junk; a server that breaks its answer must see exactly one request per
// read and the read must end, so each read here owns one connection and ends it itself.

#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

#include <charconv>
#include <map>

#include "platform/text/qstring.h"
#include "platform/ui/scheduler.h"

namespace platform::net {
namespace {

constexpr std::size_t kMaxHead = 64 * 1024;

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The end of an answer's head (past its empty line), or npos while it is not complete.
std::size_t headEnd(std::string_view in) {
  std::size_t lineStart = 0;
  for (;;) {
    const auto lf = in.find('\n', lineStart);
    if (lf == std::string_view::npos) return std::string_view::npos;
    const std::size_t length = lf - lineStart;
    if (lineStart > 0 && (length == 0 || (length == 1 && in[lineStart] == '\r'))) return lf + 1;
    lineStart = lf + 1;
  }
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

struct UrlReader::Impl {
  enum class Body { Length, Chunked, UntilClose };

  struct Read {
    std::string name;
    QUrl url;
    int redirects = 0;
    QTcpSocket* socket = nullptr;
    std::int64_t cap = kDefaultCap;
    std::int64_t lastByteMs = 0;
    platform::ui::Scheduler::TaskId timer = 0;

    std::string in;  // received, not yet taken
    bool headDone = false;
    Body body = Body::UntilClose;
    std::int64_t announced = -1;  // Content-Length
    std::int64_t chunkLeft = -1;  // bytes left in the current chunk; -1 before a size line
    bool chunkTrailer = false;    // the CR LF after a chunk's data is due
    std::string bytes;
  };

  UrlReader& owner;
  platform::ui::Scheduler& scheduler;
  std::map<std::string, std::unique_ptr<Read>, std::less<>> reads;

  Impl(UrlReader& o, platform::ui::Scheduler& s) : owner(o), scheduler(s) {}

  ~Impl() {
    for (auto& [name, read] : reads) drop(*read);
  }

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
    if (read && owner.onComplete) owner.onComplete(name, std::move(read->bytes));
  }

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

  void connectTo(Read& read) {
    const bool secure = read.url.scheme().compare("https", Qt::CaseInsensitive) == 0;
    QTcpSocket* socket = secure ? new QSslSocket() : new QTcpSocket();
    read.socket = socket;
    read.in.clear();
    read.headDone = false;
    read.body = Body::UntilClose;
    read.announced = -1;
    read.chunkLeft = -1;
    read.chunkTrailer = false;
    read.bytes.clear();
    const std::string name = read.name;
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
    read->in.append(chunk.constData(), std::size_t(chunk.size()));
    process(name);
  }

  // Works through what has arrived; may end the read.
  void process(const std::string& name) {
    Read* read = find(name);
    if (!read) return;
    if (!read->headDone) {
      if (read->in.size() >= 5 && !read->in.starts_with("HTTP/")) return fail(name, "not HTTP");
      const std::size_t end = headEnd(read->in);
      if (end == std::string::npos) {
        if (read->in.size() > kMaxHead) fail(name, "not HTTP");
        return;
      }
      const std::string head = read->in.substr(0, end);
      read->in.erase(0, end);
      if (!takeHead(name, *read, head)) return;
      read = find(name);
      if (!read || !read->headDone) return process(name);  // an interim answer, or a redirect
      reportProgress(name);
      read = find(name);
      if (!read) return;
    }
    const std::size_t before = read->bytes.size();
    bool finished = false;
    switch (read->body) {
      case Body::Length: {
        const std::size_t want = std::size_t(read->announced) - read->bytes.size();
        read->bytes.append(read->in, 0, std::min(want, read->in.size()));
        read->in.clear();  // bytes beyond the announced length are not part of the answer
        finished = std::int64_t(read->bytes.size()) == read->announced;
        break;
      }
      case Body::UntilClose:
        read->bytes += read->in;
        read->in.clear();
        break;
      case Body::Chunked:
        if (!takeChunks(*read, finished)) return fail(name, "not HTTP");
        break;
    }
    if (std::int64_t(read->bytes.size()) > read->cap)
      return fail(name, "more than " + std::to_string(read->cap) + " bytes");
    if (read->bytes.size() != before) {
      reportProgress(name);
      read = find(name);
      if (!read) return;
    }
    if (finished) complete(name);
  }

  // Chunked body: false when the framing is broken.
  static bool takeChunks(Read& read, bool& finished) {
    std::string& in = read.in;
    std::size_t pos = 0;
    for (;;) {
      if (read.chunkTrailer) {
        const auto lf = in.find('\n', pos);
        if (lf == std::string::npos) break;
        if (trim(std::string_view(in).substr(pos, lf - pos)) != "") return false;
        pos = lf + 1;
        read.chunkTrailer = false;
      }
      if (read.chunkLeft < 0) {
        const auto lf = in.find('\n', pos);
        if (lf == std::string::npos) {
          if (in.size() - pos > 1024) return false;
          break;
        }
        std::string_view line = trim(std::string_view(in).substr(pos, lf - pos));
        line = line.substr(0, line.find(';'));
        std::uint64_t size = 0;
        const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
        if (line.empty() || ec != std::errc() || end != line.data() + line.size() || size > (1ull << 40))
          return false;
        pos = lf + 1;
        if (size == 0) {
          finished = true;  // trailers, if any, are not read
          break;
        }
        read.chunkLeft = std::int64_t(size);
      }
      const std::size_t take = std::min<std::size_t>(std::size_t(read.chunkLeft), in.size() - pos);
      read.bytes.append(in, pos, take);
      pos += take;
      read.chunkLeft -= std::int64_t(take);
      if (read.chunkLeft > 0) break;
      read.chunkLeft = -1;
      read.chunkTrailer = true;
    }
    in.erase(0, pos);
    return true;
  }

  // Reads a head; false when the read ended (or moved on to a redirect's new connection).
  bool takeHead(const std::string& name, Read& read, const std::string& head) {
    std::string_view rest = head;
    const auto firstEnd = rest.find('\n');
    const std::string_view statusLine = trim(rest.substr(0, firstEnd));
    rest.remove_prefix(firstEnd + 1);
    // "HTTP/1.x NNN reason"
    const auto space = statusLine.find(' ');
    int status = 0;
    if (space != std::string_view::npos && statusLine.size() >= space + 4) {
      const std::string_view code = statusLine.substr(space + 1, 3);
      std::from_chars(code.data(), code.data() + 3, status);
    }
    if (status < 100 || status > 999) {
      fail(name, "not HTTP");
      return false;
    }
    std::string location;
    std::int64_t length = -1;
    bool chunked = false;
    while (!rest.empty()) {
      const auto lf = rest.find('\n');
      const std::string_view line = trim(rest.substr(0, lf));
      rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view key = trim(line.substr(0, colon));
      const std::string_view value = trim(line.substr(colon + 1));
      if (equalsIgnoreCase(key, "Content-Length")) {
        std::int64_t n = -1;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (ec != std::errc() || end != value.data() + value.size() || n < 0) {
          fail(name, "not HTTP");
          return false;
        }
        length = n;
      } else if (equalsIgnoreCase(key, "Transfer-Encoding")) {
        chunked = value.find("chunked") != std::string_view::npos;
      } else if (equalsIgnoreCase(key, "Location")) {
        location = std::string(value);
      }
    }
    if (status < 200) return true;  // an interim answer; the real head follows
    if (isRedirect(status) && !location.empty()) {
      redirect(name, read, location);
      return false;
    }
    if (status >= 300) {
      fail(name, "HTTP " + std::to_string(status));
      return false;
    }
    if (chunked) read.body = Body::Chunked;
    else if (length >= 0) read.body = Body::Length;
    else read.body = Body::UntilClose;
    read.announced = chunked ? -1 : length;
    if (read.announced > read.cap) {
      fail(name, "more than " + std::to_string(read.cap) + " bytes");
      return false;
    }
    read.headDone = true;
    if (read.body == Body::Length && read.announced == 0) {
      complete(name);
      return false;
    }
    return true;
  }

  void redirect(const std::string& name, Read& read, const std::string& location) {
    if (read.redirects >= kMaxRedirects) return fail(name, "too many redirects");
    const QUrl next = read.url.resolved(QUrl(platform::text::toQString(location)));
    const QString scheme = next.scheme().toLower();
    if (!next.isValid() || (scheme != "http" && scheme != "https") || next.host().isEmpty())
      return fail(name, "bad redirect");
    if (read.url.scheme().compare("https", Qt::CaseInsensitive) == 0 && scheme == "http")
      return fail(name, "insecure redirect");
    closeSocket(read);
    ++read.redirects;
    read.url = next;
    connectTo(read);
  }

  void reportProgress(const std::string& name) {
    Read* read = find(name);
    if (!read || !owner.onProgress) return;
    owner.onProgress(name, std::int64_t(read->bytes.size()), read->announced < 0 ? 0 : read->announced);
  }

  void onError(const std::string& name, QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) return onClosed(name);
    Read* read = find(name);
    if (!read) return;
    // A reset after a complete head of an answer without its end: the answer is cut short.
    if (read->headDone && error == QAbstractSocket::NetworkError) return onClosed(name);
    fail(name, platform::text::fromQString(read->socket->errorString()));
  }

  void onClosed(const std::string& name) {
    Read* read = find(name);
    if (!read) return;
    // Whatever is still buffered comes first.
    if (read->socket->bytesAvailable() > 0) {
      onReadyRead(name);
      read = find(name);
      if (!read) return;
    }
    if (!read->headDone) return fail(name, "not HTTP");
    if (read->body == Body::UntilClose) return complete(name);
    fail(name, "cut short");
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
  impl_->armIdleTimer(r, kIdleTimeoutMs);
  impl_->connectTo(r);
  return {};
}

void UrlReader::cancel(std::string_view name) { impl_->take(std::string(name)); }

bool UrlReader::running(std::string_view name) const { return impl_->reads.count(name) != 0; }

std::size_t UrlReader::runningCount() const { return impl_->reads.size(); }

}  // namespace platform::net
