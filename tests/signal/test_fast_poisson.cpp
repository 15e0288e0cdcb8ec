// The fast engine's Poisson samplers against the exact distribution, and its streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "chain_fixture.h"
#include "signal/counter_stream.h"
#include "signal/fast_noise.h"
#include "signal/fast_poisson.h"
#include "signal/split_poisson.h"
#include "signal/stream_batch.h"

namespace morvane {
namespace {

// ln P(X = k), computed independently of the code under test in extended precision.
long double ExactLogPmf(long double k, long double mean) {
  return k * std::log(mean) - mean - std::lgamma(k + 1.0L);
}

// Pearson's chi-square of `samples` against Poisson(mean), over at most about 64 cells of
// consecutive values (the tails lumped into the outermost cells), and the z-scores of the
// sample's mean and variance (both equal to the Poisson mean).
struct Fit {
  double chiSquare = 0.0;
  int cells = 0;
  double meanZ = 0.0, varianceZ = 0.0;
};

Fit Check(const std::vector<double>& samples, double mean) {
  const double n = static_cast<double>(samples.size());
  const long double sd = std::sqrt(static_cast<long double>(mean));
  const long double lo = std::max(0.0L, std::floor(mean - 12.0L * sd - 20.0L));
  const long double hi = std::ceil(mean + 12.0L * sd + 20.0L);
  std::vector<long double> upper, expected;  // upper[i]: the largest value of cell i
  long double acc = 0.0L;
  for (long double k = lo; k <= hi; k += 1.0L) {
    acc += std::exp(ExactLogPmf(k, mean));
    if (acc * 64.0L >= 1.0L) {
      upper.push_back(k);
      expected.push_back(acc);
      acc = 0.0L;
    }
  }
  // The remainder (the last partial cell and the tails beyond 12 sd) joins the last cell;
  // values outside [lo, hi] count in the outermost cells.
  long double total = 0.0L;
  for (const long double e : expected) total += e;
  expected.back() += 1.0L - total;
  upper.back() = INFINITY;
  std::vector<double> observed(expected.size(), 0.0);
  double sum = 0.0;
  for (const double x : samples) {
    const auto it = std::lower_bound(upper.begin(), upper.end(), static_cast<long double>(x));
    observed[static_cast<std::size_t>(it - upper.begin())] += 1.0;
    sum += x;
  }
  Fit f;
  f.cells = static_cast<int>(expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const double e = static_cast<double>(expected[i]) * n;
    f.chiSquare += (observed[i] - e) * (observed[i] - e) / e;
  }
  const double m = sum / n;
  double sq = 0.0;
  for (const double x : samples) sq += (x - m) * (x - m);
  const double var = sq / (n - 1.0);
  f.meanZ = (m - mean) / std::sqrt(mean / n);
  // The variance of a Poisson sample's variance: (mean + 2 mean^2) / n.
  f.varianceZ = (var - mean) / std::sqrt((mean + 2.0 * mean * mean) / n);
  return f;
}

// The chi-square value a correct sampler exceeds with probability 1e-6 (Wilson-Hilferty).
double Critical(int cells) {
  const double df = cells > 1 ? cells - 1 : 1;
  const double z = 4.753;
  const double a = 2.0 / (9.0 * df);
  return df * std::pow(1.0 - a + z * std::sqrt(a), 3.0);
}

// The moments' z-scores must stay inside this (a correct sampler leaves it with probability
// about 7e-6; with 1e6 samples a 1 % error in the variance gives z of about 7).
constexpr double kMomentZ = 4.5;

bool Passes(const Fit& f) {
  return f.chiSquare < Critical(f.cells) && std::fabs(f.meanZ) < kMomentZ &&
         std::fabs(f.varianceZ) < kMomentZ;
}

enum class Path { kTable, kSampler, kSplit };

// n deviates of `mean`, one per pixel, by the shared-mean table, the per-sample sampler or the
// split tables.
std::vector<double> Draw(Path path, double mean, std::size_t n, std::uint32_t seed) {
  const StreamKey key{seed, StreamDomain::kImageStack};
  std::vector<double> out(n);
  PoissonTable table;
  table.Build(mean);
  static const SplitPoissonSampler split;
  for (std::size_t i = 0; i < n; ++i) {
    const SampleSite site{key, i, 3};
    if (path == Path::kSplit) {
      out[i] = split.Draw(mean, site, DrawBlock(key, i, 3, DrawKind::kSampler, 0));
    } else if (path == Path::kTable && table.HasTable()) {
      out[i] = table.Draw(DrawBlock(key, i, 0, DrawKind::kTable, 0)[3], site);
    } else {
      out[i] = PoissonSample(mean, site);
    }
  }
  return out;
}

// Samples enough for a 1 % error in the mean to stand out down to a mean of 0.5 (below
// that it would take some 1e9 samples), and in the variance at every mean.
constexpr std::size_t kSamples = 1000000;

// 37.6 and 1234.567 take all three parts of a split; 16383.9 the largest coarse table.
const double kMeans[] = {1e-3, 0.5, 5.0,      9.99,    10.0, 11.9, 12.0,
                         37.6, 100, 1234.567, 16383.9, 1e4,  1e6,  1e9};

const char* Name(Path p) {
  return p == Path::kTable ? "table" : p == Path::kSampler ? "sampler" : "split tables";
}

// For each mean: the correct sampler fits, while the same check fails a sampler of
// 1.01 x mean and the samples spread 1 % wider in variance (where the sample size can see
// it).
void FitsAndSeesOnePercent(Path path) {
  for (const double mean : kMeans) {
    SCOPED_TRACE(testing::Message() << "mean " << mean << " path " << Name(path));
    const std::vector<double> x = Draw(path, mean, kSamples, 11);
    for (const double v : x) ASSERT_TRUE(v >= 0.0 && v == std::floor(v)) << v;
    const Fit fit = Check(x, mean);
    EXPECT_TRUE(Passes(fit)) << "chi2 " << fit.chiSquare << " of " << fit.cells << " cells, z mean "
                             << fit.meanZ << ", z var " << fit.varianceZ;
    if (mean < 0.5) continue;
    const Fit shifted = Check(Draw(path, 1.01 * mean, kSamples, 12), mean);
    EXPECT_FALSE(Passes(shifted)) << "mean +1 %: chi2 " << shifted.chiSquare;
    // Widening by rounding moves a value only when its deviation is some 200 units: it takes
    // a standard deviation of 100 or more.
    if (mean < 1e4) continue;
    std::vector<double> wide = x;
    for (double& v : wide) v = std::round(mean + (v - mean) * std::sqrt(1.01));
    EXPECT_FALSE(Passes(Check(wide, mean))) << "variance +1 %";
  }
}

TEST(FastPoisson, TablePathFitsTheExactDistribution) {
  FitsAndSeesOnePercent(Path::kTable);
}

TEST(FastPoisson, SamplerPathFitsTheExactDistribution) {
  FitsAndSeesOnePercent(Path::kSampler);
}

TEST(FastPoisson, SplitTablesFitTheExactDistribution) {
  FitsAndSeesOnePercent(Path::kSplit);
}

// Eight lanes at once give what Draw gives lane by lane, also for the means beyond the tables.
TEST(FastPoisson, SplitLanesEqualOneByOne) {
  const SplitPoissonSampler split;
  const StreamKey key{9, StreamDomain::kImageStack};
  const double means[] = {0.0,   -2.0, std::nan(""), 0.1, 15.99,    16.0,   37.6,
                          999.5, 1e4,  16383.99,     2e4, INFINITY, 1e-300, 3.0};
  const std::size_t n = sizeof means / sizeof means[0];
  for (std::size_t first = 0; first + kBatchLanes <= n; first += 3) {
    StreamBatch batch;
    DrawBinBlocks8(key, 77, static_cast<std::uint32_t>(first), DrawKind::kSampler, 0, batch);
    double out[kBatchLanes];
    split.DrawLanes(means + first, kBatchLanes, {key, 77, static_cast<std::uint32_t>(first)}, batch,
                    out);
    for (std::size_t l = 0; l < kBatchLanes; ++l) {
      const SampleSite site{key, 77, static_cast<std::uint32_t>(first + l)};
      const double one = split.Draw(means[first + l], site, BlockOf(batch, static_cast<int>(l)));
      EXPECT_TRUE(out[l] == one || (std::isnan(out[l]) && std::isnan(one)))
          << "mean " << means[first + l] << ": " << out[l] << " against " << one;
    }
  }
}

// Means from kMaxTableMean on leave the tables for PoissonSample, which retries a rejected
// candidate from further blocks of its own bin. Eight lanes at once must give every lane the
// draws of its own bin, also on a retry: the same deviates as one draw at a time from the
// lane's own first block.
TEST(FastPoisson, SplitLanesRetryEachFromItsOwnStream) {
  const SplitPoissonSampler split;
  const StreamKey key{31, StreamDomain::kImageStack};
  constexpr std::uint64_t kPixel = 5;
  std::size_t retriedElsewhere = 0;
  for (std::uint32_t first = 0; first < 800; first += kBatchLanes) {
    double means[kBatchLanes];
    for (std::size_t l = 0; l < kBatchLanes; ++l) {
      // 2e4 .. 1e6, log-spaced over the lanes and batches.
      means[l] = 2e4 * std::pow(50.0, static_cast<double>((first + l) % 97) / 96.0);
    }
    StreamBatch batch;
    DrawBinBlocks8(key, kPixel, first, DrawKind::kSampler, 0, batch);
    double out[kBatchLanes];
    split.DrawLanes(means, kBatchLanes, {key, kPixel, first}, batch, out);
    for (std::size_t l = 0; l < kBatchLanes; ++l) {
      const auto bin = first + static_cast<std::uint32_t>(l);
      const SampleSite site{key, kPixel, bin};
      const StreamBlock own = DrawBlock(key, kPixel, bin, DrawKind::kSampler, 0);
      ASSERT_EQ(out[l], split.Draw(means[l], site, own)) << "mean " << means[l] << " bin " << bin;
      // A draw that needed a retry comes out otherwise from another bin's later blocks.
      const SampleSite neighbour{key, kPixel, bin ^ 1u};
      if (PoissonSample(means[l], neighbour, own) != out[l]) ++retriedElsewhere;
    }
  }
  // About one draw in ten is retried: the comparison above covered retries.
  EXPECT_GT(retriedElsewhere, 20u);
}

// Below the rejection threshold (a mean of 10) a per-sample deviate is the plain sequential
// inversion of the uniform from words 0 and 1 of its first block, bit for bit.
TEST(FastPoisson, SmallMeansAreTheSequentialInversion) {
  // The textbook search, written out here: the smallest k whose cumulative probability
  // reaches u.
  const auto plain = [](double mean, double u) {
    double p = std::exp(-mean), cdf = p, k = 0.0;
    while (u > cdf && k < 200.0) {
      k += 1.0;
      p *= mean / k;
      cdf += p;
    }
    return k;
  };
  const StreamKey key{17, StreamDomain::kImageStack};
  std::size_t checked = 0;
  for (const double mean : {1e-6, 0.3, 1.0, 2.5, 4.75, 7.0, 8.5, 9.25, 9.999999}) {
    for (std::uint64_t pixel = 0; pixel < 2000; ++pixel) {
      const SampleSite site{key, pixel, 4};
      const StreamBlock b = DrawBlock(key, pixel, 4, DrawKind::kSampler, 0);
      ASSERT_EQ(PoissonSample(mean, site), plain(mean, Uniform53(b[0], b[1])))
          << "mean " << mean << " pixel " << pixel;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 18000u);
}

// Below kFineStep a mean is all remainder, decided by bounds on e^-r where they can: the
// deviate is the sequential search's for every uniform, also those closest to where the
// search changes its answer.
TEST(FastPoisson, SplitRemainderDecidesAsTheSearch) {
  const SplitPoissonSampler split;
  const SampleSite site{{1, StreamDomain::kImageStack}, 0, 0};
  // The block whose words 2 and 3 give the uniform nearest u.
  const auto blockFor = [](double u) {
    const auto m = static_cast<std::uint64_t>(u * 0x1p53);
    return StreamBlock{0, 0, static_cast<std::uint32_t>(m >> 21),
                       static_cast<std::uint32_t>((m & 0x1fffff) << 11)};
  };
  int checked = 0;
  for (const double r : {1e-9, 0.01, 0.1, 0.2, 0.2499}) {
    std::vector<double> us;
    for (int i = 1; i < 2000; ++i) us.push_back(i / 2000.0);
    const double p0 = std::exp(-r), p1 = p0 * (1.0 + r), p2 = p1 + p0 * r * r / 2.0;
    for (const double edge : {p0, p1, p2}) {
      for (const double d : {-1e-12, -1e-14, -3e-16, 0.0, 3e-16, 1e-14, 1e-12}) {
        if (edge + d > 0.0 && edge + d < 1.0) us.push_back(edge + d);
      }
    }
    for (const double target : us) {
      const StreamBlock b = blockFor(target);
      const double u = Uniform53(b[2], b[3]);
      ASSERT_EQ(split.Draw(r, site, b), SequentialInversion(r, u)) << "r " << r << " u " << u;
      ++checked;
    }
  }
  EXPECT_GT(checked, 10000);
}

TEST(FastPoisson, LogPmfHoldsItsDigitsFarFromZero) {
  // Values whose three terms are each some 1e10 where the result is of order 10.
  const std::pair<double, double> cases[] = {{1e9, 1e9},   {1e9 + 30000.0, 1e9}, {20.0, 12.5},
                                             {15.0, 15.0}, {3.0, 0.5},           {1e4, 9900.0}};
  for (const auto& [k, mean] : cases) {
    const double exact = static_cast<double>(ExactLogPmf(k, mean));
    EXPECT_NEAR(LogPoissonPmf(k, mean), exact,
                1e-12 * std::max(1.0, std::fabs(exact)) + (mean > 1e8 ? 1e-7 : 0.0))
        << k << " " << mean;
  }
}

TEST(FastPoisson, DegenerateMeans) {
  const SampleSite site{{1, StreamDomain::kImageStack}, 0, 0};
  EXPECT_EQ(PoissonSample(0.0, site), 0.0);
  EXPECT_EQ(PoissonSample(-3.0, site), 0.0);
  EXPECT_EQ(PoissonSample(std::nan(""), site), 0.0);
  EXPECT_EQ(PoissonSample(INFINITY, site), INFINITY);
  const SplitPoissonSampler split;
  const StreamBlock block{0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
  EXPECT_EQ(split.Draw(0.0, site, block), 0.0);
  EXPECT_EQ(split.Draw(-3.0, site, block), 0.0);
  EXPECT_EQ(split.Draw(std::nan(""), site, block), 0.0);
  EXPECT_EQ(split.Draw(INFINITY, site, block), INFINITY);
  PoissonTable zero;
  zero.Build(0.0);
  ASSERT_TRUE(zero.HasTable());
  EXPECT_EQ(zero.Draw(0xffffffffu, site), 0.0);
  EXPECT_EQ(zero.Draw(0u, site), 0.0);
  PoissonTable huge;
  huge.Build(1e7);
  EXPECT_FALSE(huge.HasTable());
}

// The two ends of the uniform: the smallest and largest words land on the extreme values
// the table holds, and never beyond it.
TEST(FastPoisson, TableExtremesStayInside) {
  const SampleSite site{{1, StreamDomain::kImageStack}, 0, 0};
  for (const double mean : {0.5, 12.0, 1e4}) {
    PoissonTable t;
    t.Build(mean);
    const double lowest = t.Draw(0u, site), highest = t.Draw(0xffffffffu, site);
    EXPECT_GE(lowest, 0.0);
    EXPECT_LE(lowest, mean);
    EXPECT_GE(highest, mean);
    EXPECT_LT(highest, mean + 20.0 * std::sqrt(mean) + 40.0);
  }
}

TEST(CounterStreams, NoTwoPixelsShareAStream) {
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  const StreamKey key{5, StreamDomain::kImageStack};
  auto insert = [&](std::uint64_t pixel) {
    const StreamBlock b = DrawBlock(key, pixel, 0, DrawKind::kTable, 0);
    return seen.insert({(std::uint64_t{b[0]} << 32) | b[1], (std::uint64_t{b[2]} << 32) | b[3]})
        .second;
  };
  for (std::uint64_t p = 0; p < 200000; ++p) ASSERT_TRUE(insert(p)) << p;
  // The high word of the pixel index counts too.
  for (const std::uint64_t p : {std::uint64_t{1} << 32, (std::uint64_t{1} << 32) + 1}) {
    EXPECT_TRUE(insert(p)) << p;
  }
  // Other seeds, domains, bins and kinds give other blocks.
  EXPECT_NE(DrawBlock(key, 7, 0, DrawKind::kTable, 0),
            DrawBlock({6, StreamDomain::kImageStack}, 7, 0, DrawKind::kTable, 0));
  EXPECT_NE(DrawBlock(key, 7, 0, DrawKind::kTable, 0),
            DrawBlock({5, StreamDomain::kCurve}, 7, 0, DrawKind::kTable, 0));
  EXPECT_NE(DrawBlock(key, 7, 0, DrawKind::kTable, 0), DrawBlock(key, 7, 1, DrawKind::kTable, 0));
  EXPECT_NE(DrawBlock(key, 7, 0, DrawKind::kTable, 0), DrawBlock(key, 7, 0, DrawKind::kSampler, 0));
}

// Eight pixels' blocks computed side by side are the blocks of each pixel alone, also where
// the pixel index carries into its high word and for every kind of draw.
TEST(CounterStreams, BatchesMatchOneByOne) {
  struct Case {
    StreamKey key;
    std::uint64_t firstPixel;
    std::uint32_t bin;
    DrawKind kind;
    std::uint32_t draw;
  };
  const Case cases[] = {
      {{5, StreamDomain::kImageStack}, 0, 0, DrawKind::kTable, 0},
      {{0xffffffffu, StreamDomain::kCurve}, 1000, 255, DrawKind::kTable, 0},
      {{77, StreamDomain::kImageStack}, (std::uint64_t{1} << 32) - 3, 9, DrawKind::kGauss, 0},
      {{2147483646u, StreamDomain::kImageStack},
       123456789012345,
       1u << 20,
       DrawKind::kSampler,
       kMaxDraws - 1},
      {{1, StreamDomain::kImageStack}, 65528, 3, DrawKind::kRefine, 17},
      {{9, StreamDomain::kCurve}, 3, 0xfffffffcu, DrawKind::kSampler, 0},
  };
  for (const Case& c : cases) {
    StreamBatch batch;
    DrawBlocks8(c.key, c.firstPixel, c.bin, c.kind, c.draw, batch);
    for (int lane = 0; lane < kBatchLanes; ++lane) {
      const StreamBlock one =
          DrawBlock(c.key, c.firstPixel + static_cast<std::uint64_t>(lane), c.bin, c.kind, c.draw);
      for (std::size_t w = 0; w < 4; ++w) {
        EXPECT_EQ(batch.words[w][lane], one[w]) << "pixel " << c.firstPixel << " lane " << lane;
      }
    }
    // Eight bins of one pixel (bins wrap past 2^32 - 1).
    DrawBinBlocks8(c.key, c.firstPixel, c.bin, c.kind, c.draw, batch);
    for (int lane = 0; lane < kBatchLanes; ++lane) {
      EXPECT_EQ(
          BlockOf(batch, lane),
          DrawBlock(c.key, c.firstPixel, c.bin + static_cast<std::uint32_t>(lane), c.kind, c.draw))
          << "bin " << c.bin << " lane " << lane;
    }
    // Sixteen bins in two batches computed together.
    StreamBatch two[2];
    DrawBinBlocks16(c.key, c.firstPixel, c.bin, c.kind, c.draw, two);
    for (std::uint32_t bin = 0; bin < 2 * kBatchLanes; ++bin) {
      EXPECT_EQ(BlockOf(two[bin / kBatchLanes], static_cast<int>(bin % kBatchLanes)),
                DrawBlock(c.key, c.firstPixel, c.bin + bin, c.kind, c.draw))
          << "bin " << c.bin << " + " << bin;
    }
  }
}

// Gaussian mode: mean kept, variance (noise x sqrt(mean))^2, neighbouring bins independent;
// the rule's edges.
TEST(FastNoise, GaussianModeHasTheReferenceSpread) {
  const double mean = 400.0, noise = 0.7;
  std::vector<double> window(100000, mean);
  AddFastNoise(window, noise, {9, StreamDomain::kImageStack}, 3);
  double sum = 0.0, sq = 0.0;
  for (const double v : window) sum += v;
  const double m = sum / static_cast<double>(window.size());
  for (const double v : window) sq += (v - m) * (v - m);
  const double var = sq / static_cast<double>(window.size() - 1);
  const double expectedVar = noise * noise * mean;
  EXPECT_NEAR(m, mean, 5.0 * std::sqrt(expectedVar / 1e5));
  EXPECT_NEAR(var, expectedVar, 5.0 * expectedVar * std::sqrt(2.0 / 1e5));

  // Bins 2k and 2k + 1 share a block (both halves of one Box-Muller pair) but must be
  // independent: their correlation over n = 50000 pairs has a standard deviation of
  // 1 / sqrt(n) = 0.0045 when they are, so 5 of those (0.022) bounds it, failing a correct
  // stream with probability 6e-7; one z for both bins gives 1.
  double pairSum = 0.0;
  for (std::size_t k = 0; k + 1 < window.size(); k += 2) {
    pairSum += (window[k] - m) * (window[k + 1] - m);
  }
  const double pairs = static_cast<double>(window.size() / 2);
  EXPECT_NEAR(pairSum / pairs / var, 0.0, 5.0 / std::sqrt(pairs));

  EXPECT_EQ(GaussianNoisy(-1e-17, 0.5, 2.0), 0.0);
  EXPECT_EQ(GaussianNoisy(7.25, 0.0, 3.0), 7.25);
  EXPECT_EQ(GaussianNoisy(7.25, -1.0, 3.0), 7.25);
  EXPECT_EQ(GaussianNoisy(4.0, 1.5, -2.0), 0.0);  // 4 - 1.5 * 2 * 2 clips at 0
  EXPECT_EQ(GaussianNoisy(4.0, 0.5, 1.0), 5.0);
}

// The curve's two noisy columns draw from streams of their own: their noise, scaled to unit
// variance, is uncorrelated. Over n = 2048 bins a correlation beyond 5 / sqrt(n) = 0.11 happens
// by chance with probability 6e-7; one stream for both columns gives about 1.
TEST(FastNoise, CurveColumnsDrawFromStreamsOfTheirOwn) {
  for (const double noise : {0.5, 1.0}) {
    SCOPED_TRACE(testing::Message() << "noise " << noise);
    Generator g;
    g.transArray[0] = test::DefaultRecord(2048);
    g.transArray[0].noiseVal = noise;
    Generator noiseFree = g;
    test::RunNoiseFreeSteps(noiseFree, 0);
    RunGraphChainFast(g, 0, 123);
    const TransientParams& before = noiseFree.transArray[0];
    const TransientParams& after = g.transArray[0];
    const auto scaled = [noise](std::span<const double> mean, std::span<const double> noisy) {
      std::vector<double> z(mean.size());
      for (std::size_t i = 0; i < z.size(); ++i) {
        z[i] = (noisy[i] - mean[i]) / (noise * std::sqrt(mean[i]));
      }
      return z;
    };
    const std::vector<double> a =
        scaled(before.convolvedSignalOffset(), after.convolvedSignalOffset());
    const std::vector<double> b =
        scaled(before.repeatedSignalOffset(), after.repeatedSignalOffset());
    ASSERT_EQ(a.size(), 2048u);
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
      ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
    EXPECT_NEAR(ab / std::sqrt(aa * bb), 0.0, 5.0 / std::sqrt(2048.0));
    EXPECT_GT(aa, 0.5 * 2048.0) << "the columns are noisy";
  }
}

}  // namespace
}  // namespace morvane
