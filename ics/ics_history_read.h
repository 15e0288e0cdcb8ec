// Reading the history lines of an existing ICS file, for rebuilding what made it.
#pragma once

#include <libics.h>

#include <string>
#include <utility>
#include <vector>

namespace morvane {

/// The history of `path` as (key, value) pairs in file order. Returns 0, or -1 when the file
/// cannot be opened or is not an ICS file, -2 when its data are shorter than its header says
/// (a truncated file), -3 when its header holds a field that cannot be acted on (`*why`, when
/// given, names it; see OpenIcsForReading); `lines` is then empty. The data are read through
/// once to tell.
int ReadIcsHistory(const std::string& path, std::vector<std::pair<std::string, std::string>>& lines,
                   std::string* why = nullptr);

/// The history lines of `ics`, opened for reading, as (key, value) pairs in file order.
std::vector<std::pair<std::string, std::string>> IcsHistoryLines(ICS* ics);

}  // namespace morvane
