#pragma once
// Requests to the program's web site over a plain socket, and the check of its replies.
//
// The request text is byte-exact (LF-only lines, the body followed by two uncounted LFs): the site
// relies on it. A reply is accepted only when its first chunk starts with "Reply = OK" and carries
// a check that matches its payload.

#include <string>
#include <string_view>

namespace mdlCipher {

// The whole HTTP request as one text; nothing is escaped or checked.
std::string BuildHttpRequest(std::string_view method, std::string_view hostName,
                             std::string_view path, std::string_view body);

// The first chunk of a chunked reply, or "" when the reply has no header end, no size line, or a
// size line that is not 1 to 8 hex digits of at most 7FFFFFFF. A short chunk gives what is there.
std::string FirstChunkOfReply(std::string_view reply);

// True once `reply` holds enough to judge its first chunk: the header end, the size line and all
// the data the size line announces, or a size line that no more data can mend. The socket side
// gathers its reads until then (or until the peer closes) before it calls FirstChunkOfReply.
bool ReplyFirstChunkComplete(std::string_view reply);

// The payload of a first chunk whose check matches, else "".
std::string CheckedReplyPayload(std::string_view body);

}  // namespace mdlCipher
