#pragma once

// Windowed linear convolution with reusable scratch: the part of a full convolution the
// generator keeps, computed directly for short kernels and through FFTs for long ones.

#include <cstddef>
#include <memory>
#include <span>

namespace morvane {

// Kernels up to this many samples are summed directly (bit-identical to Convolve in
// analysis.h); longer ones go through FFTW, which agrees with the direct sum to rounding
// (about 1e-15 of the curve's largest value).
inline constexpr std::size_t kDirectKernelLimit = 64;

// Owns the scratch buffers, FFT plans and the transform of the last kernel, so repeated
// convolutions allocate nothing once warmed up. One workspace per thread. Copies start
// with an empty cache (nothing of the source is shared).
class ConvolutionWorkspace {
 public:
  ConvolutionWorkspace();
  ~ConvolutionWorkspace();
  ConvolutionWorkspace(const ConvolutionWorkspace&);
  ConvolutionWorkspace& operator=(const ConvolutionWorkspace&);
  ConvolutionWorkspace(ConvolutionWorkspace&&) noexcept;
  ConvolutionWorkspace& operator=(ConvolutionWorkspace&&) noexcept;

  // out[i] = full(x * h)[shift + i] for i = 0 .. out.size()-1, where full is Convolve's
  // result (x.size() + h.size() - 1 samples); positions past its end read as 0.
  // out may be the very same array as x (in-place); other partial overlaps are not allowed.
  void ConvolveWindow(std::span<const double> x, std::span<const double> h, std::size_t shift,
                      std::span<double> out);

  // Staging memory of at least n doubles that stays owned by the workspace (valid until the
  // next call of any member). Lets callers build a signal without allocating.
  std::span<double> Staging(std::size_t n);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvane
