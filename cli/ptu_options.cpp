/*
 * Registers, parses and restores the options for writing a stack as a PTU photon stream.
 * AddPtuOptions binds the option texts; ParsePtuOptions turns them into out.ptu once the output
 * format is known, and refuses them for any other format; ChooseHistogramPulses fills pulses left
 * at 0; PtuScanText and ParsePtuHistory put the scan into words and read it back from a file's
 * history lines.
 */
#include "cli/ptu_options.h"

#include <charconv>

#include "image/ptu_stack.h"
#include "image/stack_writing.h"

namespace morvane::cli {

void AddPtuOptions(CLI::App& cmd, PtuOptionText& text, bool scan) {
  cmd.add_option("--record-type", text.recordType,
                 std::string("PTU record type (--format ptu): ") + tttr::RecordTypeNames() +
                     " (at most 4096 bins; the others 32768)")
      ->type_name("TYPE")
      ->default_str(text.recordType);
  // A point command registers neither --frames nor --bidirectional, so text.frames keeps its "1"
  // default and ParsePtuOptions still parses it to one frame.
  if (!scan) {
    cmd.add_option("--pulses-per-pixel", text.pulses,
                   "PTU measurement (--format ptu): excitation periods measured, each count of "
                   "the response one photon at a random one of them; default: the response's "
                   "counts over --photons-per-pulse")
        ->type_name("N");
    return;
  }
  cmd.add_option("--frames", text.frames,
                 "PTU frames (--format ptu): each pixel's photons are spread over this many "
                 "frames, a frame marker after each")
      ->type_name("N")
      ->default_str(text.frames);
  cmd.add_flag("--bidirectional", text.bidirectional,
               "PTU scan (--format ptu): every second line is scanned right to left");
  cmd.add_option("--pulses-per-pixel", text.pulses,
                 "PTU dwell (--format ptu, without --detector): excitation periods per pixel over "
                 "all frames, each count of the histogram one photon at a random one of them; "
                 "default: the brightest pixel gets --photons-per-pulse photons per pulse")
      ->type_name("N");
}

Problem ParsePtuOptions(const PtuOptionText& text, const CLI::App* command, OutputOptions& out) {
  // Without a command the format is not checked. The option is looked up before it is counted
  // because a point command lacks --frames and --bidirectional.
  if (out.format != FileFormat::kPtu && command != nullptr) {
    for (const char* name : kPtuOptionNames) {
      if (command->get_option_no_throw(name) != nullptr && command->count(name) > 0) {
        return std::string(name) + " goes with --format ptu only";
      }
    }
  }
  if (!tttr::ParseRecordTypeName(text.recordType, out.ptu.recordType)) {
    return std::string("--record-type must be ") + tttr::RecordTypeNames() + ", not '" +
           text.recordType + "'";
  }
  std::int64_t frames = 0;
  // kMaxPtuFrames bounds the value so the narrowing to int below keeps it.
  if (Problem p = ParseInteger(text.frames, "--frames", 1, kMaxPtuFrames, frames)) return p;
  out.ptu.frames = static_cast<int>(frames);
  out.ptu.bidirectional = text.bidirectional;
  // Reset on every call, so when --pulses-per-pixel is not given, 0 means "chosen per stack"
  // instead of an earlier value surviving.
  out.ptu.pulses = 0.0;
  if (!text.pulses.empty()) {
    std::int64_t pulses = 0;
    // The upper bound is the largest 32-bit signed int.
    if (Problem p = ParseInteger(text.pulses, "--pulses-per-pixel", 1, 2147483647, pulses)) {
      return p;
    }
    out.ptu.pulses = static_cast<double>(pulses);
  }
  return std::nullopt;
}

Problem ChooseHistogramPulses(const Generator& g, const ImageSettings& image, int form,
                              bool fromMaps, double perPulse, double counts, PtuOptions& scan) {
  // The chosen pulses are checked with the whole scan before returning, so a default that does not
  // suit the image size or sample count is reported rather than written.
  scan.pulses = DefaultPtuPulses(g, image, form, fromMaps, perPulse, counts);
  if (std::string p = PtuScanProblem(scan, image.imageSize, g.transArray[0].nSamples); !p.empty()) {
    return p;
  }
  return std::nullopt;
}

std::string PtuScanText(const PtuOptions& scan) {
  // The pulses are printed as an unsigned integer, so the 0 of "chosen per stack" reads "pulses
  // 0".
  return std::string(tttr::TraitsOf(scan.recordType).name) + " frames " +
         std::to_string(scan.frames) + " bidirect " + (scan.bidirectional ? "1" : "0") +
         " pulses " + std::to_string(static_cast<std::uint64_t>(scan.pulses));
}

Problem ParsePtuHistory(const std::vector<std::pair<std::string, std::string>>& lines,
                        PtuOptions& scan) {
  // Works on a copy and assigns it only at the end, so a malformed line leaves `scan` untouched.
  PtuOptions s = scan;
  for (const auto& [key, value] : lines) {
    // rfind at position 0 tests the "ptu." prefix; other keys belong to other options and are
    // skipped.
    if (key.rfind("ptu.", 0) != 0) continue;
    const char* end = value.data() + value.size();
    std::uint64_t v = 0;
    // Only a string of digits counts: "-1", "2.5" or empty text leaves number false, so every
    // numeric check below fails and the line is reported.
    const bool number = !value.empty() && std::from_chars(value.data(), end, v).ptr == end;
    // An unknown record type name falls through the remaining checks to the malformed-line
    // problem.
    if (key == "ptu.record.type" && tttr::ParseRecordTypeName(value, s.recordType)) continue;
    // Same bounds as the options, e.g. "ptu.frames" = "0" fails v >= 1 and is reported.
    if (key == "ptu.frames" && number && v >= 1 && v <= kMaxPtuFrames) {
      s.frames = static_cast<int>(v);
      continue;
    }
    if (key == "ptu.bidirect" && number && v <= 1) {
      s.bidirectional = v == 1;
      continue;
    }
    if (key == "ptu.pulses" && number && v >= 1 && v <= 2147483647) {
      s.pulses = static_cast<double>(v);
      continue;
    }
    if (key == "ptu.seed" && number && v <= 0xFFFFFFFFu) {
      s.seed = static_cast<std::uint32_t>(v);
      continue;
    }
    // Reached both by an unknown ptu.* key and by a known key whose value fails its check.
    return "history line '" + key + "' is malformed: '" + value + "'";
  }
  scan = s;
  return std::nullopt;
}

}  // namespace morvane::cli
