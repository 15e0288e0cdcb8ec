#include "image/fast_stack.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "image/create_image.h"
#include "image/parallel_rows.h"
#include "image/pixel_rules.h"
#include "signal/convolution.h"
#include "signal/fast_poisson.h"
#include "signal/image_chain.h"
#include "signal/noise_kind.h"
#include "signal/split_poisson.h"
#include "signal/stream_batch.h"

namespace morvane {
namespace {

// Tables of all regions and bins together stay within this many bytes (by an estimate made
// from the means alone, so the choice never depends on the threads); bins past it draw each
// sample by PoissonSample.
constexpr double kTableBudgetBytes = 48.0 * 1024 * 1024;
// Pixels whose shared-mean draws are interleaved bin by bin: their outputs and the four
// tables in use stay in the first cache levels.
constexpr int kTilePixels = 32;
// Bins served by one table block (one word each).
constexpr std::size_t kBinsPerBlock = 4;

double EstimatedTableBytes(double mean) {
  if (!(mean > 0.0)) return 128.0;
  return 16.0 * (22.0 * std::sqrt(mean) + 64.0) + 128.0;
}

// One region of the Plain, Cell and Striped forms: its noise-free window, its noise and,
// with Poisson noise, one table per bin.
struct Region {
  std::vector<double> window;
  double noiseVal = 0.0;
  std::vector<PoissonTable> tables;
};

// Everything the rows read, prepared once per stack.
struct Plan {
  const Generator* g = nullptr;
  const ImageSettings* s = nullptr;
  RegionRule regionRule = RegionRule::kOne;
  GradientRule gradient = GradientRule::kNone;
  int n = 0;
  std::size_t t = 0, n2 = 0, offset = 0;
  StreamKey key;
  std::vector<Region> regions;
  TransientParams region0;  // gradient forms
  float P = 0.0f, Q = 0.0f;
  std::unique_ptr<SplitPoissonSampler> split;  // gradient forms' Poisson rows, unless per sample
};

// Per-worker scratch, allocated before the workers start.
struct Scratch {
  ConvolutionWorkspace ws;
  std::vector<double> unit, zero;
  std::vector<int> regionOf;
  void Size(const Plan& plan) {
    unit.assign(plan.n2, 0.0);
    zero.assign(plan.n2, 0.0);
    regionOf.assign(static_cast<std::size_t>(plan.n), 0);
  }
};

// Builds the plan; tables are built by `threads` workers (bins are independent).
void MakePlan(Plan& plan, const Generator& g, const ImageSettings& s, int form,
              const int regionIndex[6], const NoiseEngineSettings& engine, int threads) {
  plan.g = &g;
  plan.s = &s;
  plan.regionRule = FindForm(form)->regions;
  plan.gradient = FindForm(form)->gradient;
  plan.n = s.imageSize;
  plan.n2 = g.xValues.size();
  plan.t = plan.n2 / 2;
  plan.offset = plan.n2 / 4;
  plan.key = StreamKey{engine.seed, StreamDomain::kImageStack};
  if (plan.gradient != GradientRule::kNone) {
    plan.region0 = g.transArray[static_cast<std::size_t>(regionIndex[0])].ParametersOnly();
    plan.P = static_cast<float>(plan.region0.a1);
    plan.Q = GradientBase(plan.gradient, plan.region0);
    if (engine.gradients == GradientSampler::kSplitTables) {
      plan.split = std::make_unique<SplitPoissonSampler>();
    }
    return;
  }
  const int count = RegionsUsedByForm(form, s);
  plan.regions.resize(static_cast<std::size_t>(count));
  ConvolutionWorkspace ws;
  std::vector<double> curve(plan.n2);
  double budget = kTableBudgetBytes;
  for (int m = 0; m < count; ++m) {
    Region& r = plan.regions[static_cast<std::size_t>(m)];
    const TransientParams& rec = g.transArray[static_cast<std::size_t>(regionIndex[m])];
    ComputeImageCurve(g, rec, ws, curve);
    r.window.assign(curve.begin() + static_cast<std::ptrdiff_t>(plan.offset),
                    curve.begin() + static_cast<std::ptrdiff_t>(plan.offset + plan.t));
    r.noiseVal = rec.noiseVal;
    if (IsPoisson(r.noiseVal)) r.tables.resize(plan.t);
  }
  // Which bins get a table, decided in a fixed order from the means alone.
  struct Job {
    Region* region;
    std::size_t bin;
    bool table;
  };
  std::vector<Job> work;
  for (Region& r : plan.regions) {
    for (std::size_t b = 0; b < r.tables.size(); ++b) {
      const double mean = r.window[b];
      const double bytes = EstimatedTableBytes(mean);
      const bool table = mean <= kMaxTableMean && bytes <= budget;
      if (table) budget -= bytes;
      work.push_back(Job{&r, b, table});
    }
  }
  const auto jobs = static_cast<std::ptrdiff_t>(work.size());
#pragma omp parallel for num_threads(threads) schedule(dynamic, 16)
  for (std::ptrdiff_t i = 0; i < jobs; ++i) {
    const Job& job = work[static_cast<std::size_t>(i)];
    PoissonTable& table = job.region->tables[job.bin];
    if (job.table) {
      table.Build(job.region->window[job.bin]);
    } else {
      table.BuildSamplerOnly(job.region->window[job.bin]);
    }
  }
}

std::uint64_t PixelIndex(const Plan& plan, int x, int y) {
  return static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(plan.n) +
         static_cast<std::uint64_t>(x);
}

// Pixels x0 .. x1-1 of row y of a region form; pixels[x] is pixel x's first sample.
void RegionRow(const Plan& plan, Scratch& sc, int y, int x0, int x1, double* const* pixels) {
  const std::size_t t = plan.t;
  bool anyPoisson = false;
  for (int x = x0; x < x1; ++x) {
    const int m = RegionOfPixel(plan.regionRule, *plan.s, x, y);
    sc.regionOf[static_cast<std::size_t>(x)] = m;
    const Region& r = plan.regions[static_cast<std::size_t>(m)];
    if (IsPoisson(r.noiseVal)) {
      anyPoisson = true;
      continue;
    }
    double* out = pixels[x];
    std::memcpy(out, r.window.data(), t * sizeof(double));
    AddFastNoise(std::span<double>(out, t), r.noiseVal, plan.key, PixelIndex(plan, x, y));
  }
  if (!anyPoisson) return;
  for (int tile = x0; tile < x1; tile += kTilePixels) {
    const int tileEnd = std::min(x1, tile + kTilePixels);
    for (std::size_t b0 = 0; b0 < t; b0 += kBinsPerBlock) {
      const std::size_t lanes = std::min(kBinsPerBlock, t - b0);
      const auto blockIndex = static_cast<std::uint32_t>(b0 / kBinsPerBlock);
      // Eight neighbours' blocks at a time; lanes past the row's end are not used.
      for (int first = tile; first < tileEnd; first += kBatchLanes) {
        StreamBatch batch;
        DrawBlocks8(plan.key, PixelIndex(plan, first, y), blockIndex, DrawKind::kTable, 0, batch);
        const int last = std::min(tileEnd, first + kBatchLanes);
        for (int x = first; x < last; ++x) {
          const Region& r =
              plan.regions[static_cast<std::size_t>(sc.regionOf[static_cast<std::size_t>(x)])];
          if (!IsPoisson(r.noiseVal)) continue;
          const auto lane = static_cast<std::size_t>(x - first);
          SampleSite site{plan.key, PixelIndex(plan, x, y), 0};
          double* out = pixels[x] + b0;
          for (std::size_t bin = 0; bin < lanes; ++bin) {
            const PoissonTable& table = r.tables[b0 + bin];
            site.bin = static_cast<std::uint32_t>(b0 + bin);
            out[bin] = table.HasTable() ? table.Draw(batch.words[bin][lane], site)
                                        : PoissonSample(table.mean(), site);
          }
        }
      }
    }
  }
}

// Pixels x0 .. x1-1 of row y of a gradient form.
void GradientRow(const Plan& plan, Scratch& sc, int y, int x0, int x1, double* const* pixels) {
  const int n = plan.n;
  TransientParams row = plan.region0;
  SetGradientRow(plan.gradient, plan.Q, y, n, row);
  // The curve is linear in a1 (a convolution of a sum is the sum of the convolutions).
  TransientParams unit = row;
  unit.a1 = 1.0;
  unit.a2 = unit.a3 = unit.a4 = unit.a5 = 0.0;
  unit.background = 0.0;
  ComputeImageCurve(*plan.g, unit, sc.ws, sc.unit);
  TransientParams zero = row;
  zero.a1 = 0.0;
  ComputeImageCurve(*plan.g, zero, sc.ws, sc.zero);
  const double* u = sc.unit.data() + plan.offset;
  const double* v = sc.zero.data() + plan.offset;
  for (int x = x0; x < x1; ++x) {
    const double a1 = GradientValue(x, plan.P, n);
    double* out = pixels[x];
    for (std::size_t t = 0; t < plan.t; ++t) out[t] = v[t] + a1 * u[t];
    const std::span<double> window(out, plan.t);
    if (IsPoisson(row.noiseVal) && plan.split) {
      AddSplitPoisson(window, *plan.split, plan.key, PixelIndex(plan, x, y));
    } else {
      AddFastNoise(window, row.noiseVal, plan.key, PixelIndex(plan, x, y));
    }
  }
}

void Row(const Plan& plan, Scratch& sc, int y, int x0, int x1, double* const* pixels) {
  if (plan.gradient != GradientRule::kNone) {
    GradientRow(plan, sc, y, x0, x1, pixels);
  } else {
    RegionRow(plan, sc, y, x0, x1, pixels);
  }
}

}  // namespace

int EngineThreads(int threads) {
  if (threads > 0) return threads;
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

Status FillStackFast(const Generator& g, const ImageSettings& s, int form, const int regionIndex[6],
                     const NoiseEngineSettings& engine, double*** stack, const RowDone& afterRow,
                     RowsReady* ready) {
  if (!IsSelectableForm(form)) return Status::kInvalid;
  const int threads = EngineThreads(engine.threads);
  Plan plan;
  std::vector<Scratch> scratch;
  try {
    MakePlan(plan, g, s, form, regionIndex, engine, threads);
    scratch.resize(static_cast<std::size_t>(threads));
    for (Scratch& sc : scratch) sc.Size(plan);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }

  return RunRows(
      plan.n, threads,
      [&](int worker, int y) {
        Row(plan, scratch[static_cast<std::size_t>(worker)], y, 0, plan.n, stack[y]);
        if (ready != nullptr) ready->Done(y);
        return Status::kOk;
      },
      afterRow);
}

int FastStackPixel(const Generator& g, const ImageSettings& s, int form, const int regionIndex[6],
                   const NoiseEngineSettings& engine, int x, int y, std::span<double> out) {
  const int n = s.imageSize;
  if (!IsSelectableForm(form) || x < 0 || y < 0 || x >= n || y >= n ||
      out.size() * 2 != g.xValues.size()) {
    return -1;
  }
  Plan plan;
  MakePlan(plan, g, s, form, regionIndex, engine, 1);
  Scratch sc;
  sc.Size(plan);
  std::vector<double*> pixels(static_cast<std::size_t>(n), nullptr);
  pixels[static_cast<std::size_t>(x)] = out.data();
  Row(plan, sc, y, x, x + 1, pixels.data());
  return 0;
}

Status CreateNewImageFast(Generator& g, MdData& mdData, const ImageSettings& settings,
                          int imageForm, const int regionIndex[6],
                          const NoiseEngineSettings& engine, const Reporting& reporting) {
  return CreateNewImageWith(
      g, mdData, settings, imageForm, regionIndex,
      [&](double*** stack, const RowDone& afterRow) {
        return FillStackFast(g, settings, imageForm, regionIndex, engine, stack, afterRow);
      },
      reporting);
}

}  // namespace morvane
