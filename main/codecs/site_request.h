#pragma once
// Requests to the program's web site over a plain socket, and the check of its replies.
//
// The request text is byte-exact (LF-only lines, the body followed by two uncounted LFs): the site
// relies on it. A reply is accepted only when its first chunk starts with "Reply = OK" and carries
// a check that matches its payload.

#include <string>
#include <string_view>

namespace mdlCipher {

// The whole HTTP request as one text; nothing is escaped or checked. The request form's post
// goes without the Referer line.
std::string BuildHttpRequest(std::string_view method, std::string_view hostName,
                             std::string_view path, std::string_view body, bool referer = true);

// The first chunk of a chunked reply, or "" when the reply has no header end, no size line, or a
// size line that is not 1 to 8 hex digits of at most 7FFFFFFF. A short chunk gives what is there.
std::string FirstChunkOfReply(std::string_view reply);

// True once `reply` holds enough to judge its first chunk: the header end, the size line and all
// the data the size line announces, or a size line that no more data can mend. The socket side
// gathers its reads until then (or until the peer closes) before it calls FirstChunkOfReply.
bool ReplyFirstChunkComplete(std::string_view reply);

// The payload of a first chunk whose check matches, else "".
std::string CheckedReplyPayload(std::string_view body);

// The check of a signed feed request: the first 16 characters, lower-cased, of the upper-case MD5
// of the nonce's pick followed by the lower-cased upper-case MD5s of the machine id, the
// installation id and the selector.
std::string SignedRequestCheck(std::string_view nonce, std::string_view machineId,
                               std::string_view installationId, std::string_view selector);

// The signed feed request's body: "&a=" nonce and check, "&b=" machine id, "&c=" installation id,
// "&x1=" selector; nothing escaped.
std::string SignedRequestBody(std::string_view nonce, std::string_view machineId,
                              std::string_view installationId, std::string_view selector);

// The first chunk a site sends for a payload: "Reply = OK", its nonce and the check of the pick
// and the payload, the payload; lines joined by CR LF. CheckedReplyPayload gives the payload back.
std::string CheckedReplyChunk(std::string_view siteNonce, std::string_view payload);

// The request form's id: the first 16 characters, lower-cased, of the upper-case MD5 of the key
// followed by the (already escaped) name, contact, request and info texts.
std::string RequestFormId(std::string_view key, std::string_view name, std::string_view mail,
                          std::string_view text, std::string_view info);
// Its check: the same digest form of the id's characters picked by
// fixed_values::pickRequestId; "" for an id that is not 16 characters long.
std::string RequestFormCheck(std::string_view requestId);
// "id=" id and check, "&name=", "&mail=", "&text=", "&info=" with the texts as given.
std::string RequestFormBody(std::string_view key, std::string_view name, std::string_view mail,
                            std::string_view text, std::string_view info);

}  // namespace mdlCipher
