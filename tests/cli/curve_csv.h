// Reading the CSV that `morvane-cli curve` writes, for tests that compare a stack's pixels with
// the curve of the same settings.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace morvane::cli {

// The "repeated" column (what each pixel receives) of `curve`'s CSV: the fourth of each row
// after the '#' lines and the column names.
inline std::vector<double> RepeatedColumn(const std::string& csv) {
  std::istringstream in(csv);
  std::vector<double> out;
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (!header) {
      header = true;
      continue;
    }
    double t = 0, raw = 0, convolved = 0, repeated = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &t, &raw, &convolved, &repeated), 4);
    out.push_back(repeated);
  }
  return out;
}

}  // namespace morvane::cli
