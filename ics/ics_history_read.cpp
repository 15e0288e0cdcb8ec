/*
 * Reads an ICS file's history as (key, value) pairs: OpenIcsForReading opens the file and checks
 * its header, the lines are copied out, then the data are read through and discarded so that a
 * short file is reported as kTruncated.
 */
#include "ics/ics_history_read.h"

#include <libics.h>

#include <vector>

#include "ics/c_locale.h"
#include "ics/ics_read_open.h"

namespace morvane {

// The first read uses IcsWhich_First and later ones IcsWhich_Next; it stops at the first error, so
// fewer than `count` pairs can come back.
std::vector<std::pair<std::string, std::string>> IcsHistoryLines(ICS* ics) {
  std::vector<std::pair<std::string, std::string>> lines;
  int count = 0;
  IcsGetNumHistoryStrings(ics, &count);
  Ics_HistoryWhich which = IcsWhich_First;
  for (int i = 0; i < count; ++i) {
    char key[ICS_STRLEN_TOKEN] = {};
    char value[ICS_LINE_LENGTH] = {};
    if (IcsGetHistoryKeyValue(ics, key, value, which) != IcsErr_Ok) break;
    which = IcsWhich_Next;
    lines.emplace_back(key, value);
  }
  return lines;
}

Status ReadIcsHistory(const std::string& path,
                      std::vector<std::pair<std::string, std::string>>& lines, std::string* why) {
  lines.clear();
  std::string problem;
  // OpenIcsForReading writes through `why` unconditionally.
  if (why == nullptr) why = &problem;
  const CLocaleScope c;
  ICS* ics = nullptr;
  const Status opened = OpenIcsForReading(path, IcsReadLimits{}, &ics, why);
  if (opened != Status::kOk) return opened;
  lines = IcsHistoryLines(ics);
  // Every byte the header announces must be there (and inflate, when compressed).
  std::size_t left = IcsGetDataSize(ics);
  // 1 MiB at a time: 3 MiB of data take three reads.
  std::vector<unsigned char> block(std::size_t{1} << 20);
  bool complete = true;
  while (left > 0) {
    const std::size_t n = left < block.size() ? left : block.size();
    if (IcsGetDataBlock(ics, block.data(), n) != IcsErr_Ok) {
      complete = false;
      break;
    }
    left -= n;
  }
  IcsClose(ics);
  if (!complete) {
    // A truncated file yields no lines.
    lines.clear();
    return Status::kTruncated;
  }
  return Status::kOk;
}

}  // namespace morvane
