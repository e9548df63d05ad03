#pragma once
// A small control that sends one HTTP/1.1 POST over a socket object, gathers the reply and reports
// its progress as status texts: "connecting", "connected", "sending", "sendcomplete", "receiving",
// "received"; besides "closing", "closed", "request", "error <description>", the time-outs
// "connection timeout", "sending timeout", "receiving timeout", and the reply errors "receive
// error wrong socket state", "receive error incomplete reply", "receive error reply too large",
// "receive error timeout", "receive error bad reply" (no HTTP, broken framing, a flood of interim
// answers).
//
// A reply is complete by its own framing (Content-Length, the chunked body up to its last chunk,
// else the close), as platform/net/http_message.h reads it; interim (1xx) answers are skipped. A connection waits 5 s for its connect, 10 s for sends and reads that make no
// progress and 30 s for the reply after the request went out; then it is closed. The time-out
// timer runs on an injectable scheduler and reads mdlTime::SecondsNow.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "main/informers/CSocketMaster.h"
#include "platform/net/http_message.h"

namespace platform::ui {
class Scheduler;
class Timer;
}  // namespace platform::ui

namespace informers {

class torvel_socketmaster {
 public:
  static constexpr std::size_t kMaxReply = 8 * 1024 * 1024;
  static constexpr double kReplyWaitSeconds = 30;

  torvel_socketmaster();
  explicit torvel_socketmaster(platform::ui::Scheduler& scheduler);
  ~torvel_socketmaster();

  void HttpPost(const std::string& server, const std::string& port, const std::string& uri, const std::string& post,
                const std::string& connection, bool forceReconnect);
  // The last complete reply: status line, headers and body, as bytes.
  std::string ReceivedBytes() const { return received_; }
  const std::string& Status() const { return status_; }

  // Raised at every status change, with the new status.
  std::function<void(std::string& newState)> onStateChanged;
  // Declared with the control and never raised.
  std::function<void()> onErrorOrTimeout;
  // Where the time-out line goes ("<seconds now>    <sending stamp>"): the holding window's caption.
  std::function<void(const std::string& caption)> captionSink;

  // True when `reply` holds a whole answer by its framing (a close-delimited one never is).
  static std::optional<std::size_t> CompleteLength(const std::string& reply);

  CSocketMaster& socket() { return *socket_; }

 private:
  void SendRequest();
  std::string BuildPostRequest() const;
  void CloseConnection();
  void SetStatus(const std::string& text);
  void Tick();
  void OnDataArrival(long bytesTotal);
  void OnCloseSck();
  void TakeReply();
  void ClearReply();
  static platform::net::HttpMessageReader NewReader();

  std::unique_ptr<CSocketMaster> socket_;
  std::unique_ptr<platform::ui::Timer> timer_;
  std::string server_, port_, uri_, post_, connection_;
  std::string status_;
  double connectStamp_ = 0, sendingStamp_ = 0, receivingStamp_ = 0, sentStamp_ = 0;
  std::string reply_;
  platform::net::HttpMessageReader answer_ = NewReader();
  std::string received_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace informers
