// The answers of the program's web site: the signed feeds, the usage upload and the request form.

#include <string>

#include "main/codecs/packed_text.h"
#include "main/codecs/site_request.h"
#include "main/shell/web_services.h"
#include "tools/testsite/fixtures.h"
#include "tools/testsite/site_internal.h"

namespace testsite {
namespace {

Response textAnswer(int status, std::string body, std::string contentType = "text/html; charset=windows-1251") {
  Response r;
  r.status = status;
  r.headers.emplace_back("Content-Type", std::move(contentType));
  r.body = std::move(body);
  return r;
}

// "otu" and "pit": the check of the request must hold; the answer is one chunk in one write.
Response signedFeed(const Request& request, std::string_view selector, const std::string& payload) {
  // The chunked form applies to the refusal as well. A bad check is still status 200, so a client
  // can tell it only from the body.
  Response r = textAnswer(200, {});
  r.chunked = true;
  const std::string a = request.field("a").value_or("");
  const std::string b = request.field("b").value_or("");
  const std::string c = request.field("c").value_or("");
  const std::string x1 = request.field("x1").value_or("");
  // The first 16 characters of "a" are the caller's part, and the last 16 must be the check over
  // that part, b, c and the selector. The length is tested first because substr(16) throws on a
  // shorter string. A missing field counts as empty.
  const bool good = a.size() == 32 && x1 == selector &&
                    a.substr(16) == mdlCipher::SignedRequestCheck(a.substr(0, 16), b, c, selector);
  r.body = good ? mdlCipher::CheckedReplyChunk(fixtures::kSiteNonce, payload) : "Reply = BAD";
  return r;
}

Response usageUpload(const Request& request, ProtocolState& state) {
  const std::string a = request.field("a").value_or("");
  const std::string x1 = request.field("x1").value_or("");
  std::string text;
  // "a" must be the short hash of the packed text exactly as it arrived in x1, and only then is x1
  // unpacked; zero from UnpackText means success.
  if (x1.empty() || a != mdlCipher::ShortHash16(x1) || mdlCipher::UnpackText(x1, text) != 0)
    return textAnswer(200, "Reply = BAD");
  // The text is stored before the answer is chosen, so an upload is on record even when the site
  // is set to answer BAD or nothing.
  std::lock_guard lock(state.mutex);
  state.usageTexts.push_back(text);
  switch (state.usageAnswer) {
    case UsageAnswer::Ok: return textAnswer(200, "Reply = OK");
    case UsageAnswer::Bad: return textAnswer(200, "Reply = BAD");
    case UsageAnswer::Empty: return textAnswer(200, "");
  }
  return textAnswer(200, "Reply = OK");
}

Response userRequest(const Request& request, ProtocolState& state) {
  const std::string length = request.header("Content-Length");
  const std::string id = request.field("id").value_or("");
  const auto name = request.field("name"), mail = request.field("mail"), text = request.field("text"),
             info = request.field("info");
  // Taken before the check, not just before the store, because requestKey is read in it and
  // Site::setRequestKey can change it from another thread.
  std::lock_guard lock(state.mutex);
  // Content-Length is compared as text, so "007" for a 7-byte body fails here although it parses
  // as 7. The four fields may be empty but must be present, which also guards the dereferences
  // after them. The hash covers the values undecoded, as field() returns them.
  const bool good = length == std::to_string(request.body.size()) && id.size() == 32 && name && mail &&
                    text && info &&
                    id.substr(0, 16) == mdlCipher::RequestFormId(state.requestKey, *name, *mail, *text, *info) &&
                    id.substr(16) == mdlCipher::RequestFormCheck(id.substr(0, 16));
  if (!good) return textAnswer(403, "BAD", "text/plain");
  state.userRequests.push_back(request.body);
  return textAnswer(200, "OK", "text/plain");
}

std::string_view beforeQuery(std::string_view pathAndQuery) {
  return pathAndQuery.substr(0, pathAndQuery.find('?'));
}

std::string queryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    // The size test keeps item[name.size()] within the item, and the "=" test stops a longer name
    // with the same beginning from matching. The value is returned without percent-decoding.
    if (item.size() > name.size() && item.starts_with(name) && item[name.size()] == '=')
      return std::string(item.substr(name.size() + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

}  // namespace

// Compares the path alone, never the method. An empty result means that no path here matched, and
// State::route then goes on to its own paths.
std::optional<Response> protocolAnswer(const Request& request, ProtocolState& state) {
  using namespace web_services;
  const std::string_view path = request.path;
  if (path == kAnnouncementsPath) return signedFeed(request, "otu", fixtures::announcementsPayload());
  if (path == kSiteNewsPath) return signedFeed(request, "pit", fixtures::siteNewsPayload());
  if (path == kUsageUploadPath) return usageUpload(request, state);
  if (path == kUserRequestPath) return userRequest(request, state);
  // The outside services, answered by path; the query's values pick what the fixtures hold.
  if (path == kMetarPath) {
    return textAnswer(200, fixtures::metarCsv(queryValue(request.query, "stationString")), "text/plain");
  }
  if (path == beforeQuery(kRatesPathAndQuery))
    return textAnswer(200, fixtures::ratesXml(), "text/xml; charset=windows-1251");
  if (path == beforeQuery(kRegNumPathAndQuery))
    return textAnswer(200, fixtures::regNumRss(), "application/rss+xml; charset=windows-1251");
  // The recoding happens here, so the bytes, the XML declaration and the charset in the header all
  // say KOI8-R.
  if (path == beforeQuery(kNewsPromPathAndQuery))
    return textAnswer(200, fixtures::toKoi8r(fixtures::newsPromRssCp1251()), "application/rss+xml; charset=koi8-r");
  return std::nullopt;
}

}  // namespace testsite
