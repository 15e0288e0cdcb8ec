// Loading a measured response from a file and resampling it onto a stack's grid: what --irf
// costs before any stack is made (goal: 10 ms for 10 000 samples). Text files of 1000 and
// 10 000 samples; PTU files of about 10^6 photons (their decay times histogrammed block by
// block) and SDT files of as many counts (one curve, or a 64 x 64 page summed).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "image/irf_file.h"
#include "sdt/sdt_file.h"
#include "signal/measured_irf.h"
#include "tttr/ptu_header.h"
#include "tttr/record_type.h"
#include "tttr/t3_encoder.h"

namespace {

// A skewed pulse over 12 ns in `n` samples with a floor of counts, as a measurement gives.
double SkewedPulse(double t) {
  const double z = (2.0 + 0.06 * 0.06 / 0.3 - t) / (std::sqrt(2.0) * 0.06);
  return std::exp((2.0 - t) / 0.3 + 0.06 * 0.06 / 0.18) * std::erfc(z);
}

// The pulse over `bins` bins of 12 ns / bins as whole counts adding up to about `total`.
std::vector<double> PulseCounts(int bins, double total) {
  std::vector<double> c(static_cast<std::size_t>(bins));
  double sum = 0.0;
  for (int i = 0; i < bins; ++i)
    sum += c[static_cast<std::size_t>(i)] = SkewedPulse(12.0 * i / bins);
  for (double& v : c) v = std::round(v * total / sum);
  return c;
}

std::string WriteResponse(std::size_t n) {
  const std::string path = "/tmp/morvane-bench-irf-" + std::to_string(n) + ".txt";
  std::ofstream out(path);
  out << "# time_ns, counts\n";
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 12.0 * static_cast<double>(i) / static_cast<double>(n);
    const double z = (2.0 + 0.06 * 0.06 / 0.3 - t) / (std::sqrt(2.0) * 0.06);
    const double pulse = std::exp((2.0 - t) / 0.3 + 0.06 * 0.06 / 0.18) * std::erfc(z);
    char line[64];
    std::snprintf(line, sizeof line, "%.6f,%.1f\n", t, 30.0 + std::round(5000.0 * pulse));
    out << line;
  }
  return path;
}

// A point measurement of `bins` decay-time bins over 12 ns with about 10^6 photons, one photon
// every third sync, as `type` records them.
std::string WritePtu(morvane::tttr::RecordType type, int bins) {
  using namespace morvane::tttr;
  const std::string path = "/tmp/morvane-bench-irf-" + std::to_string(bins) + ".ptu";
  const std::vector<double> counts = PulseCounts(bins, 1e6);
  std::vector<std::uint32_t> records;
  T3Encoder encoder(type, 0);
  std::uint64_t sync = 0;
  for (std::size_t d = 0; d < counts.size(); ++d) {
    for (double k = 0; k < counts[d]; ++k)
      encoder.Photon(sync += 3, static_cast<std::uint32_t>(d), records);
  }
  const std::vector<PtuTag> tags = {
      IntTag("Measurement_Mode", 3),
      IntTag("Measurement_SubMode", 1),
      FloatTag("MeasDesc_Resolution", 12e-9 / bins),
      FloatTag("MeasDesc_GlobalResolution", 12e-9),
      IntTag("TTResult_NumberOfRecords", static_cast<std::int64_t>(records.size())),
      IntTag("TTResultFormat_TTTRRecType", TraitsOf(type).code),
      IntTag("TTResultFormat_BitsPerRecord", 32)};
  std::ofstream out(path, std::ios::binary);
  out << EncodePtuHeader(tags);
  out.write(reinterpret_cast<const char*>(records.data()),
            static_cast<std::streamsize>(records.size() * 4));
  return path;
}

// An SDT file of about 10^6 counts: one curve of `bins` bins, or `side` x `side` pixels each
// holding its share of the pulse.
std::string WriteSdt(int bins, int side) {
  const std::string path =
      "/tmp/morvane-bench-irf-" + std::to_string(bins) + "-" + std::to_string(side) + ".sdt";
  const std::vector<double> pulse = PulseCounts(bins, 1e6 / (side * side));
  std::vector<double> counts;
  for (int p = 0; p < side * side; ++p) counts.insert(counts.end(), pulse.begin(), pulse.end());
  morvane::sdt::Measurement m;
  m.sizeX = m.sizeY = side;
  m.bins = bins;
  m.binWidthNs = 12.0 / bins;
  m.syncRateHz = 1e9 / 12.19;
  m.createdIso = "2026-12-16T10:00:00Z";
  morvane::sdt::WriteOptions options;
  options.sync = false;
  if (morvane::sdt::WriteSdtFile(path, m, counts.data(), options, nullptr) !=
      morvane::Status::kOk) {
    return {};
  }
  return path;
}

void LoadAndResample(benchmark::State& state, const std::string& path, int gridBins) {
  morvane::IrfGrid grid{0.0, 10.0 / static_cast<double>(gridBins), 12.19, 2.0};
  morvane::IrfOptions options;
  options.align = morvane::IrfAlign::kPeak;
  for (auto _ : state) {
    morvane::IrfSamples samples;
    morvane::IrfOrigin origin;
    std::string problem;
    if (morvane::ReadIrfFile(path, samples, origin, &problem) != 0) {
      state.SkipWithError(problem.c_str());
      break;
    }
    morvane::ResampledIrf irf;
    if (morvane::PrepareIrf(samples, options, grid, irf)) {
      state.SkipWithError("the response was refused");
      break;
    }
    benchmark::DoNotOptimize(irf.weights.data());
  }
  std::remove(path.c_str());
}

void BM_LoadAndResample(benchmark::State& state) {
  LoadAndResample(state, WriteResponse(static_cast<std::size_t>(state.range(0))),
                  static_cast<int>(state.range(1)));
}
// 10 000 samples onto 256 and 4096 bins over a 10 ns window; 1000 for scale.
BENCHMARK(BM_LoadAndResample)
    ->ArgsProduct({{1000, 10000}, {256, 4096}})
    ->Unit(benchmark::kMillisecond);

// PTU files of about 10^6 photons: Generic T3 over 10 000 bins, PicoHarp T3 over 4096; onto
// 256 bins.
void BM_LoadPtuAndResample(benchmark::State& state) {
  const bool pico = state.range(0) == 4096;
  LoadAndResample(state,
                  WritePtu(pico ? morvane::tttr::RecordType::kPicoHarpT3
                                : morvane::tttr::RecordType::kGenericT3,
                           static_cast<int>(state.range(0))),
                  256);
}
BENCHMARK(BM_LoadPtuAndResample)->Arg(10000)->Arg(4096)->Unit(benchmark::kMillisecond);

// SDT files of about 10^6 counts: one curve of 10 000 bins, or a 64 x 64 page of 256 bins.
void BM_LoadSdtAndResample(benchmark::State& state) {
  const std::string path =
      WriteSdt(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (path.empty()) {
    state.SkipWithError("the SDT file could not be written");
    return;
  }
  LoadAndResample(state, path, 256);
}
BENCHMARK(BM_LoadSdtAndResample)->Args({10000, 1})->Args({256, 64})->Unit(benchmark::kMillisecond);

}  // namespace
