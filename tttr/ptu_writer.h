// A PTU file streamed to disk: the header first, then the records block by block as they are
// made, never the whole stream in memory. The file is written in a private folder beside its
// target and takes the target's name only when complete, so a failure (a full disk) leaves no
// partial file and the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "report/status.h"

namespace morvane::fileio {
class StagedFile;
class StagedGroup;
}  // namespace morvane::fileio

namespace morvane::tttr {

class PtuFileWriter {
 public:
  PtuFileWriter();
  ~PtuFileWriter();  ///< an unfinished file is removed
  PtuFileWriter(const PtuFileWriter&) = delete;
  PtuFileWriter& operator=(const PtuFileWriter&) = delete;

  /// Stages a file for `target` and writes `header` (EncodePtuHeader's bytes) to it; the
  /// 8 bytes at `countOffset` of the header are rewritten with the number of records by Finish.
  /// With `sync` false the file is not flushed to disk before it takes its name. Returns kOk or
  /// kCannotCreate (error() and problem() say why).
  Status Open(const std::string& target, const std::string& header, std::size_t countOffset,
              bool sync = true);
  /// Writes `n` records. Returns kOk or kWriteFailed.
  Status Append(const std::uint32_t* records, std::size_t n);
  /// Writes the record count into the header and closes the file. Without a group the file
  /// then takes its target's name; with one it joins the group, whose owner puts it in place.
  /// Returns kOk or kWriteFailed.
  Status Finish(fileio::StagedGroup* group = nullptr);

  std::uint64_t records() const { return records_; }
  /// The errno of the failure (0 when the system gave none), and a staged file's own words.
  int error() const { return error_; }
  const std::string& problem() const { return problem_; }

 private:
  Status Fail(Status status);

  std::unique_ptr<fileio::StagedFile> file_;
  int fd_ = -1;
  std::size_t countOffset_ = 0;
  std::uint64_t records_ = 0;
  int error_ = 0;
  std::string problem_;
};

}  // namespace morvane::tttr
