#pragma once
// Checks a map data set against what the city must be: exact rules (a breach fails the build)
// and targets (reported, never failing).

#include <string>
#include <vector>

#include "main/map/mapdataset.h"
#include "tools/citygen/model.h"

namespace citygen {

struct Breach {
  std::string rule;
  int id = 0;  // 0 when the rule is about the whole set
  std::string expected;
  std::string got;
};

struct ValidationReport {
  std::vector<Breach> breaches;
  std::vector<std::string> targets;  // "name: value (data: value)"
  bool ok() const { return breaches.empty(); }
};

// `Full` checks every count of the data; `Small` the forms, examples and plausibility rules.
ValidationReport validateMapData(const torvel_data::MapDataSet& data, Profile profile);

}  // namespace citygen
