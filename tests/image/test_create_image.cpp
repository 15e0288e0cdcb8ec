#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cancel_at_call.h"
#include "image/create_image.h"
#include "image/pixel_rules.h"
#include "image/stack_builder.h"
#include "image/truth_maps.h"
#include "image_fixture.h"
#include "platform/responder.h"
#include "platform_dialogs.h"
#include "signal/convolution.h"
#include "signal/image_chain.h"

namespace morvane {
namespace {

using test::FormCase;
using test::FormSettings;
using test::kRegions;
using test::PreparedGenerator;
using test::ReferenceStack;

std::vector<double> StackValues(const MdData& md) {
  const auto* p = static_cast<const double*>(md.data);
  return std::vector<double>(p, p + md.dataBytes / 8);
}

// The generator state that decides all later noise.
void ExpectSameRandomState(Generator& a, Generator& b) {
  EXPECT_EQ(a.poissonSeedImage, b.poissonSeedImage);
  EXPECT_EQ(a.lastOutput, b.lastOutput);
  EXPECT_EQ(a.shuffleTable, b.shuffleTable);
  EXPECT_EQ(a.rng.rand(), b.rng.rand());
}

TransientParams Record(int order, double a1, double tau1, int nSamples = 64) {
  return test::FormRecord(order, a1, tau1, nSamples);
}

std::vector<FormCase> FormCases() {
  std::vector<FormCase> c;
  c.push_back({"Plain", kFormPlain, {Record(1, 1000, 2.5)}, FormSettings(9)});
  c.push_back({"GradA1A2", kFormGradA1A2, {Record(2, 1000.1, 2.5)}, FormSettings(9)});
  c.push_back({"Cell",
               kFormCell,
               {Record(1, 10, 2.5), Record(5, 800, 1.5), Record(3, 400, 3.0)},
               FormSettings(10)});
  c.back().regions = test::CellMap(10, 2, 8, 4, 6);  // 20..80 % and 40..60 % of 10 pixels
  // Q = 2 over 8 rows: row 0 noise-free, row 4 exactly Poisson, the others Gaussian.
  TransientParams noisy = Record(1, 700, 2.0);
  noisy.noiseVal = 2.0;
  c.push_back({"GradA1Noise", kFormGradA1Noise, {noisy}, FormSettings(8)});
  c.push_back({"GradA1Tau1", kFormGradA1Tau1, {Record(3, 1000, 2.0)}, FormSettings(9)});
  c.push_back({"StripedVertical",
               kFormStriped,
               {Record(1, 100, 1), Record(2, 200, 2), Record(1, 300, 3)},
               FormSettings(11, 3, 0)});
  c.back().regions = test::StripeMap(11, {0, 4, 8}, false);  // 11/3 = 3.67, 22/3 = 7.33
  c.push_back({"StripedHorizontal",
               kFormStriped,
               {Record(1, 100, 1), Record(2, 200, 2), Record(1, 300, 3), Record(4, 50, 0.5),
                Record(1, 60, 6)},
               FormSettings(7, 5, 1)});
  c.back().regions = test::StripeMap(7, {0, 2, 3, 5, 6}, true);  // 1.4, 2.8, 4.2, 5.6
  // A pulse so wide that the convolution goes through FFTs: gradients take the per-pixel chain.
  TransientParams wide = Record(2, 900, 2.0, 256);
  wide.excitationFWHM = 2.7;
  c.push_back({"GradA1A2WidePulse", kFormGradA1A2, {wide}, FormSettings(5)});
  TransientParams wideTau = wide;
  wideTau.exponOrder = 1;
  c.push_back({"GradA1Tau1WidePulse", kFormGradA1Tau1, {wideTau}, FormSettings(5)});
  return c;
}

// The stack CreateNewImage builds and the one the straightforward chain makes, each from its
// own copy of the same prepared generator.
struct BothStacks {
  explicit BothStacks(const FormCase& c) : g(PreparedGenerator(c.records)), ref(g) {
    ScopedResponder r;
    EXPECT_EQ(CreateNewImage(g, md, c.settings, c.form, kRegions, test::DialogReports()),
              Status::kOk);
    fast = StackValues(md);
    expected = ReferenceStack(ref, c.settings, c.form, kRegions, c.regions);
  }
  Generator g, ref;
  MdData md;
  std::vector<double> fast, expected;
};

class FastPathAgainstReference : public testing::TestWithParam<FormCase> {};

// The builder and the straightforward chain make the same stack: sample for sample wherever
// the noise is Poisson, and within rounding where Gaussian noise uses the mean itself. They
// also leave the random state the same, so every later stack agrees too.
TEST_P(FastPathAgainstReference, SameStackAndSameRandomState) {
  const FormCase& c = GetParam();
  BothStacks both(c);
  const std::vector<double>& fast = both.fast;
  const std::vector<double>& expected = both.expected;
  ASSERT_EQ(fast.size(), expected.size());
  const std::size_t t = static_cast<std::size_t>(c.records[0].nSamples);
  const std::size_t n = static_cast<std::size_t>(c.settings.imageSize);
  const double peak = *std::max_element(expected.begin(), expected.end());
  for (std::size_t i = 0; i < fast.size(); ++i) {
    const int y = static_cast<int>(i / (t * n));
    bool exact = true;
    if (c.form == kFormGradA1Noise) {
      exact =
          GradientValue(y, static_cast<float>(c.records[0].noiseVal), static_cast<int>(n)) == 1.0;
    }
    if (exact) {
      ASSERT_EQ(fast[i], expected[i]) << "sample " << i << " (row " << y << ")";
    } else {
      ASSERT_NEAR(fast[i], expected[i], 1e-12 * peak) << "sample " << i << " (row " << y << ")";
    }
  }
  ExpectSameRandomState(both.g, both.ref);
  EXPECT_EQ(both.md.dims[0], static_cast<int>(t));
  EXPECT_EQ(both.md.dims[1], static_cast<int>(n));
  EXPECT_EQ(both.md.dims[2], static_cast<int>(n));
}

INSTANTIATE_TEST_SUITE_P(Image, FastPathAgainstReference, testing::ValuesIn(FormCases()),
                         [](const auto& i) { return i.param.name; });

class NoiseFreeMeans : public testing::TestWithParam<FormCase> {};

// Without noise the stack is the means themselves: the shortcut agrees with the chain to
// 1e-12 of the peak (and the fixed-curve forms exactly).
TEST_P(NoiseFreeMeans, AgreeWithTheChain) {
  FormCase c = GetParam();
  for (TransientParams& p : c.records) p.noiseVal = 0.0;
  BothStacks both(c);
  const std::vector<double>& fast = both.fast;
  const std::vector<double>& expected = both.expected;
  const double peak = *std::max_element(expected.begin(), expected.end());
  const bool fixedCurves = c.form == kFormPlain || c.form == kFormCell || c.form == kFormStriped;
  double worst = 0.0;
  for (std::size_t i = 0; i < fast.size(); ++i) {
    worst = std::max(worst, std::fabs(fast[i] - expected[i]));
    if (fixedCurves) {
      ASSERT_EQ(fast[i], expected[i]) << i;
    }
  }
  EXPECT_LE(worst, 1e-12 * peak);
}

// The Gradient A1/Noise form varies the noise itself, so it has no noise-free stack.
std::vector<FormCase> NoiseFreeCases() {
  std::vector<FormCase> cases;
  for (const FormCase& c : FormCases()) {
    if (c.form != kFormGradA1Noise) cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Image, NoiseFreeMeans, testing::ValuesIn(NoiseFreeCases()),
                         [](const auto& i) { return i.param.name; });

TEST(StackBuilder, RoundsAlikeSeesAFloatRoundingBoundary) {
  const double midpoint = 1.0 + 0x1p-24;  // halfway between 1.0f and the next float
  EXPECT_FALSE(RoundsAlike(midpoint + 0x1p-40, 0x1p-30));
  EXPECT_TRUE(RoundsAlike(midpoint + 0x1p-28, 0x1p-30));
  EXPECT_TRUE(RoundsAlike(15.25, 1e-9));
  EXPECT_FALSE(RoundsAlike(std::nan(""), 1e-9));
}

// The shortcut carries most pixels, and the exact per-pixel fallback makes the same stack:
// with a bound widened past every float spacing all pixels fall back, with exactGradients
// none is summed.
TEST(StackBuilder, ShortcutAndFallbackGiveTheSameStack) {
  const ImageSettings s = FormSettings(12);
  Generator base = PreparedGenerator({Record(2, 1000.1, 2.5)});
  std::vector<std::vector<double>> stacks;
  struct Run {
    double scale;
    bool exact;
    long shortcut = 0, fallback = 0;
  };
  std::vector<Run> runs = {{1.0, false}, {1e12, false}, {1.0, true}};
  for (Run& run : runs) {
    Generator g = base;
    const std::size_t size = 64u * 12u * 12u;
    std::vector<double> data(size);
    std::vector<double*> rows(12 * 12);
    std::vector<double**> table(12);
    for (std::size_t p = 0; p < rows.size(); ++p) rows[p] = data.data() + p * 64;
    for (std::size_t y = 0; y < 12; ++y) table[y] = rows.data() + y * 12;
    StackBuildOptions o;
    o.toleranceScale = run.scale;
    o.exactGradients = run.exact;
    o.shortcutPixels = &run.shortcut;
    o.exactPixels = &run.fallback;
    ASSERT_EQ(
        FillStack(g, s, kFormGradA1A2, kRegions, table.data(), o, [](int) { return Status::kOk; }),
        Status::kOk);
    stacks.push_back(data);
  }
  EXPECT_GT(runs[0].shortcut, 12 * 12 * 9 / 10);
  EXPECT_EQ(runs[1].fallback, 12 * 12);
  EXPECT_EQ(runs[2].fallback, 12 * 12);
  EXPECT_EQ(stacks[0], stacks[1]);
  EXPECT_EQ(stacks[0], stacks[2]);
}

// The bound the gradient shortcut rests on, at its edges: the longest kernel still summed
// directly, an amplitude at the boxes' largest value beside far smaller ones, and tails that
// pass through the subnormal numbers to 0. Every sample of V + a1 U lies within
// LinearityTolerance of the per-pixel chain's curve of the same a1.
TEST(StackBuilder, LinearityToleranceHoldsAtItsEdges) {
  struct Case {
    std::string name;
    TransientParams record;
    std::vector<double> a1s;
  };
  std::vector<Case> cases;
  // The first pulse width whose kernel is exactly as long as a direct sum may be.
  TransientParams longest = Record(5, 1000, 2.5);
  for (double fwhm = 2.0; fwhm < 4.0; fwhm += 0.005) {
    longest.excitationFWHM = fwhm;
    const Generator g = PreparedGenerator({longest});
    if (g.convLength == static_cast<int>(kDirectKernelLimit)) break;
  }
  cases.push_back({"KernelAtTheDirectLimit", longest, {0.0, 1.0, 999.9, 1e6}});
  cases.push_back({"LargestAmplitude", Record(5, 1e9, 2.5), {1e9, 999999999.9, 12345.678}});
  TransientParams steep = Record(3, 1000, 0.004);
  steep.tau2 = 0.006;
  steep.tau3 = 0.003;
  steep.background = 0.0;
  steep.repPeriod = 0.0;
  cases.push_back({"UnderflowingTails", steep, {1e-3, 1.0, 7e8}});

  for (const Case& c : cases) {
    const Generator g = PreparedGenerator({c.record});
    ASSERT_GE(g.convLength, 1) << c.name;
    ASSERT_LE(g.convLength, static_cast<int>(kDirectKernelLimit)) << c.name;
    if (c.name == "KernelAtTheDirectLimit") {
      ASSERT_EQ(g.convLength, static_cast<int>(kDirectKernelLimit));
    }
    ConvolutionWorkspace ws;
    const std::size_t n2 = g.xValues.size();
    const auto curveOf = [&](const TransientParams& p) {
      std::vector<double> out(n2);
      ComputeImageCurve(g, p, ws, out);
      return out;
    };
    TransientParams unit = c.record;
    unit.a1 = 1.0;
    unit.a2 = unit.a3 = unit.a4 = unit.a5 = 0.0;
    unit.background = 0.0;
    TransientParams zero = c.record;
    zero.a1 = 0.0;
    const std::vector<double> u = curveOf(unit);
    const std::vector<double> v = curveOf(zero);  // every term is >= 0: its own absolute curve
    for (const double a1 : c.a1s) {
      TransientParams p = c.record;
      p.a1 = a1;
      const std::vector<double> exact = curveOf(p);
      for (std::size_t t = n2 / 4; t < n2 / 4 + n2 / 2; ++t) {
        const double tol = LinearityTolerance(a1 * u[t] + v[t], c.record.exponOrder, g.convLength);
        ASSERT_LE(std::fabs(v[t] + a1 * u[t] - exact[t]), tol)
            << c.name << ", a1 " << a1 << ", sample " << t;
      }
    }
  }
}

TEST(CreateNewImage, RecordsKeepTheirExactValues) {
  TransientParams p = Record(2, 0.1, 0.3);
  p.a2 = 0.7;
  p.noiseVal = 1.0;
  for (int form : {kFormGradA1A2, kFormGradA1Noise, kFormGradA1Tau1}) {
    Generator g = PreparedGenerator({p});
    const std::vector<double> curve = g.transArray[0].repeatedSignal;
    ScopedResponder r;
    MdData md;
    ASSERT_EQ(CreateNewImage(g, md, FormSettings(4), form, kRegions, test::DialogReports()),
              Status::kOk);
    EXPECT_EQ(g.transArray[0].a1, 0.1) << form;
    EXPECT_EQ(g.transArray[0].a2, 0.7);
    EXPECT_EQ(g.transArray[0].tau1, 0.3);
    EXPECT_EQ(g.transArray[0].noiseVal, 1.0);
    EXPECT_EQ(g.transArray[0].repeatedSignal, curve) << "the graph's curves stay as drawn";
  }
}

TEST(CreateNewImage, ProgressOncePerRowAndNoMessage) {
  Generator g = PreparedGenerator({Record(1, 100, 2)});
  ScopedResponder r;
  MdData md;
  ASSERT_EQ(CreateNewImage(g, md, FormSettings(6), kFormPlain, kRegions, test::DialogReports()),
            Status::kOk);
  EXPECT_TRUE(r->messages().empty());
  ASSERT_EQ(r->progressDialogs().size(), 1u);
  const ProgressRecord& p = r->progressDialogs()[0];
  EXPECT_EQ(p.title, "Creating Image Stack Status");
  EXPECT_EQ(p.label, "Percent Complete");
  EXPECT_EQ(p.cancelLabel, "Cancel");
  EXPECT_EQ(p.percents, (std::vector<int>{0, 16, 33, 50, 66, 83}));
  EXPECT_TRUE(p.discarded);
}

TEST(CreateNewImage, CancelFreesTheStackAndKeepsTheRecords) {
  TransientParams p = Record(1, 0.1, 2.0);
  Generator g = PreparedGenerator({p});
  ScopedResponder r;
  r->cancelProgressAt(1);  // pressed while the first row is generated
  MdData md;
  EXPECT_EQ(CreateNewImage(g, md, FormSettings(5), kFormGradA1A2, kRegions, test::DialogReports()),
            Status::kCancelled);
  EXPECT_EQ(md.data, nullptr);
  EXPECT_EQ(g.transArray[0].a1, 0.1);
  EXPECT_TRUE(r->messages().empty());
  ASSERT_EQ(r->progressDialogs().size(), 1u);
  EXPECT_EQ(r->progressDialogs()[0].percents, std::vector<int>{0});
  EXPECT_TRUE(r->progressDialogs()[0].discarded);
}

// A cancel asked of the sink rather than pressed in its dialog (Ctrl-C on the command line)
// stops the build after the row in progress, as Cancel does.
TEST(CreateNewImage, CancelAskedOfTheSinkStopsTheBuild) {
  Generator g = PreparedGenerator({Record(1, 100, 2)});
  test::CancelAtCall interrupt(2);
  MdData md;
  EXPECT_EQ(CreateNewImage(g, md, FormSettings(6), kFormPlain, kRegions, {nullptr, &interrupt}),
            Status::kCancelled);
  EXPECT_EQ(md.data, nullptr);
  EXPECT_EQ(interrupt.calls(), 2);
}

TEST(CreateNewImage, StackTooLargeSaysHowMuchMemoryItNeeds) {
  TransientParams p = Record(1, 100, 2.0, 1024);
  Generator g = PreparedGenerator({p});
  ImageSettings s = FormSettings(1 << 20);  // 8 PiB of samples
  ScopedResponder r;
  MdData md;
  const int dims[] = {4, 2, 2};
  ASSERT_EQ(SetupNewMdData(kCviDouble, 3, dims, md), Status::kOk);
  EXPECT_EQ(CreateNewImage(g, md, s, kFormPlain, kRegions, test::DialogReports()),
            Status::kNoMemory);
  EXPECT_EQ(md.data, nullptr);
  ASSERT_EQ(r->messages().size(), 1u);
  EXPECT_EQ(r->messages()[0].title, "Error");
  const std::string& text = r->messages()[0].text;
  EXPECT_NE(text.find("1048576 x 1048576 pixels and 1024 time bins"), std::string::npos) << text;
  EXPECT_NE(text.find("8396800.01 GiB (9015995356151816 bytes)"), std::string::npos) << text;
  ASSERT_EQ(r->progressDialogs().size(), 1u);
  EXPECT_TRUE(r->progressDialogs()[0].discarded);
  EXPECT_TRUE(r->progressDialogs()[0].percents.empty()) << "no row was built";
}

TEST(CreateNewImage, BadRequestsChangeNothing) {
  Generator g = PreparedGenerator({Record(1, 100, 2)});
  ScopedResponder r;
  MdData md;
  EXPECT_EQ(CreateNewImage(g, md, FormSettings(4), 0, kRegions, test::DialogReports()),
            Status::kInvalid);
  EXPECT_EQ(CreateNewImage(g, md, FormSettings(4), 7, kRegions, test::DialogReports()),
            Status::kInvalid);
  EXPECT_EQ(CreateNewImage(g, md, FormSettings(0), kFormPlain, kRegions, test::DialogReports()),
            Status::kInvalid);
  EXPECT_EQ(
      CreateNewImage(g, md, FormSettings(4, 7), kFormStriped, kRegions, test::DialogReports()),
      Status::kInvalid);
  const int outOfRange[6] = {6, 1, 2, 3, 4, 5};
  EXPECT_EQ(CreateNewImage(g, md, FormSettings(4), kFormPlain, outOfRange, test::DialogReports()),
            Status::kInvalid);
  // Record 1 has never run through the graph chain: its bins do not match the axis.
  EXPECT_EQ(CreateNewImage(g, md, FormSettings(4), kFormCell, kRegions, test::DialogReports()),
            Status::kInvalid);
  EXPECT_TRUE(r->progressDialogs().empty());
  EXPECT_EQ(md.data, nullptr);
}

TEST(CreateNewImage, FirstStackStartsFromSeedFiveAndTheNextOneContinues) {
  ScopedResponder r;
  std::vector<double> first, second, again;
  {
    Generator g = PreparedGenerator({Record(1, 500, 2)});
    MdData md;
    ASSERT_EQ(CreateNewImage(g, md, FormSettings(3), kFormPlain, kRegions, test::DialogReports()),
              Status::kOk);
    first = StackValues(md);
    ASSERT_EQ(CreateNewImage(g, md, FormSettings(3), kFormPlain, kRegions, test::DialogReports()),
              Status::kOk);
    second = StackValues(md);
  }
  {
    Generator g = PreparedGenerator({Record(1, 500, 2)});
    MdData md;
    ASSERT_EQ(CreateNewImage(g, md, FormSettings(3), kFormPlain, kRegions, test::DialogReports()),
              Status::kOk);
    again = StackValues(md);
  }
  EXPECT_EQ(first, again);
  EXPECT_NE(first, second);
  for (double v : first) EXPECT_EQ(v, std::floor(v)) << "Poisson counts are whole numbers";
  // Pixels share the mean, not the draws.
  EXPECT_FALSE(std::equal(first.begin(), first.begin() + 64, first.begin() + 64));
}

// Each pixel's Gaussian sequence has its own seed: with seeds of 15 bits a fifth of a 128 x 128
// image repeated an earlier pixel bit for bit.
TEST(CreateNewImage, GaussianPixelsNeverRepeatOneAnother) {
  TransientParams p = Record(1, 1000, 2.0, 16);
  p.noiseVal = 0.5;
  Generator g = PreparedGenerator({p});
  ScopedResponder r;
  MdData md;
  ASSERT_EQ(CreateNewImage(g, md, FormSettings(256), kFormPlain, kRegions, test::DialogReports()),
            Status::kOk);
  const std::vector<double> v = StackValues(md);
  ASSERT_EQ(v.size(), 256u * 256u * 16u);
  std::vector<std::vector<double>> pixels;
  for (auto it = v.begin(); it != v.end(); it += 16) pixels.emplace_back(it, it + 16);
  std::sort(pixels.begin(), pixels.end());
  EXPECT_EQ(std::adjacent_find(pixels.begin(), pixels.end()), pixels.end());
}

TEST(CreateNewImage, SinglePixelTakesTheGradientStart) {
  TransientParams p = Record(1, 1000, 2.0);
  p.noiseVal = 0.0;
  ScopedResponder r;
  for (int form : {kFormGradA1A2, kFormGradA1Tau1}) {
    Generator g = PreparedGenerator({p});
    MdData md;
    ASSERT_EQ(CreateNewImage(g, md, FormSettings(1), form, kRegions, test::DialogReports()),
              Status::kOk);
    // a1 = 0: only the background remains, convolved (the kernel is cut at the axis start).
    for (double v : StackValues(md)) EXPECT_NEAR(v, 15.0, 1e-5) << form;
  }
}

// A component whose amplitude is 0 holds no counts, so the truth gives it no lifetime and
// leaves it out of the mean lifetimes and fractions. The Gradient A1/A2 form starts both
// amplitudes at 0: pixel (0, 0) has no component at all, (1, 0) only the first, (0, 1) only
// the second.
TEST(TruthMaps, NoLifetimeForAComponentOfAmplitudeZero) {
  const Generator g = PreparedGenerator({Record(2, 1000, 2.5)});
  const int n = 4;
  std::vector<double> maps;
  ASSERT_EQ(ComputeTruthMaps(g, FormSettings(n), kFormGradA1A2, kRegions, maps), Status::kOk);
  const auto value = [&](const std::string& channel, int x, int y) {
    for (int c = 0; c < kTruthChannels; ++c) {
      if (channel == TruthChannelName(c))
        return maps[static_cast<std::size_t>((c * n + y) * n + x)];
    }
    ADD_FAILURE() << "no channel " << channel;
    return 0.0;
  };
  struct Case {
    int x, y;
    bool first, second;  // which components hold counts
  };
  for (const Case c : {Case{0, 0, false, false}, Case{1, 0, true, false}, Case{0, 1, false, true},
                       Case{2, 3, true, true}}) {
    SCOPED_TRACE(testing::Message() << "pixel " << c.x << "," << c.y);
    EXPECT_EQ(value("a1", c.x, c.y) > 0.0, c.first);
    EXPECT_EQ(value("a2", c.x, c.y) > 0.0, c.second);
    EXPECT_EQ(value("tau1", c.x, c.y), c.first ? 2.5 : 0.0);
    EXPECT_EQ(value("tau2", c.x, c.y), c.second ? 0.7 : 0.0);
    const double tauAmp = value("tau_amp", c.x, c.y), f1 = value("f1", c.x, c.y);
    if (!c.first && !c.second) {
      EXPECT_TRUE(std::isnan(tauAmp));
      EXPECT_TRUE(std::isnan(f1));
    } else if (c.first != c.second) {
      EXPECT_DOUBLE_EQ(tauAmp, c.first ? 2.5 : 0.7);
      EXPECT_EQ(f1, c.first ? 1.0 : 0.0);
    }
  }
}

}  // namespace
}  // namespace morvane
