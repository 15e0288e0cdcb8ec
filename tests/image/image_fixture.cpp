/*
 * Test helpers that build transient records, image settings, per-pixel region maps and a reference
 * pixel stack. FormRecord layers fixed higher-order terms over ImageRecord, which changes only the
 * sample count of DefaultRecord. PreparedGenerator loads records into a seeded Generator and runs
 * the graph chain on each. ReferenceStack walks pixels row by row, rewriting region 0's record for
 * each pixel, generating a transient for that pixel's region and copying its samples; CellMap or
 * StripeMap decide which record each pixel uses.
 */
#include "image_fixture.h"

#include <cstddef>

#include "chain_fixture.h"
#include "image/pixel_rules.h"

namespace morvane::test {

TransientParams ImageRecord(int nSamples) {
  TransientParams p = DefaultRecord();
  p.nSamples = nSamples;
  return p;
}

TransientParams FormRecord(int order, double a1, double tau1, int nSamples) {
  TransientParams p = ImageRecord(nSamples);
  p.exponOrder = order;
  p.a1 = a1;
  p.tau1 = tau1;
  p.a2 = 300.0, p.tau2 = 0.7;
  p.a3 = 120.0, p.tau3 = 4.0;
  p.a4 = 55.5, p.tau4 = 0.3;
  p.a5 = 20.0, p.tau5 = 6.5;
  return p;
}

ImageSettings FormSettings(int n, int stripes, int horizontal) {
  ImageSettings s;
  s.imageSize = n;
  s.nStripes = stripes;
  s.stripesHorizontal = horizontal;
  return s;
}

Generator PreparedGenerator(const std::vector<TransientParams>& records) {
  Generator g;
  // Fixed seed 77 makes generated noise repeat across runs.
  g.rng.srand(77);
  for (std::size_t i = 0; i < records.size(); ++i) g.transArray[i] = records[i];
  // Runs the chain from the highest index down to record 0.
  for (std::size_t i = records.size(); i-- > 0;) RunGraphChain(g, static_cast<int>(i));
  return g;
}

// Pixels inside the outer square on both axes get 1, and nucleus pixels get 2, which overrides 1;
// others stay 0. With outer 1..3 and nucleus 2..3, (1,1) is 1, (2,2) is 2 and (0,0) is 0.
std::vector<int> CellMap(int n, int outerLo, int outerHi, int nucleusLo, int nucleusHi) {
  std::vector<int> map(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
  const auto in = [](int v, int lo, int hi) { return lo <= v && v < hi; };
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      int& r = map[static_cast<std::size_t>(y * n + x)];
      if (in(x, outerLo, outerHi) && in(y, outerLo, outerHi)) r = 1;
      if (in(x, nucleusLo, nucleusHi) && in(y, nucleusLo, nucleusHi)) r = 2;
    }
  }
  return map;
}

// Each pixel takes the last index whose start is at or below its row (horizontal) or column. With
// starts {0,3,6}, position 4 gives stripe 1; positions before every start give 0.
std::vector<int> StripeMap(int n, const std::vector<int>& firstOfStripe, bool horizontal) {
  std::vector<int> map(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int pos = horizontal ? y : x;
      int stripe = 0;
      for (std::size_t m = 0; m < firstOfStripe.size(); ++m) {
        if (firstOfStripe[m] <= pos) stripe = static_cast<int>(m);
      }
      map[static_cast<std::size_t>(y * n + x)] = stripe;
    }
  }
  return map;
}

std::vector<double> ReferenceStack(Generator& g, const ImageSettings& s, int form,
                                   const int regionIndex[6], const std::vector<int>& regionMap) {
  const int n = s.imageSize;
  TransientParams& r0 = g.transArray[static_cast<std::size_t>(regionIndex[0])];
  const std::size_t t = static_cast<std::size_t>(r0.nSamples);
  const double a1 = r0.a1, a2 = r0.a2, noise = r0.noiseVal, tau1 = r0.tau1;
  const float P = static_cast<float>(a1);
  const float Q = static_cast<float>(form == kFormGradA1A2      ? a2
                                     : form == kFormGradA1Noise ? noise
                                                                : tau1);
  const std::size_t pixels = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  // A map of the wrong size yields an empty stack; an empty map sends every pixel to
  // regionIndex[0].
  if (!regionMap.empty() && regionMap.size() != pixels) return {};
  std::vector<double> stack(t * pixels);
  double* out = stack.data();
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int region = regionMap.empty() ? 0 : regionMap[static_cast<std::size_t>(y * n + x)];
      switch (form) {
        case kFormGradA1A2:
          // Ramps from 0 at x=0 up to P*(n-1)/n, so with n=4 and P=100, x=3 gives 75.
          r0.a1 = x * (static_cast<double>(P) / n);
          r0.a2 = y * (static_cast<double>(Q) / n);
          break;
        case kFormGradA1Noise:
          r0.a1 = x * (static_cast<double>(P) / n);
          r0.noiseVal = y * (static_cast<double>(Q) / n);
          break;
        case kFormGradA1Tau1: {
          float tau = static_cast<float>(y * (static_cast<double>(Q) / n));
          // Clamps the ramp so row 0 never gets a zero time constant.
          if (0.02 > tau) tau = static_cast<float>(0.02);
          r0.a1 = x * (static_cast<double>(P) / n);
          r0.tau1 = tau;
          break;
        }
        default:
          break;
      }
      // Only record r0 is rewritten, so other regions keep their own fixed parameters.
      const int record = regionIndex[region];
      createNewImageTransient(g, record);
      const auto window = g.transArray[static_cast<std::size_t>(record)].repeatedSignalOffset();
      // Copies t samples of the freshly generated window into this pixel's slot.
      for (std::size_t i = 0; i < t; ++i) *out++ = window[i];
    }
  }
  // Restores r0 so later calls start from the original values.
  r0.a1 = a1;
  r0.a2 = a2;
  r0.noiseVal = noise;
  r0.tau1 = tau1;
  return stack;
}

KeyValues Pairs(const std::vector<HistoryLine>& lines) {
  KeyValues kv;
  // Keeps the order of the history lines, duplicates included.
  for (const HistoryLine& l : lines) kv.emplace_back(l.key, l.value);
  return kv;
}

}  // namespace morvane::test
