#pragma once
// Writes a city as C++ tables: constinit arrays over several translation units, so that the
// program carries the map as constants and nothing is read at run time.

#include <map>
#include <string>

#include "tools/citygen/model.h"

namespace citygen {

// File name -> content. `name` is the profile's name ("full", "small"); it names the accessor
// torvel_data::<name>MapData().
std::map<std::string, std::string> emitTables(const City& city, const std::string& name);

}  // namespace citygen
