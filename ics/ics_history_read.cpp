#include "ics/ics_history_read.h"

#include <libics.h>

#include <clocale>
#include <vector>

#include "ics/ics_read_open.h"

namespace morvane {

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

int ReadIcsHistory(const std::string& path, std::vector<std::pair<std::string, std::string>>& lines,
                   std::string* why) {
  lines.clear();
  std::string problem;
  if (why == nullptr) why = &problem;
  // libics parses the header with the C locale and restores the caller's from a pointer its
  // own switch may free; with "C" already in force that pointer is the static one.
  const char* current = std::setlocale(LC_ALL, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::setlocale(LC_ALL, "C");
  ICS* ics = nullptr;
  const int opened = OpenIcsForReading(path, IcsReadLimits{}, &ics, why);
  if (opened != 0) {
    std::setlocale(LC_ALL, saved.c_str());
    return opened;
  }
  lines = IcsHistoryLines(ics);
  // Every byte the header announces must be there (and inflate, when compressed).
  std::size_t left = IcsGetDataSize(ics);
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
  std::setlocale(LC_ALL, saved.c_str());
  if (!complete) {
    lines.clear();
    return -2;
  }
  return 0;
}

}  // namespace morvane
