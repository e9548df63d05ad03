#pragma once
// What the server core shares with the answers of the site protocol and the outside services.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/testsite/testsite.h"

namespace testsite {

// The protocol side's memory: what it was told and what it kept.
struct ProtocolState {
  std::mutex mutex;
  UsageAnswer usageAnswer = UsageAnswer::Ok;
  std::string requestKey;
  std::vector<std::string> usageTexts;
  std::vector<std::string> userRequests;
};

// The answer of a path the site protocol or an outside service owns; nullopt for other paths.
std::optional<Response> protocolAnswer(const Request& request, ProtocolState& state);

// The usual reason phrase of a status code.
std::string reasonPhrase(int status);

}  // namespace testsite
