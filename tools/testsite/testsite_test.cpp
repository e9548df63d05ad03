#include "tools/testsite/testsite.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "main/codecs/md5.h"
#include "main/codecs/packed_text.h"
#include "main/codecs/site_request.h"
#include "main/shell/web_services.h"
#include "platform/text/cp1251.h"
#include "tools/testsite/fixtures.h"

namespace {

using namespace testsite;

// A plain blocking client: what the site gets is exactly what the test writes.
class Client {
 public:
  explicit Client(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send(std::string_view bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  // Reads until `n` bytes are in or the peer closes.
  std::string read(std::size_t n) {
    std::string out;
    char buffer[65536];
    while (out.size() < n) {
      const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, n - out.size()), 0);
      if (got <= 0) break;
      out.append(buffer, std::size_t(got));
    }
    return out;
  }
  std::string readToClose() { return read(std::size_t(-1) / 2); }
  // One answer with a Content-Length head.
  std::string readAnswer() {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      const std::string b = read(1);
      if (b.empty()) return head;
      head += b;
    }
    const auto cl = head.find("Content-Length: ");
    if (cl == std::string::npos) return head;
    return head + read(std::stoul(head.substr(cl + 16)));
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::string bodyOf(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

TEST(TestSite, FaultWords) {
  struct Case {
    std::string_view text;
    std::optional<Fault::Mode> mode;
    int status = 0, piece = 16, gap = 20;
  };
  const Case cases[] = {
      {"slow", Fault::Mode::Slow},
      {"slow:4:7", Fault::Mode::Slow, 0, 4, 7},
      {"split", Fault::Mode::Split, 0, 16, 200},
      {"split:5", Fault::Mode::Split, 0, 16, 5},
      {"status:503", Fault::Mode::Status, 503},
      {"wrong-length", Fault::Mode::WrongLength},
      {"redirect-loop", Fault::Mode::RedirectLoop},
      {"status", std::nullopt},
      {"status:42", std::nullopt},
      {"slow:0:1", std::nullopt},
      {"hang:3", std::nullopt},
      {"sluggish", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto f = parseFault(c.text);
    ASSERT_EQ(f.has_value(), c.mode.has_value());
    if (!f) continue;
    EXPECT_EQ(f->mode, *c.mode);
    EXPECT_EQ(f->status, c.status);
    EXPECT_EQ(f->pieceBytes, c.piece);
    EXPECT_EQ(f->gapMs, c.gap);
  }
}

// Heads with bare LF or CR LF, bodies by Content-Length, several requests on one connection, each
// recorded raw with the line ends that followed its body.
TEST(TestSite, RecordsRequestsOnAKeptConnection) {
  Site site;
  Client c(site.port());
  ASSERT_TRUE(c.connected());
  const std::string lf = mdlCipher::BuildHttpRequest("POST", "site.talvinsk.test", "/echo", "a=1");
  c.send(lf);
  const std::string first = c.readAnswer();
  EXPECT_TRUE(first.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_NE(first.find("Connection: keep-alive\r\n"), std::string::npos);
  EXPECT_EQ(bodyOf(first), "a=1");

  c.send("GET /nothing/here?x=1 HTTP/1.1\r\nHost: a\r\n\r\n");
  const std::string second = c.readAnswer();
  EXPECT_TRUE(second.starts_with("HTTP/1.1 404 Not Found\r\n"));

  c.send("POST /echo HTTP/1.0\r\nContent-Length: 4\r\n\r\nabcd");
  EXPECT_EQ(bodyOf(c.readToClose()), "abcd");  // HTTP/1.0 without keep-alive: closed after

  const auto all = site.requests();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].raw, lf);  // the two uncounted LFs after the body included
  EXPECT_EQ(all[0].header("content-length"), "3");
  EXPECT_EQ(all[0].field("a"), "1");
  EXPECT_EQ(all[1].path, "/nothing/here");
  EXPECT_EQ(all[1].query, "x=1");
  for (const auto& r : all) {
    EXPECT_EQ(r.connection, 1);
    EXPECT_EQ(r.inFlight, 1);
  }
  EXPECT_LE(all[0].arrivalMs, all[1].arrivalMs);
  EXPECT_EQ(site.requests("/echo").size(), 2u);
}

TEST(TestSite, CountsRequestsInFlight) {
  Site site;
  site.setFault("/slow", Fault{Fault::Mode::Split, 0, 16, 300});
  Client a(site.port()), b(site.port());
  a.send("GET /slow HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(site.waitForRequests(1, std::chrono::seconds(5)));
  b.send("GET /echo HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(site.waitForRequests(2, std::chrono::seconds(5)));
  EXPECT_EQ(site.requests()[1].inFlight, 2);
  EXPECT_EQ(site.requests()[1].connection, 2);
  EXPECT_EQ(site.connectionCount(), 2);
}

TEST(TestSite, ServesDownloadsOnlyInsideItsFolder) {
  const auto dir = std::filesystem::temp_directory_path() / ("testsite_files_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "files" / "update1" / "carts");
  std::ofstream(dir / "files" / "update1" / "carts" / "C00001.z", std::ios::binary) << "card bytes";
  std::ofstream(dir / "secret", std::ios::binary) << "secret";
  Site site({.files = dir / "files"});
  const struct {
    std::string target;
    int status;
  } cases[] = {
      {"/downloads/update1/carts/C00001.z", 200},
      {"/downloads/update1/carts/C0000%31.z", 200},
      {"/downloads/../secret", 404},
      {"/downloads/update1/../../secret", 404},
      {"/downloads/%2E%2E/secret", 404},
      {"/downloads/update1//carts/C00001.z", 404},
      {"/downloads/update1/carts", 404},
      {"/downloads/missing", 404},
  };
  Client c(site.port());
  for (const auto& k : cases) {
    SCOPED_TRACE(k.target);
    c.send("GET " + k.target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string answer = c.readAnswer();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(k.status) + " ")) << answer.substr(0, 40);
    if (k.status == 200) {
      EXPECT_EQ(bodyOf(answer), "card bytes");
    }
  }
  std::filesystem::remove_all(dir);
}

// The answers as the bytes on the wire show them.
TEST(TestSite, FaultsShapeTheAnswer) {
  Site site;
  const std::string body(1000, 'b');
  site.putFile("/f", body);
  const auto fetch = [&](std::string_view fault) {
    site.setFault("/f", *parseFault(fault));
    Client c(site.port());
    c.send("GET /f HTTP/1.1\r\n\r\n");
    return c.readToClose();
  };
  std::string a = fetch("truncated");
  EXPECT_NE(a.find("Content-Length: 1000\r\n"), std::string::npos);
  EXPECT_EQ(bodyOf(a).size(), 500u);
  a = fetch("wrong-length");
  EXPECT_NE(a.find("Content-Length: 500\r\n"), std::string::npos);
  EXPECT_EQ(bodyOf(a), body);
  a = fetch("garbage");
  EXPECT_EQ(a.size(), 4096u);
  EXPECT_FALSE(a.starts_with("HTTP"));
  a = fetch("redirect-loop");
  EXPECT_NE(a.find("HTTP/1.1 302 Found\r\n"), std::string::npos);
  EXPECT_NE(a.find("Location: " + site.url("/f") + "\r\n"), std::string::npos);
  a = fetch("status:503");
  EXPECT_TRUE(a.starts_with("HTTP/1.1 503 Service Unavailable\r\n"));
  EXPECT_EQ(bodyOf(fetch("slow:100:1")), body);
  EXPECT_EQ(bodyOf(fetch("split:10")), body);
  EXPECT_EQ(fetch("reset"), "");
}

TEST(TestSite, ClosedPortRefuses) {
  Client c(Site::closedPort());
  EXPECT_FALSE(c.connected());
}

}  // namespace
