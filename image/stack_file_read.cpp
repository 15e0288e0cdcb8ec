/*
 * Reads a stack or curve file back into a StackFileData. ReadRaw picks the reader by the name's
 * ending: .tif or .tiff goes to the OME-TIFF reader, any other name to the ICS reader. Both
 * readers fill a RawFile with dimensions, samples as doubles and history pairs, or put a one-line
 * message in `*problem`. ReadStackFile then maps the raw dimensions to width, height and bins
 * according to the format and the `layout` history line, and checks the sample count against their
 * product. ReadCurveFile instead accepts any file in which at most one dimension is longer than 1.
 */
#include "image/stack_file_read.h"

#include <libics.h>

#include <cstddef>
#include <cstring>

#include "ics/c_locale.h"
#include "ics/ics_history_read.h"
#include "ics/ics_read_open.h"
#include "ics/ics_samples.h"
#include "ome/ome_tiff.h"

namespace morvane {
namespace {

bool EndsWith(const std::string& s, const std::string& end) {
  // The comparison is case-sensitive, so a name ending in ".TIF" goes to the ICS reader.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The file's sizes (up to ICS_MAXDIM), samples and history, in the file's order.
struct RawFile {
  std::vector<std::size_t> dims;
  std::vector<double> samples;
  std::vector<std::pair<std::string, std::string>> history;
  bool ome = false;
};

int ReadIcs(const std::string& path, RawFile& raw, std::string* problem) {
  // Kept alive until the function returns, so every libics call below runs inside this scope.
  const CLocaleScope c;
  ICS* ics = nullptr;
  IcsReadLimits limits;
  // The limit is in bytes: 2^31 samples of 8 bytes each allow 16 GiB of data.
  limits.maxDataBytes = kMaxReadSamples * sizeof(double);
  std::string why;
  const Status opened = OpenIcsForReading(path, limits, &ics, &why);
  if (opened == Status::kTruncated) {
    *problem = "'" + path + "' is truncated (its data are shorter than its header says)";
    return -1;
  }
  if (opened == Status::kBadHeader) {
    *problem = "'" + path + "' cannot be read: " + why;
    return -1;
  }
  if (opened != Status::kOk) {
    *problem = "'" + path + "' is not an ICS file that can be read";
    return -1;
  }
  Ics_DataType type = Ics_unknown;
  int ndims = 0;
  std::size_t dims[ICS_MAXDIM] = {};
  // `dims` has room for ICS_MAXDIM sizes, and only the first `ndims` of them are copied into
  // `raw.dims`.
  IcsGetLayout(ics, &type, &ndims, dims);
  raw.dims.assign(dims, dims + ndims);
  raw.history = IcsHistoryLines(ics);
  const std::size_t bytes = IcsGetDataSize(ics);
  int result = -1;
  std::vector<unsigned char> data(bytes);
  // A file with zero data bytes takes the else branch and is reported as unreadable.
  if (bytes > 0 && IcsGetData(ics, data.data(), bytes) == IcsErr_Ok) {
    result = 0;
    // Both the type check and the conversion must succeed; either failure sets `result` back to
    // -1.
    if (!IsWrittenSampleType(type) || !SamplesAsDoubles(type, data, raw.samples)) {
      *problem = "'" + path + "' holds a sample type that cannot be read";
      result = -1;
    }
  } else {
    *problem = "'" + path + "' holds data that cannot be read";
  }
  IcsClose(ics);
  return result;
}

int ReadOme(const std::string& path, RawFile& raw, std::string* problem) {
  ome::ReadResult read;
  const Status status = ome::ReadOmeTiff(path, read, kMaxReadSamples);
  if (status == Status::kTruncated) {
    *problem = "'" + path + "' claims more samples in its OME-XML than the file holds";
    return -1;
  }
  if (status == Status::kTooLarge) {
    *problem = "'" + path + "' holds more samples than can be read";
    return -1;
  }
  if (status != Status::kOk) {
    *problem = "'" + path + "' is not an OME-TIFF that can be read";
    return -1;
  }
  const ome::Image& info = read.info;
  raw.ome = true;
  // The sizes are stored in x, y, c, t order. ReadStackFile reads index 2 as the channel count and
  // index 3 as time.
  raw.dims = {static_cast<std::size_t>(info.sizeX), static_cast<std::size_t>(info.sizeY),
              static_cast<std::size_t>(info.sizeC), static_cast<std::size_t>(info.sizeT)};
  raw.samples = std::move(read.samples);
  for (const ome::KeyValue& kv : info.annotations) raw.history.emplace_back(kv.key, kv.value);
  return 0;
}

int ReadRaw(const std::string& path, RawFile& raw, std::string* problem) {
  return EndsWith(path, ".tif") || EndsWith(path, ".tiff") ? ReadOme(path, raw, problem)
                                                           : ReadIcs(path, raw, problem);
}

bool Fits(std::size_t v) {
  // Accepts sizes from 1 to INT32_MAX, so the later casts to int cannot change the value; a zero
  // size is refused.
  return v >= 1 && v <= static_cast<std::size_t>(INT32_MAX);
}

}  // namespace

const std::string* StackFileData::Find(const std::string& key) const {
  // This is a linear search, and if a key appears twice, the first value wins.
  for (const auto& [k, v] : history) {
    if (k == key) return &v;
  }
  return nullptr;
}

int ReadStackFile(const std::string& path, StackFileData& out, std::string* problem) {
  RawFile raw;
  if (ReadRaw(path, raw, problem) != 0) return -1;
  // `out` is cleared only after the file has been read, so a refusal from here on leaves it
  // holding only the history.
  out = StackFileData{};
  out.history = std::move(raw.history);
  std::size_t x = 0, y = 0, t = 0;
  if (raw.ome) {
    if (raw.dims[2] != 1) {
      *problem = "'" + path + "' holds several channels, not one stack";
      return -1;
    }
    x = raw.dims[0], y = raw.dims[1], t = raw.dims[3];
  } else {
    if (raw.dims.size() != 3) {
      *problem = "'" + path + "' is not a stack of three dimensions (time, x, y)";
      return -1;
    }
    const std::string* layout = out.Find("layout");
    // `rfind(..., 0)` tests for a prefix. For example, "xyt (x fastest...)" gives false (xyt),
    // while "txy ..." or a missing line gives true (txy). OME files keep false.
    out.binsTogether = layout == nullptr || layout->rfind("xyt", 0) != 0;
    if (out.binsTogether) {
      t = raw.dims[0], x = raw.dims[1], y = raw.dims[2];
    } else {
      x = raw.dims[0], y = raw.dims[1], t = raw.dims[2];
    }
  }
  // For example, a 256 x 256 stack of 64 bins needs exactly 4194304 samples; one sample more or
  // less is refused.
  if (!Fits(x) || !Fits(y) || !Fits(t) || raw.samples.size() != x * y * t) {
    *problem = "'" + path + "' holds no stack that can be read";
    return -1;
  }
  out.width = static_cast<int>(x), out.height = static_cast<int>(y), out.bins = static_cast<int>(t);
  out.samples = std::move(raw.samples);
  return 0;
}

int ReadCurveFile(const std::string& path, StackFileData& out, std::string* problem) {
  RawFile raw;
  if (ReadRaw(path, raw, problem) != 0) return -1;
  std::size_t longer = 0;
  // For example, dims {1, 1, 256} give `longer` = 1 and 256 bins, and dims {1, 1, 1} with one
  // sample are also accepted.
  for (std::size_t d : raw.dims) {
    if (d > 1) ++longer;
  }
  if (longer > 1 || raw.samples.empty() || !Fits(raw.samples.size())) {
    *problem = "'" + path + "' holds no single curve (all its dimensions but one must be 1)";
    return -1;
  }
  out = StackFileData{};
  out.history = std::move(raw.history);
  out.width = out.height = 1;
  out.bins = static_cast<int>(raw.samples.size());
  out.binsTogether = true;
  out.samples = std::move(raw.samples);
  return 0;
}

}  // namespace morvane
