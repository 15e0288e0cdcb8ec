// The photons of a PTU stack as a detector records them: every pixel measured as the detector
// stack measures it (the same draws), its recorded events in the window becoming records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/detector_stack.h"
#include "image/ptu_stack.h"

namespace morvane {

class DetectorPhotons : public PtuPhotons {
 public:
  /// `plan` must outlive this. With `truth`, the pixels' truth (kDetectorTruthChannels planes
  /// of N x N, as FillStackDetector gives it) is filled in as frame 0 is made.
  DetectorPhotons(const DetectorStackPlan& plan, const PtuOptions& scan, int workers,
                  std::vector<double>* truth);
  ~DetectorPhotons() override;

  /// Pixel x's events of the frame: those whose time tags fall in the window, in the bin the
  /// bins' real edges give them. An event that jitter moved past either end of the pixel's
  /// pulses stays in the pixel's first or last period. Each frame measures the row again and
  /// keeps the periods of its own share.
  Status Row(int worker, int frame, int y,
             std::vector<std::vector<std::uint64_t>>& pixels) override;

 private:
  struct Worker;
  const DetectorStackPlan& plan_;
  std::uint64_t pulses_, dwell_;
  int frames_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<double>* truth_;
};

}  // namespace morvane
