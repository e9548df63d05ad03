#include "main/informers/torvel_socketmaster.h"

#include <cmath>
#include <cstdio>

#include "main/shell/mdlTime.h"
#include "platform/ui/scheduler.h"

namespace informers {
namespace {

constexpr int kTickMs = 10;

bool isTimeout(const std::string& text) {
  return text == "connection timeout" || text == "sending timeout" || text == "receiving timeout" ||
         text == "receive error timeout" || text == "receive error reply too large";
}

std::string wholeNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", std::round(value));
  return text;
}

}  // namespace

torvel_socketmaster::torvel_socketmaster() : torvel_socketmaster(platform::ui::eventLoopScheduler()) {}

torvel_socketmaster::torvel_socketmaster(platform::ui::Scheduler& scheduler)
    : socket_(std::make_unique<CSocketMaster>()), timer_(std::make_unique<platform::ui::Timer>(scheduler, kTickMs)) {
  timer_->onTick = [this] { Tick(); };
  CSocketMaster& s = *socket_;
  s.onConnect = [this] {
    SetStatus("connected");
    SendRequest();
  };
  s.onSendProgress = [this](long, long) { SetStatus("sending"); };
  s.onSendComplete = [this] {
    SetStatus("sendcomplete");
    sentStamp_ = mdlTime::SecondsNow();
  };
  s.onDataArrival = [this](long bytesTotal) { OnDataArrival(bytesTotal); };
  s.onCloseSck = [this] { OnCloseSck(); };
  s.onError = [this](int, std::string& description, long, std::string&, std::string&, long, bool&) {
    SetStatus("error " + description);
  };
  s.onConnectionRequest = [this](long) { SetStatus("request"); };
}

torvel_socketmaster::~torvel_socketmaster() {
  *alive_ = false;
  timer_.reset();
  socket_.reset();
}

void torvel_socketmaster::HttpPost(const std::string& server, const std::string& port, const std::string& uri,
                                   const std::string& post, const std::string& connection, bool forceReconnect) {
  timer_->setEnabled(true);
  const bool reconnect =
      server != server_ || port != port_ || socket_->state() != sckConnected || forceReconnect;
  server_ = server;
  port_ = port;
  uri_ = uri;
  post_ = post;
  connection_ = connection;
  reply_.clear();
  if (!reconnect) {
    SendRequest();
    return;
  }
  CloseConnection();
  SetStatus("connecting");
  socket_->Connect(server_, PortValue(port_));
}

std::string torvel_socketmaster::BuildPostRequest() const {
  std::string text = "POST " + uri_ + " HTTP/1.1\n";
  text += "User-Agent: Opera/9.62 (Windows NT 5.1; U; ru) Presto/2.1.1\n";
  text += "Host: " + server_ + "\n";
  text += "Accept: text/html, application/xml;q=0.9, application/xhtml+xml, image/png, image/jpeg, image/gif, "
          "image/x-xbitmap, */*;q=0.1\n";
  text += "Accept-Language: ru-RU,ru;q=0.9,en;q=0.8\n";
  text += "Accept-Charset: iso-8859-1, utf-8, utf-16, *;q=0.1\n";
  text += "Connection: " + connection_ + "\n";
  text += "Content-Length: " + std::to_string(post_.size()) + "\n";
  text += "Content-Type: application/x-www-form-urlencoded\n";
  text += "\n";
  text += post_ + "\n\n";
  return text;
}

void torvel_socketmaster::SendRequest() {
  SetStatus("sending");
  socket_->SendData(BuildPostRequest());
}

void torvel_socketmaster::CloseConnection() {
  SetStatus("closing");
  socket_->CloseSck();
  SetStatus("closed");
}

void torvel_socketmaster::SetStatus(const std::string& text) {
  status_ = text;
  const double now = mdlTime::SecondsNow();
  if (text == "connecting") connectStamp_ = now;
  else if (text == "sending") sendingStamp_ = now;
  else if (text == "receiving") receivingStamp_ = now;
  if (isTimeout(text)) {
    reply_.clear();
    CloseConnection();
  }
  if (onStateChanged) {
    std::string argument = text;
    const auto handler = onStateChanged;
    handler(argument);
  }
}

void torvel_socketmaster::Tick() {
  const double now = mdlTime::SecondsNow();
  std::string timeout;
  if (status_ == "connecting" && now - connectStamp_ > 5) timeout = "connection timeout";
  else if (status_ == "sending" && now - sendingStamp_ > 10) timeout = "sending timeout";
  else if (status_ == "receiving" && now - receivingStamp_ > 10) timeout = "receiving timeout";
  // A server that took the request and never answers would hold the connection for ever.
  else if (status_ == "sendcomplete" && now - sentStamp_ > kReplyWaitSeconds) timeout = "receive error timeout";
  if (timeout.empty()) return;
  const std::shared_ptr<bool> alive = alive_;
  SetStatus(timeout);
  if (!*alive) return;
  if (captionSink) captionSink(wholeNumber(mdlTime::SecondsNow()) + "    " + wholeNumber(sendingStamp_));
}

void torvel_socketmaster::OnDataArrival(long) {
  const std::shared_ptr<bool> alive = alive_;
  SetStatus("receiving");
  if (!*alive) return;
  if (socket_->state() != sckConnected) {
    SetStatus("receive error wrong socket state");
    return;
  }
  std::vector<std::uint8_t> bytes;
  while (socket_->BytesReceived() > 0) {
    socket_->GetData(bytes);
    reply_.append(bytes.begin(), bytes.end());
  }
  if (reply_.size() > kMaxReply) {
    SetStatus("receive error reply too large");
    return;
  }
  const auto complete = CompleteLength(reply_);
  if (!complete) return;
  received_ = reply_.substr(0, *complete);
  reply_.erase(0, *complete);
  SetStatus("received");
}

void torvel_socketmaster::OnCloseSck() {
  if (!reply_.empty()) {
    // Without a length or chunks the close ends the reply; with them, a reply short of its end is broken.
    const ReplyHead head = ParseReplyHead(reply_);
    if (reply_.find("\r\n\r\n") != std::string::npos && !head.chunked && !head.hasLength) {
      received_ = reply_;
      reply_.clear();
      SetStatus("received");
    } else {
      reply_.clear();
      SetStatus("receive error incomplete reply");
      return;
    }
  }
  SetStatus("closed");
}

torvel_socketmaster::ReplyHead torvel_socketmaster::ParseReplyHead(const std::string& reply) {
  ReplyHead head;
  const auto split = reply.find("\r\n\r\n");
  const std::string headText = reply.substr(0, split);
  const std::string body = split == std::string::npos ? std::string() : reply.substr(split + 4);
  std::size_t start = 0;
  bool first = true;
  while (start <= headText.size()) {
    const auto end = headText.find("\r\n", start);
    const std::string line = headText.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (first) {
      head.statusLine = line;
      first = false;
    } else if (line == "Transfer-Encoding: chunked") {
      head.chunked = true;
      head.length = std::strtol(body.substr(0, body.find("\r\n")).c_str(), nullptr, 16);
      head.hasLength = true;
    } else if (line.rfind("Content-Length: ", 0) == 0) {
      head.length = std::strtol(line.c_str() + 16, nullptr, 10);
      head.hasLength = true;
    }
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return head;
}

std::optional<std::size_t> torvel_socketmaster::CompleteLength(const std::string& reply) {
  const auto split = reply.find("\r\n\r\n");
  if (split == std::string::npos) return std::nullopt;
  const std::size_t bodyStart = split + 4;
  const ReplyHead head = ParseReplyHead(reply);
  if (head.chunked) {
    std::size_t at = bodyStart;
    for (;;) {
      const auto lineEnd = reply.find("\r\n", at);
      if (lineEnd == std::string::npos) return std::nullopt;
      char* end = nullptr;
      const std::string line = reply.substr(at, lineEnd - at);
      const unsigned long size = std::strtoul(line.c_str(), &end, 16);
      if (end == line.c_str()) return reply.size();  // broken framing: take what is there
      at = lineEnd + 2;
      if (size == 0) {
        // The last chunk, then trailers up to an empty line.
        const auto trailerEnd = reply.find("\r\n", at);
        if (trailerEnd == std::string::npos) return std::nullopt;
        if (trailerEnd == at) return at + 2;
        const auto blank = reply.find("\r\n\r\n", at);
        if (blank == std::string::npos) return std::nullopt;
        return blank + 4;
      }
      // A size beyond what arrived waits for more (the reply cap ends a size no reply can meet).
      if (size > reply.size() || reply.size() - at < size + 2) return std::nullopt;
      at += size + 2;
    }
  }
  if (head.hasLength) {
    if (head.length < 0) return reply.size();
    const std::size_t end = bodyStart + std::size_t(head.length);
    if (reply.size() < end) return std::nullopt;
    return end;
  }
  return std::nullopt;
}

}  // namespace informers
