/*
 * Reads a PTU file's T3 records and bins their photons' dtime values into a decay histogram, with
 * the bin width and sync period taken from the header. ReadPtuDecay opens the path, accepts only a
 * regular file, and passes the descriptor and byte size to ReadOpenFile. ReadOpenFile checks the
 * header tags, checks that the file's length matches the stated record count, and then decodes the
 * records block by block. Every failure returns a Status and, when `why` is non-null, a phrase
 * about the file that the caller can place after its name. `out` is left either complete or reset
 * to its defaults.
 */
#include "tttr/ptu_decay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fileio/read_at.h"
#include "tttr/ptu_header.h"
#include "tttr/t3_decoder.h"

namespace morvane::tttr {
namespace {

// Bin widths and sync periods outside these are no instrument's (seconds).
constexpr double kMinSeconds = 1e-15;
// Upper bounds for the bin width and for the sync period; both share kMinSeconds as their lower
// bound.
constexpr double kMaxBinWidthS = 1e-3;
constexpr double kMaxSyncPeriodS = 1.0;

// Writes the text only when `why` is non-null and passes the status through, so callers can return
// its result directly.
Status Fail(std::string* why, std::string text, Status status) {
  if (why != nullptr) *why = std::move(text);
  return status;
}

std::string Number(double v) {
  char text[32];
  // %.6g keeps six significant digits; for example, 2.5e-11 prints as "2.5e-11".
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// An Int8 tag's value; a problem when it is missing or of another type.
bool IntegerTag(const std::vector<PtuTag>& tags, const char* ident, std::int64_t& value,
                std::string& problem) {
  const PtuTag* t = FindTag(tags, ident);
  if (t == nullptr) {
    problem = std::string("has no tag ") + ident + " in its header";
    return false;
  }
  if (t->type != TagType::kInt8) {
    problem = std::string("has a tag ") + ident + " that is not an integer";
    return false;
  }
  value = t->integer;
  return true;
}

// A Float8 tag's value in seconds, within (kMinSeconds, most].
bool SecondsTag(const std::vector<PtuTag>& tags, const char* ident, const char* what, double most,
                double& value, std::string& problem) {
  const PtuTag* t = FindTag(tags, ident);
  if (t == nullptr) {
    problem = std::string("has no tag ") + ident + " (" + what + ") in its header";
    return false;
  }
  if (t->type != TagType::kFloat8) {
    problem = std::string("has a tag ") + ident + " that is not a real number";
    return false;
  }
  value = t->real;
  // Written as a negated range test, so a NaN value, for which every comparison is false, is
  // rejected as well.
  if (!(value >= kMinSeconds && value <= most)) {
    problem = std::string("has ") + ident + " " + Number(value) + " s: " + what +
              " must lie between " + Number(kMinSeconds) + " and " + Number(most) + " s";
    return false;
  }
  return true;
}

// The header's checks and the records' histogram of the open file `fd` (a regular file of
// `size` bytes).
Status ReadOpenFile(const std::string& path, int fd, std::uint64_t size, PtuDecay& out,
                    std::string* why) {
  std::vector<PtuTag> tags;
  std::size_t dataOffset = 0;
  // Any other status from the header reader is reported as a file that is not PTU.
  switch (ReadPtuHeader(path, tags, dataOffset)) {
    case Status::kOk:
      break;
    case Status::kTruncated:
      return Fail(why, "is truncated: its header ends before Header_End", Status::kTruncated);
    case Status::kBadHeader:
      return Fail(why,
                  "has a header that cannot be read (a tag of unknown type or a length beyond "
                  "the limits)",
                  Status::kBadHeader);
    default:
      return Fail(why, "is not a PTU file (it does not begin with PQTTTR)", Status::kUnreadable);
  }
  std::string problem;
  std::int64_t code = 0, records = 0;
  if (!IntegerTag(tags, "TTResultFormat_TTTRRecType", code, problem)) {
    return Fail(why, problem, Status::kBadHeader);
  }
  T3Layout layout = T3Layout::kPicoHarp;
  // The tag is 64-bit, so the range is checked before the 32-bit cast; without it, 2^32 + 3 would
  // be truncated to 3 and could pass as a valid type.
  const bool fits = code >= 0 && code <= 0xFFFFFFFF;
  // T2 codes are tested first so that they get their own message instead of the generic one about
  // a non-T3 type.
  if (fits && IsT2Code(static_cast<std::uint32_t>(code))) {
    return Fail(why, "holds T2 records, which carry no decay times (a response needs T3 records)",
                Status::kUnreadable);
  }
  if (!fits || !T3LayoutOfCode(static_cast<std::uint32_t>(code), layout)) {
    char text[96];
    std::snprintf(text, sizeof text, "has record type 0x%08llX, which is not a T3 record type",
                  static_cast<unsigned long long>(code));
    return Fail(why, text, Status::kUnreadable);
  }
  // The tag is optional; only when it is present must it be an Int8 equal to 32.
  if (const PtuTag* bits = FindTag(tags, "TTResultFormat_BitsPerRecord");
      bits != nullptr && !(bits->type == TagType::kInt8 && bits->integer == 32)) {
    return Fail(why, "has TTResultFormat_BitsPerRecord other than 32 (T3 records are 32 bits)",
                Status::kBadHeader);
  }
  if (!IntegerTag(tags, "TTResult_NumberOfRecords", records, problem)) {
    return Fail(why, problem, Status::kBadHeader);
  }
  if (records < 0) return Fail(why, "has a negative TTResult_NumberOfRecords", Status::kBadHeader);
  if (!SecondsTag(tags, "MeasDesc_Resolution", "the bin width", kMaxBinWidthS, out.binWidthS,
                  problem) ||
      !SecondsTag(tags, "MeasDesc_GlobalResolution", "the sync period", kMaxSyncPeriodS,
                  out.syncPeriodS, problem)) {
    return Fail(why, problem, Status::kBadHeader);
  }

  // The header was read from these bytes, so they hold at least dataOffset of them.
  const std::uint64_t after = size >= dataOffset ? size - dataOffset : 0;
  const std::uint64_t held = after / 4;
  const auto stated = static_cast<std::uint64_t>(records);
  if (held != stated || after % 4 != 0) {
    const std::string counts = "its header says " + std::to_string(stated) +
                               " records, the file holds " + std::to_string(held) +
                               (after % 4 != 0 ? " and a part of one" : "");
    return held < stated
               ? Fail(why, "is truncated: " + counts, Status::kTruncated)
               : Fail(why, "does not hold what its header says: " + counts, Status::kBadHeader);
  }
  // Tested after the size match, so a header stating 0 with no record bytes ends here.
  if (stated == 0) return Fail(why, "holds no records", Status::kBadHeader);

  // The bins of one sync period, as far as the dtime field reaches.
  const double perPeriod = std::ceil(out.syncPeriodS / out.binWidthS - 1e-6);
  // The shift is on a 32-bit value, so DtimeBitsOf must return fewer than 32 bits.
  const double most = static_cast<double>(std::uint32_t{1} << DtimeBitsOf(layout));
  out.counts.assign(static_cast<std::size_t>(std::min(std::max(perPeriod, 1.0), most)), 0);
  T3Decoder decoder(layout);
  // At most one read block is allocated, and fewer for small files; `stated` is known to be
  // non-zero here.
  std::vector<std::uint32_t> block(
      static_cast<std::size_t>(std::min<std::uint64_t>(stated, kPtuReadBlock)));
  for (std::uint64_t done = 0; done < stated;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(stated - done, block.size()));
    // errno is cleared so that a short read without an error is reported as "it ended early"
    // rather than with a stale message.
    errno = 0;
    if (!fileio::ReadAt(fd, dataOffset + done * 4, block.data(), n * 4)) {
      return Fail(
          why,
          std::string("cannot be read: ") + (errno != 0 ? std::strerror(errno) : "it ended early"),
          Status::kTruncated);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const T3Event e = decoder.Decode(block[i]);
      if (e.kind != T3Kind::kPhoton) continue;
      // A dtime past the current size grows the histogram instead of dropping the photon, so
      // `counts` can end up longer than one sync period.
      if (e.dtime >= out.counts.size()) out.counts.resize(e.dtime + std::size_t{1}, 0);
      ++out.counts[e.dtime];
      ++out.photons;
    }
    done += n;
  }
  out.records = stated;
  // A file holding only non-photon records fails here, after all of them have been read.
  if (out.photons == 0) return Fail(why, "holds no photon records", Status::kBadHeader);
  return Status::kOk;
}

}  // namespace

Status ReadPtuDecay(const std::string& path, PtuDecay& out, std::string* why) {
  // Cleared first because the loop increments `out.photons` and the histogram from their starting
  // values.
  out = {};
  // O_NONBLOCK keeps the open of a FIFO or device from blocking before fstat rejects it, and
  // O_CLOEXEC keeps the descriptor from passing to child processes.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return Fail(why, std::string("cannot be read: ") + std::strerror(errno), Status::kUnreadable);
  }
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const Status status =
      regular ? ReadOpenFile(path, fd, static_cast<std::uint64_t>(st.st_size), out, why)
              : Fail(why, "is not a regular file", Status::kUnreadable);
  close(fd);
  // Drops any partial histogram and header values, so a failed read leaves nothing half filled.
  if (status != Status::kOk) out = {};
  return status;
}

}  // namespace morvane::tttr
