/*
 * Checks the request form from the text of a request up to its delivery. The text tests compare
 * escaping and the built request byte by byte; the form tests send over real sockets to a test
 * site in this process, with the program's host name resolved to the local machine. Two clocks run
 * side by side: pumpUntil turns the real event loop for the sockets, while the form's timers move
 * when a test advances the fake scheduler. The fixture gathers log lines and counts the form's
 * callbacks, and the last test puts the form into the main window with its news strip.
 */
#include "main/informers/torvel_requests_window.h"

#include "main/codecs/fixed_values.h"
#include "main/codecs/md5.h"
#include "main/informers/news_strip.h"
#include "main/shell/Form1.h"
#include "main/shell/torvel_button.h"
#include "main/shell/torvel_main.h"
#include "main/shell/web_services.h"
#include "platform/net/sockets.h"
#include "platform/sys/exit.h"
#include "platform/text/cp1251.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/widgets_app_for_tests.h"
#include "tools/testsite/testsite.h"
#include "main/informers/event_loop_for_tests.h"

#include <QCoreApplication>
#include <QLabel>

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace informers {
namespace {

using testing::pumpUntil;

using ::testing::ElementsAre;
using platform::text::fromUtf8;

constexpr const char* kHost = "qelvarru.example";
// Fixed, because the line built for the real computer would change the request's length and digest
// from one machine to the next.
const std::string kInfo = "qelvarru 1.0.0 f6d428ee 73dfdd7a";


TEST(RequestText, EscapingTurnsControlsIntoBlanksAndMarkupIntoWords) {
  struct Case {
    std::string in, out;
  };
  // The limits count bytes: in the last case 8193 bytes are cut to 8192, which leaves one "&"; it
  // grows to "_AMPERSAND_", and the second cut keeps just its first character. CR and LF become
  // one blank each, so a line break gives two. The null byte needs the explicit length 3, or the
  // literal would end at "a".
  const std::vector<Case> cases = {
      {"a=b & 100%", "a_EQUAL_b _AMPERSAND_ 100_PERCENT_"},
      {"one\r\ntwo\tthree", "one  two three"},
      {std::string("a\0b", 3), "a b"},
      {"*\"'", "_ASTERISK__QUOTATION__APOSTROPHE_"},
      {fromUtf8("Банк «Тальвинский»"), fromUtf8("Банк «Тальвинский»")},  // no percent-encoding
      {std::string(10'000, 'x'), std::string(8192, 'x')},
      // Cut before the words and again after them.
      {std::string(8191, 'x') + "&&", std::string(8191, 'x') + "_"},
  };
  for (const Case& c : cases) EXPECT_EQ(torvel_requests_window::EscapeRequestText(c.in), c.out) << c.in.substr(0, 40);
}

TEST(RequestText, TheRequestIsSignedAndByteExact) {
  // The profile id is passed with a null byte at its end. It is appended as a string of its own
  // because one inside the literal would be lost when the length is taken.
  EXPECT_EQ(torvel_requests_window::InfoLine("qelvarru", "1.0.0", "1A2B-3C4D",
                                             "{01234567-89ab-cdef-0123-456789abcdef}" + std::string(1, '\0')),
            kInfo);
  platform::ui::FakeScheduler scheduler;
  RequestFormEnv env;
  env.scheduler = &scheduler;
  env.siteHost = kHost;
  env.requestKey = std::string(fixed_values::kRequestKeyDefault);
  env.info = kInfo;
  // A callback that does nothing, since an empty one would send the lines to the program's own
  // log.
  env.log = [](const std::string&, bool) {};
  platform::ui::ensureWidgetsApp();
  torvel_requests_window form(env);
  const std::string text =
      form.RequestText(fromUtf8("Иванов Иван"), "+7 3439 12-34-56",
                       fromUtf8("Банк «Тальвинский»\r\n\r\nНовый адрес: ул. Набережная, 16"));
  // Length and digest together pin every byte, so a change to a header, the field order, the key
  // or the info line shows here. The checks below then say which part moved.
  EXPECT_EQ(text.size(), 606u);
  EXPECT_EQ(mdlMD5_2010::MD5StringLower(text), "052227f9389aeae2391eb7554f1a4981");
  // 171 counts the bytes of the body after escaping. The header lines end in a bare LF, and the
  // empty line before "id=" is where the body starts.
  EXPECT_NE(text.find("\nContent-Length: 171\n"), std::string::npos);
  EXPECT_NE(text.find("\n\nid=fc11a43db3e100e34d642592eab1c933&name="), std::string::npos);
  EXPECT_EQ(text.find("Referer"), std::string::npos);
  EXPECT_TRUE(text.starts_with("POST /map/usersrequests_v1.php HTTP/1.1\nUser-Agent: "));
}

// The forms hold a pointer to this scheduler, and their callbacks write to the fixture's members.
// Each test therefore keeps its form in a local variable, which is gone before the fixture is.
class RequestForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt needs its application object before the first widget is made.
    platform::ui::ensureWidgetsApp();
    // The built-in host name is our test site.
    platform::net::HostLookups::setResolver([](const std::string& host, std::uint32_t& address) {
      // Names other than the test host get an error code instead of an address, so a wrong host in
      // a request fails here rather than going out to the network.
      if (host != kHost) return 11001;
      // The loopback address, put into network byte order as the resolver's caller gets it.
      address = htonl(0x7F000001);
      return 0;
    });
  }

  std::unique_ptr<torvel_requests_window> make(std::uint16_t port) {
    RequestFormEnv env;
    env.scheduler = &scheduler;
    env.siteHost = kHost;
    env.sitePort = port;
    env.requestKey = std::string(fixed_values::kRequestKeyDefault);
    env.info = kInfo;
    // User-action lines get a "* " in front, so one list of strings shows both the text and the
    // flag of each line.
    env.log = [this](const std::string& line, bool activity) { log.push_back((activity ? "* " : "") + line); };
    auto form = std::make_unique<torvel_requests_window>(env);
    form->HideMePlease = [this] { ++hidden; };
    form->SendComplete = [this] { ++delivered; };
    // The geometry checks depend on this size: 806 wide less 50 on either side gives fields of
    // 706.
    platform::ui::resizeNow(form.get(), 806, 869);
    return form;
  }

  static void fill(torvel_requests_window& form, const std::string& name, const std::string& contact,
                   const std::string& request) {
    form.urFIO->ucTextSet(name);
    form.urContact->ucTextSet(contact);
    form.urRequest->ucTextSet(request);
  }

  static std::vector<std::string> texts(const torvel_requests_window& form) {
    return {form.urFIO->ucTextGet(), form.urContact->ucTextGet(), form.urRequest->ucTextGet()};
  }

  // Lines of the log from the first that starts with `prefix` on.
  std::vector<std::string> linesFrom(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : log)
      if (!out.empty() || line.starts_with(prefix)) out.push_back(line);
    return out;
  }

  platform::ui::FakeScheduler scheduler;
  std::vector<std::string> log;
  int hidden = 0;
  int delivered = 0;
};

TEST_F(RequestForm, FieldsAreCutAndTheSendButtonFollowsThem) {
  // Nothing is sent in this test, so a port without a listener will do.
  const auto form = make(testsite::Site::closedPort());
  EXPECT_TRUE(form->bSend->Disabled());
  EXPECT_EQ(form->urFIO->ScrollBars(), 0);
  EXPECT_EQ(form->urRequest->ScrollBars(), 2);

  form->urRequest->ucTextSet(std::string(5000, 'r'));
  EXPECT_EQ(form->urRequest->ucTextGet().size(), 4096u);
  form->urFIO->ucTextSet(std::string(600, 'n'));
  EXPECT_EQ(form->urFIO->ucTextGet().size(), 512u);
  // Two of the three fields are filled; the button waits for the contact as well.
  EXPECT_TRUE(form->bSend->Disabled());
  form->urContact->ucTextSet("   ");  // blanks alone fill nothing
  EXPECT_TRUE(form->bSend->Disabled());
  form->urContact->ucTextSet(" c ");
  EXPECT_FALSE(form->bSend->Disabled());

  // SetRequest replaces the request and updates the button as typing does; line breaks read back
  // as CR LF.
  form->SetRequest("");
  EXPECT_TRUE(form->bSend->Disabled());
  form->SetRequest("Card\r\n\r\n");
  EXPECT_EQ(form->urRequest->ucTextGet(), "Card\r\n\r\n");
  EXPECT_FALSE(form->bSend->Disabled());

  // Layout: fields at 50 across W − 100, one under the other; buttons 20 below the request, Send
  // 50 from the right edge with Cancel at its left.
  EXPECT_EQ(form->urFIO->geometry(), QRect(50, 50, 706, 74));
  // Each top edge follows from the field above: 50 + 74 = 124, and 124 + 74 = 198 for the request.
  EXPECT_EQ(form->urContact->geometry(), QRect(50, 124, 706, 74));
  EXPECT_EQ(form->urRequest->y(), 198);
  // The 50 is the gap of 20 above the buttons plus 30 left free below them. The request field
  // takes whatever height remains.
  EXPECT_EQ(form->urRequest->y() + form->urRequest->height() + 50 + form->bSend->height(), 869);
  EXPECT_EQ(form->bSend->x() + form->bSend->width(), 756);
  EXPECT_EQ(form->bCancel->x() + form->bCancel->width(), form->bSend->x());
  EXPECT_EQ(form->bSend->y(), form->urRequest->y() + form->urRequest->height() + 20);
  // The text box fills the frame's inside.
  EXPECT_EQ(form->urFIO->VisibleBox()->geometry(), QRect(5, 47, 696, 74 - 47 - 5));

  // Cancel only hides; the texts stay.
  form->bCancel_Click();
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(form->urContact->ucTextGet(), " c ");
}

TEST_F(RequestForm, ASendReachesTheSiteAndTheAnswerRaisesSendComplete) {
  testsite::Site site;
  const auto form = make(site.port());
  fill(*form, fromUtf8("Иванов Иван"), "+7 3439 12-34-56",
       fromUtf8("Банк «Тальвинский»\r\n\r\nНовый адрес: ул. Набережная, 16"));
  // Built by the same form with the same port and key, so it can be compared with the raw bytes
  // that the site receives.
  const std::string expected = form->RequestText(fromUtf8("Иванов Иван"), "+7 3439 12-34-56",
                                                 fromUtf8("Банк «Тальвинский»\r\n\r\nНовый адрес: ул. Набережная, 16"));
  form->bSend_Click();
  // Hidden and emptied at once; the button waits.
  EXPECT_EQ(hidden, 1);
  EXPECT_THAT(texts(*form), ElementsAre("", "", ""));
  EXPECT_TRUE(form->bSend->Disabled());
  // The reply comes through the real event loop; the fake clock stands still, so the time limit
  // cannot fire while this waits.
  ASSERT_TRUE(pumpUntil([&] { return delivered == 1; }));

  ASSERT_EQ(site.userRequests().size(), 1u);  // the site's check passed
  const auto requests = site.requests("/map/usersrequests_v1.php");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].raw, expected);
  const std::string port = std::to_string(site.port());
  // "Sockets    SendData" has this prefix too, but the line with host and port is logged earlier
  // and so comes first in the result.
  std::vector<std::string> lines = linesFrom("Sockets    Send");
  // Six is the least possible: four lines up to SendComplete, at least one DataArrival, and
  // CloseSocket.
  ASSERT_GE(lines.size(), 6u);
  // The reply may come in more than one piece.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{"Sockets    Send    qelvarru.example:" + port, "Sockets    Connect",
                                      "Sockets    SendData", "* Sockets    SendComplete"}));
  EXPECT_TRUE(lines[4].starts_with("Sockets    DataArrival    ")) << lines[4];
  EXPECT_EQ(lines.back(), "Sockets    CloseSocket");
  EXPECT_EQ(form->RequestsUnderWay(), 0u);

  // Five seconds on, the empty fields keep the button disabled; filling them enables it.
  scheduler.advance(torvel_requests_window::kSendDelayMs);
  // The timer has fired once and switched itself off, so from here on the fields alone decide
  // about the button.
  EXPECT_FALSE(form->tmrSendButtonAvailDelay.enabled());
  EXPECT_TRUE(form->bSend->Disabled());
  fill(*form, "a", "b", "c");
  EXPECT_FALSE(form->bSend->Disabled());
}

TEST_F(RequestForm, AFailedSendShowsNothingAndGivesTheTextsBack) {
  struct Case {
    const char* fault;  // at the site; "" for a port where nothing listens
    std::string error;  // the error line's text; "" when it is the socket's own
  };
  const std::vector<Case> cases = {
      {"status:500", "HTTP 500"},
      {"status:404", "HTTP 404"},
      {"garbage", "Not an HTTP reply"},
      {"reset", ""},
      {"", "Connection refused."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // The cases share one fixture, so what the case before left in the log and the counter must go
    // first.
    log.clear();
    delivered = 0;
    testsite::Site site;
    std::uint16_t port = site.port();
    // An empty fault keeps the site running but points the form at a closed port, so the
    // connection itself is refused.
    if (*c.fault) site.setFault("/map/usersrequests_v1.php", *testsite::parseFault(c.fault));
    else port = testsite::Site::closedPort();
    const auto form = make(port);
    fill(*form, "name", "contact", "a\r\nrequest");
    form->bSend_Click();
    // Waits for the exchange to end, as a failure raises no callback to wait for.
    ASSERT_TRUE(pumpUntil([&] { return form->RequestsUnderWay() == 0; }));
    EXPECT_EQ(delivered, 0);
    EXPECT_THAT(texts(*form), ElementsAre("name", "contact", "a\r\nrequest"));
    // The fake clock has not moved, so the five seconds after Send are not over: a failure ends
    // that wait early and the visitor can send again at once.
    EXPECT_FALSE(form->bSend->Disabled());
    std::vector<std::string> errors;
    for (const std::string& line : log)
      if (line.starts_with("* Sockets    Error    ")) errors.push_back(line.substr(22));
    // Exactly one line for each failure, even where the closing of the socket follows the error.
    ASSERT_EQ(errors.size(), 1u);
    if (!c.error.empty()) {
      EXPECT_EQ(errors[0], c.error);
    }
  }
}

TEST_F(RequestForm, TextsTypedSinceTheSendAreNotOverwritten) {
  testsite::Site site;
  site.setFault("/map/usersrequests_v1.php", *testsite::parseFault("status:500"));
  const auto form = make(site.port());
  fill(*form, "name", "contact", "request");
  form->bSend_Click();
  // Typed before the event loop runs again, so the failing answer finds the form no longer empty.
  form->urFIO->ucTextSet("new");
  ASSERT_TRUE(pumpUntil([&] { return form->RequestsUnderWay() == 0; }));
  // One filled field is enough to hold back all three old texts; contact and request are not
  // restored beside the new name.
  EXPECT_THAT(texts(*form), ElementsAre("new", "", ""));
}

TEST_F(RequestForm, ASiteThatNeverAnswersIsGivenUpAfterThirtySeconds) {
  testsite::Site site;
  site.setFault("/map/usersrequests_v1.php", *testsite::parseFault("hang"));
  const auto form = make(site.port());
  fill(*form, "name", "contact", "request");
  form->bSend_Click();
  // Waits in real time until the site holds the request. The fake clock has not moved since Send,
  // so the limit still lies a full 30 000 ms ahead.
  ASSERT_TRUE(pumpUntil([&] { return !site.requests().empty(); }));
  scheduler.advance(torvel_requests_window::kReplyTimeLimitMs - 1);
  // Gives events already queued a chance to run, so that at 29 999 ms the request is seen to be
  // still waiting. One more millisecond then ends it.
  QCoreApplication::processEvents();
  EXPECT_EQ(form->RequestsUnderWay(), 1u);
  scheduler.advance(1);
  EXPECT_EQ(form->RequestsUnderWay(), 0u);
  EXPECT_EQ(log.back(), "* Sockets    Error    No reply");
  EXPECT_THAT(texts(*form), ElementsAre("name", "contact", "request"));
  EXPECT_EQ(delivered, 0);
}

TEST_F(RequestForm, TwoSendsBeforeAnAnswerBothArrive) {
  testsite::Site site;
  const auto form = make(site.port());
  fill(*form, "one", "c", "r");
  form->bSend_Click();
  fill(*form, "two", "c", "r");
  // Calls the handler directly, so the button's five-second wait does not stand in the way of the
  // second request.
  form->bSend_Click();
  EXPECT_EQ(form->RequestsUnderWay(), 2u);
  ASSERT_TRUE(pumpUntil([&] { return delivered == 2; }));
  ASSERT_EQ(site.userRequests().size(), 2u);
  std::vector<std::string> names;
  for (const auto& r : site.requests("/map/usersrequests_v1.php")) names.push_back(r.field("name").value_or(""));
  // Each request has its own connection, so the order of arrival is not fixed.
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("one", "two"));
}

TEST_F(RequestForm, DestroyedWithARequestUnderWayItLogsTheUnload) {
  testsite::Site site;
  site.setFault("/map/usersrequests_v1.php", *testsite::parseFault("hang"));
  auto form = make(site.port());
  fill(*form, "name", "contact", "request");
  form->bSend_Click();
  ASSERT_TRUE(pumpUntil([&] { return !site.requests().empty(); }));
  // The log callback belongs to the fixture and can still be called while the form is being
  // destroyed.
  form.reset();
  EXPECT_EQ(log.back(), "Sockets    Unload");
  scheduler.advance(torvel_requests_window::kReplyTimeLimitMs);  // nothing left to fire
  // If the time limit had outlived the form, advancing past it would have added an error line
  // after the unload.
  EXPECT_EQ(log.back(), "Sockets    Unload");
}

// The form in the main window: the card page's edit link fills it, Send takes the window back,
// and the site's answer shows in the news strip.
TEST_F(RequestForm, TheMainWindowsFormShowsItsDeliveryInTheStrip) {
  testsite::Site site;
  // A writable array, because mkdtemp puts the directory's real name in place of the X characters.
  char tmpl[] = "/tmp/request_form_test_XXXXXX";
  const std::filesystem::path root = ::mkdtemp(tmpl);
  ::setenv("QELVAR_SETTINGS_FILE", (root / "settings.ini").c_str(), 1);
  // The program state is global, so the test starts from a fresh one and puts a fresh one back at
  // the end.
  torvel_main::State() = torvel_main::ProgramState{};
  torvel_main::State().AppFolder = root.string() + "/";
  {
    web_services::WebServices web;
    web.siteHost = kHost;
    web.sitePort = site.port();
    auto services = std::make_unique<NewsInformerServices>(PageBuilder{}, web,
                                                           [](const std::string&) { return QSize(300, 33); });
    // Taken before the services move into the main window. The move hands over the pointer and
    // leaves the object where it is, so the reference holds as long as the window lives.
    NewsInformerServices& informers = *services;
    platform::sys::RecordingExit exit;
    Form1Services fs;
    fs.scheduler = &scheduler;
    fs.exit = &exit;
    fs.availableScreen = [] { return QSize(1920, 1080); };
    fs.informers = std::move(services);
    Form1 f(std::move(fs));
    torvel_requests_window* form = informers.RequestsWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(f.RequestsWindow, form);

    f.Informers().SetRequest(f, "Card\r\n\r\n");
    EXPECT_EQ(form->urRequest->ucTextGet(), "Card\r\n\r\n");
    f.RequestsWindowShow();
    f.TabSet2();
    f.SetTabsContextTag("edit");
    form->urFIO->ucTextSet("name");
    form->urContact->ucTextSet("contact");
    form->bSend_Click();
    EXPECT_TRUE(f.RequestsWindow->isHidden());
    // This form is wired by the main window and not by the fixture, so the delivery counter stays
    // out of it; the test waits for the exchange to end and then looks at the strip.
    ASSERT_TRUE(pumpUntil([&] { return form->RequestsUnderWay() == 0; }));
    ASSERT_NE(informers.Strip(), nullptr);
    EXPECT_EQ(informers.Strip()->LogoTag(), "LOGOSENDC");
    EXPECT_EQ(f.Logo->toolTipText(), "http://qelvarru.example:" + std::to_string(site.port()) + "/");
    EXPECT_EQ(informers.Strip()->Ticker().pendingText(), fromUtf8("Ваш запрос доставлен на сайт программы"));
  }
  // The window and its services ended with the inner block, so neither the state nor the folder is
  // in use any more.
  torvel_main::State() = torvel_main::ProgramState{};
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace informers
