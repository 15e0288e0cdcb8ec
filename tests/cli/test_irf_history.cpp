#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/irf_option.h"

namespace morvane::cli {
namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

Lines AsPairs(const std::vector<HistoryLine>& lines) {
  Lines out;
  for (const HistoryLine& l : lines) out.emplace_back(l.key, l.value);
  return out;
}

ResampledIrf Response(std::size_t n) {
  ResampledIrf irf;
  irf.firstBin = -3;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    irf.weights.push_back(1.0 / (1.0 + static_cast<double>(i) * 0.37));
  for (double w : irf.weights) sum += w;
  for (double& w : irf.weights) w /= sum;
  return irf;
}

// The response read back from the lines written for it is the same to the last bit, for a
// number of weights that fills its last line and one that does not.
TEST(IrfHistory, RoundTripsExactly) {
  IrfRequest request;
  request.file = "irf.txt";
  request.sha256 = std::string(64, 'a');
  request.backgroundText = "auto";
  request.alignText = "peak";
  for (const std::size_t n : {16u, 21u}) {
    const ResampledIrf irf = Response(n);
    ResampledIrf back;
    ASSERT_FALSE(ParseIrfHistory(AsPairs(ComposeIrfLines(request, irf)), back));
    EXPECT_EQ(back.firstBin, irf.firstBin);
    EXPECT_EQ(back.weights, irf.weights);
  }
  ResampledIrf none;
  none.weights = {1.0};
  EXPECT_FALSE(ParseIrfHistory({{"software", "x"}}, none));
  EXPECT_TRUE(none.empty());  // a history without a response leaves none
}

// A history whose response lines were cut or altered is refused, naming the line.
TEST(IrfHistory, DamagedLinesAreRefused) {
  IrfRequest request;
  const Lines good = AsPairs(ComposeIrfLines(request, Response(21)));
  struct Case {
    std::string key, value;  // replaces the line with that key; empty value: removes it
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"irf.w.2", "", "history line 'irf.w.2' is missing"},
      {"irf.w.2", "0.1 0.2", "history line 'irf.w.2' holds 2 weights, not 8"},
      {"irf.w.1", "0.1 x 0.1 0.1 0.1 0.1 0.1 0.1", "history line 'irf.w.1' holds a value"},
      {"irf.w.1", "0.1 -0.1 0.1 0.1 0.1 0.1 0.1 0.1", "history line 'irf.w.1' holds a value"},
      {"irf.w.3", "0.5 0.5 0.5 0.5 0.5", "summing to 1"},
      {"irf.weights", "0", "irf.weights"},
      {"irf.bin0", "", "irf.bin0"},
  };
  for (const Case& c : cases) {
    Lines lines;
    for (const auto& line : good) {
      if (line.first != c.key) {
        lines.push_back(line);
      } else if (!c.value.empty()) {
        lines.emplace_back(c.key, c.value);
      }
    }
    ResampledIrf out;
    const Problem p = ParseIrfHistory(lines, out);
    ASSERT_TRUE(p) << c.key << " " << c.value;
    EXPECT_NE(p->find(c.expected), std::string::npos) << *p;
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace morvane::cli
