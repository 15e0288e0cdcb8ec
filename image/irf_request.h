// A measured instrument response asked for by name: the file read and checked, the rules
// that clean and place it, its placing on a record's time grid, and the history lines that
// let a stack be made again without the file. The command line's --irf and the desktop
// program's "from file…" pulse share it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ics/ics_daa_write.h"
#include "image/history_reader.h"
#include "image/irf_file.h"
#include "signal/generator.h"

namespace morvane {

/// A response read from its file, to be placed on each stack's grid.
struct IrfRequest {
  std::string file;    ///< as given
  std::string sha256;  ///< of the file's bytes
  IrfSamples samples;
  IrfOrigin origin;
  IrfOptions options;
  std::string backgroundText, alignText;  ///< the rules as the history names them
};

/// Reads and checks `file` into `r` (its rules and their texts are left as they are).
/// Returns the problem naming the file and its line or sample; `r` is unchanged then.
HistoryProblem ReadIrfRequest(const std::string& file, IrfRequest& r);

/// The time grid of record p's window: sample i at -W/2 + (floor(N/2) + i) * W/N, as the
/// axis has it, with p's repetition period and delay.
IrfGrid IrfGridOf(const TransientParams& p);

/// Places the response on record p's grid into `out`. A problem names the file's line or
/// sample (a response longer than the period, nothing above the background); `out` is
/// unchanged then.
HistoryProblem PlaceIrf(const IrfRequest& request, const TransientParams& p, ResampledIrf& out);

/// The history lines of a response: its file's name and SHA-256, the rules, and the resampled
/// response itself (irf.bin0, irf.weights, irf.w.1 ...), enough to make the data again.
std::vector<HistoryLine> ComposeIrfLines(const IrfRequest& request, const ResampledIrf& irf);

/// The resampled response from a history that ComposeIrfLines wrote; `out` stays empty when
/// the history names none. A problem names the bad line.
HistoryProblem ParseIrfHistory(const std::vector<std::pair<std::string, std::string>>& lines,
                               ResampledIrf& out);

}  // namespace morvane
