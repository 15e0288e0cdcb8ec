// Reading back a stack or an excitation pulse that this program wrote (ICS in either layout,
// or OME-TIFF), with the history lines that describe it, for analyses of the file itself.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morvane {

/// A stack as read: `samples` as doubles in the file's own order, width x height pixels of
/// `bins` time bins, either each pixel's bins together (txy) or one image per bin (xyt).
struct StackFileData {
  int width = 0;
  int height = 0;
  int bins = 0;
  bool binsTogether = false;
  std::vector<double> samples;
  /// ICS history lines, or OME-TIFF key-value annotations, in their order.
  std::vector<std::pair<std::string, std::string>> history;
  /// The value of history key `key`, or null.
  const std::string* Find(const std::string& key) const;
};

/// The most samples ReadStackFile takes (2^31, 16 GiB as doubles).
inline constexpr std::uint64_t kMaxReadSamples = std::uint64_t{1} << 31;

/// Reads a stack file: an ICS of three dimensions (time, x, y when its history's `layout`
/// line says txy or names no layout, as the program's classic files; x, y, time for xyt) or an
/// OME-TIFF of one channel (x, y and time). A name ending in .tif or .tiff is read as OME-TIFF.
/// Returns 0, or -1 with `*problem` saying in one line what is wrong with the file.
int ReadStackFile(const std::string& path, StackFileData& out, std::string* problem);

/// Reads a one-dimensional curve, such as an excitation pulse file: any file ReadStackFile
/// takes (also with fewer dimensions) whose dimensions but one have size 1. `out` has width
/// and height 1 and `bins` samples. Returns 0, or -1 with `*problem`.
int ReadCurveFile(const std::string& path, StackFileData& out, std::string* problem);

}  // namespace morvane
