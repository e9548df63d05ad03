/*
 * Fetches one signed feed from the site per window and applies it. The constructor schedules a
 * start, the start arms a time limit and opens the socket, and the socket's callbacks gather bytes
 * in received_ until judge checks the reply and hands its payload to the subclass's ApplyItems.
 * Success, rejection, error, oversize and timeout all go through finish, whose done_ flag lets
 * only the first outcome count. Form9a writes the items into cards and Form9b turns them into news
 * rows, both splitting the payload with ForEachItem.
 */
#include "main/informers/site_feeds.h"

#include "main/cards/card_store.h"
#include "main/codecs/md5.h"
#include "main/codecs/site_request.h"
#include "main/informers/CSocketMaster.h"
#include "main/shell/log.h"
#include "main/shell/web_services.h"
#include "platform/text/qstring.h"
#include "platform/ui/resources.h"
#include "platform/ui/scheduler.h"

#include <QPlainTextEdit>

#include <random>
#include <unordered_map>

namespace informers {

namespace {

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// Splits at "|" and then at the first two "~" of each item. For "a~b~c~d|x~y" it calls apply once,
// with a, b and "c~d"; the second item has one "~" and is skipped without notice. The views passed
// to apply point into payload.
template <class F>
void SiteFeedWindow::ForEachItem(std::string_view payload, F&& apply) {
  std::size_t at = 0;
  // After the last item at is one past the size, which stops the loop; an empty payload gives one
  // empty item, which is skipped.
  while (at <= payload.size()) {
    std::size_t end = payload.find('|', at);
    if (end == std::string_view::npos) end = payload.size();
    const std::string_view item = payload.substr(at, end - at);
    at = end + 1;
    // The third field runs to the end of the item, "~" included.
    const std::size_t first = item.find('~');
    if (first == std::string_view::npos) continue;
    const std::size_t second = item.find('~', first + 1);
    if (second == std::string_view::npos) continue;
    apply(item.substr(0, first), item.substr(first + 1, second - first - 1), item.substr(second + 1));
  }
}

SiteFeedWindow::SiteFeedWindow(SiteFeedEnv env, std::string selector, std::string path, QWidget* parent)
    : QWidget(parent), env_(std::move(env)), selector_(std::move(selector)), path_(std::move(path)) {
  setWindowTitle(QString::fromLatin1(selector_.c_str()));
  t = new QPlainTextEdit(this);
  if (!env_.scheduler) env_.scheduler = &platform::ui::eventLoopScheduler();
  if (!env_.random) env_.random = [] { return static_cast<std::uint32_t>(std::random_device{}()); };
  if (!env_.log) env_.log = [](const std::string& line) { torvel_main::LogEvent(line, false); };
  // The callback tests alive before it touches this, since the window may be gone by then.
  std::weak_ptr<bool> alive = alive_;
  startTask_ = env_.scheduler->callAfter(kStartDelayMs, [this, alive] {
    if (alive.lock()) tmrDealy_Timer();
  });
}

SiteFeedWindow::~SiteFeedWindow() {
  *alive_ = false;
  env_.scheduler->cancel(startTask_);
  env_.scheduler->cancel(timeoutTask_);
}

// For 123456789 the digest starts 25F9E794323B4538, so the nonce is 25f9e794323b4538.
std::string SiteFeedWindow::NonceOf(std::uint32_t random) {
  return lowerAscii(mdlMD5Halvern::MD5StringUpper(std::to_string(random)).substr(0, 16));
}

std::string SiteFeedWindow::RequestText(std::string_view nonce) const {
  const std::string body = mdlCipher::SignedRequestBody(nonce, env_.machineId, env_.installationId, selector_);
  return mdlCipher::BuildHttpRequest("POST", env_.siteHost, path_, body);
}

void SiteFeedWindow::tmrDealy_Timer() {
  startTask_ = 0;
  request_ = RequestText(NonceOf(env_.random()));
  std::weak_ptr<bool> alive = alive_;
  // Armed before the socket exists, so the limit covers connecting as well as the reply.
  timeoutTask_ = env_.scheduler->callAfter(kReplyTimeLimitMs, [this, alive] {
    if (alive.lock()) finish("Timeout");
  });
  Client = std::make_unique<CSocketMaster>();
  Client->onConnect = [this] {
    try {
      Client->SendData(request_);
    } catch (const SocketError& error) {
      finish("Error    " + error.description());
    }
  };
  Client->onDataArrival = [this](long) { Client_DataArrival(); };
  Client->onCloseSck = [this] { Client_CloseSck(); };
  Client->onError = [this](int, std::string& description, long, std::string&, std::string&, long, bool& cancel) {
    cancel = true;
    Client_Error(description);
  };
  t->appendPlainText(QStringLiteral("\r\nconnect"));
  try {
    Client->setRemoteHost(env_.siteHost);
    Client->setRemotePort(env_.sitePort);
    Client->Connect();
  } catch (const SocketError& error) {
    finish("Error    " + error.description());
  }
}

void SiteFeedWindow::Client_DataArrival() {
  if (done_) return;
  std::vector<std::uint8_t> bytes;
  // Drains the socket. The size is tested after each read, so received_ passes kMaxReply by at
  // most one read.
  while (Client->BytesReceived() > 0) {
    Client->GetData(bytes);
    received_.append(bytes.begin(), bytes.end());
    if (received_.size() > kMaxReply) return finish("Too large");
  }
  if (mdlCipher::ReplyFirstChunkComplete(received_)) judge();
}

// A close before the first chunk is whole still leads to judge, so a cut-off reply ends as
// Rejected and does not wait for the time limit.
void SiteFeedWindow::Client_CloseSck() {
  if (done_) return;
  judge();
}

void SiteFeedWindow::Client_Error(const std::string& description) {
  if (done_) return;
  finish("Error    " + description);
}

// The reply is shown in t even when it is rejected. A valid payload whose items match nothing is
// not a rejection: it ends as "Applied    0".
void SiteFeedWindow::judge() {
  const std::string chunk = mdlCipher::FirstChunkOfReply(received_);
  const std::string payload = mdlCipher::CheckedReplyPayload(chunk);
  t->appendPlainText(platform::text::toQString("\r\n\r\n\r\n" + received_ + "\r\n\r\n\r\n"));
  // A reply that fails the check and a checked one without payload carry nothing alike.
  if (payload.empty()) return finish("Rejected");
  const int applied = ApplyItems(payload);
  finish("Applied    " + std::to_string(applied));
}

void SiteFeedWindow::finish(const std::string& outcome) {
  if (done_) return;
  // Set before CloseSck, so a callback that arrives during or after the close returns at once.
  // Client is closed but not destroyed, because finish can run inside one of its own callbacks.
  done_ = true;
  env_.scheduler->cancel(timeoutTask_);
  timeoutTask_ = 0;
  if (Client) {
    try {
      Client->CloseSck();
    } catch (const SocketError&) {
    }
  }
  env_.log("Site    " + selector_ + "    " + outcome);
}

// ---- Form9a -------------------------------------------------------------------------------------

Form9a::Form9a(SiteFeedEnv env, CardStore& cards, PageBuilder buildPage, QWidget* parent)
    : SiteFeedWindow(std::move(env), "otu", std::string(web_services::kAnnouncementsPath), parent),
      cards_(cards),
      buildPage_(std::move(buildPage)) {}

int Form9a::ApplyItems(std::string_view payload) {
  // The first card of each id, by one walk of the table instead of one per item.
  std::unordered_map<std::string_view, long> firstOf;
  // Going from the last card to the first lets a lower index overwrite a higher one: an id at 2
  // and 5 ends up as 2. The keys are views of CartId, so nothing may change ids or move cards
  // until the items are done.
  for (long i = cards_.carts.Count(); i >= 1; --i) firstOf[cards_.carts[i].CartId] = i;
  int applied = 0;
  ForEachItem(payload, [&](std::string_view id, std::string_view line1, std::string_view line2) {
    const auto found = firstOf.find(id);
    if (found == firstOf.end()) return;
    CartRecord& card = cards_.carts[found->second];
    card.Announce1 = trimBlanks(line1);
    card.Announce2 = trimBlanks(line2);
    if (buildPage_) buildPage_(card);
    ++applied;
  });
  return applied;
}

// ---- Form9b -------------------------------------------------------------------------------------

Form9b::Form9b(SiteFeedEnv env, std::function<void(const std::string& row)> pitLaneAdd, QWidget* parent)
    : SiteFeedWindow(std::move(env), "pit", std::string(web_services::kSiteNewsPath), parent), pitLaneAdd_(std::move(pitLaneAdd)) {}

bool Form9b::PngResourceExists(std::string_view name) {
  constexpr std::size_t kMaxName = 64;
  if (name.empty() || name.size() > kMaxName) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return !platform::ui::resourceBytes(platform::ui::ResourceKind::Png, name).isEmpty();
}

int Form9b::ApplyItems(std::string_view payload) {
  int applied = 0;
  ForEachItem(payload, [&](std::string_view link, std::string_view logo, std::string_view title) {
    const std::string_view shown = PngResourceExists(logo) ? logo : kOwnLogo;
    // Fields arrive as link, logo, title and leave as date, title, link, logo, with the same date
    // in each row. No field can hold "|", since ForEachItem splits there, so "|||" divides the row
    // clearly.
    std::string row = "2020.11.11 11:11:11|||";
    row += title;
    row += "|||";
    row += link;
    row += "|||";
    row += shown;
    if (pitLaneAdd_) pitLaneAdd_(row);
    ++applied;
  });
  return applied;
}

}  // namespace informers
