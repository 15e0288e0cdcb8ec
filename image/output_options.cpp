/*
 * Maps the output enums to and from their command-line names and picks a file format from a path's
 * ending. Layout and format names sit in arrays indexed by the enum value, so each array must
 * follow its enum's declaration order. Sample type names come from the shared sample type table
 * instead.
 */
#include "image/output_options.h"

#include <cctype>

#include "image/sample_types.h"

namespace morvane {

namespace {

// Searches the name table in order. `out` is written only on a match, so a failed parse leaves the
// caller's value as it was.
template <typename E, std::size_t N>
bool FindName(std::string_view text, const char* const (&names)[N], const E (&values)[N], E& out) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i]) {
      out = values[i];
      return true;
    }
  }
  return false;
}

// LayoutName and FormatName index these arrays by enum value, and FindName pairs them by position
// with kLayouts / kFormats, so each pair must keep the enum order.
constexpr const char* kLayoutNames[] = {"txy", "xyt"};
constexpr StackLayout kLayouts[] = {StackLayout::kTxy, StackLayout::kXyt};
constexpr const char* kFormatNames[] = {"ics", "ome-tiff", "ptu", "sdt"};
constexpr FileFormat kFormats[] = {FileFormat::kIcs, FileFormat::kOmeTiff, FileFormat::kPtu,
                                   FileFormat::kSdt};

bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Only the path's characters are lowercased, so `end` must be given in lower case: ".TIFF" matches
// ".tiff".
bool EndsWithAnyCase(const std::string& s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    const char c = s[s.size() - end.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != end[i]) return false;
  }
  return true;
}

}  // namespace

const char* LayoutName(StackLayout layout) {
  return kLayoutNames[static_cast<int>(layout)];
}
const char* FormatName(FileFormat format) {
  return kFormatNames[static_cast<int>(format)];
}
const char* SampleTypeName(SampleType type) {
  return TraitsOf(type).name;
}

bool ParseLayoutName(std::string_view text, StackLayout& layout) {
  return FindName(text, kLayoutNames, kLayouts, layout);
}
bool ParseFormatName(std::string_view text, FileFormat& format) {
  return FindName(text, kFormatNames, kFormats, format);
}
bool ParseSampleTypeName(std::string_view text, SampleType& type) {
  for (const SampleTypeTraits& t : kSampleTypeTable) {
    if (text == t.name) {
      type = t.type;
      return true;
    }
  }
  return false;
}

bool IsIntegerSampleType(SampleType type) {
  return TraitsOf(type).integer;
}

FileFormat FormatOfPath(const std::string& path) {
  if (EndsWithAnyCase(path, ".ptu")) return FileFormat::kPtu;
  if (EndsWithAnyCase(path, ".sdt")) return FileFormat::kSdt;
  // ".ome.tif" ends in ".tif", so it is caught here. Every other ending, an empty path included,
  // falls to ICS.
  return EndsWithAnyCase(path, ".tif") || EndsWithAnyCase(path, ".tiff") ? FileFormat::kOmeTiff
                                                                         : FileFormat::kIcs;
}

std::string WithFormatExtension(const std::string& path, FileFormat format) {
  // Unlike the other checks, the ICS test is case-sensitive: "a.ICS" becomes "a.ICS.ics".
  if (format == FileFormat::kIcs) return EndsWith(path, ".ics") ? path : path + ".ics";
  if (format == FileFormat::kPtu) return FormatOfPath(path) == format ? path : path + ".ptu";
  if (format == FileFormat::kSdt) return FormatOfPath(path) == format ? path : path + ".sdt";
  return FormatOfPath(path) == FileFormat::kOmeTiff ? path : path + ".ome.tif";
}

FileFormat TruthFormat(FileFormat format) {
  return format == FileFormat::kSdt || format == FileFormat::kPtu ? FileFormat::kIcs : format;
}

}  // namespace morvane
