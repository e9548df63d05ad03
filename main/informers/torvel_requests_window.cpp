/*
 * Collects a name, a contact and a request text and posts them to the site while the form stays
 * usable. bSend_Click copies the fields into an Exchange, starts a socket and empties the form;
 * the socket's handlers and a time limit do the rest. The first outcome, be it a status line, a
 * close, an error or the time limit, ends the exchange in delivered or failed, and its done flag
 * turns later ones away. failed also gives the texts back if the form is still empty. Several
 * exchanges may be under way at once, each held in exchanges_ until drop.
 */
#include "main/informers/torvel_requests_window.h"

#include "main/codecs/fixed_values.h"
#include "main/codecs/md5.h"
#include "main/codecs/site_request.h"
#include "main/informers/CSocketMaster.h"
#include "main/shell/log.h"
#include "main/shell/mdlComputerInfo.h"
#include "main/shell/torvel_button.h"
#include "main/shell/web_services.h"
#include "platform/ui/picture_box.h"

#include <QPalette>

#include <array>
#include <utility>

#ifndef QELVAR_VERSION
#define QELVAR_VERSION "0.0.0"
#endif

namespace informers {

namespace {

constexpr QRgb kBackColor = qRgb(230, 224, 232);
constexpr int kMargin = 50;
constexpr int kButtonGap = 20;

platform::ui::Scheduler& schedulerOf(const RequestFormEnv& env) {
  return env.scheduler ? *env.scheduler : platform::ui::eventLoopScheduler();
}

// Empty text and plain spaces are blank; a tab or a line break counts as content.
bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

void replaceAll(std::string& text, char from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == from) out.append(to);
    else out.push_back(c);
  }
  text = std::move(out);
}

// "HTTP/1.x nnn" at the start of an answer's first line: the status, else -1.
int statusOf(std::string_view line) {
  // In "HTTP/1.1 200" the minor version stands at 7, the space at 8 and the status digits at 9 to
  // 11, so twelve characters are the least that will do.
  if (line.size() < 12 || !line.starts_with("HTTP/1.") || line[8] != ' ') return -1;
  if (line[7] < '0' || line[7] > '9') return -1;
  int status = 0;
  for (std::size_t i = 9; i < 12; ++i) {
    if (line[i] < '0' || line[i] > '9') return -1;
    status = status * 10 + (line[i] - '0');
  }
  // A fourth digit spoils the status, so "HTTP/1.1 2000" gives -1. The carriage return is allowed
  // because the caller cuts the line only at the line feed.
  if (line.size() > 12 && line[12] != ' ' && line[12] != '\r') return -1;
  return status;
}

}  // namespace

// One send, from the click to its outcome. It is held by pointer, so the references its handlers
// capture stay valid when exchanges_ grows or shrinks.
struct torvel_requests_window::Exchange {
  std::unique_ptr<CSocketMaster> Client;
  std::string request;
  std::string name, contact, text;  // as sent, before escaping
  std::string received;
  platform::ui::Scheduler::TaskId timeout = 0;
  bool done = false;
};

// Members are initialised in the order of their declaration and not of this list, so env_ has to
// be declared before scheduler_, which reads it.
torvel_requests_window::torvel_requests_window(RequestFormEnv env, QWidget* parent)
    : QWidget(parent),
      tmrSendButtonAvailDelay(schedulerOf(env), kSendDelayMs),
      env_(std::move(env)),
      scheduler_(schedulerOf(env_)) {
  if (env_.requestKey.empty()) env_.requestKey = fixed_values::requestKey();
  if (env_.info.empty()) env_.info = ProgramInfoLine();
  // log() calls this without a test, so it must not stay empty.
  if (!env_.log) env_.log = [](const std::string& line, bool activity) { torvel_main::LogEvent(line, activity); };

  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(kBackColor));
  setPalette(palette);
  setAutoFillBackground(true);

  struct Field {
    torvel_requests*& field;
    const char* caption;
    int mode;
    std::size_t limit;
    bool& flag;
  };
  const std::array<Field, 3> fields = {{
      // "Фамилия, Имя, Отчество"
      {urFIO, "\xD4\xE0\xEC\xE8\xEB\xE8\xFF, \xC8\xEC\xFF, \xCE\xF2\xF7\xE5\xF1\xF2\xE2\xEE", 0, kNameLimit, fioFilled_},
      // "Контактная информация"
      {urContact, "\xCA\xEE\xED\xF2\xE0\xEA\xF2\xED\xE0\xFF \xE8\xED\xF4\xEE\xF0\xEC\xE0\xF6\xE8\xFF", 0, kContactLimit,
       contactFilled_},
      // "Ваше предложение по изменению информации в справочнике"
      {urRequest,
       "\xC2\xE0\xF8\xE5 \xEF\xF0\xE5\xE4\xEB\xEE\xE6\xE5\xED\xE8\xE5 \xEF\xEE \xE8\xE7\xEC\xE5\xED\xE5\xED\xE8\xFE "
       "\xE8\xED\xF4\xEE\xF0\xEC\xE0\xF6\xE8\xE8 \xE2 \xF1\xEF\xF0\xE0\xE2\xEE\xF7\xED\xE8\xEA\xE5",
       2, kRequestLimit, requestFilled_},
  }};
  for (const Field& f : fields) {
    auto* field = new torvel_requests(this);
    field->ucCaptionSet(f.caption);
    field->usScrollBarsSet(f.mode);
    platform::ui::resizeNow(field, 400, kFieldHeight);
    f.field = field;
    // Connected last, because fieldChanged ends in UpdateSendButton and bSend does not exist yet
    // while the fields are set up. The captured flag refers to the window's member and not to the
    // local table, so it stays valid after the constructor.
    field->Change = [this, field, limit = f.limit, &flag = f.flag] { fieldChanged(field, limit, flag); };
  }
  urFIO->setObjectName(QStringLiteral("urFIO"));
  urContact->setObjectName(QStringLiteral("urContact"));
  urRequest->setObjectName(QStringLiteral("urRequest"));

  bCancel = new torvel_button(scheduler_, this);
  bCancel->setObjectName(QStringLiteral("bCancel"));
  bCancel->LoadResPictures("ORGCNCL", true, true);
  bCancel->Click = [this] { bCancel_Click(); };
  bSend = new torvel_button(scheduler_, this);
  bSend->setObjectName(QStringLiteral("bSend"));
  bSend->LoadResPictures("ORGSEND", true, true, false, true);
  bSend->EnableDisable(false);
  bSend->Click = [this] { bSend_Click(); };

  // The timer would go on ticking, so the handler turns it off; after that the button follows the
  // three fields again.
  tmrSendButtonAvailDelay.onTick = [this] {
    tmrSendButtonAvailDelay.setEnabled(false);
    UpdateSendButton();
  };
  layout();
}

torvel_requests_window::~torvel_requests_window() {
  *alive_ = false;
  if (!exchanges_.empty()) log("Sockets    Unload", false);
  for (const auto& exchange : exchanges_) scheduler_.cancel(exchange->timeout);
  // The sockets go before the fields their handlers would fill.
  exchanges_.clear();
}

std::string torvel_requests_window::EscapeRequestText(std::string_view text) {
  // The text is cut before and after the replacements, as these make it longer: a single & becomes
  // 11 bytes.
  std::string out(text.substr(0, kEscapeLimit));
  // The cast matters: Windows-1251 Cyrillic lies above 127 and is negative where char is signed,
  // so without it those letters would turn into spaces. A CR LF becomes two spaces.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  static constexpr std::array<std::pair<char, std::string_view>, 6> kWords = {{{'%', "_PERCENT_"},
                                                                               {'*', "_ASTERISK_"},
                                                                               {'&', "_AMPERSAND_"},
                                                                               {'=', "_EQUAL_"},
                                                                               {'"', "_QUOTATION_"},
                                                                               {'\'', "_APOSTROPHE_"}}};
  // One after the other as the table goes; no word holds a later character, so the order shows
  // only in the result's length.
  for (const auto& [c, word] : kWords) replaceAll(out, c, word);
  if (out.size() > kEscapeLimit) out.resize(kEscapeLimit);
  return out;
}

std::string torvel_requests_window::InfoLine(std::string_view program, std::string_view version,
                                             std::string_view volumeSerial, std::string_view hardwareProfile) {
  // Four parts with single spaces between them. The serial and the profile go in as the first
  // eight characters of their MD5 text, not as they are.
  std::string line(program);
  line.append(" ").append(version);
  line.append(" ").append(mdlMD5_2010::MD5StringLower(volumeSerial).substr(0, 8));
  line.append(" ").append(mdlMD5_2010::MD5StringLower(hardwareProfile).substr(0, 8));
  return line;
}

std::string torvel_requests_window::ProgramInfoLine() {
  return InfoLine("qelvarru", QELVAR_VERSION, mdlComputerInfo::VolumeSerialText("c:"),
                  mdlComputerInfo::HardwareProfileGuid());
}

std::string torvel_requests_window::RequestText(const std::string& name, const std::string& contact,
                                                const std::string& request) const {
  // Each text is escaped before the body is put together, since an & or = left in it would read as
  // the border of a form field.
  const std::string body =
      mdlCipher::RequestFormBody(env_.requestKey, EscapeRequestText(name), EscapeRequestText(contact),
                                 EscapeRequestText(request), EscapeRequestText(env_.info));
  return mdlCipher::BuildHttpRequest("POST", env_.siteHost, web_services::kUserRequestPath, body, false);
}

void torvel_requests_window::SetRequest(const std::string& sText) { urRequest->ucTextSet(sText); }

void torvel_requests_window::fieldChanged(torvel_requests* field, std::size_t limit, bool& flag) {
  // The length is in bytes, one for a letter and two for a line break. When it is over the limit,
  // setting the shorter text raises Change again, and that inner call updates the flag and the
  // button.
  const std::string text = field->ucTextGet();
  if (text.size() > limit) {
    field->ucTextSet(text.substr(0, limit));  // comes back here with the shorter text
    return;
  }
  flag = !blank(text);
  UpdateSendButton();
}

void torvel_requests_window::UpdateSendButton() {
  bSend->EnableDisable(fioFilled_ && contactFilled_ && requestFilled_);
}

void torvel_requests_window::log(const std::string& line, bool activity) { env_.log(line, activity); }

void torvel_requests_window::bSend_Click() {
  bSend->EnableDisable(false);
  tmrSendButtonAvailDelay.setEnabled(true);

  auto owned = std::make_unique<Exchange>();
  Exchange& exchange = *owned;
  exchange.name = urFIO->ucTextGet();
  exchange.contact = urContact->ucTextGet();
  exchange.text = urRequest->ucTextGet();
  exchange.request = RequestText(exchange.name, exchange.contact, exchange.text);
  exchanges_.push_back(std::move(owned));

  // The window takes alive_ with it, so a time limit that runs later finds nothing to lock and
  // leaves the window alone.
  std::weak_ptr<bool> alive = alive_;
  exchange.timeout = scheduler_.callAfter(kReplyTimeLimitMs, [this, alive, &exchange] {
    if (!alive.lock()) return;
    // This task is already running, so its id is cleared before failed reaches close, which
    // cancels by id.
    exchange.timeout = 0;
    failed(exchange, "No reply");
  });
  exchange.Client = std::make_unique<CSocketMaster>();
  CSocketMaster& client = *exchange.Client;
  client.onConnect = [this, &exchange] {
    log("Sockets    Connect", false);
    log("Sockets    SendData", false);
    try {
      exchange.Client->SendData(exchange.request);
    } catch (const SocketError& error) {
      failed(exchange, error.description());
    }
  };
  // Having sent the bytes is not yet success; the exchange stays open until a status line or a
  // failure.
  client.onSendComplete = [this] { log("Sockets    SendComplete", true); };
  client.onDataArrival = [this, &exchange](long bytesTotal) { dataArrival(exchange, bytesTotal); };
  client.onCloseSck = [this, &exchange] {
    log("Sockets    Close", false);
    failed(exchange, "Closed without reply");
  };
  client.onError = [this, &exchange](int, std::string& description, long, std::string&, std::string&, long,
                                     bool& cancelDisplay) {
    cancelDisplay = true;
    // Logged here with the socket's own text, so failed is told not to log it a second time.
    log("Sockets    Error    " + description, true);
    failed(exchange, description, true);
  };

  log("Sockets    Send    " + env_.siteHost + ":" + std::to_string(env_.sitePort), false);
  // Empty means that Connect was accepted, which is why an error without a description gets a text
  // of its own below.
  std::string refused;
  try {
    client.setRemoteHost(env_.siteHost);
    client.setRemotePort(env_.sitePort);
    client.Connect();
  } catch (const SocketError& error) {
    refused = error.description().empty() ? "Connect failed" : error.description();
  }

  if (HideMePlease) HideMePlease();
  // Clearing runs the fields' change handlers, so the filled flags drop and Send stays off until
  // all three hold text again.
  urFIO->ucTextSet({});
  urContact->ucTextSet({});
  urRequest->ucTextSet({});
  // A refusal at once is handled once the fields are empty, so that the texts go back.
  if (!refused.empty()) failed(exchange, refused);
}

void torvel_requests_window::bCancel_Click() {
  if (HideMePlease) HideMePlease();
}

void torvel_requests_window::dataArrival(Exchange& exchange, long bytesTotal) {
  log("Sockets    DataArrival    " + std::to_string(bytesTotal), false);
  if (exchange.done) return;
  std::vector<std::uint8_t> bytes;
  try {
    // The status line may come in pieces: "HTTP/1.1 20" and then "0 OK" are joined in received
    // before they are judged. Reading stops once a line feed is there or more than kMaxStatusLine
    // bytes are held, as the rest of the reply is not used.
    while (exchange.Client->BytesReceived() > 0) {
      exchange.Client->GetData(bytes);
      exchange.received.append(bytes.begin(), bytes.end());
      if (exchange.received.find('\n') != std::string::npos || exchange.received.size() > kMaxStatusLine) break;
    }
  } catch (const SocketError& error) {
    return failed(exchange, error.description());
  }
  const std::size_t end = exchange.received.find('\n');
  if (end == std::string::npos) {
    if (exchange.received.size() > kMaxStatusLine) failed(exchange, "Not an HTTP reply");
    return;
  }
  const int status = statusOf(std::string_view(exchange.received).substr(0, end));
  // Any status from 200 to 299 is a delivery. A 302 or 500 fails with that number in the log, and
  // -1 fails as no HTTP reply.
  if (status >= 200 && status <= 299) return delivered(exchange);
  failed(exchange, status < 0 ? std::string("Not an HTTP reply") : "HTTP " + std::to_string(status));
}

void torvel_requests_window::delivered(Exchange& exchange) {
  exchange.done = true;
  log("Sockets    CloseSocket", false);
  close(exchange);
  drop(exchange);
  // The owner is told last, when the exchange has left the list and nothing more is done here.
  if (SendComplete) SendComplete();
}

void torvel_requests_window::failed(Exchange& exchange, const std::string& text, bool logged) {
  if (exchange.done) return;
  exchange.done = true;
  if (!logged) log("Sockets    Error    " + text, true);
  close(exchange);
  // The texts go back only if nothing has been typed since; one filled field is enough to leave
  // all three as they are.
  if (urFIO->ucTextGet().empty() && urContact->ucTextGet().empty() && urRequest->ucTextGet().empty()) {
    urFIO->ucTextSet(exchange.name);
    urContact->ucTextSet(exchange.contact);
    urRequest->ucTextSet(exchange.text);
  }
  drop(exchange);
}

void torvel_requests_window::close(Exchange& exchange) {
  scheduler_.cancel(exchange.timeout);
  exchange.timeout = 0;
  if (!exchange.Client) return;
  // The outcome is settled by now, so an error while closing changes nothing.
  try {
    exchange.Client->CloseSck();
  } catch (const SocketError&) {
  }
}

void torvel_requests_window::drop(Exchange& exchange) {
  // The socket may be inside its own handler now: it goes at the next turn of the loop.
  for (auto it = exchanges_.begin(); it != exchanges_.end(); ++it) {
    if (it->get() != &exchange) continue;
    // The task below does nothing but hold the last reference, and the exchange is freed along
    // with it. A shared_ptr is used because a lambda that owns a unique_ptr can't be copied.
    std::shared_ptr<Exchange> gone(std::move(*it));
    exchanges_.erase(it);
    scheduler_.callAfter(0, [gone] {});
    return;
  }
}

void torvel_requests_window::resizeEvent(QResizeEvent*) { layout(); }

void torvel_requests_window::layout() {
  const int W = width(), H = height();
  const int fieldWidth = std::max(0, W - 2 * kMargin);
  urFIO->move(kMargin, kMargin);
  platform::ui::resizeNow(urFIO, fieldWidth, kFieldHeight);
  urContact->move(kMargin, urFIO->y() + urFIO->height());
  platform::ui::resizeNow(urContact, fieldWidth, kFieldHeight);
  const int requestTop = urContact->y() + urContact->height();
  urRequest->move(kMargin, requestTop);
  // The request field takes the height that is left, but not less than 0. It ends 50 and a
  // button's height above the lower edge; with the gap of 20 the buttons then end 30 above that
  // edge.
  platform::ui::resizeNow(urRequest, fieldWidth, std::max(0, H - requestTop - kMargin - bSend->height()));
  const int buttonsTop = urRequest->y() + urRequest->height() + kButtonGap;
  bSend->move(W - kMargin - bSend->width(), buttonsTop);
  bCancel->move(bSend->x() - bCancel->width(), buttonsTop);
}

}  // namespace informers
