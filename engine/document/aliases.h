#pragma once
// Paths that begin with a named alias ("@maps\city.glr"): the alias stands for a folder set up by
// whoever installs the data. Results use "/" separators.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace VTXGlobalNS {

// The folder an alias stands for, or nothing when the alias is unknown.
using AliasLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The path with its leading alias replaced; leading blanks are dropped and "\" becomes "/". An
// unknown alias, a missing name or separator, or ".." that climbs out of the alias folder gives an
// empty text (callers log "Bad alias %s."). A path without an alias comes back otherwise unchanged.
std::string PathFromAlias(std::string_view path, const AliasLookup& lookup);
// The same through the aliases of the engine's settings.
std::string PathFromAlias(std::string_view path);

// The aliases of the engine's settings key, compared without regard to case.
std::optional<std::string> LookupSettingsAlias(std::string_view name);

// A relative path resolved against `baseFolder` (the folder of the file that named it); an
// absolute or empty path, or an empty base, is returned as it is.
std::string ResolveAgainst(std::string_view path, std::string_view baseFolder);

}  // namespace VTXGlobalNS
