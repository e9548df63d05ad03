/*
 * Posts a request over an event-driven socket and turns the socket's events and a 10 ms timer into
 * status texts. A post either reuses the open connection or closes it and connects again, in which
 * case the request goes out from the connect event. Arriving bytes go both to reply_ and to the
 * reader answer_, which must stay in step because the reader's offsets cut the reply out of
 * reply_. Status changes pass through SetStatus, which also stamps the times that Tick compares.
 */
#include "main/informers/torvel_socketmaster.h"

#include <cmath>
#include <cstdio>

#include "main/shell/mdlTime.h"
#include "platform/ui/scheduler.h"

namespace informers {
namespace {

constexpr int kTickMs = 10;

// These texts make SetStatus drop the partial reply and close the connection. Other errors, such
// as "receive error incomplete reply", do not close it there.
bool isTimeout(const std::string& text) {
  return text == "connection timeout" || text == "sending timeout" || text == "receiving timeout" ||
         text == "receive error timeout" || text == "receive error reply too large" ||
         text == "receive error bad reply";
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
  // Each progress event stamps "sending" anew, so the 10 s limit runs from the last progress and
  // not from the start.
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
  // The timer and socket callbacks hold this, so both objects go before the other members do.
  timer_.reset();
  socket_.reset();
}

void torvel_socketmaster::HttpPost(const std::string& server, const std::string& port, const std::string& uri,
                                   const std::string& post, const std::string& connection, bool forceReconnect) {
  timer_->setEnabled(true);
  // Must be worked out before the new server and port overwrite the ones of the open connection.
  const bool reconnect =
      server != server_ || port != port_ || socket_->state() != sckConnected || forceReconnect;
  server_ = server;
  port_ = port;
  uri_ = uri;
  post_ = post;
  connection_ = connection;
  ClearReply();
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
  // Counts the bytes of post_ alone: "a=1" gives 3, and the two line feeds after the body are
  // outside it.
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
  // CloseConnection calls back into SetStatus, so a handler hears "closing", "closed" and then the
  // time-out text, while status_ ends as "closed".
  if (isTimeout(text)) {
    ClearReply();
    CloseConnection();
  }
  if (onStateChanged) {
    // The handler gets its own copy of the text, and a copied function runs, so it may replace
    // onStateChanged during the call.
    std::string argument = text;
    const auto handler = onStateChanged;
    handler(argument);
  }
}

void torvel_socketmaster::Tick() {
  const double now = mdlTime::SecondsNow();
  std::string timeout;
  // The comparisons are strict, and only these four states have a limit; "connected" and
  // "received" may last.
  if (status_ == "connecting" && now - connectStamp_ > 5) timeout = "connection timeout";
  else if (status_ == "sending" && now - sendingStamp_ > 10) timeout = "sending timeout";
  else if (status_ == "receiving" && now - receivingStamp_ > 10) timeout = "receiving timeout";
  // A server that took the request and never answers would hold the connection for ever.
  else if (status_ == "sendcomplete" && now - sentStamp_ > kReplyWaitSeconds) timeout = "receive error timeout";
  if (timeout.empty()) return;
  // A handler may destroy this object, so the flag is held by a copy that outlives it and is
  // checked before any member is used again.
  const std::shared_ptr<bool> alive = alive_;
  SetStatus(timeout);
  if (!*alive) return;
  if (captionSink) captionSink(wholeNumber(mdlTime::SecondsNow()) + "    " + wholeNumber(sendingStamp_));
}

void torvel_socketmaster::OnDataArrival(long) {
  const std::shared_ptr<bool> alive = alive_;
  SetStatus("receiving");
  if (!*alive) return;
  // The handler told of "receiving" may have closed the socket.
  if (socket_->state() != sckConnected) {
    SetStatus("receive error wrong socket state");
    return;
  }
  std::vector<std::uint8_t> bytes;
  while (socket_->BytesReceived() > 0) {
    socket_->GetData(bytes);
    reply_.append(bytes.begin(), bytes.end());
    answer_.feed(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // Checked once the socket is drained, and it counts everything in reply_, heads and interim
  // answers included.
  if (reply_.size() > kMaxReply) {
    SetStatus("receive error reply too large");
    return;
  }
  if (answer_.failed()) {
    SetStatus("receive error bad reply");
    return;
  }
  if (answer_.done()) TakeReply();
}

void torvel_socketmaster::OnCloseSck() {
  // Empty when a reply was already taken whole; then the close is reported without an error.
  if (!reply_.empty()) {
    // Without a length or chunks the close ends the reply; with them, a reply short of its end is broken.
    answer_.finish();
    if (!answer_.done()) {
      ClearReply();
      SetStatus("receive error incomplete reply");
      return;
    }
    TakeReply();
  }
  SetStatus("closed");
}

void torvel_socketmaster::TakeReply() {
  // Interim answers before it are not part of the reply; bytes after it start the next one.
  const std::size_t start = answer_.finalHeadOffset();
  const std::size_t end = answer_.consumed();
  received_ = reply_.substr(start, end - start);
  // Copied before ClearReply empties reply_. With an interim answer of 25 bytes and a reply ending
  // at 68, received_ gets 43 bytes and anything from offset 68 is carried over.
  std::string rest = reply_.substr(end);
  ClearReply();
  reply_ = std::move(rest);
  answer_.feed(reply_);
  // Comes last, so a handler finds the new reply in received_ and can post again at once.
  SetStatus("received");
}

void torvel_socketmaster::ClearReply() {
  reply_.clear();
  // A fresh reader counts its offsets from zero, which matches the emptied reply_.
  answer_ = NewReader();
}

platform::net::HttpMessageReader torvel_socketmaster::NewReader() {
  platform::net::HttpMessageReader::Limits limits;
  limits.maxBody = kMaxReply;
  return platform::net::HttpMessageReader(limits);
}

std::optional<std::size_t> torvel_socketmaster::CompleteLength(const std::string& reply) {
  platform::net::HttpMessageReader reader = NewReader();
  reader.feed(reply);
  // The reader is never told of a close here, so a reply that only a close would end gives no
  // length.
  if (!reader.done()) return std::nullopt;
  return reader.consumed();
}

}  // namespace informers
