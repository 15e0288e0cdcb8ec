/*
 * Streams a PTU file to disk through a staged file. Open stages the target, creates the staged
 * path and writes the whole header. Append writes records straight after the header and counts
 * them. Finish rewrites the header's record count in place, closes the file, and either commits it
 * or hands it to a group. Any failure goes through Fail, which drops the staged file, so the calls
 * must run as Open, any Appends, then Finish.
 */
#include "tttr/ptu_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileio/staged_file.h"

namespace morvane::tttr {
namespace {

// Loops over partial writes and retries a write cut short by a signal; a write of zero bytes is
// reported as ENOSPC so error() has a cause.
bool WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = ENOSPC;
      return false;
    }
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// Works as WriteAll does, but at an explicit offset that advances with each partial write, so the
// file position Append uses is left alone.
bool PwriteAll(int fd, const char* data, std::size_t n, off_t at) {
  while (n > 0) {
    const ssize_t done = pwrite(fd, data, n, at);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = ENOSPC;
      return false;
    }
    data += done;
    n -= static_cast<std::size_t>(done);
    at += done;
  }
  return true;
}

}  // namespace

PtuFileWriter::PtuFileWriter() = default;

PtuFileWriter::~PtuFileWriter() {
  if (fd_ >= 0) close(fd_);
}

Status PtuFileWriter::Fail(Status status) {
  // errno is saved first, since close and the reset may change it.
  error_ = errno;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  file_.reset();  // removes the staged file
  return status;
}

Status PtuFileWriter::Open(const std::string& target, const std::string& header,
                           std::size_t countOffset, bool sync) {
  // The count's 8 bytes must lie inside the header, or Finish would write past it.
  if (countOffset + 8 > header.size()) return Status::kInvalid;
  countOffset_ = countOffset;
  records_ = 0;
  file_ = std::make_unique<fileio::StagedFile>();
  file_->SetSyncOnCommit(sync);
  // errno is cleared so a failure the system gives no errno for reports 0.
  errno = 0;
  if (!file_->Prepare(target)) {
    problem_ = file_->problem();
    return Fail(Status::kCannotCreate);
  }
  // O_EXCL means the staged path must not exist yet.
  fd_ = open(file_->staged().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) return Fail(Status::kCannotCreate);
  if (!WriteAll(fd_, header.data(), header.size())) return Fail(Status::kWriteFailed);
  return Status::kOk;
}

Status PtuFileWriter::Append(const std::uint32_t* records, std::size_t n) {
  if (fd_ < 0) return Status::kInvalid;
  if (!WriteAll(fd_, reinterpret_cast<const char*>(records), n * sizeof(std::uint32_t))) {
    return Fail(Status::kWriteFailed);
  }
  records_ += n;
  return Status::kOk;
}

Status PtuFileWriter::Finish(fileio::StagedGroup* group) {
  if (fd_ < 0) return Status::kInvalid;
  // The count is stored as the 8-byte integer that the header's Int8 value holds.
  const auto count = static_cast<std::int64_t>(records_);
  char bytes[8];
  std::memcpy(bytes, &count, sizeof bytes);
  if (!PwriteAll(fd_, bytes, sizeof bytes, static_cast<off_t>(countOffset_))) {
    return Fail(Status::kWriteFailed);
  }
  // fd_ is cleared before close, so a failing close routed through Fail does not close it again.
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return Fail(Status::kWriteFailed);
  // With a group, ownership of the staged file moves to it, and the commit is left to the group's
  // owner.
  if (group != nullptr) {
    group->Add(std::move(file_));
    return Status::kOk;
  }
  errno = 0;
  if (!file_->Commit()) {
    problem_ = file_->problem();
    return Fail(Status::kWriteFailed);
  }
  file_.reset();
  return Status::kOk;
}

}  // namespace morvane::tttr
