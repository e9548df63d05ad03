/*
 * Runs sites inside the test process and talks to them through real loopback sockets, comparing
 * the bytes that come back. The first group covers connections, request records, downloads and
 * faults; the second sends signed bodies built by the program's own codecs and checks what the
 * site accepts and keeps; the third compares served fixtures with those made in code. Each test
 * makes its own sites, so records, faults and keys do not carry over. The helpers differ in where
 * they stop reading: at a byte count, at the announced length, at the last chunk or at the close,
 * and a test must pick the one that fits how the answer ends.
 */
#include "tools/testsite/testsite.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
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
  // A refused connection is remembered rather than failed here, because the closed-port test
  // expects one.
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
  // MSG_NOSIGNAL turns a write to a closed peer into a failed assertion instead of a SIGPIPE that
  // would end the whole test process.
  void send(std::string_view bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  // Reads until `n` bytes are in or the peer closes.
  std::string read(std::size_t n) {
    std::string out;
    char buffer[65536];
    while (out.size() < n) {
      // Asking for no more than is still missing leaves later bytes in the socket for the next
      // read, which matters when several answers share a connection.
      const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, n - out.size()), 0);
      // Both an orderly close (0) and an error such as a reset (-1) end the reading, and what came
      // before is still returned.
      if (got <= 0) break;
      out.append(buffer, std::size_t(got));
    }
    return out;
  }
  // The count is too large to be reached, so only the close or an error ends the read. On a kept
  // connection this would block.
  std::string readToClose() { return read(std::size_t(-1) / 2); }
  // One answer with a Content-Length head.
  std::string readAnswer() {
    std::string head;
    // The head is read one byte at a time so that it stops exactly at the blank line and the body
    // stays unread until its length is known.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const std::string b = read(1);
      if (b.empty()) return head;
      head += b;
    }
    // "Content-Length: " is 16 characters long, and stoul stops at the CR after the digits.
    // Without that header the head alone is returned, and any body stays in the socket.
    const auto cl = head.find("Content-Length: ");
    if (cl == std::string::npos) return head;
    return head + read(std::stoul(head.substr(cl + 16)));
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Cuts at the first blank line, so an answer with interim heads in front would keep its later
// heads in the result. The answer must contain a blank line: npos + 4 wraps around to 3.
std::string bodyOf(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

TEST(TestSite, FaultWords) {
  struct Case {
    std::string_view text;
    std::optional<Fault::Mode> mode;
    // These defaults equal those of Fault, so a row names just the values its word changes.
    // "split" is the exception: without a number its gap is 200, not 20.
    int status = 0, piece = 16, gap = 20;
  };
  // The last five rows are refusals: a status without its code, a code of two digits, a piece size
  // of zero, an argument to a word that takes none, and an unknown word.
  const Case cases[] = {
      {"slow", Fault::Mode::Slow},
      {"slow:4:7", Fault::Mode::Slow, 0, 4, 7},
      {"split", Fault::Mode::Split, 0, 16, 200},
      {"split:5", Fault::Mode::Split, 0, 16, 5},
      {"status:503", Fault::Mode::Status, 503},
      {"wrong-length", Fault::Mode::WrongLength},
      {"redirect-loop", Fault::Mode::RedirectLoop},
      {"interim-flood", Fault::Mode::InterimFlood},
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
    // A refused word has no fault to look into, so the row ends once both sides agree that it is
    // refused.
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
  // Each answer is read to its end before the next request goes out. That makes every inFlight
  // below 1 and keeps the records in sending order.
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
  // The 300 ms gap between head and rest keeps the first request unanswered while the second
  // arrives.
  site.setFault("/slow", Fault{Fault::Mode::Split, 0, 16, 300});
  Client a(site.port()), b(site.port());
  a.send("GET /slow HTTP/1.1\r\n\r\n");
  // Waiting for the first request to be recorded before sending the second fixes the order, so
  // index 1 below is surely the request of b.
  ASSERT_TRUE(site.waitForRequests(1, std::chrono::seconds(5)));
  b.send("GET /echo HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(site.waitForRequests(2, std::chrono::seconds(5)));
  // The second request counts itself and the one still waiting for the rest of its answer, which
  // makes 2.
  EXPECT_EQ(site.requests()[1].inFlight, 2);
  EXPECT_EQ(site.requests()[1].connection, 2);
  EXPECT_EQ(site.connectionCount(), 2);
}

TEST(TestSite, ServesDownloadsOnlyInsideItsFolder) {
  const auto dir = std::filesystem::temp_directory_path() / ("testsite_files_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "files" / "update1" / "carts");
  std::ofstream(dir / "files" / "update1" / "carts" / "C00001.z", std::ios::binary) << "card bytes";
  // This file lies beside the served folder, so a path that climbed out would find something real
  // and answer 200 instead of 404.
  std::ofstream(dir / "secret", std::ios::binary) << "secret";
  Site site({.files = dir / "files"});
  // Escapes are decoded before the path is judged: %31 is "1", so the second target names the same
  // file as the first, while %2E%2E becomes ".." and is refused. An empty segment and a folder are
  // 404 as well.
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
  // All targets go over one connection, so the test also needs a 404 to leave the connection open
  // and its body to match the announced length.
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
  // Setting a fault replaces the previous one for the path. A new client is needed for each fetch
  // because a fault closes its connection, which is also what lets readToClose return.
  const auto fetch = [&](std::string_view fault) {
    site.setFault("/f", *parseFault(fault));
    Client c(site.port());
    c.send("GET /f HTTP/1.1\r\n\r\n");
    return c.readToClose();
  };
  std::string a = fetch("truncated");
  EXPECT_NE(a.find("Content-Length: 1000\r\n"), std::string::npos);
  // Half of the 1000 bytes arrive although the head announces all of them; with "wrong-length" it
  // is the other way round, 500 announced and 1000 sent.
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
  // The reset makes recv fail before any byte has arrived, so the client returns an empty string.
  EXPECT_EQ(fetch("reset"), "");
  a = fetch("interim-flood");
  EXPECT_TRUE(a.starts_with("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n"));
  // One interim head is 25 bytes long, so more than 2,000,000 bytes means some 80,000 of them. The
  // real answer still comes last, which is why the body is looked for at the end and not with
  // bodyOf.
  EXPECT_GT(a.size(), 2'000'000u);
  EXPECT_TRUE(a.ends_with("\r\n\r\n" + body));
}

// Each connection's thread ends with the connection: thousands of them one after the other leave
// the site with a handful of threads.
TEST(TestSite, ConnectionThreadsEndWithTheirConnections) {
  // Linux keeps one entry per thread of the process in this folder, so the number of entries is
  // the number of threads.
  const auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
  };
  Site site;
  site.putFile("/f", "x");
  // Counted after the site has started, so its accepting thread is part of the base and only
  // connection threads can add to it.
  const auto before = threads();
  for (int i = 0; i < 3000; ++i) {
    Client c(site.port());
    c.send("GET /f HTTP/1.1\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(bodyOf(c.readToClose()), "x");
  }
  // The client can see the close shortly before the connection's thread is gone, so the count gets
  // up to 500 waits of 10 ms, about five seconds, to settle.
  for (int i = 0; i < 500 && threads() > before + 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_LE(threads(), before + 2);
  EXPECT_EQ(site.connectionCount(), 3000);
}

TEST(TestSite, ClosedPortRefuses) {
  Client c(Site::closedPort());
  EXPECT_FALSE(c.connected());
}

}  // namespace

namespace {

// Turns the UTF-8 literals of this source into the Windows-1251 bytes that the forms and feeds
// carry.
std::string cp(std::string_view utf8) { return platform::text::fromUtf8(utf8); }


// The whole chunked answer to one request, read until the last chunk.
std::string exchange(std::uint16_t port, const std::string& request) {
  Client c(port);
  c.send(request);
  std::string all;
  // Reading stops at the blank line after the head; how the body ends is decided only then, from
  // the headers.
  while (all.find("\r\n0\r\n\r\n") == std::string::npos && all.find("\r\n\r\n") == std::string::npos) {
    const std::string b = c.read(1);
    if (b.empty()) break;
    all += b;
  }
  // Enough for every answer here: the head, then the body by its framing.
  if (all.find("Transfer-Encoding: chunked") != std::string::npos) {
    // The connection may stay open after the answer, so the end must be recognised by the
    // zero-size chunk; waiting for a close could block.
    while (!all.ends_with("\r\n0\r\n\r\n")) {
      const std::string b = c.read(1);
      if (b.empty()) break;
      all += b;
    }
    return all;
  }
  const auto cl = all.find("Content-Length: ");
  return all + c.read(std::stoul(all.substr(cl + 16)));
}

TEST(TestSiteProtocol, SignedFeedsAnswerWithCheckedChunks) {
  Site site;
  const std::string machine = "0123456789abcdef", install = "fedcba9876543210";
  struct Case {
    std::string_view path, selector;
    std::string sizeLine, check, payload;
  } cases[] = {
      {web_services::kAnnouncementsPath, "otu", "8b", "4ffb622bd9b24e72", fixtures::announcementsPayload()},
      {web_services::kSiteNewsPath, "pit", "cd", "6cd61797a40adf38", fixtures::siteNewsPayload()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.selector);
    const std::string body = mdlCipher::SignedRequestBody("00112233445566aa", machine, install, k.selector);
    // The codec that builds the program's requests writes this one and its counterpart unpacks the
    // reply, so both sides are tested against the site and not against a copy of the rules.
    const std::string answer =
        exchange(site.port(), mdlCipher::BuildHttpRequest("POST", "site.talvinsk.test", k.path, body));
    const std::string chunk = mdlCipher::FirstChunkOfReply(answer);
    // The chunk opens with its size in hex, then the status line, then the install value from the
    // request directly followed by a check of 16 characters.
    EXPECT_NE(answer.find("\r\n\r\n" + k.sizeLine + "\r\nReply = OK\r\nfedcba9876543210" + k.check + "\r\n"),
              std::string::npos);
    EXPECT_EQ(mdlCipher::CheckedReplyPayload(chunk), k.payload);

    // A check that does not fit the fields gets the refusal.
    std::string forged = body;
    // Flipping the lowest bit of the first character of b changes the value but not the length of
    // the body, so the refusal comes from the check and not from broken framing.
    forged[forged.find("&b=") + 3] ^= 1;
    const std::string refused =
        exchange(site.port(), mdlCipher::BuildHttpRequest("POST", "site.talvinsk.test", k.path, forged));
    EXPECT_EQ(mdlCipher::FirstChunkOfReply(refused), "Reply = BAD");
  }
  // The 46 bytes around the payload are "Reply = OK" with CR LF (12), the install value (16), the
  // check (16) and CR LF (2). With 0x8b = 139 in all, 93 are left for the payload.
  EXPECT_EQ(fixtures::announcementsPayload().size() + 46, 0x8bu);
}

TEST(TestSiteProtocol, RequestFormChecksEveryField) {
  Site site;
  const std::string name = cp("Иван"), mail = "ivan@talvinsk.test", text = cp("Неверный телефон"),
                    info = "qelvarru 1.0.0 1a2b3c4d 5e6f7a8b";
  const std::string good = mdlCipher::RequestFormBody("Tlv7Rq2xPm9Kd4Wn8Hs3", name, mail, text, info);
  const auto send = [&](const std::string& body) {
    Client c(site.port());
    c.send(mdlCipher::BuildHttpRequest("POST", "site.talvinsk.test", web_services::kUserRequestPath, body));
    return c.readAnswer();
  };
  EXPECT_TRUE(send(good).starts_with("HTTP/1.1 200 OK"));
  ASSERT_EQ(site.userRequests().size(), 1u);
  EXPECT_EQ(site.userRequests()[0], good);

  // Any field changed after signing, or another key, is refused.
  for (const std::string_view field : {"id=", "&name=", "&mail=", "&text=", "&info="}) {
    std::string changed = good;
    // Changes the second character of the field's value. The names carry their "&" so that the
    // search meets a field start; "id=" has none because it opens the body.
    changed[changed.find(field) + field.size() + 1] ^= 1;
    EXPECT_TRUE(send(changed).starts_with("HTTP/1.1 403 ")) << field;
  }
  EXPECT_TRUE(send(mdlCipher::RequestFormBody("another key", name, mail, text, info)).starts_with("HTTP/1.1 403 "));
  site.setRequestKey("another key");
  EXPECT_TRUE(send(mdlCipher::RequestFormBody("another key", name, mail, text, info)).starts_with("HTTP/1.1 200 "));
  // The first post and the last one were kept; the five changed bodies and the one signed with a
  // key not yet set left nothing.
  EXPECT_EQ(site.userRequests().size(), 2u);
}

TEST(TestSiteProtocol, UsageUploadKeepsTheUnpackedText) {
  Site site;
  const std::string log = cp("2009.03.07 11:05:09    Search    аптека\r\n");
  std::string packed;
  ASSERT_EQ(mdlCipher::PackText(log, packed), 0);
  // The caller gives the check and the packed text separately, so either can be wrong while the
  // other is good. HTTP/1.0 makes the site close after the answer.
  const auto upload = [&](const std::string& a, const std::string& x1) {
    Client c(site.port());
    const std::string body = "a=" + a + "&b=0123456789abcdef&c=fedcba9876543210&d=1&x1=" + x1;
    c.send("POST /map/usersviewedcarts_v1.php HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body);
    return bodyOf(c.readToClose());
  };
  EXPECT_EQ(upload(mdlCipher::ShortHash16(packed), packed), "Reply = OK");
  EXPECT_EQ(site.usageTexts(), std::vector<std::string>{log});
  EXPECT_EQ(upload("0000000000000000", packed), "Reply = BAD");
  // The check fits "junk" here, but the text cannot be unpacked. A matching check alone is
  // therefore not enough for "Reply = OK".
  EXPECT_EQ(upload(mdlCipher::ShortHash16("junk"), "junk"), "Reply = BAD");
  site.setUsageAnswer(UsageAnswer::Empty);
  EXPECT_EQ(upload(mdlCipher::ShortHash16(packed), packed), "");
  // Good uploads are kept even when the chosen answer is empty: the first and the last count, the
  // two refused ones do not.
  EXPECT_EQ(site.usageTexts().size(), 2u);
}

}  // namespace

namespace {

// Empty pieces are kept, so "a,,b" gives "a", "" and "b", and a text ending in the separator gives
// an empty last piece. Column positions depend on this.
std::vector<std::string> split(std::string_view s, char by) {
  std::vector<std::string> out;
  for (;;) {
    const auto at = s.find(by);
    out.emplace_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

std::string get(std::uint16_t port, const std::string& target) {
  Client c(port);
  c.send("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  return bodyOf(c.readToClose());
}

// The weather rows as a reader that takes columns by header name sees them.
TEST(TestSiteFixtures, WeatherReportsByStation) {
  Site site;
  struct Case {
    std::string station, temp, dir, kt, inHg, wx, sky1, sky2;
  } cases[] = {
      {"XTAL", "-5.5", "310", "6", "30.12", "-SN", "BKN", "OVC"},
      {"USDD", "-12.0", "0", "0", "29.92", "", "SKC", ""},
      {"USTR", "2.5", "22", "10", "30.00", "-SHRA", "BKN", ""},
      {"UUWW", "3.5", "23", "1", "29.92", "TSRA", "SCT", ""},
      {"UUDD", "-0.4", "337", "7", "30.12", "+TSRA", "OVC", ""},
      {"UUEE", "0.0", "338", "12", "29.50", "-RASN", "OVC", ""},
      {"ULLI", "5.0", "360", "4", "30.05", "BCFG BR", "FEW", ""},
      {"UWWW", "14.6", "VRB", "3", "29.80", "", "FEW", "BKN"},
      {"UWUU", "-1.0", "200", "5", "30.20", "", "CLR", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.station);
    // Drops the first 22 characters of the default address, its scheme and host, so that the path
    // and query can be asked of the local site.
    const std::string csv = get(site.port(), web_services::WebServices{}.metarUrl(k.station).substr(22));
    const auto lines = split(csv, '\n');
    ASSERT_EQ(lines.size(), 8u);  // five preamble lines, header, report, and the empty rest after the last LF
    EXPECT_EQ(lines[4], "1 results");
    EXPECT_EQ(lines[7], "");
    const auto header = split(lines[5], ','), row = split(lines[6], ',');
    // Equal counts must be certain before the loop below, which indexes the row by header
    // position. They also show that no value holds a comma of its own.
    ASSERT_EQ(header.size(), row.size());
    // A name maps to a list because sky_cover heads four columns; their values stay in column
    // order, so index 0 is the first layer.
    std::map<std::string, std::vector<std::string>> columns;
    for (std::size_t i = 0; i < header.size(); ++i) columns[header[i]].push_back(row[i]);
    EXPECT_EQ(columns["station_id"][0], k.station);
    EXPECT_EQ(columns["temp_c"][0], k.temp);
    EXPECT_EQ(columns["wind_dir_degrees"][0], k.dir);
    EXPECT_EQ(columns["wind_speed_kt"][0], k.kt);
    EXPECT_EQ(columns["altim_in_hg"][0], k.inHg);
    EXPECT_EQ(columns["wx_string"][0], k.wx);
    ASSERT_EQ(columns["sky_cover"].size(), 4u);
    EXPECT_EQ(columns["sky_cover"][0], k.sky1);
    EXPECT_EQ(columns["sky_cover"][1], k.sky2);
    EXPECT_GT(lines[6].size(), 30u);
  }
  const auto unknown = split(fixtures::metarCsv("ZZZZ"), '\n');
  // One line fewer than for a known station: the preamble and header remain, and just the report
  // is absent.
  ASSERT_EQ(unknown.size(), 7u);
  EXPECT_EQ(unknown[4], "0 results");
  EXPECT_TRUE(unknown[5].starts_with("raw_text,station_id,observation_time,"));
}

TEST(TestSiteFixtures, RatesAndFeedsAsServed) {
  Site site;
  const std::string rates = get(site.port(), "/scripts/XML_daily.asp?date_req=");
  EXPECT_EQ(rates, fixtures::ratesXml());
  EXPECT_TRUE(rates.starts_with("<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n"));
  EXPECT_NE(rates.find("\r\n\t<Valute ID=\"R01820\">\r\n\t\t<NumCode>392</NumCode>\r\n\t\t<CharCode>JPY</CharCode>"
                       "\r\n\t\t<Nominal>100</Nominal>\r\n\t\t<Name>" + cp("Японских иен") +
                       "</Name>\r\n\t\t<Value>36,8624</Value>"),
            std::string::npos);
  // The display order GBP, USD, EUR, CNY, CHF, JPY among two untracked ones.
  std::string order;
  // "<CharCode>" is 10 characters long, so the code starts at at + 10, and stepping by 10 moves
  // past the tag just found.
  for (std::size_t at = 0; (at = rates.find("<CharCode>", at)) != std::string::npos; at += 10)
    order += rates.substr(at + 10, 3) + " ";
  EXPECT_EQ(order, "AUD GBP USD EUR KZT CNY CHF JPY ");

  const std::string regnum = get(site.port(), "/getexp/?id=28");
  EXPECT_EQ(regnum, fixtures::regNumRss());
  EXPECT_NE(regnum.find("&quot;"), std::string::npos);
  EXPECT_NE(regnum.find("<pubDate>15 Jan 2009 10:00:00 -0130</pubDate>"), std::string::npos);

  // The second feed goes out in KOI8-R: "к" is the byte Windows-1251 reads as "Л".
  const std::string koi = get(site.port(), std::string(web_services::kNewsPromPathAndQuery) + "86");
  EXPECT_EQ(fixtures::toKoi8r(cp("к")), cp("Л"));
  // Both encodings use one byte per letter, so the size stays equal while the bytes differ.
  EXPECT_EQ(koi.size(), fixtures::newsPromRssCp1251().size());
  EXPECT_NE(koi, fixtures::newsPromRssCp1251());
  EXPECT_NE(koi.find(fixtures::toKoi8r(cp("Ярмарка промышленных товаров"))), std::string::npos);
  // Decoded letter by letter through Unicode, the bytes give the Windows-1251 text back.
  const std::string koiUpper = "\xe1\xe2\xf7\xe7\xe4\xe5\xb3\xf6\xfa\xe9\xea\xeb\xec\xed\xee\xef\xf0\xf2\xf3\xf4\xf5\xe6"
                               "\xe8\xe3\xfe\xfb\xfd\xff\xf9\xf8\xfc\xe0\xf1";
  // The letters stand in the same order as the bytes of koiUpper, so one index serves both tables:
  // "К" is at 11 in each, as 0xEB there.
  const std::string cpUpper = cp("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
  EXPECT_EQ(fixtures::toKoi8r(cpUpper), koiUpper);
  // Small letters lie 0x20 below the capitals in KOI8-R, "ё" 0x10 below "Ё".
  std::string koiLower = koiUpper;
  for (char& c : koiLower) c = char(c == '\xb3' ? 0xa3 : static_cast<unsigned char>(c) - 0x20);
  const std::string cpLower = cp("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
  std::string back;
  // A byte below 0x80 is the same in both encodings. 0xCB is found at index 11 of the small
  // letters and gives "к"; a byte in neither table becomes "?", which shows up in the comparison.
  for (char c : koi) {
    if (static_cast<unsigned char>(c) < 0x80) back += c;
    else if (const auto at = koiUpper.find(c); at != std::string::npos) back += cpUpper[at];
    else if (const auto low = koiLower.find(c); low != std::string::npos) back += cpLower[low];
    else back += '?';
  }
  EXPECT_EQ(back, fixtures::newsPromRssCp1251());
}

TEST(TestSiteFixtures, DumpsAreByteIdentical) {
  const auto dir = std::filesystem::temp_directory_path() / ("testsite_dump_" + std::to_string(getpid()));
  ASSERT_TRUE(fixtures::dump(dir / "a"));
  ASSERT_TRUE(fixtures::dump(dir / "b"));
  std::size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "a")) {
    if (!e.is_regular_file()) continue;
    ++files;
    // The same relative path is opened in the second dump. A file absent there reads as empty and
    // fails the comparison, since the first one must not be empty.
    const auto other = dir / "b" / std::filesystem::relative(e.path(), dir / "a");
    std::ifstream x(e.path(), std::ios::binary), y(other, std::ios::binary);
    const std::string a{std::istreambuf_iterator<char>(x), {}}, b{std::istreambuf_iterator<char>(y), {}};
    EXPECT_FALSE(a.empty()) << e.path();
    EXPECT_EQ(a, b) << e.path();
  }
  // A fixed count catches a fixture that drops out of the dump, which the loop over existing files
  // could not notice.
  EXPECT_EQ(files, 16u);
  std::filesystem::remove_all(dir);
}

}  // namespace
