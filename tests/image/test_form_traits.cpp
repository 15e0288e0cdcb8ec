// The form and sample-type tables against the code that uses them: the stack builders and the
// truth maps put every pixel in the same region with the same gradient values, and each
// sample type's row agrees with the writers' own sizes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/create_image.h"
#include "image/fast_stack.h"
#include "image/pixel_rules.h"
#include "image/sample_types.h"
#include "image/truth_maps.h"
#include "image_fixture.h"
#include "platform/responder.h"
#include "signal/noise_kind.h"

namespace morvane {
namespace {

using test::FormRecord;
using test::FormSettings;
using test::kRegions;

struct Case {
  const char* name;
  int form;
  std::vector<TransientParams> records;
  ImageSettings settings;
};

// Noise-free records whose regions differ in every window sum, so a pixel given another
// region's record shows in its counts.
std::vector<Case> Cases() {
  std::vector<Case> c;
  c.push_back({"plain", kFormPlain, {FormRecord(1, 1000, 2.5, 32)}, FormSettings(6)});
  c.push_back({"grad-a1a2", kFormGradA1A2, {FormRecord(2, 1000, 2.5, 32)}, FormSettings(6)});
  ImageSettings cell = FormSettings(10);
  cell.oc_startX = 10, cell.oc_endX = 70, cell.oc_startY = 30, cell.oc_endY = 90;
  cell.n_startX = 40, cell.n_endX = 60, cell.n_startY = 50, cell.n_endY = 80;
  c.push_back(
      {"cell",
       kFormCell,
       {FormRecord(1, 10, 2.5, 32), FormRecord(1, 800, 1.5, 32), FormRecord(1, 400, 3.0, 32)},
       cell});
  c.push_back({"grad-a1noise", kFormGradA1Noise, {FormRecord(1, 700, 2.0, 32)}, FormSettings(6)});
  c.push_back({"grad-a1tau1", kFormGradA1Tau1, {FormRecord(1, 1000, 2.0, 32)}, FormSettings(6)});
  std::vector<TransientParams> stripes;
  for (int k = 0; k < 5; ++k) stripes.push_back(FormRecord(1, 100.0 * (k + 1), 1.0 + k, 32));
  c.push_back({"striped vertical", kFormStriped, stripes, FormSettings(11, 4, 0)});
  c.push_back({"striped horizontal", kFormStriped, stripes, FormSettings(7, 5, 1)});
  for (Case& k : c) {
    for (TransientParams& r : k.records) r.noiseVal = 0.0;
  }
  return c;
}

// Every pixel's window sum in both engines' stacks equals the counts its truth maps give it.
TEST(FormTraits, StacksAndTruthMapsGiveEveryPixelTheSameParameters) {
  for (const Case& c : Cases()) {
    for (const bool fast : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fast ? " fast" : " reference"));
      Generator g = test::PreparedGenerator(c.records);
      std::vector<double> truth;
      ASSERT_EQ(ComputeTruthMaps(g, c.settings, c.form, kRegions, truth), Status::kOk);
      MdData md;
      {
        ScopedResponder r;
        const Status built =
            fast ? CreateNewImageFast(g, md, c.settings, c.form, kRegions, NoiseEngineSettings{})
                 : CreateNewImage(g, md, c.settings, c.form, kRegions);
        ASSERT_EQ(built, Status::kOk);
      }
      const int n = c.settings.imageSize;
      const auto plane = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
      const auto t = static_cast<std::size_t>(c.records[0].nSamples);
      const auto* samples = static_cast<const double*>(md.data);
      int differing = 0;
      for (std::size_t pixel = 0; pixel < plane; ++pixel) {
        double sum = 0.0;
        for (std::size_t b = 0; b < t; ++b) sum += samples[pixel * t + b];
        const double counts = truth[kTruthCountsChannel * plane + pixel];
        if (!(std::fabs(sum - counts) <= 1e-9 * std::fabs(counts))) ++differing;
      }
      EXPECT_EQ(differing, 0);
      ReleaseMdData(md);
    }
  }
}

// Each sample type's bytes are what the ICS writer's element code and the OME-TIFF writer's
// type say; names and codes lead back to their row.
TEST(SampleTypes, RowsAgreeWithTheWritersAndTheirNames) {
  for (const SampleTypeTraits& t : kSampleTypeTable) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(static_cast<int>(t.bytes), getPixelSizeForCviDatatype(t.platformCode));
    EXPECT_EQ(static_cast<int>(t.bytes), ome::BytesPerSample(t.omeType));
    SampleType parsed = t.type == SampleType::kReal64 ? SampleType::kUint16 : SampleType::kReal64;
    ASSERT_TRUE(ParseSampleTypeName(t.name, parsed));
    EXPECT_EQ(parsed, t.type);
    EXPECT_EQ(&TraitsOf(t.type), &t);
    EXPECT_EQ(SampleTypeOfCode(t.platformCode), &t);
  }
  EXPECT_EQ(SampleTypeOfCode(kCviChar), nullptr);
}

TEST(NoiseKind, PoissonAndEngineNames) {
  EXPECT_TRUE(IsPoisson(1.0));
  EXPECT_FALSE(IsPoisson(std::nextafter(1.0, 2.0)));
  EXPECT_FALSE(IsPoisson(0.0));
  for (const NoiseEngine e : {NoiseEngine::kReference, NoiseEngine::kFast}) {
    NoiseEngine parsed = e == NoiseEngine::kFast ? NoiseEngine::kReference : NoiseEngine::kFast;
    ASSERT_TRUE(ParseNoiseEngine(NoiseEngineName(e), parsed));
    EXPECT_EQ(parsed, e);
  }
  EXPECT_STREQ(NoiseEngineName(NoiseEngine::kReference), "reference");
  EXPECT_STREQ(NoiseEngineName(NoiseEngine::kFast), "fast");
  // Files and options spell the names exactly.
  for (const char* other : {"Fast", "fast ", "", "ref"}) {
    NoiseEngine e = NoiseEngine::kFast;
    EXPECT_FALSE(ParseNoiseEngine(other, e)) << other;
    EXPECT_EQ(e, NoiseEngine::kFast);
  }
}

}  // namespace
}  // namespace morvane
