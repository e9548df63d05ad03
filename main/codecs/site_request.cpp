/*
 * Builds request texts for a site and checks its replies, working purely on strings and opening no
 * connection. A raw reply is first cut down to its first chunk; the status line, nonce and check
 * inside it are then verified before the payload is handed back. Requests carry a check of the
 * same kind, made from MD5 digests and a value picked by fixed_values. Both ends must therefore
 * join the hashed parts in the same order. A rejected reply gives an empty string.
 */
#include "main/codecs/site_request.h"

#include <cstdint>
#include <optional>

#include "main/codecs/fixed_values.h"
#include "main/codecs/md5.h"
#include "platform/text/cp1251.h"

namespace mdlCipher {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kReplyOk = "Reply = OK";
// A size line holds 1 to 8 hex digits and at most 7FFFFFFF, the largest 32-bit signed count.
constexpr std::size_t kMaxSizeDigits = 8;
constexpr std::uint32_t kMaxChunkSize = 0x7FFFFFFF;
// Nonce and check stand side by side without a separator, so a reply's second line is exactly 32
// characters.
constexpr std::size_t kNonceLength = 16;
constexpr std::size_t kCheckLength = 16;

// Accepts bare hex digits only: "1F" gives 1 * 16 + 15 = 31, while a space, sign or chunk
// extension gives nullopt.
std::optional<std::uint32_t> parseChunkSize(std::string_view line) {
  if (line.empty() || line.size() > kMaxSizeDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : line) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    // Eight digits fill exactly 32 bits, so the length limit above keeps this shift from losing
    // any.
    value = value << 4 | std::uint32_t(digit);
  }
  if (value > kMaxChunkSize) return std::nullopt;
  return value;
}

// Both members point into the caller's reply and are valid only as long as it is.
struct ChunkView {
  std::string_view sizeLine;
  std::string_view data;
};

// Splits a reply into the first chunk's size line and everything after it.
std::optional<ChunkView> splitFirstChunk(std::string_view reply) {
  // Gives nullopt until the blank line and the size line's CRLF have both arrived. The headers are
  // not examined, so the body is taken to be chunked.
  const auto headerEnd = reply.find(kHeaderEnd);
  if (headerEnd == std::string_view::npos) return std::nullopt;
  const std::string_view body = reply.substr(headerEnd + kHeaderEnd.size());
  const auto lineEnd = body.find(kCrLf);
  if (lineEnd == std::string_view::npos) return std::nullopt;
  return ChunkView{body.substr(0, lineEnd), body.substr(lineEnd + kCrLf.size())};
}

// Hex digests of the site checks are taken upper-case and lowered, as the site writes them.
std::string lowerMd5(std::string_view text) {
  return platform::text::lower(mdlMD5Halvern::MD5StringUpper(text));
}

}  // namespace

// Nothing is escaped here, so `body` must already be form-encoded.
std::string BuildHttpRequest(std::string_view method, std::string_view hostName,
                             std::string_view path, std::string_view body, bool referer) {
  std::string text;
  // `path` counts twice because the Referer line may repeat it.
  text.reserve(400 + hostName.size() + 2 * path.size() + body.size());
  const auto line = [&text](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    text.append(a).append(b).append(c).push_back('\n');
  };
  text.append(method).append(" ").append(path).append(" HTTP/1.1\n");
  line("User-Agent: Opera/9.62 (Windows NT 5.1; U; ru) Presto/2.1.1");
  line("Host: ", hostName);
  line("Accept: text/html, application/xml;q=0.9, application/xhtml+xml, image/png, image/jpeg, "
       "image/gif, image/x-xbitmap, */*;q=0.1");
  line("Accept-Language: ru-RU,ru;q=0.9,en;q=0.8");
  line("Accept-Charset: iso-8859-1, utf-8, utf-16, *;q=0.1");
  if (referer) line("Referer: ", path);
  line("Connection: Keep-Alive");
  // Counts the body alone, not the line ends written after it.
  line("Content-Length: ", std::to_string(body.size()));
  line("Content-Type: application/x-www-form-urlencoded");
  line("");
  line(body);
  line("");
  return text;
}

std::string FirstChunkOfReply(std::string_view reply) {
  const auto chunk = splitFirstChunk(reply);
  if (!chunk) return {};
  const auto size = parseChunkSize(chunk->sizeLine);
  if (!size) return {};
  // substr stops at the end of the data, so an unfinished chunk comes back short;
  // ReplyFirstChunkComplete tells the two cases apart.
  return std::string(chunk->data.substr(0, *size));
}

// False means more data is needed. The CRLF that closes the chunk is not waited for.
bool ReplyFirstChunkComplete(std::string_view reply) {
  const auto chunk = splitFirstChunk(reply);
  if (!chunk) return false;
  const auto size = parseChunkSize(chunk->sizeLine);
  if (!size) return true;  // no later read can make this size line valid
  return chunk->data.size() >= *size;
}

// Expects the status line, the 32-character line and then the payload. An empty result can also
// mean a valid reply with an empty payload.
std::string CheckedReplyPayload(std::string_view body) {
  const auto firstEnd = body.find(kCrLf);
  if (firstEnd == std::string_view::npos) return {};
  const auto secondEnd = body.find(kCrLf, firstEnd + kCrLf.size());
  if (secondEnd == std::string_view::npos) return {};
  if (body.substr(0, firstEnd) != kReplyOk) return {};

  const std::string_view line = body.substr(firstEnd + kCrLf.size(), secondEnd - firstEnd - kCrLf.size());
  if (line.size() != kNonceLength + kCheckLength) return {};
  // Everything after the second CRLF belongs to the payload, including further line breaks.
  const std::string_view payload = body.substr(secondEnd + kCrLf.size());

  const std::string pick = fixed_values::pickNonce(line.substr(0, kNonceLength));
  // The payload's digest, not the payload itself, is joined to the picked value and hashed again;
  // the first 16 of 32 hex digits count. The comparison is case-sensitive, so upper-case checks
  // fail.
  const std::string expected = lowerMd5(pick + lowerMd5(payload)).substr(0, kCheckLength);
  if (line.substr(kNonceLength) != expected) return {};
  return std::string(payload);
}

// Each part is hashed on its own first, so the joined digests have a fixed length whatever the
// inputs are.
std::string SignedRequestCheck(std::string_view nonce, std::string_view machineId,
                               std::string_view installationId, std::string_view selector) {
  const std::string text = fixed_values::pickNonce(nonce) + lowerMd5(machineId) +
                           lowerMd5(installationId) + lowerMd5(selector);
  return lowerMd5(text).substr(0, kCheckLength);
}

// Values are inserted unchanged, and the check covers that same text, so any escaping must happen
// before the call.
std::string SignedRequestBody(std::string_view nonce, std::string_view machineId,
                              std::string_view installationId, std::string_view selector) {
  std::string body = "&a=";
  body.append(nonce).append(SignedRequestCheck(nonce, machineId, installationId, selector));
  body.append("&b=").append(machineId).append("&c=").append(installationId);
  body.append("&x1=").append(selector);
  return body;
}

// Counterpart of CheckedReplyPayload, which accepts the result only if `siteNonce` has 16
// characters. No HTTP size line is added.
std::string CheckedReplyChunk(std::string_view siteNonce, std::string_view payload) {
  const std::string check =
      lowerMd5(fixed_values::pickNonce(siteNonce) + lowerMd5(payload)).substr(0, kCheckLength);
  std::string chunk(kReplyOk);
  chunk.append(kCrLf).append(siteNonce).append(check).append(kCrLf).append(payload);
  return chunk;
}

// The order of the joined fields is part of the id; changing it changes every id.
std::string RequestFormId(std::string_view key, std::string_view name, std::string_view mail,
                          std::string_view text, std::string_view info) {
  std::string all(key);
  all.append(name).append(mail).append(text).append(info);
  return lowerMd5(all).substr(0, 16);
}

std::string RequestFormCheck(std::string_view requestId) {
  const std::string pick = fixed_values::pickRequestId(requestId);
  // Without a picked value the check stays empty instead of becoming the digest of an empty text.
  if (pick.empty()) return {};
  return lowerMd5(pick).substr(0, 16);
}

// `key` is not sent itself and only takes part through the id. The check follows the 16-character
// id directly, and the other fields are added unescaped.
std::string RequestFormBody(std::string_view key, std::string_view name, std::string_view mail,
                            std::string_view text, std::string_view info) {
  const std::string id = RequestFormId(key, name, mail, text, info);
  std::string body = "id=" + id + RequestFormCheck(id);
  body.append("&name=").append(name).append("&mail=").append(mail);
  body.append("&text=").append(text).append("&info=").append(info);
  return body;
}

}  // namespace mdlCipher
