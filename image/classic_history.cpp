/*
 * Builds the history lines of the image and excitation stacks, formatting numbers through c_format
 * so the locale has no effect. The author and the time come from HistoryAuthor and
 * HistoryCreatedOn and are passed in, so the two compose functions depend only on their arguments.
 */
#include "image/classic_history.h"

#include <initializer_list>
#include <utility>

#include "image/c_format.h"
#include "platform/platform.h"

namespace morvane {
namespace {

// Joins integers with single blanks, e.g. {64, 256, 256} gives "64 256 256".
std::string Ints(std::initializer_list<long long> values) {
  std::string s;
  for (long long v : values) {
    if (!s.empty()) s += ' ';
    s += std::to_string(v);
  }
  return s;
}

}  // namespace

void getUKDateStr(std::string& date) {
  // Swapping characters 0-1 with 3-4 turns "12-14-2026" into "14-12-2026". Texts shorter than 5
  // are left as they are, because index 4 would be out of range.
  if (date.size() < 5) return;
  std::swap(date[0], date[3]);
  std::swap(date[1], date[4]);
}

std::string HistoryAuthor() {
  std::string name;
  if (GetCurrentUser(name) != 0 || name.empty()) return "unknown";
  return name;
}

std::string HistoryCreatedOn() {
  std::string date = DateStr();
  getUKDateStr(date);
  return TimeStr() + " " + date;
}

std::vector<HistoryLine> ComposeStackHistory(const Generator& g, int r, int imageSize,
                                             const std::string& formName, const std::string& author,
                                             const std::string& createdOn) {
  const TransientParams& R = g.transArray[static_cast<std::size_t>(r)];
  // timeWindow is multiplied by 1e-9 for the Length and Extents lines, e.g. 12.5 prints as
  // "1.250000e-08".
  const double lengthSeconds = R.timeWindow * 1e-9;
  std::vector<HistoryLine> lines;
  // Reserves 11 header lines plus up to 15 per record (2 + five a/tau pairs + 3).
  lines.reserve(11 + kTransientCount * 15);
  lines.push_back(MakeHistoryLine("Author", author));
  lines.push_back(MakeHistoryLine("Created on", createdOn));
  lines.push_back(MakeHistoryLine("Type", "Time Resolved"));
  lines.push_back(MakeHistoryLine("Length", FormatExp(lengthSeconds)));
  lines.push_back(MakeHistoryLine("Labels", "t x y"));
  lines.push_back(MakeHistoryLine("Z (background)", FormatFixed(R.background)));
  lines.push_back(MakeHistoryLine("Dimensions", Ints({R.nSamples, imageSize, imageSize})));
  lines.push_back(MakeHistoryLine("Rep Period", FormatFixed(R.repPeriod)));
  lines.push_back(MakeHistoryLine("Image Form", formName));
  lines.push_back(
      MakeHistoryLine("Extents", FormatExp(lengthSeconds) + " " + Ints({imageSize, imageSize})));
  lines.push_back(MakeHistoryLine("Offsets", "0 0 0"));

  for (int p = 0; p < kTransientCount; ++p) {
    const TransientParams& rec = g.transArray[static_cast<std::size_t>(p)];
    // Only exponOrder 0 skips a record; any other value, even a negative one, writes a block.
    if (rec.exponOrder == 0) continue;
    lines.push_back(MakeHistoryLine("Region", std::to_string(p + 1)));
    lines.push_back(MakeHistoryLine("Expon. Order", std::to_string(rec.exponOrder)));
    // Components are clamped to 1..5, so an order of 7 writes five a/tau pairs while "Expon.
    // Order" still shows 7.
    const int components = rec.exponOrder < 1 ? 1 : (rec.exponOrder > 5 ? 5 : rec.exponOrder);
    for (int k = 1; k <= components; ++k) {
      // A single digit is enough because k is at most 5, giving keys "a1".."a5" and
      // "tau1".."tau5".
      const char digit[2] = {static_cast<char>('0' + k), '\0'};
      lines.push_back(MakeHistoryLine(std::string("a") + digit, FormatFixed(rec.amplitude(k))));
      lines.push_back(MakeHistoryLine(std::string("tau") + digit, FormatFixed(rec.lifetime(k))));
    }
    lines.push_back(MakeHistoryLine("noiseVal", FormatFixed(rec.noiseVal)));
    lines.push_back(MakeHistoryLine("excitationFWHM", FormatFixed(rec.excitationFWHM)));
    lines.push_back(MakeHistoryLine("delay", FormatFixed(rec.delay)));
  }
  return lines;
}

std::vector<HistoryLine> ComposeExcitationHistory(const Generator& g, int r,
                                                  const std::string& author,
                                                  const std::string& createdOn) {
  const TransientParams& R = g.transArray[static_cast<std::size_t>(r)];
  const std::string length = FormatExp(R.timeWindow * 1e-9);
  return {MakeHistoryLine("Author", author),
          MakeHistoryLine("Created on", createdOn),
          MakeHistoryLine("Length", length),
          MakeHistoryLine("Labels", "x y t"),
          MakeHistoryLine("Dimensions", Ints({1, 1, R.nSamples})),
          MakeHistoryLine("Units", "um um ns"),
          MakeHistoryLine("Extents", "1 1 " + length),
          MakeHistoryLine("Offsets", "0 0 0")};
}

}  // namespace morvane
