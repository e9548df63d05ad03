#pragma once
// The blocking HTTP POST of the program's exit: one HTTP/1.0 request, one reply, nothing
// dispatched while it waits. It stands where the system library's blocking post stood, with two
// differences that keep the exit from hanging or leaking: the whole call has one time limit (look-up,
// connect, send and receive together), and redirects are not followed, so a POST body never goes
// to a host it was not meant for.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace modWinInet {

// Open type of the internet handle: direct access, no proxy (the only one we have).
inline constexpr int kOpenTypeDirect = 1;
// The reply is read in pieces of at most this many bytes.
inline constexpr std::size_t kReadPiece = 2048;
// A reply body is cut here: the one caller expects a few words, and the exit must not fill memory.
inline constexpr std::size_t kMaxReply = 1024 * 1024;
// One call, from look-up to the last byte: an exit offline must not wait for minutes.
inline constexpr std::chrono::milliseconds kDefaultTimeLimit{10'000};

struct PostResult {
  std::string body;       // the reply's body (de-chunked), "" when nothing came
  bool answered = false;  // a server sent at least a status line
};

// POST `body` (sent unchanged, "application/x-www-form-urlencoded") to http://host:port/path.
PostResult Post(std::string_view host, std::uint16_t port, std::string_view path, std::string_view body,
                std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

// The request as it goes on the wire (tests, documentation).
std::string RequestText(std::string_view host, std::uint16_t port, std::string_view path, std::string_view body);

// The body alone.
std::string WinInetPost(std::string_view host, std::uint16_t port, std::string_view path, std::string_view body,
                        int accessType = kOpenTypeDirect);

}  // namespace modWinInet
