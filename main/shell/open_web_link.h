#pragma once
// Opens a web link for the visitor. Links come from outside (the site's news, card pages), and the
// shell would start any program a path names, so only web and mail addresses pass.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvel_main {

// What the shell is given for a link: http, https and mailto as they are (scheme in any case),
// "www." without a scheme as "http://www."; nothing for anything else (a path, file:, javascript:).
std::optional<std::string> WebLinkTarget(std::string_view link);

// Opens the link through ShellE, or refuses it with one plain log line. True when it was opened.
bool OpenWebLink(std::intptr_t window, std::string_view link);

}  // namespace torvel_main
