#include "ics/ics_read_open.h"

#include <libics_ll.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace morvane {

namespace {

// The file at `path` when it is a regular file (not a folder, FIFO or device, which could
// block a read or never end).
bool RegularFile(const std::string& path, struct stat* st) {
  return ::stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

std::string ByteOrderText(const ICS* ics) {
  std::string text;
  for (int i = 0; i < ICS_MAX_IMEL_SIZE && ics->byteOrder[i] != 0; ++i) {
    if (!text.empty()) text += ' ';
    text += std::to_string(ics->byteOrder[i]);
  }
  return text;
}

// libics swaps each sample's bytes through its byte order, taking the entries as indices into
// the sample: they must name each of its bytes once. All zero (no byte_order line) reads the
// samples as they are.
bool ByteOrderSound(const ICS* ics, int bytes) {
  bool none = true;
  for (int i = 0; i < ICS_MAX_IMEL_SIZE; ++i) none = none && ics->byteOrder[i] == 0;
  if (none) return true;
  bool seen[ICS_MAX_IMEL_SIZE + 1] = {};
  for (int i = 0; i < ICS_MAX_IMEL_SIZE; ++i) {
    const int b = ics->byteOrder[i];
    if (i >= bytes) {
      if (b != 0) return false;
      continue;
    }
    if (b < 1 || b > bytes || seen[b]) return false;
    seen[b] = true;
  }
  return true;
}

// Checks the header of the opened `ics`; kOk, kTruncated or kBadHeader as OpenIcsForReading.
Status CheckHeader(const ICS* ics, const IcsReadLimits& limits, std::string* why) {
  if (ics->version != 1 && ics->version != 2) {
    *why = "its ICS version is neither 1.0 nor 2.0";
    return Status::kBadHeader;
  }
  if (ics->dimensions < 1 || ics->dimensions > ICS_MAXDIM) {
    *why = "its header's 'layout parameters' give no image dimensions (1 to " +
           std::to_string(ICS_MAXDIM) + " besides bits)";
    return Status::kBadHeader;
  }
  const Ics_DataType type = ics->imel.dataType;
  if (type < Ics_uint8 || type > Ics_complex64) {
    *why = "its header's 'representation format', 'sign' and bits name no sample type";
    return Status::kBadHeader;
  }
  const auto bytes = static_cast<int>(IcsGetDataTypeSize(type));
  if (bytes < 1 || bytes > ICS_MAX_IMEL_SIZE) {
    *why = "its header names a sample type of unknown size";
    return Status::kBadHeader;
  }
  if (ics->imel.sigBits > static_cast<std::size_t>(8 * bytes)) {
    *why = "its header's 'layout significant_bits' (" + std::to_string(ics->imel.sigBits) +
           ") exceed the " + std::to_string(8 * bytes) + " bits of a sample";
    return Status::kBadHeader;
  }
  if (ics->compression != IcsCompr_uncompressed && ics->compression != IcsCompr_gzip) {
    *why = "its header's 'representation compression' is neither uncompressed nor gzip";
    return Status::kBadHeader;
  }
  if (!ByteOrderSound(ics, bytes)) {
    *why = "its header's 'representation byte_order' (" + ByteOrderText(ics) +
           ") is not an order of the " + std::to_string(bytes) + " bytes of a sample";
    return Status::kBadHeader;
  }
  std::uint64_t dataBytes = static_cast<std::uint64_t>(bytes);
  for (int d = 0; d < ics->dimensions; ++d) {
    const std::size_t size = ics->dim[d].size;
    if (size < 1 || __builtin_mul_overflow(dataBytes, size, &dataBytes)) {
      *why = "its header's 'layout sizes' are not sizes of an image";
      return Status::kBadHeader;
    }
  }
  if (dataBytes > limits.maxDataBytes) {
    *why = "its header's 'layout sizes' claim " + std::to_string(dataBytes) +
           " bytes of samples, more than the " + std::to_string(limits.maxDataBytes) +
           " this reader takes";
    return Status::kBadHeader;
  }

  // Where the data are: a version 1 header's own .ids file, or a version 2 header's file at
  // an offset. A version 2 header could name any file as its source (a device, another
  // user's file): only the header's own file is read.
  struct stat header {};
  struct stat data {};
  std::uint64_t offset = 0;
  if (!RegularFile(ics->filename, &header)) return Status::kUnreadable;
  if (ics->version == 1) {
    char ids[ICS_MAXPATHLEN] = {};
    IcsGetIdsName(ids, ics->filename);
    if (!RegularFile(ids, &data)) {
      *why = "its data file '" + std::string(ids) + "' is missing or not a regular file";
      return Status::kBadHeader;
    }
  } else {
    if (!RegularFile(ics->srcFile, &data) || data.st_dev != header.st_dev ||
        data.st_ino != header.st_ino) {
      *why = "its header's 'source file' is not the file itself";
      return Status::kBadHeader;
    }
    offset = ics->srcOffset;
  }
  const auto fileBytes = static_cast<std::uint64_t>(data.st_size);
  if (offset > fileBytes) {
    *why = "its header's data offset (" + std::to_string(offset) + ") lies past the end of the " +
           std::to_string(fileBytes) + "-byte file";
    return Status::kBadHeader;
  }
  const std::uint64_t stored = fileBytes - offset;
  const std::uint64_t most = ics->compression == IcsCompr_gzip ? MaxInflatedBytes(stored) : stored;
  return dataBytes > most ? Status::kTruncated : Status::kOk;
}

}  // namespace

std::uint64_t MaxInflatedBytes(std::uint64_t compressedBytes) {
  constexpr std::uint64_t kRatio = 1032;
  if (compressedBytes > UINT64_MAX / kRatio - 1) return UINT64_MAX;
  return (compressedBytes + 1) * kRatio;
}

Status OpenIcsForReading(const std::string& path, const IcsReadLimits& limits, ICS** ics,
                         std::string* why) {
  *ics = nullptr;
  why->clear();
  // libics opens the name with ".ics" made its ending: that file must be a regular one
  // before libics reads a byte of it.
  if (path.size() >= ICS_MAXPATHLEN - 5) return Status::kUnreadable;
  char name[ICS_MAXPATHLEN] = {};
  IcsGetIcsName(name, path.c_str(), 0);
  struct stat st {};
  if (!RegularFile(name, &st)) return Status::kUnreadable;
  // What IcsOpen does for reading, except that a header refused after some history lines
  // were read also frees those lines (IcsOpen frees only the handle).
  auto* opened = static_cast<ICS*>(std::malloc(sizeof(ICS)));
  if (opened == nullptr) return Status::kUnreadable;
  if (IcsReadIcs(opened, path.c_str(), 0, 1) != IcsErr_Ok) {
    IcsFreeHistory(opened);
    std::free(opened);
    return Status::kUnreadable;
  }
  opened->fileMode = IcsFileMode_read;
  const Status checked = CheckHeader(opened, limits, why);
  if (checked != Status::kOk) {
    IcsClose(opened);
    return checked;
  }
  *ics = opened;
  return Status::kOk;
}

}  // namespace morvane
