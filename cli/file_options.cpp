/*
 * Registers the options that shape a written file and, after parsing, turns their text into
 * OutputOptions. The checks run in a fixed order (layout, format, the format's conflicts, then
 * sample type), and the first problem is returned. out may already hold a parsed layout or format
 * when a later check fails. compressionLevel is stored only on success.
 */
#include "cli/file_options.h"

namespace morvane::cli {

void AddFileOptions(CLI::App& cmd, FileOptionText& text, bool sampleType) {
  cmd.add_option("--layout", text.layout,
                 "order of the samples: txy (each pixel's bins together, the program's own "
                 "layout) or xyt (one image per bin; what FLIMfit and Bio-Formats read)")
      ->type_name("txy|xyt")
      ->default_str(text.layout);
  cmd.add_option("--format", text.format,
                 "file format: ics, ome-tiff (\".ome.tif\"; the bins as a lifetime axis), ptu "
                 "(\".ptu\": photon records, T3; truth maps as ICS) or sdt (\".sdt\": whole "
                 "counts, 16 or 32 bits as they need; truth maps as ICS)")
      ->type_name("ics|ome-tiff|ptu|sdt")
      ->default_str(text.format);
  // When sampleType is false, text.sampleType keeps its default "real64", which still parses
  // below.
  if (sampleType) {
    cmd.add_option("--sample-type", text.sampleType,
                   "element type: real64, real32, or uint16 / uint32 (whole counts: Poisson "
                   "noise only; a count the type cannot hold is an error)")
        ->type_name("TYPE")
        ->default_str(text.sampleType);
  }
}

Problem ParseFileOptions(const FileOptionText& text, int compressionLevel, OutputOptions& out) {
  if (!ParseLayoutName(text.layout, out.layout)) {
    return "--layout must be txy or xyt, not '" + text.layout + "'";
  }
  if (!ParseFormatName(text.format, out.format)) {
    return "--format must be ics, ome-tiff, ptu or sdt, not '" + text.format + "'";
  }
  // These conflicts are checked against the parsed format, not its text. SDT takes only the txy
  // layout. SDT and PTU both reject any nonzero level, so --format ptu with --compression fast
  // (level 1) fails.
  if (out.format == FileFormat::kSdt && out.layout == StackLayout::kXyt) {
    return std::string(
        "--format sdt keeps each pixel's bins together: --layout xyt does not "
        "apply to it");
  }
  if (out.format == FileFormat::kSdt && compressionLevel != 0) {
    return std::string("--format sdt is written uncompressed: --compression does not apply to it");
  }
  if (out.format == FileFormat::kPtu && compressionLevel != 0) {
    return std::string("--format ptu is written uncompressed: --compression does not apply to it");
  }
  // Sample type is parsed after the format checks, so a bad format is reported before a bad type.
  if (!ParseSampleTypeName(text.sampleType, out.sampleType)) {
    return "--sample-type must be real64, real32, uint16 or uint32, not '" + text.sampleType + "'";
  }
  out.compressionLevel = compressionLevel;
  return std::nullopt;
}

}  // namespace morvane::cli
