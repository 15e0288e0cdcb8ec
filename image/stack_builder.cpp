#include "image/stack_builder.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "image/pixel_rules.h"
#include "signal/convolution.h"
#include "signal/image_chain.h"
#include "signal/noise_kind.h"

namespace morvane {

namespace {

constexpr double kUnitRoundoff = 0x1p-53;

// Shared by both kinds of forms: the window geometry and the scratch of one build.
struct Frame {
  Frame(Generator& gen, const ImageSettings& set)
      : g(gen), s(set), n2(gen.xValues.size()), t(n2 / 2), offset(n2 / 4), gauss(t), curve(n2) {}

  // The pixel's noise-free window from a full 2N curve, then its noise.
  void Emit(const double* full, double noiseVal, double* pixel) {
    std::memcpy(pixel, full + offset, t * sizeof(double));
    Noise(noiseVal, pixel);
  }
  void Noise(double noiseVal, double* pixel) {
    AddImagePixelNoise(g, noiseVal, std::span<double>(pixel, t), gauss);
  }
  // The per-pixel chain's noise-free curve of p, into `curve`.
  const double* Exact(const TransientParams& p) {
    ComputeImageCurve(g, p, ws, curve);
    return curve.data();
  }

  Generator& g;
  const ImageSettings& s;
  std::size_t n2, t, offset;
  ConvolutionWorkspace ws;
  std::vector<double> gauss, curve;
};

// Plain, Cell and Striped: one fixed curve per region.
Status FillRegions(Frame& f, int form, const int regionIndex[6], double*** stack,
                   const RowDone& afterRow) {
  const int regions = RegionsUsedByForm(form, f.s);
  std::vector<std::vector<double>> curves(static_cast<std::size_t>(regions));
  std::vector<double> noise(static_cast<std::size_t>(regions));
  // Every pixel of a Poisson region draws from the same means: prepared once per region.
  std::vector<PoissonWindow> poisson(static_cast<std::size_t>(regions));
  for (int m = 0; m < regions; ++m) {
    const auto mi = static_cast<std::size_t>(m);
    const TransientParams& r = f.g.transArray[static_cast<std::size_t>(regionIndex[m])];
    curves[mi].assign(f.n2, 0.0);
    ComputeImageCurve(f.g, r, f.ws, curves[mi]);
    noise[mi] = r.noiseVal;
    if (IsPoisson(r.noiseVal)) {
      PreparePoissonWindow(std::span<const double>(curves[mi]).subspan(f.offset, f.t), poisson[mi]);
    }
  }
  const int n = f.s.imageSize;
  const RegionRule rule = FindForm(form)->regions;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int m = RegionOfPixel(rule, f.s, x, y);
      const auto mi = static_cast<std::size_t>(m);
      if (IsPoisson(noise[mi])) {
        AddImagePixelPoisson(f.g, poisson[mi], std::span<double>(stack[y][x], f.t));
      } else {
        f.Emit(curves[mi].data(), noise[mi], stack[y][x]);
      }
    }
    if (const Status stop = afterRow(y); stop != Status::kOk) return stop;
  }
  return Status::kOk;
}

// The three curves from which a gradient row's pixels are summed.
struct LinearCurves {
  std::vector<double> unit;      // U: a1 = 1 alone
  std::vector<double> zero;      // V: the row's parameters with a1 = 0
  std::vector<double> absolute;  // V of the absolute values (for the rounding bound)
  bool haveUnit = false, haveZero = false;
  double unitKey = 0.0, zeroKeyA2 = 0.0, zeroKeyTau1 = 0.0;

  void Update(Frame& f, const TransientParams& row) {
    if (!haveUnit || row.tau1 != unitKey) {
      TransientParams u = row;
      u.a1 = 1.0;
      u.a2 = u.a3 = u.a4 = u.a5 = 0.0;
      u.background = 0.0;
      unit.assign(f.n2, 0.0);
      ComputeImageCurve(f.g, u, f.ws, unit);
      haveUnit = true;
      unitKey = row.tau1;
    }
    if (!haveZero || row.a2 != zeroKeyA2 || row.tau1 != zeroKeyTau1) {
      TransientParams v = row;
      v.a1 = 0.0;
      zero.assign(f.n2, 0.0);
      ComputeImageCurve(f.g, v, f.ws, zero);
      v.a2 = std::fabs(v.a2);
      v.a3 = std::fabs(v.a3);
      v.a4 = std::fabs(v.a4);
      v.a5 = std::fabs(v.a5);
      v.background = std::fabs(v.background);
      absolute.assign(f.n2, 0.0);
      ComputeImageCurve(f.g, v, f.ws, absolute);
      haveZero = true;
      zeroKeyA2 = row.a2;
      zeroKeyTau1 = row.tau1;
    }
  }
};

// The three gradient forms: a1 along each row, a2, noiseVal or tau1 down the rows.
Status FillGradient(Frame& f, int form, const TransientParams& region0, double*** stack,
                    const StackBuildOptions& options, const RowDone& afterRow) {
  const int n = f.s.imageSize;
  // Single-precision copies of the varied parameters, as the pixel rules use them.
  const float P = static_cast<float>(region0.a1);
  const GradientRule rule = FindForm(form)->gradient;
  const float Q = GradientBase(rule, region0);
  TransientParams row = region0.ParametersOnly();
  // The shortcut's rounding bound holds for kernels that are summed directly.
  const bool linear = !options.exactGradients && f.g.convLength >= 0 &&
                      static_cast<std::size_t>(f.g.convLength) <= kDirectKernelLimit;
  const int terms = row.exponOrder >= 0 && row.exponOrder <= kMaxComponents ? row.exponOrder : 0;
  const int kernel = f.g.convLength > 1 ? f.g.convLength : 1;
  LinearCurves lin;

  for (int y = 0; y < n; ++y) {
    SetGradientRow(rule, Q, y, n, row);
    if (linear) lin.Update(f, row);
    // Only Poisson deviates see the mean through its single-precision value; Gaussian noise
    // uses the double itself, which the shortcut gives to within the bound.
    const bool poisson = IsPoisson(row.noiseVal);
    for (int x = 0; x < n; ++x) {
      const double a1 = GradientValue(x, P, n);
      double* pixel = stack[y][x];
      bool done = false;
      if (linear) {
        done = true;
        const double* u = lin.unit.data() + f.offset;
        const double* v = lin.zero.data() + f.offset;
        const double* va = lin.absolute.data() + f.offset;
        for (std::size_t t = 0; t < f.t; ++t) {
          const double mean = v[t] + a1 * u[t];
          if (poisson &&
              !RoundsAlike(mean, options.toleranceScale *
                                     LinearityTolerance(std::fabs(a1) * std::fabs(u[t]) + va[t],
                                                        terms, kernel))) {
            done = false;
            break;
          }
          pixel[t] = mean;
        }
      }
      if (done) {
        f.Noise(row.noiseVal, pixel);
        if (options.shortcutPixels != nullptr) ++*options.shortcutPixels;
      } else {
        row.a1 = a1;
        f.Emit(f.Exact(row), row.noiseVal, pixel);
        if (options.exactPixels != nullptr) ++*options.exactPixels;
      }
    }
    if (const Status stop = afterRow(y); stop != Status::kOk) return stop;
  }
  return Status::kOk;
}

}  // namespace

double LinearityTolerance(double absCurve, int terms, int kernel) {
  // Why the bound holds. Both sides are built from the same computed exponentials and the same
  // kernel samples (the chain evaluates exp for the same times and lifetimes whatever a1 is),
  // so library errors cancel and only the arithmetic roundings differ. In exact arithmetic on
  // those values the per-pixel curve equals V + a1 U, because the transient is a sum of terms
  // and the convolution is linear. Rounding a sum or product of terms whose absolute values
  // sum to S moves it by at most u S (u = 2^-53), so by the usual running-error argument each
  // side lies within (k u + O(u^2)) times the curve of the absolute values (absCurve) of that
  // exact value, k counting the roundings on the way: at most `terms` + 6 for a transient
  // sample (the factors, the component sum, the background, the repetition factor), `kernel`
  // for a directly summed convolution, and 2 more for V + a1 U itself. The two sides then
  // differ by at most (2 kernel + 2 terms + 12) u absCurve to first order; the factor 2 leaves
  // room for the second-order terms and for the rounding of mean +- tol itself. Products
  // that underflow lose their relative accuracy but err by less than the smallest normal
  // double each: the last term covers those. A kernel summed through FFTs carries errors of
  // the whole curve's scale, not of each sample's, so the shortcut is only taken for direct
  // kernels (kDirectKernelLimit).
  const double roundings = 2.0 * kernel + 2.0 * terms + 12.0;
  return 2.0 * roundings * kUnitRoundoff * absCurve + kernel * 1e-300;
}

Status FillStack(Generator& g, const ImageSettings& s, int form, const int regionIndex[6],
                 double*** stack, const StackBuildOptions& options, const RowDone& afterRow) {
  if (!IsSelectableForm(form)) return Status::kInvalid;
  Frame f(g, s);
  if (IsGradientForm(form)) {
    return FillGradient(f, form, g.transArray[static_cast<std::size_t>(regionIndex[0])], stack,
                        options, afterRow);
  }
  return FillRegions(f, form, regionIndex, stack, afterRow);
}

}  // namespace morvane
