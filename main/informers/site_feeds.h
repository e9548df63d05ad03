#pragma once
// The two hidden windows that ask the program's web site for its feeds once per run, one second
// after the main window's load: Form9a ("otu") the card announcements, Form9b ("pit") the site's
// news items. Each sends one signed request over an event-driven socket, gathers the reply until
// its first chunk is whole or the site closes, judges it once, applies what it carries and closes
// the socket. Every exchange ends in one plain log line:
//   "Site    <otu|pit>    Applied    <n>" | "Rejected" | "Error    <description>" | "Too large" |
//   "Timeout".

#include "main/cards/read_cart.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QPlainTextEdit;
struct CardStore;

namespace platform::ui {
class Scheduler;
}

namespace informers {

class CSocketMaster;

struct SiteFeedEnv {
  platform::ui::Scheduler* scheduler = nullptr;  // the event loop's when null
  std::string siteHost;
  long sitePort = 80;
  std::string machineId;
  std::string installationId;
  std::function<std::uint32_t()> random;           // std::random_device when empty
  std::function<void(const std::string&)> log;     // plain log lines; torvel_main::LogEvent when empty
};

class SiteFeedWindow : public QWidget {
 public:
  static constexpr int kStartDelayMs = 1000;
  // A reply is a few kilobytes; more than this is no reply of our site.
  static constexpr std::size_t kMaxReply = 1024 * 1024;
  // From the request's start; a site that keeps the connection without finishing is given up.
  static constexpr int kReplyTimeLimitMs = 30'000;

  ~SiteFeedWindow() override;

  // The nonce of a request: the first 16 characters, lower-cased, of the upper-case MD5 of the
  // random number's decimal text.
  static std::string NonceOf(std::uint32_t random);
  // The whole HTTP request this window sends with that nonce.
  std::string RequestText(std::string_view nonce) const;

  const std::string& Selector() const { return selector_; }
  QPlainTextEdit* t = nullptr;

 protected:
  SiteFeedWindow(SiteFeedEnv env, std::string selector, std::string path, QWidget* parent);
  // Applies the items of a checked payload (each split at "~" into exactly three fields);
  // returns how many were applied.
  virtual int ApplyItems(std::string_view payload) = 0;
  // Every item of the payload that has exactly three fields, in order.
  template <class F>
  static void ForEachItem(std::string_view payload, F&& apply);

 private:
  void tmrDealy_Timer();
  void Client_DataArrival();
  void Client_CloseSck();
  void Client_Error(const std::string& description);
  void finish(const std::string& outcome);
  void judge();

  SiteFeedEnv env_;
  std::string selector_;
  std::string path_;
  std::string request_;
  std::string received_;
  std::unique_ptr<CSocketMaster> Client;
  std::uint64_t startTask_ = 0;
  std::uint64_t timeoutTask_ = 0;
  bool done_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "otu": sets the two announcement lines of named cards and rebuilds their pages.
class Form9a : public SiteFeedWindow {
 public:
  Form9a(SiteFeedEnv env, CardStore& cards, PageBuilder buildPage, QWidget* parent = nullptr);
  int ApplyItems(std::string_view payload) override;

 private:
  CardStore& cards_;
  PageBuilder buildPage_;
};

// "pit": hands each news item as a news row to the news strip.
class Form9b : public SiteFeedWindow {
 public:
  // The row's logo when the site names none that the program has.
  static constexpr std::string_view kOwnLogo = "LOGOqelvar";

  Form9b(SiteFeedEnv env, std::function<void(const std::string& row)> pitLaneAdd, QWidget* parent = nullptr);
  int ApplyItems(std::string_view payload) override;
  // True when `name` is a resource name (letters, digits, "_", at most 64) of a PNG resource of
  // the program.
  static bool PngResourceExists(std::string_view name);

 private:
  std::function<void(const std::string& row)> pitLaneAdd_;
};

}  // namespace informers
