/*
 * Checks ParseDetectorSpec and DetectorSpecText together: comma-separated key=value text fills a
 * DetectorSpec, and writing it back and parsing again gives an equal spec. Keys left out take
 * their defaults, whatever the output held before. A refused text yields kInvalid with a fault
 * kind and a `where` naming the cause, and leaves the output as it was.
 */
#include <gtest/gtest.h>

#include "detector/detector_spec.h"

namespace morvane {
namespace {

// Spaces around a pair and a leading plus sign are accepted: " dead-time=95.5 " reads as 95.5 and
// "jitter=+120" as 120.
TEST(DetectorSpec, ParsesEveryKeyAndWritesItBack) {
  DetectorSpec s;
  const auto r = ParseDetectorSpec(
      " pulses=20000, dead-time=95.5 ,afterpulse=0.02,afterpulse-delay=80,dark=300,"
      "jitter=+120,dnl=2.5",
      s);
  ASSERT_EQ(r.status, Status::kOk) << r.where;
  EXPECT_EQ(s.pulses, 20000);
  EXPECT_EQ(s.deadTimeNs, 95.5);
  EXPECT_EQ(s.afterpulse, 0.02);
  EXPECT_EQ(s.afterpulseDelayNs, 80);
  EXPECT_EQ(s.darkCps, 300);
  EXPECT_EQ(s.jitterPs, 120);
  EXPECT_EQ(s.dnlPercent, 2.5);

  // The text names every key and reads back as the same values, to the last bit.
  s.deadTimeNs = 0.1 + 0.2;
  // 0.1 + 0.2 has no short decimal form, so the exact round trip shows the text keeps enough
  // digits.
  const std::string text = DetectorSpecText(s);
  // Pulses come first in the text, followed by dead-time.
  EXPECT_EQ(text.find("pulses=20000,dead-time="), 0u) << text;
  DetectorSpec back;
  ASSERT_EQ(ParseDetectorSpec(text, back).status, Status::kOk) << text;
  EXPECT_EQ(back, s);
}

TEST(DetectorSpec, OmittedKeysKeepTheirDefaults) {
  DetectorSpec s;
  s.darkCps = 7;  // a parse starts from the defaults, not from what `out` held
  ASSERT_EQ(ParseDetectorSpec("dead-time=2", s).status, Status::kOk);
  EXPECT_EQ(s.deadTimeNs, 2);
  EXPECT_EQ(s.darkCps, 0);
  EXPECT_EQ(s.afterpulseDelayNs, 50);
  EXPECT_EQ(s.pulses, 0);  // not given: derived by the caller
}

TEST(DetectorSpec, RefusesBadInputNamingTheKey) {
  struct Case {
    const char* text;
    DetectorSpecFault fault;
    const char* where;
  };
  // `where` is the key for a bad value or key, but the whole text for an empty pair, which is ""
  // when the text is empty.
  const Case cases[] = {
      {"gain=3", DetectorSpecFault::kUnknownKey, "gain"},
      {"dead-time=-1", DetectorSpecFault::kOutOfRange, "dead-time"},
      {"dark=nan", DetectorSpecFault::kNotANumber, "dark"},
      {"jitter=inf", DetectorSpecFault::kNotANumber, "jitter"},
      {"dead-time=1e12", DetectorSpecFault::kOutOfRange, "dead-time"},
      {"pulses=0", DetectorSpecFault::kOutOfRange, "pulses"},
      {"pulses=2.5", DetectorSpecFault::kNotWhole, "pulses"},
      {"afterpulse=1.01", DetectorSpecFault::kOutOfRange, "afterpulse"},
      {"dnl=25", DetectorSpecFault::kOutOfRange, "dnl"},
      {"dark=1e3x", DetectorSpecFault::kNotANumber, "dark"},
      {"dark=", DetectorSpecFault::kNotANumber, "dark"},
      {"dark=1,dark=2", DetectorSpecFault::kRepeatedKey, "dark"},
      {"dark=1,,jitter=2", DetectorSpecFault::kEmptyPair, "dark=1,,jitter=2"},
      {"", DetectorSpecFault::kEmptyPair, ""},
      {"dark", DetectorSpecFault::kNotAPair, "dark"},
  };
  for (const Case& c : cases) {
    DetectorSpec s;
    // A value no default has, so a refused parse that reset the output would show.
    s.darkCps = 42;
    const DetectorSpecResult r = ParseDetectorSpec(c.text, s);
    EXPECT_EQ(r.status, Status::kInvalid) << c.text;
    EXPECT_EQ(r.fault, c.fault) << c.text;
    EXPECT_EQ(r.where, c.where) << c.text;
    EXPECT_EQ(s.darkCps, 42) << c.text << ": a refused spec changed its output";
  }
}

}  // namespace
}  // namespace morvane
