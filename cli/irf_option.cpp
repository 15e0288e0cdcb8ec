/*
 * Registers the --irf options, validates their text into an IrfRequest, and places the loaded
 * response on a record's time grid as a Generator's measured response. AddIrfOptions saves the
 * command so CheckIrfCompanions can later ask which options were given. LoadIrfOption checks the
 * background and alignment words before reading the file. ApplyIrf runs last, with the record's
 * parameters. Lower-level problems get the prefix "--irf: ".
 */
#include "cli/irf_option.h"

#include <utility>

namespace morvane::cli {

void AddIrfOptions(CLI::App& cmd, IrfOptionText& text) {
  // The command must outlive parsing, because CheckIrfCompanions reads option counts through this
  // pointer.
  text.command = &cmd;
  cmd.add_option("--irf", text.file,
                 "a measured instrument response to excite the data instead of the Gaussian "
                 "pulse: two-column text (time in ns, counts; comma, tab or blanks; # comments), "
                 "a one-dimensional ICS or OME-TIFF with a time axis (an excitation file), a T3 "
                 "PTU file (every photon's decay time, all channels and pixels together) or an "
                 "SDT file (its first block's curve, summed over its pixels)")
      ->type_name("FILE");
  cmd.add_option("--irf-background", text.background,
                 "the response's background, removed before use: auto (the median of its "
                 "first 5 % of samples), none, or counts per sample")
      ->type_name("auto|none|VALUE")
      ->default_str(text.background);
  cmd.add_option("--irf-align", text.align,
                 "where the response lies: time (its own axis, t = 0 at the sync; --delay plays "
                 "no part), or peak / centroid (moved so that point lies at --delay)")
      ->type_name("time|peak|centroid")
      ->default_str(text.align);
}

Problem CheckIrfCompanions(const IrfOptionText& text) {
  // Without --irf, or before AddIrfOptions has run, there is nothing to conflict with.
  // get_option_no_throw covers subcommands that have no --fwhm.
  if (text.file.empty() || text.command == nullptr) return std::nullopt;
  if (text.command->get_option_no_throw("--fwhm") != nullptr && text.command->count("--fwhm") > 0) {
    return std::string(
        "--fwhm sets the Gaussian pulse's width, which --irf replaces; they cannot be given "
        "together");
  }
  return std::nullopt;
}

Problem LoadIrfOption(const IrfOptionText& text, std::optional<IrfRequest>& out) {
  // out is reset first, so a failing or file-less call leaves no earlier request behind.
  out.reset();
  IrfRequest r;
  r.backgroundText = text.background;
  r.alignText = text.align;
  // The words are checked even without --irf, so a mistyped --irf-align fails on its own. For
  // example, "-3" parses as a number but is then rejected as negative.
  if (text.background == "auto") {
    r.options.background = IrfBackgroundRule::kAuto;
  } else if (text.background == "none") {
    r.options.background = IrfBackgroundRule::kNone;
  } else {
    r.options.background = IrfBackgroundRule::kValue;
    if (Problem p =
            ParseFiniteDouble(text.background, "--irf-background", r.options.backgroundValue)) {
      return "--irf-background must be auto, none or a number of counts, not '" + text.background +
             "'";
    }
    if (r.options.backgroundValue < 0.0) return std::string("--irf-background must be 0 or more");
  }
  if (text.align == "time") {
    r.options.align = IrfAlign::kTime;
  } else if (text.align == "peak") {
    r.options.align = IrfAlign::kPeak;
  } else if (text.align == "centroid") {
    r.options.align = IrfAlign::kCentroid;
  } else {
    return "--irf-align must be time, peak or centroid, not '" + text.align + "'";
  }
  if (text.file.empty()) return std::nullopt;
  if (Problem p = ReadIrfRequest(text.file, r)) return "--irf: " + *p;
  out = std::move(r);
  return std::nullopt;
}

Problem ApplyIrf(const IrfRequest& request, const TransientParams& p, Generator& g) {
  if (Problem problem = PlaceIrf(request, p, g.measuredIrf)) return "--irf: " + *problem;
  return std::nullopt;
}

}  // namespace morvane::cli
