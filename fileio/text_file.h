// Reading a whole text file (a parameter set, a config) with a bound on its size, so a
// device or a pipe that never ends cannot make the reader take all memory.
#pragma once

#include <cstddef>
#include <string>

#include "report/status.h"

namespace morvane::fileio {

/// The most bytes a parameter set or data-set config may hold (16 MiB).
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{16} << 20;

/// Reads `path` whole into `*text`, reading no more than `maxBytes` + 1 bytes. Returns kOk;
/// kUnreadable when it cannot be opened or read; kTooLarge when it holds more than `maxBytes`
/// bytes (`*text` is then empty).
Status ReadTextFile(const std::string& path, std::size_t maxBytes, std::string* text);

}  // namespace morvane::fileio
