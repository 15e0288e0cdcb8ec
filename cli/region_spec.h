#pragma once

// The --region SPEC: comma-separated key=value pairs describing one transient.

#include <string_view>

#include "cli/number_parse.h"
#include "cli/settings.h"

namespace morvane::cli {

// Keys: order (1..5), a1..a5 (counts), tau1..tau5 (ns), fixed-total (0/1), total (counts),
// use-percent (0/1), percent (0..100). Omitted keys keep the defaults of RegionSettings.
// Unknown or repeated keys, a pair without '=' or an empty pair are problems.
Problem ParseRegionSpec(std::string_view spec, RegionSettings& out);

// The checks ParseRegionSpec applies to each value, on a typed region (a parameter set's):
// nothing, or the first problem, worded as for --region.
Problem CheckRegionSettings(const RegionSettings& r);

// The help text describing SPEC, its ranges and defaults from the parameter catalogue.
std::string RegionSpecHelp();

}  // namespace morvane::cli
