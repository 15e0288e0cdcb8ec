// What a saved file looks like: the order of its samples, its format and its sample type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tttr/record_type.h"

namespace morvane {

/// Order of the samples in a stack file. `kTxy` keeps each pixel's time bins together (time
/// fastest): the program's own layout. `kXyt` stores whole images one bin after another (x
/// fastest, time slowest), the order lifetime-analysis readers expect.
enum class StackLayout { kTxy, kXyt };

/// File format of a saved stack, excitation pulse or truth map. PTU and SDT files hold whole
/// counts only; the truth maps and pulses that go with them are written as ICS (TruthFormat).
enum class FileFormat { kIcs, kOmeTiff, kPtu, kSdt };

/// Element type of a saved stack. The integer types hold whole photon counts only.
enum class SampleType { kReal64, kReal32, kUint16, kUint32 };

/// How a stack is scanned into a PTU file's photon records.
struct PtuOptions {
  tttr::RecordType recordType = tttr::RecordType::kPicoHarpT3;
  int frames = 1;              ///< frames each pixel's photons are spread over
  bool bidirectional = false;  ///< every second line scanned right to left
  /// Excitation periods per pixel over all frames (a frame gives each pixel the whole number
  /// above pulses / frames); 0: not yet chosen.
  double pulses = 0.0;
  std::uint32_t seed = 0;  ///< the draws of the photons' periods from a histogram
  /// Workers that make the records (0: every hardware thread); the file is the same for any.
  int threads = 0;
};

/// How a stack, an excitation pulse or a truth map is written.
struct OutputOptions {
  StackLayout layout = StackLayout::kTxy;
  FileFormat format = FileFormat::kIcs;
  SampleType sampleType = SampleType::kReal64;
  int compressionLevel = 0;  ///< 0 none, 1..9 gzip (ICS) or deflate (OME-TIFF)
  PtuOptions ptu;            ///< for FileFormat::kPtu
};

/// "txy" / "xyt", "ics" / "ome-tiff" / "ptu" / "sdt", "real64" / "real32" / "uint16" / "uint32".
const char* LayoutName(StackLayout layout);
const char* FormatName(FileFormat format);
const char* SampleTypeName(SampleType type);

/// The inverse of the names above; false for any other text (the output is then unchanged).
bool ParseLayoutName(std::string_view text, StackLayout& layout);
bool ParseFormatName(std::string_view text, FileFormat& format);
bool ParseSampleTypeName(std::string_view text, SampleType& type);

/// True for the integer sample types.
bool IsIntegerSampleType(SampleType type);

/// The format a file name asks for: OME-TIFF for a name ending in ".tif" or ".tiff" in any
/// case (".ome.tif" among them), PTU for ".ptu" and SDT for ".sdt" in any case, ICS for any
/// other.
FileFormat FormatOfPath(const std::string& path);

/// The file name with the format's ending: ".ics", ".ome.tif", ".ptu" or ".sdt" appended unless
/// the name already ends in it (any name FormatOfPath takes for an OME-TIFF, PTU or SDT is kept).
std::string WithFormatExtension(const std::string& path, FileFormat format);

/// The format of the truth maps and pulses written beside a stack of `format`: its own, ICS for
/// PTU and SDT
/// (which hold no named channels).
FileFormat TruthFormat(FileFormat format);

}  // namespace morvane
