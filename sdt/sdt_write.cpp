/*
 * Writes an SDT file. WriteSdtFile checks the sizes, picks the count type and builds the head with
 * EncodeHead. It then has a StagedFile prepare a temporary name, and WriteStaged writes the head
 * followed by the counts, converted one chunk at a time. Without a group, the file takes the
 * target's name through Commit; with a group, it is handed to the group instead. Failures return
 * early, with errno left to tell why.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>

#include "fileio/staged_file.h"
#include "sdt/sdt_file.h"

namespace morvane::sdt {

namespace {

// Counts are converted and written this many at a time.
constexpr std::size_t kChunkCounts = std::size_t{1} << 20;

// Loops because write may accept fewer bytes than asked; EINTR retries, and a write of zero bytes
// is reported as ENOSPC so that errno names a cause.
bool WriteAll(int fd, const unsigned char* data, std::size_t bytes) {
  while (bytes > 0) {
    const ssize_t n = write(fd, data, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the head and the counts into the new file `staged`. Returns kOk, kCannotCreate or
// kWriteFailed, errno telling why.
Status WriteStaged(const std::string& staged, const std::vector<unsigned char>& head,
                   const double* counts, std::size_t n, CountType type) {
  // O_EXCL makes creation fail rather than open a file or link already standing at the staged
  // name.
  const int fd = open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Status::kCannotCreate;
  bool ok = WriteAll(fd, head.data(), head.size());
  const std::size_t element = type == CountType::kUint16 ? 2 : 4;
  // One buffer serves every chunk. For example, 3,000,000 16-bit counts give a 2 MiB buffer
  // (1,048,576 x 2) that is filled three times, the last time with 902,848 counts.
  std::vector<unsigned char> buffer(std::min(n, kChunkCounts) * element);
  for (std::size_t first = 0; ok && first < n; first += kChunkCounts) {
    const std::size_t count = std::min(kChunkCounts, n - first);
    EncodeCounts(counts + first, count, type, buffer.data());
    ok = WriteAll(fd, buffer.data(), count * element);
  }
  // errno is saved before close, which can change it: a write error keeps its own errno, while a
  // failed close alone leaves close's errno.
  const int why = errno;
  const bool closed = close(fd) == 0;
  if (ok && closed) return Status::kOk;
  if (!ok) errno = why;
  return Status::kWriteFailed;
}

}  // namespace

Status WriteSdtFile(const std::string& path, const Measurement& m, const double* counts,
                    const WriteOptions& options, double* offending) {
  // Every size is at least 1, so n is at least 1; upper limits are checked by EncodeHead.
  if (path.empty() || counts == nullptr || m.sizeX < 1 || m.sizeY < 1 || m.bins < 1) {
    return Status::kInvalid;
  }
  const std::size_t n = static_cast<std::size_t>(m.sizeX) * static_cast<std::size_t>(m.sizeY) *
                        static_cast<std::size_t>(m.bins);
  try {
    CountType type = CountType::kUint16;
    // ChooseCountType scans every count first, so a value that fits no type stops the write before
    // any file is prepared.
    if (const Status fit = ChooseCountType(counts, n, type, offending); fit != Status::kOk) {
      return fit;
    }
    if (options.type != nullptr) {
      // Forcing 32 bits where 16 would do needs no check; forcing 16 when some count needs 32 is
      // refused.
      if (*options.type == CountType::kUint16 && type == CountType::kUint32) {
        // A count the forced type cannot hold is refused, never wrapped.
        for (std::size_t i = 0; i < n; ++i) {
          // The first count above 65535 is reported; ChooseCountType has already found every count
          // whole and in range for 32 bits.
          if (counts[i] > 65535.0) {
            if (offending != nullptr) *offending = counts[i];
            break;
          }
        }
        return Status::kSampleDoesNotFit;
      }
      type = *options.type;
    }
    std::vector<unsigned char> head;
    if (const Status encoded = EncodeHead(m, type, head); encoded != Status::kOk) return encoded;
    auto file = std::make_unique<fileio::StagedFile>();
    file->SetSyncOnCommit(options.sync);
    if (!file->Prepare(path)) return Status::kCannotCreate;
    if (const Status written = WriteStaged(file->staged(), head, counts, n, type);
        written != Status::kOk) {
      return written;
    }
    // Commit is called here only without a group; a group's file is handed over uncommitted.
    if (options.group == nullptr) return file->Commit() ? Status::kOk : Status::kWriteFailed;
    options.group->Add(std::move(file));
    return Status::kOk;
  } catch (const std::exception&) {
    // No memory for the head, the names or the conversion buffer.
    errno = ENOMEM;
    return Status::kWriteFailed;
  }
}

}  // namespace morvane::sdt
