/*
 * Pins the site request codec to literal bytes and digests, so that a change in either direction
 * of the exchange shows up. Small helpers glue together a chunked HTTP reply or a checked first
 * chunk, and the tests feed these to the parsing functions, whole, cut short or altered. The
 * request side is compared as finished text, the form's id and check against digests worked out
 * anew from the same inputs. One test also writes a temporary settings file, which it removes at
 * its end.
 */
#include "main/codecs/site_request.h"

#include <gtest/gtest.h>

#include "main/codecs/fixed_values.h"
#include "main/codecs/md5.h"
#include "platform/settings/store.h"
#include "platform/text/cp1251.h"

#include <filesystem>
#include <unistd.h>

namespace {

using namespace mdlCipher;

// The size test must come first: with a longer tail the unsigned subtraction would wrap and substr
// would throw.
bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

TEST(SiteRequest, RequestTextIsByteExact) {
  const std::string request = BuildHttpRequest("POST", "example.org", "/map/pitget-1.php", "a=1");
  EXPECT_EQ(request.size(), 450u);
  // The digest covers the whole text, including the User-Agent value that the checks below do not
  // spell out.
  EXPECT_EQ(mdlMD5_2010::MD5StringLower(request), "dc5194aa7b980975f636222905a3a993");
  EXPECT_TRUE(request.starts_with("POST /map/pitget-1.php HTTP/1.1\nUser-Agent: "));
  EXPECT_NE(request.find("\nReferer: /map/pitget-1.php\n"), std::string::npos);
  EXPECT_TRUE(endsWith(request,
                       "Content-Length: 3\nContent-Type: application/x-www-form-urlencoded\n\na=1\n\n"));
  EXPECT_EQ(request.find('\r'), std::string::npos);

  // With an empty body four LFs end the text: one closes the Content-Type line, one is the blank
  // line, two trail the body.
  EXPECT_TRUE(endsWith(BuildHttpRequest("POST", "h", "/p", ""),
                       "Content-Length: 0\nContent-Type: application/x-www-form-urlencoded\n\n\n\n"));
  // Ten Cyrillic letters are ten bytes in cp1251 but twenty in UTF-8, so the length shows that
  // bytes of the converted text are counted.
  const std::string cyrillic = platform::text::fromUtf8("абвгдежзий");
  EXPECT_NE(BuildHttpRequest("POST", "h", "/p", cyrillic).find("\nContent-Length: 10\n"),
            std::string::npos);
}

std::string reply(std::string_view sizeLine, std::string_view data) {
  return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(sizeLine) + "\r\n" +
         std::string(data);
}

TEST(SiteRequest, FirstChunkIsCutByItsHexSizeLine) {
  const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  struct Case { std::string reply; std::string chunk; };
  // The data is 40 characters long: 1a (26) cuts it, while 32 (50) and 7fffffff ask for more than
  // there is and give all 40.
  const Case cases[] = {
      {reply("1a", forty), forty.substr(0, 26)},
      {reply("1A", forty), forty.substr(0, 26)},
      {reply("32", forty), forty},                    // shorter data: what is there
      {reply("0", forty), ""},
      {reply("zz", forty), ""},
      {reply("", forty), ""},
      {reply("1a;ext", forty), ""},
      {reply("000000001", forty), ""},                // nine digits
      {reply("80000000", forty), ""},                 // above 7FFFFFFF
      {reply("7fffffff", forty), forty},
      {"HTTP/1.1 200 OK\r\n\r\n1a", ""},                // no CR LF after the size line
      {"HTTP/1.1 200 OK\r\n1a\r\n" + forty, ""},        // no header end
  };
  for (const auto& c : cases) EXPECT_EQ(FirstChunkOfReply(c.reply), c.chunk) << c.reply;
}

TEST(SiteRequest, ReplyIsCompleteOnceTheAnnouncedDataHasArrived) {
  // The tail after the 26 data bytes is not waited for: the reply counts as complete from the cut
  // at dataStart + 26 on.
  const std::string whole = reply("1a", std::string(26, 'x') + "\r\n0\r\n\r\n");
  const std::size_t dataStart = whole.find("xxx");
  for (std::size_t cut = 0; cut < whole.size(); ++cut)
    EXPECT_EQ(ReplyFirstChunkComplete(std::string_view(whole).substr(0, cut)), cut >= dataStart + 26)
        << cut;
  EXPECT_TRUE(ReplyFirstChunkComplete(reply("zz", "")));  // nothing later can mend it
  // Without its CR LF the size line may still grow, say from 1 to 1a, so it cannot be judged yet.
  EXPECT_FALSE(ReplyFirstChunkComplete("HTTP/1.1 200 OK\r\n\r\n1"));
}

// Takes the check as given instead of computing it, so that a test can pass a wrong or shortened
// one.
std::string chunk(std::string_view nonce, std::string_view check, std::string_view payload) {
  return "Reply = OK\r\n" + std::string(nonce) + std::string(check) + "\r\n" + std::string(payload);
}

constexpr std::string_view kNonce = "0123456789abcdef";

TEST(SiteRequest, PayloadIsAcceptedOnlyWithItsCheck) {
  EXPECT_EQ(fixed_values::pickNonce(kNonce), "9ab0123cdef45678");
  const std::string good = chunk(kNonce, "60fe7ef9c848cc19", "CA0001~line 1~line 2");
  EXPECT_EQ(CheckedReplyPayload(good), "CA0001~line 1~line 2");
  // An empty payload comes back as "", which a caller cannot tell from a refusal.
  EXPECT_EQ(CheckedReplyPayload(chunk(kNonce, "1061f8af669222b0", "")), "");

  // Alters one byte at a time, through prefix, nonce, check, line ends and payload; the q/r choice
  // makes sure that the byte really differs.
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string changed = good;
    changed[i] = changed[i] == 'q' ? 'r' : 'q';
    EXPECT_EQ(CheckedReplyPayload(changed), "") << i;
  }
  EXPECT_EQ(CheckedReplyPayload("Reply = ok" + good.substr(10)), "");
  // A check one character short, then a chunk that ends without the CR LF after its check.
  EXPECT_EQ(CheckedReplyPayload(chunk(kNonce, "60fe7ef9c848cc1", "CA0001~line 1~line 2")), "");
  EXPECT_EQ(CheckedReplyPayload("Reply = OK\r\n0123456789abcdef60fe7ef9c848cc19"), "");
}

TEST(SiteRequest, PayloadWithLineBreaksIsReturnedWhole) {
  const std::string payload = "a~b~c\r\nd~e~f";
  EXPECT_EQ(CheckedReplyPayload(chunk(kNonce, "48b830b57c5c57b5", payload)), payload);
}

// The request form's check digests the id's characters in the shared order; the key is a setting.
TEST(SiteRequest, RequestFormIdCheckAndKey) {
  EXPECT_EQ(fixed_values::pickRequestId("0123456789abcdef"), "d270b5e93f61a4c8");
  EXPECT_EQ(fixed_values::pickRequestId("0123456789abcde"), "");
  EXPECT_EQ(RequestFormCheck("short"), "");

  const std::string id = RequestFormId("Tlv7Rq2xPm9Kd4Wn8Hs3", "n", "m", "t", "i");
  EXPECT_EQ(id, mdlMD5_2010::MD5StringLower("Tlv7Rq2xPm9Kd4Wn8Hs3nmti").substr(0, 16));
  EXPECT_EQ(RequestFormCheck(id), mdlMD5_2010::MD5StringLower(fixed_values::pickRequestId(id)).substr(0, 16));
  EXPECT_EQ(RequestFormBody("Tlv7Rq2xPm9Kd4Wn8Hs3", "n", "m", "t", "i"),
            "id=" + id + RequestFormCheck(id) + "&name=n&mail=m&text=t&info=i");

  const auto file = std::filesystem::temp_directory_path() / ("request_key_" + std::to_string(getpid()) + ".ini");
  const platform::settings::Store store(file);
  EXPECT_EQ(fixed_values::requestKey(store), "Tlv7Rq2xPm9Kd4Wn8Hs3");
  ASSERT_TRUE(store.saveSetting("qelvarru", "torvel2009", "Site.RequestKey", "another"));
  // A stored key replaces the built-in one, but an empty stored value counts as none and brings
  // the built-in key back.
  EXPECT_EQ(fixed_values::requestKey(store), "another");
  ASSERT_TRUE(store.saveSetting("qelvarru", "torvel2009", "Site.RequestKey", ""));
  EXPECT_EQ(fixed_values::requestKey(store), "Tlv7Rq2xPm9Kd4Wn8Hs3");
  std::filesystem::remove(file);
  std::filesystem::remove(file.string() + ".lock");
}

}  // namespace
