// What a saved file looks like: the order of its samples, its format and its sample type.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

/// Order of the samples in a stack file. `kTxy` keeps each pixel's time bins together (time
/// fastest): the program's own layout. `kXyt` stores whole images one bin after another (x
/// fastest, time slowest), the order lifetime-analysis readers expect.
enum class StackLayout { kTxy, kXyt };

/// File format of a saved stack, excitation pulse or truth map. An SDT file holds whole counts
/// only; the truth maps of an SDT stack are written as ICS (TruthFormat).
enum class FileFormat { kIcs, kOmeTiff, kSdt };

/// Element type of a saved stack. The integer types hold whole photon counts only.
enum class SampleType { kReal64, kReal32, kUint16, kUint32 };

/// How a stack, an excitation pulse or a truth map is written.
struct OutputOptions {
  StackLayout layout = StackLayout::kTxy;
  FileFormat format = FileFormat::kIcs;
  SampleType sampleType = SampleType::kReal64;
  int compressionLevel = 0;  ///< 0 none, 1..9 gzip (ICS) or deflate (OME-TIFF)
};

/// "txy" / "xyt", "ics" / "ome-tiff" / "sdt", "real64" / "real32" / "uint16" / "uint32".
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
/// case (".ome.tif" among them), SDT for ".sdt" in any case, ICS for any other.
FileFormat FormatOfPath(const std::string& path);

/// The file name with the format's ending: ".ics", ".ome.tif" or ".sdt" appended unless the
/// name already ends in it (any name FormatOfPath takes for an OME-TIFF or SDT is kept).
std::string WithFormatExtension(const std::string& path, FileFormat format);

/// The format of the truth maps written beside a stack of `format`: its own, ICS for SDT
/// (which holds no named channels).
FileFormat TruthFormat(FileFormat format);

}  // namespace morvane
