/*
 * Turns a link into an address fit for the shell, or refuses it. Opening depends wholly on that
 * check: without a target the link is logged and ShellE is not called.
 */
#include "main/shell/open_web_link.h"

#include "main/shell/ShellE.h"
#include "main/shell/torvel_main.h"
#include "main/shell/log.h"
#include "platform/text/cp1251.h"

namespace torvel_main {

std::optional<std::string> WebLinkTarget(std::string_view link) {
  const auto startsNoCase = [&](std::string_view prefix) {
    return link.size() >= prefix.size() && platform::text::equalsNoCase(link.substr(0, prefix.size()), prefix);
  };
  for (std::string_view scheme : {"http://", "https://", "mailto:"})
    if (startsNoCase(scheme) && link.size() > scheme.size()) return std::string(link);
  if (startsNoCase("www.") && link.size() > 4) return "http://" + std::string(link);
  return std::nullopt;
}

bool OpenWebLink(std::intptr_t window, std::string_view link) {
  const std::optional<std::string> target = WebLinkTarget(link);
  if (!target) {
    LogEvent("WebLink    Refused    " + std::string(link), false);
    return false;
  }
  return ShellE(window, "Open", *target, "0", "0", 1);
}

}  // namespace torvel_main
