// Reading the history lines of an existing ICS file, for rebuilding what made it.
#pragma once

#include <libics.h>

#include <string>
#include <utility>
#include <vector>

#include "report/status.h"

namespace morvane {

/// The history of `path` as (key, value) pairs in file order. Returns kOk, or kUnreadable when
/// the file cannot be opened or is not an ICS file, kTruncated when its data are shorter than
/// its header says, kBadHeader when its header holds a field that cannot be acted on (`*why`,
/// when given, names it; see OpenIcsForReading); `lines` is then empty. The data are read
/// through once to tell.
Status ReadIcsHistory(const std::string& path,
                      std::vector<std::pair<std::string, std::string>>& lines,
                      std::string* why = nullptr);

/// The history lines of `ics`, opened for reading, as (key, value) pairs in file order.
std::vector<std::pair<std::string, std::string>> IcsHistoryLines(ICS* ics);

}  // namespace morvane
