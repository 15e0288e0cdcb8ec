// One item of a data set turned into its files: the stack, its truth maps and its excitation
// pulse, written with a history that depends on the item alone (no clock, no command line),
// so the same item is the same bytes wherever it is made.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/irf_option.h"
#include "cli/number_parse.h"
#include "cli/settings.h"
#include "dataset/config.h"
#include "detector/detector_spec.h"
#include "image/image_settings.h"
#include "image/output_options.h"
#include "report/status.h"
#include "signal/noise_kind.h"

namespace morvane::cli {

/// What a stack command would take for the item: checked settings, geometry and form.
struct ItemRequest {
  CommonSettings common;
  ImageSettings image;
  int form = 1;  ///< 1..6, or dataset::kFormMaps
  NoiseEngine engine = NoiseEngine::kFast;
  /// Set when the item's detector is on: the stack is recorded photon by photon, no noise.
  std::optional<DetectorSpec> detector;
};

/// Checks an item as the stack command checks its options (the generator's limits, integer
/// samples, SDT counts and PTU photons only with Poisson noise or the detector, the bins a PTU
/// record holds). Returns the problem or nothing.
Problem ItemToRequest(const dataset::Item& item, const OutputOptions& out, ItemRequest& r);

/// The format of an item's excitation file: its stack's, or ICS beside a PTU stack (whose
/// photon records hold an image scan, not a pulse).
inline FileFormat ExcitationFormat(FileFormat stack) {
  return stack == FileFormat::kPtu ? FileFormat::kIcs : stack;
}

/// The files of an item: the names, in the order they are written.
struct ItemFiles {
  std::string stack, truth, excitation;  ///< truth empty: none
};

/// Writes the item's files into `dir`. `created` stands for the creation time in every
/// history ("Created on" and the ISO line); `identity` names the data set (seed, item).
/// With `sha256`, it gets the SHA-256 of each file written (stack, truth if any, excitation),
/// each taken on a thread of its own as soon as its file is in place, while the next file is
/// made. Messages go to standard error, Ctrl-C stops the item. Returns kOk, kSampleDoesNotFit,
/// or another status when a file could not be made. With `irf`, the response excites every
/// item, placed on the item's own time axis (the config check has tried it on each).
Status WriteItemFiles(const ItemRequest& r, const dataset::Item& item, const OutputOptions& out,
                      int threads, const std::string& dir, const ItemFiles& files,
                      const std::string& identity, const std::string& createdOn,
                      const std::string& createdIso, std::vector<std::string>* sha256 = nullptr,
                      const IrfRequest* irf = nullptr);

/// Bytes the item's files take at most (uncompressed samples and headers; the detector's
/// truth planes when r.detector is set). A PTU stack's bytes follow its photons, which the
/// shape does not bound: it counts as one record per bin of every pixel, a scale to measure
/// items against, not a bound.
double ItemBytes(const ItemRequest& r, const OutputOptions& out, bool truth);

}  // namespace morvane::cli
