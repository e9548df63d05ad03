/*
 * Turns a path that opens with a named alias into one under the folder its lookup gives, and joins
 * relative paths to a base folder. The alias route checks the name first, then rebuilds the rest
 * part by part and attaches it to the folder last. Apart from calling the lookup, it works on the
 * text alone and keeps no state.
 */
#include "engine/document/aliases.h"

#include <algorithm>
#include <vector>

namespace VTXGlobalNS {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string slashes(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace

std::string PathFromAlias(std::string_view path, const AliasLookup& lookup) {
  while (!path.empty() && isBlank(path.front())) path.remove_prefix(1);
  if (path.empty() || path.front() != '@') return slashes(path);
  path.remove_prefix(1);
  const std::size_t sep = path.find_first_of("/\\");
  if (sep == std::string_view::npos || sep == 0) return {};
  const auto folder = lookup ? lookup(path.substr(0, sep)) : std::nullopt;
  if (!folder) return {};

  // The rest may step down and back up, never above the alias folder.
  std::vector<std::string> parts;
  std::string_view rest = path.substr(sep + 1);
  while (true) {
    const std::size_t next = rest.find_first_of("/\\");
    const std::string_view part = rest.substr(0, next);
    // An empty stack means the alias folder itself: "a/../x" pushes a, pops it and leaves x, while
    // "../x" finds nothing to pop.
    if (part == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  std::string out = slashes(*folder);
  // back() needs a non-empty string, so emptiness is tested first.
  if (out.empty() || out.back() != '/') out += '/';
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

std::string ResolveAgainst(std::string_view path, std::string_view baseFolder) {
  if (path.empty() || path.front() == '/' || baseFolder.empty()) return std::string(path);
  std::string out(baseFolder);
  if (out.back() != '/') out += '/';
  out += path;
  return out;
}

}  // namespace VTXGlobalNS
