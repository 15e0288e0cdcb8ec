#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/irf_file.h"

namespace morvane {
namespace {

// Commas, tabs and blanks separate the two columns; '#' comments and blank lines are
// skipped, and each sample remembers its line.
TEST(IrfText, ReadsEverySpelling) {
  const std::string text =
      "# time (ns), counts\n"
      "0.0,1\n"
      "  0.1\t2  # a comment after a sample\n"
      "\n"
      "0.2   3\r\n"
      "0.3 ,\t4e1\n"
      "+0.4, 5\n";
  IrfSamples s;
  IrfOrigin origin;
  std::string problem;
  ASSERT_EQ(ParseIrfText(text, s, origin, &problem), 0) << problem;
  EXPECT_EQ(s.timeNs, (std::vector<double>{0.0, 0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(s.counts, (std::vector<double>{1, 2, 3, 40, 5}));
  EXPECT_EQ(origin.place, (std::vector<std::size_t>{2, 3, 5, 6, 7}));
}

// A line that is not two numbers is refused with its number; the faults found after reading
// (negative counts, unsorted times) name the line of their sample.
TEST(IrfText, BadLinesAreNamed) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"0 1\n0.1\n", "line 2: expected two numbers"},
      {"0 1\n#\n0.1 2 3\n", "line 3: expected two numbers"},
      {"0 1\n0.1 x\n", "line 2: expected two numbers"},
      {"0 1,\n0.1 2\n", ""},  // a trailing separator is no third column
  };
  for (const Case& c : cases) {
    IrfSamples s;
    IrfOrigin origin;
    std::string problem;
    const int result = ParseIrfText(c.text, s, origin, &problem);
    if (c.expected.empty()) {
      EXPECT_EQ(result, 0) << problem;
    } else {
      EXPECT_EQ(result, -1) << c.text;
      EXPECT_EQ(problem.rfind(c.expected, 0), 0u) << problem;
    }
  }

  IrfSamples s;
  IrfOrigin origin;
  std::string problem;
  ASSERT_EQ(ParseIrfText("# head\n0 1\n0.1 2\n\n0.1 3\n", s, origin, &problem), 0);
  EXPECT_EQ(DescribeIrfFault("irf.txt", origin, CheckIrfSamples(s), 12.19),
            "'irf.txt' line 5: the time is not after the one before it (times must increase)");
  ASSERT_EQ(ParseIrfText("0 1\n0.1 -2\n", s, origin, &problem), 0);
  EXPECT_EQ(DescribeIrfFault("irf.txt", origin, CheckIrfSamples(s), 12.19),
            "'irf.txt' line 2: the counts are negative or not a number");
}

TEST(IrfText, MissingFileGivesTheSystemsReason) {
  IrfSamples s;
  IrfOrigin origin;
  std::string problem;
  EXPECT_EQ(ReadIrfFile("/nonexistent/irf.txt", s, origin, &problem), -1);
  EXPECT_EQ(problem, "cannot read '/nonexistent/irf.txt': No such file or directory");
}

}  // namespace
}  // namespace morvane
