/*
 * Checks that the command-line parsers accept only whole, finite, in-range numbers and leave their
 * output alone when they refuse one, that region specs accept the edges of their ranges, that
 * numbers are written with 17 significant digits, and that typed settings are refused in the same
 * words as the option texts. Each check reads the returned Problem, where an empty value means
 * accepted and a held string is the message.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/common_options.h"
#include "cli/number_parse.h"
#include "cli/region_spec.h"

namespace morvane::cli {
namespace {

// One row of the table: `name` becomes the test's suffix, `ok` says whether the text must be
// accepted, and `value` is what must then be stored.
struct DoubleCase {
  const char* name;
  const char* text;
  bool ok;
  double value;
};

class ParseDoubleTest : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(ParseDoubleTest, AcceptsOnlyWholeFiniteNumbers) {
  const DoubleCase& c = GetParam();
  // A sentinel: a refused text must leave `v` at -7.0, which the else branch checks.
  double v = -7.0;
  const Problem p = ParseFiniteDouble(c.text, "--x", v);
  EXPECT_EQ(!p.has_value(), c.ok) << (p ? *p : "");
  if (c.ok) {
    EXPECT_EQ(v, c.value);
  } else {
    EXPECT_EQ(v, -7.0);
    // The message must begin with the option's name, so a refusal always says which option was at
    // fault.
    EXPECT_EQ(p->rfind("--x", 0), 0u);
  }
}

// The lambda names each row, so a failure reports, for example, Texts/ParseDoubleTest.Comma. A
// leading space, trailing text, hex, nan, inf and 1e400 (beyond double range) must all be refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDoubleTest,
    ::testing::Values(DoubleCase{"Plain", "2.5", true, 2.5}, DoubleCase{"Plus", "+2.5", true, 2.5},
                      DoubleCase{"Negative", "-0.25", true, -0.25},
                      DoubleCase{"Exponent", "1e3", true, 1000.0},
                      DoubleCase{"Empty", "", false, 0}, DoubleCase{"Comma", "2,5", false, 0},
                      DoubleCase{"Space", " 2", false, 0}, DoubleCase{"Trailing", "2x", false, 0},
                      DoubleCase{"Hex", "0x10", false, 0}, DoubleCase{"Nan", "nan", false, 0},
                      DoubleCase{"Inf", "-inf", false, 0},
                      DoubleCase{"Overflow", "1e400", false, 0},
                      DoubleCase{"DoublePlus", "++1", false, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// The range 1 to 1000 includes both ends: 0 and 1001 are refused, "2.0" is refused as not whole,
// and a value past 64 bits is refused. `v` still holds 256 after every refusal.
TEST(ParseInteger, WholeNumbersWithinTheirRange) {
  std::int64_t v = 0;
  EXPECT_FALSE(ParseInteger("256", "--bins", 1, 1000, v));
  EXPECT_EQ(v, 256);
  EXPECT_TRUE(ParseInteger("0", "--bins", 1, 1000, v));
  EXPECT_TRUE(ParseInteger("1001", "--bins", 1, 1000, v));
  EXPECT_TRUE(ParseInteger("2.0", "--bins", 1, 1000, v));
  EXPECT_TRUE(ParseInteger("99999999999999999999999", "--bins", 1, 1000, v));
  EXPECT_EQ(v, 256);
}

// The edges of the SPEC's ranges are inside them: a lifetime of exactly 0 switches a
// component off rather than being refused as "not positive".
TEST(ParseRegionSpec, AcceptsTheEdgesOfItsRanges) {
  const char* const specs[] = {"order=2,a2=30,tau2=0", "tau1=0",    "tau1=1e-6",
                               "order=5,a5=1e9",       "percent=0", "percent=100,use-percent=1",
                               "total=0,fixed-total=1"};
  for (const char* spec : specs) {
    RegionSettings r;
    const Problem p = ParseRegionSpec(spec, r);
    EXPECT_FALSE(p.has_value()) << spec << ": " << p.value_or("");
  }
  // `lifetime[1]` is tau2; presetting it to 7.0 shows that tau2=0 stores 0 rather than leaving the
  // old value.
  RegionSettings r;
  r.lifetime[1] = 7.0;
  ASSERT_FALSE(ParseRegionSpec("order=2,tau2=0", r).has_value());
  EXPECT_EQ(r.lifetime[1], 0.0);
}

// 0.15 and 0.1 have no exact binary form, so 17 digits show the stored double; 39.0625 is exact
// and loses its trailing zeros; zero prints as "0".
TEST(FormatNumber, SeventeenSignificantDigits) {
  EXPECT_EQ(FormatNumber(0.15), "0.14999999999999999");
  EXPECT_EQ(FormatNumber(39.0625), "39.0625");
  EXPECT_EQ(FormatNumber(0.1), "0.10000000000000001");
  EXPECT_EQ(FormatNumber(-2.5e-300), "-2.5e-300");
  EXPECT_EQ(FormatNumber(0.0), "0");
}

// Settings that arrive typed (a data-set item's) meet the checks the options' texts meet, with
// the same words: each row puts one value out of its range both ways.
TEST(CheckCommonSettings, RefusesWhatTheOptionsRefuseInTheSameWords) {
  // Each case holds two setters that put the same out-of-range value into the option text and into
  // the typed settings.
  struct Case {
    const char* name;
    void (*text)(CommonOptionText&);
    void (*typed)(CommonSettings&);
  };
  const Case cases[] = {
      {"bins", [](CommonOptionText& t) { t.bins = "0"; }, [](CommonSettings& s) { s.bins = 0; }},
      {"window", [](CommonOptionText& t) { t.window = "0.5"; },
       [](CommonSettings& s) { s.window = 0.5; }},
      {"fwhm", [](CommonOptionText& t) { t.fwhm = "-1"; }, [](CommonSettings& s) { s.fwhm = -1; }},
      {"background", [](CommonOptionText& t) { t.background = "1e300"; },
       [](CommonSettings& s) { s.background = 1e300; }},
      {"period", [](CommonOptionText& t) { t.repPeriod = "0"; },
       [](CommonSettings& s) { s.repPeriod = 0; }},
      {"delay beyond the period", [](CommonOptionText& t) { t.delay = "6", t.repPeriod = "5"; },
       [](CommonSettings& s) { s.delay = 6, s.repPeriod = 5; }},
      {"noise", [](CommonOptionText& t) { t.noise = "-0.5"; },
       [](CommonSettings& s) { s.noise = -0.5; }},
      {"image size", [](CommonOptionText& t) { t.imageSize = "1000000"; },
       [](CommonSettings& s) { s.imageSize = 1000000; }},
      {"photons", [](CommonOptionText& t) { t.photonsPerPulse = "0"; },
       [](CommonSettings& s) { s.photonsPerPulse = 0; }},
      {"seed", [](CommonOptionText& t) { t.seed = "0"; }, [](CommonSettings& s) { s.seed = 0; }},
      {"order", [](CommonOptionText& t) { t.regions = {"order=6"}; },
       [](CommonSettings& s) { s.regions[0].order = 6; }},
      {"a3", [](CommonOptionText& t) { t.regions = {"a3=-1e300"}; },
       [](CommonSettings& s) { s.regions[0].amplitude[2] = -1e300; }},
      {"tau5", [](CommonOptionText& t) { t.regions = {"tau5=1e-9"}; },
       [](CommonSettings& s) { s.regions[0].lifetime[4] = 1e-9; }},
      {"total", [](CommonOptionText& t) { t.regions = {"total=-1"}; },
       [](CommonSettings& s) { s.regions[0].total = -1; }},
      {"percent", [](CommonOptionText& t) { t.regions = {"percent=101"}; },
       [](CommonSettings& s) { s.regions[0].percent = 101; }},
      {"second region",
       [](CommonOptionText& t) {
         t.regions = {"tau1=1", "tau1=-1"};
       },
       [](CommonSettings& s) {
         // The first region stays default and only the second is bad, so the check must cover
         // every region, not just the first.
         s.regions.push_back(RegionSettings{}), s.regions[1].lifetime[0] = -1;
       }},
  };
  CommonOptionText defaults;
  CommonSettings valid;
  // The default texts must validate, and the settings they give must pass the typed check. Each
  // typed case starts from these, so only its one field is bad.
  ASSERT_FALSE(ValidateCommonOptions(defaults, valid).has_value());
  EXPECT_FALSE(CheckCommonSettings(valid).has_value());
  for (const Case& c : cases) {
    CommonOptionText text;
    c.text(text);
    CommonSettings parsed;
    const Problem fromText = ValidateCommonOptions(text, parsed);
    CommonSettings typed = valid;
    c.typed(typed);
    const Problem fromTyped = CheckCommonSettings(typed);
    ASSERT_TRUE(fromText.has_value()) << c.name;
    // value_or turns an accepted typed value into "(accepted)", so it shows up as a mismatch
    // instead of reading an empty optional.
    EXPECT_EQ(fromTyped.value_or("(accepted)"), *fromText) << c.name;
  }
}

}  // namespace
}  // namespace morvane::cli
