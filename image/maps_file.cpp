// Reading per-pixel parameter maps from the files truth maps are written as.
#include <libics.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "ics/c_locale.h"
#include "ics/ics_history_read.h"
#include "ics/ics_read_open.h"
#include "ics/ics_samples.h"
#include "image/maps_stack.h"
#include "image/truth_maps.h"
#include "ome/ome_tiff.h"

namespace morvane {
namespace {

// An ICS of x, y, c with its channel names in the history; samples x fastest. Returns kOk,
// kUnreadable (not an ICS file of maps, or unreadable), kTruncated, or kBadHeader with `*why`
// saying what the header claims that the file cannot back.
Status ReadIcsChannels(const std::string& path, int& nx, int& ny, int& nc,
                       std::vector<std::string>& names, std::vector<double>& samples,
                       std::string* why) {
  const CLocaleScope c;
  ICS* ics = nullptr;
  IcsReadLimits limits;
  // 16384 * 16384 * 64 doubles is 2^37 bytes, or 128 GiB. A header claiming more data than that is
  // refused when the file is opened.
  limits.maxDataBytes =
      static_cast<std::uint64_t>(kMaxMapSize) * kMaxMapSize * kMaxMapChannels * sizeof(double);
  Status result = OpenIcsForReading(path, limits, &ics, why);
  if (result == Status::kOk) {
    // The status starts as a failure. Only a successful data read and conversion below turns it
    // into kOk.
    result = Status::kUnreadable;
    Ics_DataType type = Ics_unknown;
    int ndims = 0;
    std::size_t dims[ICS_MAXDIM] = {};
    IcsGetLayout(ics, &type, &ndims, dims);
    // names is cleared at each "channels" line, so the last such line in the history wins. With no
    // such line names stays empty, and ReadParameterMaps rejects the file.
    for (const auto& [key, value] : IcsHistoryLines(ics)) {
      if (key != "channels") continue;
      std::istringstream words(value);
      names.clear();
      for (std::string w; words >> w;) names.push_back(w);
    }
    // The sizes are known sound (and backed by the file) here; maps take a bounded image.
    const bool shaped = (ndims == 2 || ndims == 3) && dims[0] <= kMaxMapSize &&
                        dims[1] <= kMaxMapSize &&
                        (ndims == 2 || dims[2] <= static_cast<std::size_t>(kMaxMapChannels));
    // A shaped layout whose size is zero stays kUnreadable.
    const std::size_t bytes = IcsGetDataSize(ics);
    if (shaped && bytes > 0) {
      std::vector<unsigned char> raw(bytes);
      if (IcsGetData(ics, raw.data(), bytes) == IcsErr_Ok) {
        // Only the sample types this program writes are accepted. The sizes are set even when the
        // conversion fails, but the status is then kUnreadable.
        result = IsWrittenSampleType(type) && SamplesAsDoubles(type, raw, samples)
                     ? Status::kOk
                     : Status::kUnreadable;
        nx = static_cast<int>(dims[0]);
        ny = static_cast<int>(dims[1]);
        nc = ndims == 3 ? static_cast<int>(dims[2]) : 1;
      }
    } else if (!shaped && ndims >= 2) {
      *why = "it is larger than maps can be (" + std::to_string(kMaxMapSize) + " x " +
             std::to_string(kMaxMapSize) + " pixels, " + std::to_string(kMaxMapChannels) +
             " channels)";
      // This covers any layout of two or more dimensions that is not shaped, including one with
      // more than three dimensions. A one-dimensional layout stays kUnreadable.
      result = Status::kBadHeader;
    }
    // Reached on every path after a successful open, so the handle is always closed.
    IcsClose(ics);
  }
  return result;
}

bool EndsWith(const std::string& s, const std::string& end) {
  // The comparison is case-sensitive: "x.TIF" does not match and is read as ICS.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

Status ReadParameterMaps(const std::string& path, ParameterMaps& maps, std::string* problem) {
  int nx = 0, ny = 0, nc = 0;
  std::vector<std::string> names;
  std::vector<double> samples;
  const bool tiff = EndsWith(path, ".tif") || EndsWith(path, ".tiff");
  if (tiff) {
    ome::ReadResult read;
    // 2^34 samples: the largest side squared times the most channels.
    const std::uint64_t most =
        static_cast<std::uint64_t>(kMaxMapSize) * kMaxMapSize * kMaxMapChannels;
    if (const Status status = ome::ReadOmeTiff(path, read, most); status == Status::kTruncated) {
      *problem = "--maps: '" + path + "' claims more samples in its OME-XML than the file holds";
      return status;
    } else if (status == Status::kTooLarge) {
      *problem = "--maps: '" + path + "' is larger than maps can be (" +
                 std::to_string(kMaxMapSize) + " x " + std::to_string(kMaxMapSize) + " pixels, " +
                 std::to_string(kMaxMapChannels) + " channels)";
      return status;
    } else if (status != Status::kOk) {
      *problem = "--maps: '" + path + "' is not an OME-TIFF that can be read";
      return status;
    }
    nx = read.info.sizeX, ny = read.info.sizeY, nc = read.info.sizeC;
    names = read.info.channelNames;
    // Setting nc to 0 lets the square-and-named check below reject a time series.
    if (read.info.sizeT != 1) nc = 0;  // a stack, not maps
    samples = std::move(read.samples);
  } else {
    std::string why;
    const Status read = ReadIcsChannels(path, nx, ny, nc, names, samples, &why);
    if (read == Status::kTruncated) {
      *problem = "--maps: '" + path + "' is truncated (its data are shorter than its header says)";
    } else if (read == Status::kBadHeader) {
      *problem = "--maps: '" + path + "' cannot be read: " + why;
    } else if (read != Status::kOk) {
      *problem = "--maps: '" + path + "' is not an ICS file that can be read";
    }
    if (read != Status::kOk) return read;
  }
  // Both readers meet here. The image must be square, hold at least one channel, and have exactly
  // one name per channel: a three-channel file that names two is refused.
  if (nx < 1 || nx != ny || nc < 1 || names.size() != static_cast<std::size_t>(nc)) {
    *problem = "--maps: '" + path +
               "' must be a square image whose channels are named (a1..a5, tau1..tau5, "
               "background, noise)";
    return Status::kUnreadable;
  }
  ParameterMaps out;
  out.size = nx;
  const auto plane = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  int known = 0;
  // Each channel's name is compared with all fourteen known names. Channels matching none of them
  // are skipped.
  for (int c = 0; c < nc; ++c) {
    // The parameter channels, then the pulse's shift and width.
    for (int m = 0; m < kMapChannels + 2; ++m) {
      const std::string& name = names[static_cast<std::size_t>(c)];
      // m 0..11 selects the parameter planes in truth-map order, m = 12 the shift map and m = 13
      // the width map.
      std::vector<double>& target = m < kMapChannels    ? out.planes[static_cast<std::size_t>(m)]
                                    : m == kMapChannels ? out.irfShiftPs
                                                        : out.fwhmNs;
      if (name != (m < kMapChannels    ? TruthChannelName(m)
                   : m == kMapChannels ? "irf_shift"
                                       : "fwhm")) {
        continue;
      }
      // The samples run x fastest, then y, then channel, so channel c's plane starts at c * nx *
      // ny.
      const auto first = samples.begin() + static_cast<std::ptrdiff_t>(plane) * c;
      target.assign(first, first + static_cast<std::ptrdiff_t>(plane));
      // If two channels share a known name, the later channel's plane replaces the earlier one,
      // yet both are counted.
      ++known;
      for (double v : target) {
        if (!std::isfinite(v)) {
          *problem = "--maps: channel " + names[static_cast<std::size_t>(c)] + " of '" + path +
                     "' holds a value that is not a finite number";
          return Status::kUnreadable;
        }
      }
    }
  }
  // A file whose channels are all unknown names is an error rather than a map that changes
  // nothing.
  if (known == 0) {
    *problem = "--maps: '" + path + "' has none of the channels a1..a5, tau1..tau5, " +
               "background, noise, irf_shift, fwhm";
    return Status::kUnreadable;
  }
  // maps is replaced only on success; every error above leaves it untouched.
  maps = std::move(out);
  return Status::kOk;
}

}  // namespace morvane
