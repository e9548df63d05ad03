#pragma once
// The user request form: a visitor's correction request (name, contact, request) sent to the
// program's web site. Send hides the form, empties the fields and posts the escaped texts with a
// request id and check over a socket object of its own; the site's answer decides:
//   - a first line "HTTP/1.x 2xx": delivered, SendComplete is raised;
//   - any other answer, a socket error, a close before an answer, or no answer within 30 s: not
//     delivered. The log gets "Sockets    Error    <text>" and, while all three fields are still
//     empty, the sent texts go back into them, so that the visitor finds them when the form opens
//     again.
// Each Send has its own socket: a Send while an earlier request is under way leaves that one to
// finish. Timers run on the given scheduler.

#include "main/informers/torvel_requests.h"
#include "platform/ui/scheduler.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

class torvel_button;

namespace informers {

class CSocketMaster;

struct RequestFormEnv {
  platform::ui::Scheduler* scheduler = nullptr;  // the event loop's when null
  std::string siteHost{"qelvarru.example"};
  long sitePort = 80;
  std::string requestKey;  // fixed_values::requestKey() when empty
  std::string info;        // the program line; ProgramInfoLine() of this computer when empty
  // Log lines, `activity` set for user-action lines; torvel_main::LogEvent when empty.
  std::function<void(const std::string& line, bool activity)> log;
};

class torvel_requests_window : public QWidget {
 public:
  static constexpr int kSendDelayMs = 5000;
  static constexpr int kReplyTimeLimitMs = 30'000;
  static constexpr std::size_t kNameLimit = 512;
  static constexpr std::size_t kContactLimit = 512;
  static constexpr std::size_t kRequestLimit = 4096;
  static constexpr std::size_t kEscapeLimit = 8192;
  // An answer's first line longer than this is no HTTP answer.
  static constexpr std::size_t kMaxStatusLine = 1024;
  static constexpr int kFieldHeight = 74;  // the single-line fields

  explicit torvel_requests_window(RequestFormEnv env, QWidget* parent = nullptr);
  ~torvel_requests_window() override;

  // Characters below 32 become blanks; "%", "*", "&", "=", double quote and "'" become escape
  // words; cut to 8192 characters before and after.
  static std::string EscapeRequestText(std::string_view text);
  // "<program> <major.minor.revision> <8 hex of the volume serial's MD5> <8 hex of the hardware
  // profile id's MD5>".
  static std::string InfoLine(std::string_view program, std::string_view version, std::string_view volumeSerial,
                              std::string_view hardwareProfile);
  // The line for this computer: drive "c:"'s volume serial and the hardware profile id.
  static std::string ProgramInfoLine();
  // The whole request for these (unescaped) texts.
  std::string RequestText(const std::string& name, const std::string& contact, const std::string& request) const;

  // Writes `sText` into the request field (the card page's edit link: the card's name and two
  // line breaks).
  void SetRequest(const std::string& sText);
  void bSend_Click();
  void bCancel_Click();

  std::function<void()> HideMePlease;
  std::function<void()> SendComplete;

  torvel_requests* urFIO = nullptr;
  torvel_requests* urContact = nullptr;
  torvel_requests* urRequest = nullptr;
  torvel_button* bCancel = nullptr;
  torvel_button* bSend = nullptr;
  platform::ui::Timer tmrSendButtonAvailDelay;

  std::size_t RequestsUnderWay() const { return exchanges_.size(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Exchange;

  void layout();
  void fieldChanged(torvel_requests* field, std::size_t limit, bool& flag);
  void UpdateSendButton();
  void log(const std::string& line, bool activity);
  void dataArrival(Exchange& exchange, long bytesTotal);
  void delivered(Exchange& exchange);
  void failed(Exchange& exchange, const std::string& text, bool logged = false);
  void close(Exchange& exchange);
  void drop(Exchange& exchange);

  RequestFormEnv env_;
  platform::ui::Scheduler& scheduler_;
  bool fioFilled_ = false;
  bool contactFilled_ = false;
  bool requestFilled_ = false;
  std::list<std::unique_ptr<Exchange>> exchanges_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace informers
