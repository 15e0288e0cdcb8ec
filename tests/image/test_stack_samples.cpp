// Which samples an integer file type holds: whole, non-negative counts within its range, and
// nothing else, neither wrapped nor clipped; the first one that does not fit is named.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "image/stack_samples.h"

namespace morvane {
namespace {

struct FitCase {
  double value;
  SampleType type;
  bool fits;
};

TEST(StackSamples, IntegerTypesTakeWholeCountsInRangeOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const FitCase cases[] = {
      {0.0, SampleType::kUint16, true},           {-0.0, SampleType::kUint16, true},
      {65535.0, SampleType::kUint16, true},       {65536.0, SampleType::kUint16, false},
      {65535.5, SampleType::kUint16, false},      {2.5, SampleType::kUint16, false},
      {1e-300, SampleType::kUint16, false},       {-1.0, SampleType::kUint16, false},
      {nan, SampleType::kUint16, false},          {INFINITY, SampleType::kUint16, false},
      {4294967295.0, SampleType::kUint32, true},  {4294967296.0, SampleType::kUint32, false},
      {4294967294.5, SampleType::kUint32, false}, {1e300, SampleType::kUint32, false},
      {2.5, SampleType::kReal32, true},           {nan, SampleType::kReal64, true},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " type " << static_cast<int>(c.type));
    // The value behind two that fit, so its place is found, not just the first sample's.
    const std::vector<double> samples = {1.0, 7.0, c.value};
    double offending = 12345.0;
    const Status result = CheckSamplesFit(samples.data(), samples.size(), c.type, &offending);
    EXPECT_EQ(result, c.fits ? Status::kOk : Status::kSampleDoesNotFit);
    if (!c.fits) {
      EXPECT_TRUE(offending == c.value || (std::isnan(offending) && std::isnan(c.value)));
    }
  }
}

}  // namespace
}  // namespace morvane
