// Writing a stack, its excitation pulse and its truth maps in the layout, format and sample
// type the user chose. The files are written as the ICS writer writes: no partial file, no
// existing file lost on failure.
#pragma once

#include <string>
#include <vector>

#include "ics/ics_daa_write.h"
#include "image/md_data.h"
#include "image/output_options.h"
#include "image/rows_ready.h"
#include "signal/generator.h"
#include "signal/pulse_figures.h"

namespace morvane {

/// The scale `value` in the first of ns, ps, fs whose six printed decimals hold it exactly
/// (the ICS header prints six), else in ps. `value` is in ns; returns it converted, with unit.
IcsDimensionPosition ExactTimeScale(int dimension, double originNs, double value);

/// Writes the stack in `stack` (sizes {T, N, N}, time fastest) to `path` with `history`.
/// Returns kOk, the ICS or OME-TIFF writer's statuses, kSampleDoesNotFit (nothing written;
/// `offending` gets the value), kNoMemory when a converted copy cannot be allocated. Messages
/// and progress go where the writer says.
///
/// With `ready`, the stack is still being made on other threads: an ICS file in the txy
/// layout is written part by part as its rows are done (the file is the same), any other file
/// once all rows are; ready->Fail() abandons the write (kCancelled, no file).
Status WriteStackFile(const IcsWriter& writer, const std::string& path, const MdData& stack,
                      const OutputOptions& out, const std::vector<HistoryLine>& history,
                      const PulseFigures& f, double* offending, RowsReady* ready = nullptr);

/// Record r's excitation pulse as a measured response's whole counts: the samples on the
/// stack's time axis (those of the 32-bit real files) scaled to a peak of 65535 and rounded.
/// Empty for a record without samples.
std::vector<double> ExcitationCounts(const Generator& g, const PulseFigures& f, int r);

/// Writes record r's excitation pulse: in the default ICS layout the first T samples of the
/// displayed pulse from its own start (the program's classic file); in xyt or OME-TIFF the
/// pulse on the stack's time axis. 32-bit reals; an SDT file holds ExcitationCounts, and a PTU
/// file (out.ptu: its record type, pulses, at least 1, and seed) their photons as a point
/// measurement.
Status WriteExcitationFile(const IcsWriter& writer, const std::string& path, const Generator& g,
                           int r, const OutputOptions& out, const std::vector<HistoryLine>& history,
                           const PulseFigures& f);

/// Writes maps (one plane of N x N per name in `channels`, x fastest) as a multi-channel image
/// named `name`, as truth maps are written.
Status WriteChannelMapsFile(const IcsWriter& writer, const std::string& path,
                            const std::vector<double>& maps, int N,
                            const std::vector<std::string>& channels, const OutputOptions& out,
                            const std::vector<HistoryLine>& history, const std::string& name);

/// Writes truth maps (kTruthChannels planes of N x N, x fastest, then one plane per name of
/// extraChannels) as a multi-channel image.
Status WriteTruthFile(const IcsWriter& writer, const std::string& path,
                      const std::vector<double>& maps, int N, const OutputOptions& out,
                      const std::vector<HistoryLine>& history,
                      const std::vector<std::string>& extraChannels = {});

}  // namespace morvane
