#include "signal/convolution.h"

#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <mutex>
#include <vector>

namespace morvane {
namespace {

// FFTW's planner keeps process-wide tables and is not thread-safe; executing a plan is.
std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Smallest n >= minimum whose only prime factors are 2, 3, 5 and 7 (fast FFTW sizes).
std::size_t FastFftSize(std::size_t minimum) {
  for (std::size_t n = std::max<std::size_t>(minimum, 1);; ++n) {
    std::size_t r = n;
    for (const std::size_t p : {2u, 3u, 5u, 7u}) {
      while (r % p == 0) r /= p;
    }
    if (r == 1) return n;
  }
}

struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};

// FFT machinery for one transform size.
class FftPlan {
 public:
  explicit FftPlan(std::size_t size) : size_(size) {
    const std::size_t bins = size / 2 + 1;
    real_.reset(fftw_alloc_real(size));
    spectrum_.reset(fftw_alloc_complex(bins));
    kernelSpectrum_.reset(fftw_alloc_complex(bins));
    const int n = static_cast<int>(size);
    // ESTIMATE picks the algorithm by fixed rules (MEASURE would let timing change the
    // rounding from run to run); UNALIGNED keeps SIMD codelets out, so the rounding does
    // not depend on the CPU either.
    const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
    std::lock_guard<std::mutex> lock(PlannerMutex());
    forward_ = fftw_plan_dft_r2c_1d(n, real_.get(), spectrum_.get(), flags);
    backward_ = fftw_plan_dft_c2r_1d(n, spectrum_.get(), real_.get(), flags);
  }
  ~FftPlan() {
    std::lock_guard<std::mutex> lock(PlannerMutex());
    fftw_destroy_plan(forward_);
    fftw_destroy_plan(backward_);
  }
  FftPlan(const FftPlan&) = delete;
  FftPlan& operator=(const FftPlan&) = delete;

  std::size_t size() const { return size_; }

  // Transforms h (zero-padded) into the kernel spectrum.
  void SetKernel(std::span<const double> h) {
    LoadReal(h);
    fftw_execute(forward_);
    std::memcpy(kernelSpectrum_.get(), spectrum_.get(), sizeof(fftw_complex) * Bins());
  }

  // real_ = x convolved with the kernel (circularly, of length size_; callers choose size_
  // so that no wrap-around reaches the samples they read).
  void Convolve(std::span<const double> x) {
    LoadReal(x);
    fftw_execute(forward_);
    const double scale = 1.0 / static_cast<double>(size_);
    for (std::size_t k = 0; k < Bins(); ++k) {
      const std::complex<double> a(spectrum_.get()[k][0], spectrum_.get()[k][1]);
      const std::complex<double> b(kernelSpectrum_.get()[k][0], kernelSpectrum_.get()[k][1]);
      const std::complex<double> c = a * b * scale;
      spectrum_.get()[k][0] = c.real();
      spectrum_.get()[k][1] = c.imag();
    }
    fftw_execute(backward_);
  }

  const double* result() const { return real_.get(); }

 private:
  std::size_t Bins() const { return size_ / 2 + 1; }
  void LoadReal(std::span<const double> v) {
    std::copy(v.begin(), v.end(), real_.get());
    std::fill(real_.get() + v.size(), real_.get() + size_, 0.0);
  }

  std::size_t size_;
  std::unique_ptr<double, FftwFree> real_;
  std::unique_ptr<fftw_complex, FftwFree> spectrum_;
  std::unique_ptr<fftw_complex, FftwFree> kernelSpectrum_;
  fftw_plan forward_ = nullptr;
  fftw_plan backward_ = nullptr;
};

// Sample k of the full convolution, summed in ascending j exactly as Convolve does.
double DirectSample(std::span<const double> x, std::span<const double> h, std::size_t k) {
  const std::size_t nh = h.size();
  const std::size_t jFirst = k >= nh - 1 ? k - (nh - 1) : 0;
  const std::size_t jLast = std::min(k, x.size() - 1);
  double sum = 0.0;
  for (std::size_t j = jFirst; j <= jLast; ++j) sum += x[j] * h[k - j];
  return sum;
}

// The samples shift .. shift + out.size() - 1 of the full convolution, bit-identical to
// Convolve. Where the kernel lies wholly inside x, four outputs are summed side by side:
// each keeps its own accumulator and its own term order (ascending j, i.e. descending
// kernel index), so only the independent chains interleave, not the additions.
void DirectWindow(std::span<const double> x, std::span<const double> h, std::size_t shift,
                  std::span<double> out) {
  constexpr std::size_t kBlock = 4;
  const std::size_t nx = x.size();
  const std::size_t nh = h.size();
  const std::size_t fullLength = nx + nh - 1;
  std::size_t i = 0;
  while (i < out.size()) {
    const std::size_t k = shift + i;
    if (k >= fullLength) {
      out[i++] = 0.0;
      continue;
    }
    const bool interior = k >= nh - 1 && k + kBlock - 1 <= nx - 1 && i + kBlock <= out.size();
    if (!interior) {
      out[i++] = DirectSample(x, h, k);
      continue;
    }
    double acc[kBlock] = {0.0, 0.0, 0.0, 0.0};
    const double* xs = x.data() + (k - (nh - 1));
    for (std::size_t m = nh; m-- > 0;) {
      const double hm = h[m];
      for (std::size_t b = 0; b < kBlock; ++b) acc[b] += xs[b] * hm;
      ++xs;
    }
    for (std::size_t b = 0; b < kBlock; ++b) out[i + b] = acc[b];
    i += kBlock;
  }
}

}  // namespace

struct ConvolutionWorkspace::Impl {
  std::vector<double> inputCopy;  // for in-place calls
  std::vector<double> staging;
  std::unique_ptr<FftPlan> plan;
  std::vector<double> cachedKernel;  // the kernel whose spectrum the plan holds
};

ConvolutionWorkspace::ConvolutionWorkspace() : impl_(std::make_unique<Impl>()) {}
ConvolutionWorkspace::~ConvolutionWorkspace() = default;
ConvolutionWorkspace::ConvolutionWorkspace(const ConvolutionWorkspace&)
    : impl_(std::make_unique<Impl>()) {}
ConvolutionWorkspace& ConvolutionWorkspace::operator=(const ConvolutionWorkspace& other) {
  if (this != &other) impl_ = std::make_unique<Impl>();
  return *this;
}
ConvolutionWorkspace::ConvolutionWorkspace(ConvolutionWorkspace&&) noexcept = default;
ConvolutionWorkspace& ConvolutionWorkspace::operator=(ConvolutionWorkspace&&) noexcept = default;

std::span<double> ConvolutionWorkspace::Staging(std::size_t n) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  if (impl_->staging.size() < n) impl_->staging.resize(n);
  return std::span<double>(impl_->staging).first(n);
}

void ConvolutionWorkspace::ConvolveWindow(std::span<const double> x, std::span<const double> h,
                                          std::size_t shift, std::span<double> out) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  if (x.empty() || h.empty()) {
    std::fill(out.begin(), out.end(), 0.0);
    return;
  }
  if (h.size() <= kDirectKernelLimit) {
    if (x.data() == out.data()) {
      impl_->inputCopy.assign(x.begin(), x.end());
      x = impl_->inputCopy;
    }
    DirectWindow(x, h, shift, out);
    return;
  }

  const std::size_t fullLength = x.size() + h.size() - 1;
  const std::size_t size = FastFftSize(fullLength);
  Impl& s = *impl_;
  const bool sameKernel = s.plan && s.plan->size() == size && s.cachedKernel.size() == h.size() &&
                          std::equal(h.begin(), h.end(), s.cachedKernel.begin());
  if (!sameKernel) {
    if (!s.plan || s.plan->size() != size) s.plan = std::make_unique<FftPlan>(size);
    s.plan->SetKernel(h);
    s.cachedKernel.assign(h.begin(), h.end());
  }
  // The input is copied into the transform buffer first, so out may be x.
  s.plan->Convolve(x);
  const double* full = s.plan->result();
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t k = shift + i;
    out[i] = k < fullLength ? full[k] : 0.0;
  }
}

}  // namespace morvane
