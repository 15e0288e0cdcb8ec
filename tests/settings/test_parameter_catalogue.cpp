// The parameter catalogue against the places that show or check its limits: the desktop
// program's boxes in Morvane.uir, the parameter sets and the command line's range texts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "settings/parameter_catalogue.h"
#include "settings/parameter_set.h"

namespace morvane::settings {
namespace {

// A box of Morvane.uir: its unit, range and starting value, read from the file's text.
struct Box {
  bool found = false;
  std::string unit;
  double min = 0, max = 0, value = 0;
};

std::string UirText() {
  std::ifstream in(MORVANE_UIR);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of property `name` in `body` ("<property name="minimum"><double>0.0</double>").
std::string Property(const std::string& body, const std::string& name) {
  const auto at = body.find("<property name=\"" + name + "\"");
  if (at == std::string::npos) return "";
  const auto open = body.find('>', body.find('<', body.find('>', at) + 1));
  return body.substr(open + 1, body.find('<', open) - open - 1);
}

Box FindBox(const std::string& uir, const std::string& name) {
  Box box;
  const auto at = uir.find("SpinBox\" name=\"" + name + "\"");
  if (at == std::string::npos) return box;
  const std::string body = uir.substr(at, uir.find("</widget>", at) - at);
  box.found = true;
  box.unit = Property(body, "unit");
  box.min = std::stod(Property(body, "minimum"));
  box.max = std::stod(Property(body, "maximum"));
  box.value = std::stod(Property(body, "value"));
  return box;
}

// The number of choices of a combo box.
int ChoiceCount(const std::string& uir, const std::string& name) {
  const auto at = uir.find("QComboBox\" name=\"" + name + "\"");
  if (at == std::string::npos) return -1;
  const std::string body = uir.substr(at, uir.find("</widget>", at) - at);
  int n = 0;
  for (auto i = body.find("<item>"); i != std::string::npos; i = body.find("<item>", i + 1)) ++n;
  return n;
}

TEST(ParameterCatalogue, DesktopBoxesShowTheCatalogueRanges) {
  struct Case {
    const char* box;
    const Parameter& param;
    bool startsAtDefault;  // the cell bounds and the later components start elsewhere
  };
  const Case cases[] = {
      {"PANEL_EXC_FWHM", kFwhm, true},        {"PANEL_EXC_DELAY", kDelay, true},
      {"PANEL_REP_PERIOD", kRepPeriod, true}, {"PANEL_TIME_WINDOW", kWindow, true},
      {"PANEL_TIME_BINS", kBins, true},       {"PANEL_BACKGROUND", kBackground, true},
      {"PANEL_NOISE_FACTOR", kNoise, true},   {"PANEL_SEED", kSeed, true},
      {"PANEL_IMAGE_SIZE", kImageSize, true}, {"PANEL_PHOTONS_PER_PULSE", kPhotonsPerPulse, true},
      {"STRIPES_COUNT", kStripes, true},      {"CELL_OC_START_X", kCellBound, false},
      {"CELL_OC_END_X", kCellBound, false},   {"CELL_OC_START_Y", kCellBound, false},
      {"CELL_OC_END_Y", kCellBound, false},   {"CELL_N_START_X", kCellBound, false},
      {"CELL_N_END_X", kCellBound, false},    {"CELL_N_START_Y", kCellBound, false},
      {"CELL_N_END_Y", kCellBound, false},    {"TAB_A1", kAmplitude, true},
      {"TAB_TAU1", kLifetime, true},          {"TAB_TOTAL_COUNT", kTotal, true},
      {"TAB_SIGNAL_PERCENT", kPercent, true},
  };
  const std::string uir = UirText();
  ASSERT_FALSE(uir.empty()) << MORVANE_UIR;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    const Box box = FindBox(uir, c.box);
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.unit, c.param.unit);
    EXPECT_EQ(box.min, c.param.min);
    EXPECT_EQ(box.max, c.param.max);
    if (c.startsAtDefault) {
      EXPECT_EQ(box.value, c.param.defaultValue);
    }
  }
  for (int k = 2; k <= 5; ++k) {
    for (const auto& [prefix, param] : {std::pair{"TAB_A", &kAmplitude}, {"TAB_TAU", &kLifetime}}) {
      const std::string name = prefix + std::to_string(k);
      SCOPED_TRACE(name);
      const Box box = FindBox(uir, name);
      ASSERT_TRUE(box.found);
      EXPECT_EQ(box.min, param->min);
      EXPECT_EQ(box.max, param->max);
      EXPECT_EQ(box.value, 0.0);
    }
  }
  EXPECT_EQ(ChoiceCount(uir, "PANEL_IMAGE_FORM"), kForm.max - kForm.min + 1);
  EXPECT_EQ(ChoiceCount(uir, "TAB_EXP_FORM"), kOrder.max - kOrder.min + 1);
}

// The desktop program saves what its boxes hold; the command line reads such sets with
// --params, so its range must hold the desktop's. Every default lies in both.
TEST(ParameterCatalogue, CommandLineTakesWhatTheDesktopWrites) {
  for (const Parameter& p : Catalogue()) {
    SCOPED_TRACE(p.key);
    EXPECT_LE(p.min, p.max);
    EXPECT_LE(p.cliMin, p.min);
    EXPECT_GE(p.cliMax, p.max);
    EXPECT_GE(p.defaultValue, p.min);
    EXPECT_LE(p.defaultValue, p.max);
    if (*p.defaultText != '\0') {
      EXPECT_EQ(std::stod(p.defaultText), p.defaultValue);
    }
  }
}

TEST(ParameterCatalogue, RangeTextsAsTheHelpShowsThem) {
  EXPECT_EQ(CliRangeText(kBins), "1..1048576");
  EXPECT_EQ(CliRangeText(kBackground), "0..1e9");
  EXPECT_EQ(CliRangeText(kRepPeriod), "0.001..1e9");
  EXPECT_EQ(CliRangeText(kSeed), "1..2147483646");
  EXPECT_EQ(CliRangeText(kPhotonsPerPulse), ">= 1e-12");
  EXPECT_EQ(CliHelp(kStripes), "number of stripes of the striped form (1..6)");
  EXPECT_EQ(CliHelp(kFwhm), kFwhm.help);  // no range to fill in
}

// A parameter set holds what the desktop boxes hold: each scalar key takes its max and
// refuses the next value up, naming the catalogue's range.
TEST(ParameterCatalogue, ParameterSetsCheckTheDesktopRanges) {
  for (const Parameter* p : {&kBins, &kWindow, &kFwhm, &kDelay, &kRepPeriod, &kBackground, &kNoise,
                             &kImageSize, &kPhotonsPerPulse, &kSeed, &kForm, &kStripes}) {
    SCOPED_TRACE(p->key);
    const bool whole = p == &kBins || p == &kImageSize || p == &kSeed || p == &kForm ||
                       p == &kStripes || p == &kWindow;
    const auto text = [&](double v) {
      std::ostringstream s;
      s.precision(17);
      s << "{\"" << p->key << "\": ";
      if (whole) {
        s << static_cast<long long>(v);
      } else {
        s << v;
      }
      s << "}";
      return s.str();
    };
    ParameterSet set;
    std::string problem;
    EXPECT_EQ(ParseParameterSet(text(p->max), &set, &problem), 0) << problem;
    EXPECT_EQ(ParseParameterSet(text(p->min), &set, &problem), 0) << problem;
    const double above = whole ? p->max + 1 : p->max * 1.5;
    ASSERT_EQ(ParseParameterSet(text(above), &set, &problem), -1);
    EXPECT_NE(problem.find(std::string("\"") + p->key + "\" must lie in"), std::string::npos)
        << problem;
  }
}

}  // namespace
}  // namespace morvane::settings
