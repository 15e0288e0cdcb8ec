// The data-set config: items drawn by (seed, item) alone, the form as a choice, every
// out-of-range possibility refused up front with the key named.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "dataset/config.h"
#include "dataset/shard.h"

namespace morvane::dataset {
namespace {

constexpr const char* kConfig = R"({
  "imageSize": 8, "bins": {"choice": [32, 64]},
  "form": {"choice": ["plain", "cell", "maps"]},
  "background": {"uniform": [1, 20]},
  "regions": [{"order": {"choice": [1, 2]},
               "amplitudes": [{"log-uniform": [50, 500]}, 10, 0, 0, 0],
               "lifetimes": [{"normal": [2.5, 1], "min": 0.3, "max": 6}, 0.4, 0, 0, 0]}]
})";

DatasetConfig Parse(const std::string& text, const ItemCheck& check = {}) {
  DatasetConfig c;
  std::string problem;
  EXPECT_EQ(ParseDatasetConfig(text, check, c, &problem), 0) << problem;
  return c;
}

TEST(DatasetConfig, ItemsArePureFunctionsOfSeedAndNumber) {
  const DatasetConfig c = Parse(kConfig);
  ASSERT_EQ(c.drawn.size(), 6u);
  Item a, b, other;
  std::string p;
  ASSERT_EQ(MakeItem(c, 9, 41, a, &p), 0) << p;
  ASSERT_EQ(MakeItem(c, 9, 40, other, &p), 0);  // made in between: no shared generator
  ASSERT_EQ(MakeItem(c, 9, 41, b, &p), 0);
  EXPECT_EQ(a.values, b.values);
  EXPECT_EQ(a.set, b.set);
  EXPECT_EQ(a.seed, b.seed);
  EXPECT_NE(a.seed, other.seed);
  // The drawn values are the set's values.
  EXPECT_EQ(a.values["background"].get<double>(), a.set.background);
  EXPECT_EQ(a.values["regions[0].order"].get<int>(), a.set.regions[0].order);
  EXPECT_EQ(a.values["bins"].get<int>(), a.set.bins);
  // Over many items every form comes up; maps items carry their fields.
  std::set<int> forms;
  for (std::uint64_t i = 0; i < 60; ++i) {
    Item item;
    ASSERT_EQ(MakeItem(c, 9, i, item, &p), 0);
    forms.insert(item.form);
    if (item.form != kFormMaps) continue;
    ASSERT_EQ(item.fields.a1.size(), 64u);
    double lo = 1e300, hi = 0;
    for (double t : item.fields.tau1) lo = std::min(lo, t), hi = std::max(hi, t);
    EXPECT_GE(lo, 0.3);
    EXPECT_LE(hi, 6.0);
    for (double v : item.fields.background) {
      EXPECT_GE(v, 0.5 * item.set.background - 1e-9);
      EXPECT_LE(v, 1.5 * item.set.background + 1e-9);
    }
  }
  EXPECT_EQ(forms, (std::set<int>{1, 3, kFormMaps}));
}

// The space check draws only the image side and the bins of each item: they must be the
// very values the whole item gets, drawn or fixed, whatever other keys are drawn around them.
TEST(DatasetConfig, ShapeDrawnAloneIsTheItemsShape) {
  const char* configs[] = {
      kConfig,
      R"({"background": {"uniform": [1, 2]}, "imageSize": {"uniform": [4, 40]},
          "fwhm": {"uniform": [0.1, 0.2]}, "bins": {"log-uniform": [16, 4096]}})",
      R"({"bins": 48, "imageSize": {"choice": [3, 5, 7]}})",
      R"({"noise": {"uniform": [0, 1]}})",
  };
  for (const char* text : configs) {
    const DatasetConfig c = Parse(text);
    Item first;
    std::string p;
    ASSERT_EQ(MakeItem(c, 3, 0, first, &p), 0) << p;
    std::set<std::pair<int, int>> shapes;
    for (std::uint64_t i = 0; i < 200; ++i) {
      Item item;
      ASSERT_EQ(MakeItem(c, 3, i, item, &p), 0) << p;
      const ItemShape shape = DrawItemShape(c, first, 3, i);
      EXPECT_EQ(shape.imageSize, item.set.imageSize) << text << " item " << i;
      EXPECT_EQ(shape.bins, item.set.bins) << text << " item " << i;
      shapes.insert({shape.imageSize, shape.bins});
    }
    // Drawn shapes do vary: the comparison is not between constants.
    if (std::string(text).find("\"imageSize\": {") != std::string::npos) {
      EXPECT_GT(shapes.size(), 2u) << text;
    }
  }
}

// Where each draw comes from, pinned by values the layout gives today: the item's noise seed,
// its drawn keys, a pixel of the blobs' intensity and the cells' lifetimes. Two draws that came
// to share a stream, or a stream that moved, change them, and with them every set made before.
TEST(DatasetConfig, DrawsKeepTheirStreams) {
  const DatasetConfig c = Parse(R"({
    "imageSize": 16, "form": "maps", "background": {"uniform": [1, 20]},
    "regions": [{"amplitudes": [{"log-uniform": [50, 500]}, 0, 0, 0, 0],
                 "lifetimes": [{"uniform": [0.5, 5]}, 0, 0, 0, 0]}]
  })");
  Item item;
  std::string p;
  ASSERT_EQ(MakeItem(c, 2024, 17, item, &p), 0) << p;
  ASSERT_EQ(item.form, kFormMaps);
  // Within a few ulps: the values go through exp and log.
  const auto near = [](double got, double expected, const char* what) {
    EXPECT_NEAR(got, expected, 1e-12 * std::fabs(expected)) << what;
  };
  EXPECT_EQ(item.seed, 318353404u);
  near(item.values["background"].get<double>(), 5.1756813082236421, "background");
  near(item.values["regions[0].amplitudes[0]"].get<double>(), 110.16781931662804, "a1");
  near(item.values["regions[0].lifetimes[0]"].get<double>(), 4.2550837230876866, "tau1");
  // The blobs' peaks, centres and widths in the intensity.
  near(item.fields.a1[0], 0.008511916925659958, "intensity at pixel 0");
  near(item.fields.a1[100], 5.5026991441539597, "intensity at pixel 100");
  near(*std::max_element(item.fields.a1.begin(), item.fields.a1.end()), 424.36492795582166,
       "brightest pixel");
  // Every cell's lifetime, drawn apart from the key's own value and the blobs' peaks.
  const std::set<double> cells(item.fields.tau1.begin(), item.fields.tau1.end());
  const std::vector<double> expected = {1.1353534969181751, 1.7814463518724422, 1.9325381420275329,
                                        2.1384552813121598, 2.924756950451723};
  ASSERT_EQ(cells.size(), expected.size());
  auto cell = cells.begin();
  for (const double e : expected) near(*cell++, e, "cell lifetime");
}

TEST(DatasetConfig, RefusesWhatCouldGoOutOfRangeNamingTheKey) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"bogus": 1})", "\"bogus\""},
      {R"({"bins": {"uniform": [1, 9000]}})", "\"bins\""},
      {R"({"regions": [{"order": {"choice": [1, 7]}}]})", "\"regions[0].order\""},
      {R"({"noise": {"normal": [1, 1], "min": -1, "max": 2}})", "\"noise\""},
      {R"({"form": {"choice": ["oval"]}})", "\"form\""},
      {R"({"form": {"uniform": [1, 6]}})", "\"form\""},
      {R"({"engine": {"uniform": [1, 2]}})", "\"engine\""},
      {R"({"seed": 4})", "\"seed\""},
      {R"([1, 2])", "object"},
  };
  for (const auto& [text, says] : cases) {
    DatasetConfig c;
    std::string problem;
    EXPECT_EQ(ParseDatasetConfig(text, {}, c, &problem), -1) << text;
    EXPECT_NE(problem.find(says), std::string::npos) << text << " -> " << problem;
  }
  // The caller's own limits see every extreme too.
  const ItemCheck check = [](const Item& item) {
    return item.set.fwhm > 2.0 ? std::string("fwhm too wide") : std::string();
  };
  DatasetConfig c;
  std::string problem;
  EXPECT_EQ(ParseDatasetConfig(R"({"fwhm": {"uniform": [0.1, 3]}})", check, c, &problem), -1);
  EXPECT_NE(problem.find("\"fwhm\""), std::string::npos) << problem;
  EXPECT_EQ(ParseDatasetConfig(R"({"fwhm": {"uniform": [0.1, 1.5]}})", check, c, &problem), 0);
}

TEST(Shard, FromTheOptionOrTheJobArray) {
  struct Case {
    const char* text;
    const char* count;
    std::map<std::string, std::string> env;
    long long k, n;  // n = 0: refused
  };
  const Case cases[] = {
      {"", "", {}, 0, 1},
      {"2/5", "", {}, 2, 5},
      {"5/5", "", {}, 0, 0},
      {"-1/5", "", {}, 0, 0},
      {"1/0", "", {}, 0, 0},
      {"1of2", "", {}, 0, 0},
      {"auto", "", {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 3, 4},
      {"auto", "", {{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 0},
      {"auto", "6", {{"JOB_COMPLETION_INDEX", "5"}}, 5, 6},
      {"auto", "", {{"JOB_COMPLETION_INDEX", "5"}}, 0, 0},
      {"auto", "", {}, 0, 0},
  };
  for (const Case& c : cases) {
    const EnvLookup env = [&c](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    Shard s;
    const std::string p = ParseShard(c.text, c.count, env, s);
    if (c.n == 0) {
      EXPECT_NE(p, "") << c.text;
      continue;
    }
    EXPECT_EQ(p, "") << c.text;
    EXPECT_EQ(s.index, c.k) << c.text;
    EXPECT_EQ(s.count, c.n) << c.text;
  }
}

}  // namespace
}  // namespace morvane::dataset
