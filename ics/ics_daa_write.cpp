#include "ics/ics_daa_write.h"

#include <fcntl.h>
#include <libics_ll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "fileio/failure_text.h"
#include "fileio/staged_file.h"
#include "gzip/gzip_member.h"
#include "ics/abandon_handle.h"
#include "ics/c_locale.h"
#include "ics/data_type.h"
#include "report/task_progress.h"

namespace morvane {

namespace {

constexpr const char* kTitleError = "Error";
constexpr const char* kTextOpenError =
    "VTQ_writeDaaToICSFile\nThere was an error opening the ICS file.";
constexpr const char* kTextWriteError =
    "VTQ_writeDaaToICSFile\nThere was an error writing the ICS file.\nNot enough space on disk?";
constexpr const char* kTextUnsupported =
    "VTQ_writeDaaToICSFile\nImage format not supported by ICS.\nHint: Convert colour images to "
    "a stack of three images.";
constexpr int kMaxIcsDims = 10;

void CopyCut(char* dest, std::size_t capacity, const std::string& text) {
  const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// The progress of a write: shown when the writer asks for it, without a Cancel button.
class Progress : public TaskProgress {
 public:
  explicit Progress(const IcsWriter& writer)
      : TaskProgress(writer.progress, {"Saving data", "Percent Complete", ""},
                     writer.useProgressBar != 0) {}
};

void Tell(const IcsWriter& writer, const char* title, const std::string& text) {
  if (writer.reporter != nullptr) writer.reporter->Message(title, text);
}

// Stages the file under the name libics gives it (libics records the name in the header, so
// the staged file carries the target's own name). Returns false when the target's folder takes
// no temporary and the target cannot be copied over, or when a name would be cut by libics.
// errno says why not.
bool PrepareIcs(fileio::StagedFile& file, const std::string& path) {
  if (path.empty() || path.size() + 40 >= ICS_MAXPATHLEN) {
    errno = path.empty() ? ENOENT : ENAMETOOLONG;
    return false;
  }
  char icsName[ICS_MAXPATHLEN];
  IcsGetIcsName(icsName, path.c_str(), 0);
  if (!file.Prepare(icsName)) return false;
  if (file.staged().size() + 5 < ICS_MAXPATHLEN) return true;
  errno = ENAMETOOLONG;
  return false;
}

// The name of the file a write to `path` makes (libics adds ".ics" to a name without it).
std::string IcsFileName(const std::string& path) {
  if (path.empty() || path.size() + 40 >= ICS_MAXPATHLEN) return path;
  char icsName[ICS_MAXPATHLEN];
  IcsGetIcsName(icsName, path.c_str(), 0);
  return icsName;
}

// Shows a failed write's message: the fixed text, then the file and the system's reason
// (`why`, an errno value taken when the failure happened).
void ShowFailure(Reporter* reporter, const char* text, const std::string& path, int why) {
  if (reporter == nullptr) return;
  reporter->Message(kTitleError, fileio::WithFileReason(text, IcsFileName(path), why));
}

// The same, in the staged file's own words when it refused the target without a system error
// (a FIFO or a device of that name).
void ShowFailure(Reporter* reporter, const char* text, const std::string& path,
                 const fileio::StagedFile& file, int why) {
  if (why != 0 || file.problem().empty()) return ShowFailure(reporter, text, path, why);
  if (reporter == nullptr) return;
  reporter->Message(kTitleError, fileio::WithFileReason(text, IcsFileName(path), file.problem()));
}

Ics_Error CloseInCLocale(ICS* ics) {
  CLocaleScope c;
  return IcsClose(ics);
}

// Opens a handle for writing `path`'s staged file; on failure shows the message (closing the
// progress dialog first) and returns null.
ICS* OpenStaged(const IcsWriter& writer, fileio::StagedFile& file, const std::string& path,
                Progress& progress) {
  ICS* ics = nullptr;
  errno = 0;
  if (!PrepareIcs(file, path) || IcsOpen(&ics, file.staged().c_str(), "w2") != IcsErr_Ok) {
    const int why = errno;
    progress.Close();
    ShowFailure(writer.reporter, kTextOpenError, path, file, why);
    return nullptr;
  }
  return ics;
}

// Positions and names of the first nDims dimensions.
void ApplyLayout(ICS* ics, const IcsLayoutOptions& layout, int nDims) {
  for (const IcsDimensionPosition& p : layout.positions) {
    if (p.dimension >= 0 && p.dimension < nDims) {
      IcsSetPosition(ics, p.dimension, p.origin, p.scale, p.units.c_str());
    }
  }
  for (std::size_t d = 0; d < layout.orders.size() && d < static_cast<std::size_t>(nDims); ++d) {
    if (!layout.orders[d].first.empty()) {
      IcsSetOrder(ics, static_cast<int>(d), layout.orders[d].first.c_str(),
                  layout.orders[d].second.c_str());
    }
  }
}

// Puts a finished file in place, or hands it to the writer's group to be placed with the others.
// On a failed commit `why` takes errno.
bool Finish(const IcsWriter& writer, std::unique_ptr<fileio::StagedFile> file, int* why) {
  if (writer.group == nullptr) {
    errno = 0;
    if (file->Commit()) return true;
    *why = errno;
    return false;
  }
  writer.group->Add(std::move(file));
  return true;
}

Ics_Error WriteHeaderInCLocale(ICS* ics) {
  CLocaleScope c;
  return IcsWriteIcs(ics, nullptr);
}

// Appends data to an open file, plain or as one gzip member.
class DataStream {
 public:
  // `willSync`: the file is flushed to disk when complete, so its written parts may start
  // going to disk early (StartWriteback).
  DataStream(std::FILE* file, int level, bool willSync)
      : file_(file), level_(level), willSync_(willSync), gzip_(file, level) {}

  bool Write(const unsigned char* data, std::size_t n) {
    if (level_ > 0) return gzip_.Write(data, n);
    return std::fwrite(data, 1, n, file_) == n;
  }
  bool Finish() { return (level_ == 0 || gzip_.Finish()) && std::fflush(file_) == 0; }
  // Lets the disk take what was written so far while more is made, so that the final flush
  // waits for the last part only. A hint: its failure changes nothing.
  void StartWriteback() {
    if (!willSync_ || std::fflush(file_) != 0) return;
    const long end = std::ftell(file_);
    if (end <= started_) return;
    sync_file_range(fileno(file_), started_, end - started_, SYNC_FILE_RANGE_WRITE);
    started_ = end;
  }
  // A slice the writer compresses at once: the unit between two progress updates.
  std::size_t Slice() const { return level_ > 0 ? gzip_.BatchBytes() : std::size_t{64} << 20; }

 private:
  std::FILE* file_;
  int level_;
  bool willSync_;
  long started_ = 0;  // bytes already handed to the disk
  gzip::MemberWriter gzip_;
};

// How the data part of a header-and-data write ended.
enum class DataResult { kWritten, kFailed, kCancelled };

// Writes the header with libics into `path`'s staged file, lets `body` append the data, and
// puts the file in place. A cancel leaves no file; a failure shows the message.
Status WriteHeaderAndData(const IcsWriter& writer, const std::string& path, Ics_DataType icsType,
                          int nDims, const std::size_t* icsDims, int compressionLevel,
                          const IcsLayoutOptions& layout,
                          const std::function<DataResult(DataStream&, Progress&)>& body) {
  Progress progress(writer);
  auto file = std::make_unique<fileio::StagedFile>();
  file->SetSyncOnCommit(writer.syncEachFile);
  ICS* ics = OpenStaged(writer, *file, path, progress);
  if (ics == nullptr) return Status::kCannotCreate;
  IcsSetLayout(ics, icsType, nDims, icsDims);
  IcsSetCompression(ics, compressionLevel != 0 ? IcsCompr_gzip : IcsCompr_uncompressed,
                    compressionLevel);
  for (const HistoryLine& line : writer.historyLine) {
    IcsAddHistoryString(ics, line.key, line.value);
  }
  ApplyLayout(ics, layout, nDims);
  // libics writes the header (ending in "end"); the data follow it in the same file.
  errno = 0;
  const bool header = WriteHeaderInCLocale(ics) == IcsErr_Ok;
  AbandonHandle(ics);
  std::FILE* out = header ? std::fopen(file->staged().c_str(), "ab") : nullptr;
  if (out == nullptr) {
    const int why = errno;
    progress.Close();
    ShowFailure(writer.reporter, kTextWriteError, path, why);
    return Status::kWriteFailed;
  }
  DataResult result;
  int why = 0;
  {
    DataStream stream(out, compressionLevel, writer.syncEachFile);
    result = body(stream, progress);
    if (result == DataResult::kWritten && !stream.Finish()) result = DataResult::kFailed;
    if (result == DataResult::kFailed) why = errno;
  }
  errno = 0;
  if (std::fclose(out) != 0 && result == DataResult::kWritten) {
    result = DataResult::kFailed;
    why = errno;
  }
  if (result == DataResult::kCancelled) {
    progress.Close();
    return Status::kCancelled;
  }
  errno = 0;
  if (result == DataResult::kFailed || !Finish(writer, std::move(file), &why)) {
    progress.Close();
    ShowFailure(writer.reporter, kTextWriteError, path, why);
    return Status::kWriteFailed;
  }
  progress.Close();
  return Status::kOk;
}

int Percent(std::size_t done, std::size_t total) {
  return static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total));
}

// Reopens a written file to amend its header.
Ics_Error OpenForUpdate(ICS** ics, const std::string& path) {
  CLocaleScope c;
  return IcsOpen(ics, path.c_str(), "rw");
}

}  // namespace

HistoryLine MakeHistoryLine(const std::string& key, const std::string& value) {
  HistoryLine line;
  CopyCut(line.key, sizeof line.key, key);
  CopyCut(line.value, sizeof line.value, value);
  return line;
}

Status SetICSHistory(IcsWriter& writer, int count, const HistoryLine* lines) {
  DestroyICSHistory(writer);
  if (count < 0 || (count > 0 && lines == nullptr)) return Status::kInvalid;
  try {
    writer.historyLine.reserve(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return Status::kInvalid;
  }
  for (int i = 0; i < count; ++i) {
    HistoryLine copy;
    CopyCut(copy.key, sizeof copy.key, std::string(lines[i].key, strnlen(lines[i].key, 15)));
    CopyCut(copy.value, sizeof copy.value,
            std::string(lines[i].value, strnlen(lines[i].value, 238)));
    writer.historyLine.push_back(copy);
  }
  return Status::kOk;
}

void DestroyICSHistory(IcsWriter& writer) {
  writer.historyLine.clear();
  writer.historyLine.shrink_to_fit();
}

int DataTypeCVI2ICS(int dataType, Ics_DataType* icsType) {
  Ics_DataType t;
  switch (dataType) {
    case kCviChar:
      t = Ics_sint8;
      break;
    case kCviInt:
      t = Ics_sint32;
      break;
    case kCviShort:
      t = Ics_sint16;
      break;
    case kCviFloat:
      t = Ics_real32;
      break;
    case kCviDouble:
      t = Ics_real64;
      break;
    case kCviUShort:
      t = Ics_uint16;
      break;
    case kCviUInt:
      t = Ics_uint32;
      break;
    case kCviUChar:
      t = Ics_uint8;
      break;
    default:
      return -1;
  }
  if (icsType != nullptr) *icsType = t;
  return 0;
}

Status WriteDaaToICSFile(const IcsWriter& writer, const std::string& path, const void* data,
                         std::size_t nBytes, int dataType, int nDims, const int* dims,
                         int compressionLevel, const IcsDimensionPosition* position) {
  IcsLayoutOptions layout;
  if (position != nullptr) layout.positions.push_back(*position);
  return WriteDaaToICSFile(writer, path, data, nBytes, dataType, nDims, dims, compressionLevel,
                           layout);
}

Status WriteDaaToICSFile(const IcsWriter& writer, const std::string& path, const void* data,
                         std::size_t nBytes, int dataType, int nDims, const int* dims,
                         int compressionLevel, const IcsLayoutOptions& layout) {
  if (nDims > kMaxIcsDims) {
    Tell(writer, "Warning",
         "The maximum number of image dimensions has been exeeded.\nThe data will be "
         "truncated.");
  }
  Ics_DataType icsType;
  if (DataTypeCVI2ICS(dataType, &icsType) != 0) {
    Tell(writer, kTitleError, kTextUnsupported);
    return Status::kUnsupportedType;
  }
  // libics holds at most ten dimensions: the first ten are written, the rest is cut off.
  const int writtenDims = nDims > kMaxIcsDims ? kMaxIcsDims : nDims;
  if (writtenDims < 1 || dims == nullptr || data == nullptr) return Status::kInvalid;
  std::size_t icsDims[kMaxIcsDims];
  std::size_t needed = static_cast<std::size_t>(getPixelSizeForCviDatatype(dataType));
  for (int i = 0; i < writtenDims; ++i) {
    if (dims[i] < 1) return Status::kInvalid;
    icsDims[i] = static_cast<std::size_t>(dims[i]);
    if (__builtin_mul_overflow(needed, icsDims[i], &needed)) return Status::kInvalid;
  }
  if (nDims > kMaxIcsDims ? nBytes < needed : nBytes != needed) return Status::kInvalid;
  if (!layout.strides.empty() && layout.strides.size() != static_cast<std::size_t>(nDims)) {
    return Status::kInvalid;
  }

  // Strides that walk the data in order are no strides.
  bool contiguous = true;
  std::ptrdiff_t expected = 1;
  for (std::size_t d = 0; d < layout.strides.size() && d < static_cast<std::size_t>(writtenDims);
       ++d) {
    contiguous = contiguous && layout.strides[d] == expected;
    expected *= static_cast<std::ptrdiff_t>(icsDims[d]);
  }
  if (compressionLevel != 0 && contiguous) {
    // Compressed data go through our own gzip writer (blocks deflated on every core) after
    // libics's header, in slices so the progress moves and a cancel is heard.
    const auto* bytes = static_cast<const unsigned char*>(data);
    return WriteHeaderAndData(writer, path, icsType, writtenDims, icsDims, compressionLevel, layout,
                              [&](DataStream& stream, Progress& progress) {
                                if (progress.Cancelled(0)) return DataResult::kCancelled;
                                for (std::size_t done = 0; done < needed;) {
                                  const std::size_t n = std::min(stream.Slice(), needed - done);
                                  if (!stream.Write(bytes + done, n)) return DataResult::kFailed;
                                  done += n;
                                  if (progress.Cancelled(Percent(done, needed)))
                                    return DataResult::kCancelled;
                                }
                                return DataResult::kWritten;
                              });
  }
  const Ics_Compression method = compressionLevel != 0 ? IcsCompr_gzip : IcsCompr_uncompressed;
  Progress progress(writer);
  auto file = std::make_unique<fileio::StagedFile>();
  file->SetSyncOnCommit(writer.syncEachFile);
  ICS* ics = OpenStaged(writer, *file, path, progress);
  if (ics == nullptr) return Status::kCannotCreate;
  if (progress.Cancelled(20)) {
    progress.Close();
    AbandonHandle(ics);
    return Status::kCancelled;
  }
  IcsSetLayout(ics, icsType, writtenDims, icsDims);
  if (layout.strides.empty()) {
    IcsSetData(ics, data, needed);
  } else {
    IcsSetDataWithStrides(ics, data, needed, layout.strides.data(), writtenDims);
  }
  if (progress.Cancelled(80)) {
    progress.Close();
    AbandonHandle(ics);
    return Status::kCancelled;
  }
  IcsSetCompression(ics, method, compressionLevel);
  for (const HistoryLine& line : writer.historyLine) {
    IcsAddHistoryString(ics, line.key, line.value);
  }
  // Set on the handle, the position is written with the header: the same file that reopening
  // it afterwards would give, without copying all the data a second time.
  ApplyLayout(ics, layout, writtenDims);
  errno = 0;
  if (CloseInCLocale(ics) != IcsErr_Ok) {
    const int why = errno;
    progress.Close();
    ShowFailure(writer.reporter, kTextWriteError, path, why);
    return Status::kWriteFailed;
  }
  // A cancel here still leaves no file: the target is replaced only after this update.
  if (progress.Cancelled(80)) {
    progress.Close();
    return Status::kCancelled;
  }
  int why = 0;
  if (!Finish(writer, std::move(file), &why)) {
    progress.Close();
    ShowFailure(writer.reporter, kTextWriteError, path, why);
    return Status::kWriteFailed;
  }
  progress.Cancelled(100);
  progress.Close();
  return Status::kOk;
}

Status WriteStreamedIcsFile(const IcsWriter& writer, const std::string& path,
                            const IcsDataSource& source, std::size_t blockBytes, int dataType,
                            int nDims, const int* dims, int compressionLevel,
                            const IcsLayoutOptions& layout) {
  Ics_DataType icsType;
  if (DataTypeCVI2ICS(dataType, &icsType) != 0) {
    Tell(writer, kTitleError, kTextUnsupported);
    return Status::kUnsupportedType;
  }
  if (nDims < 1 || nDims > kMaxIcsDims || dims == nullptr || !source) return Status::kInvalid;
  const auto element = static_cast<std::size_t>(getPixelSizeForCviDatatype(dataType));
  if (blockBytes < element || blockBytes % element != 0) return Status::kInvalid;
  std::size_t icsDims[kMaxIcsDims];
  std::size_t total = element;
  for (int i = 0; i < nDims; ++i) {
    if (dims[i] < 1) return Status::kInvalid;
    icsDims[i] = static_cast<std::size_t>(dims[i]);
    if (__builtin_mul_overflow(total, icsDims[i], &total)) return Status::kInvalid;
  }
  // Two blocks: the next one is filled on a second thread while this one is written.
  const std::size_t blockSize = blockBytes < total ? blockBytes : total;
  std::vector<unsigned char> blocks[2];
  try {
    blocks[0].resize(blockSize);
    blocks[1].resize(blockSize);
  } catch (const std::bad_alloc&) {
    return Status::kInvalid;
  }

  const auto length = [&](std::size_t offset) {
    return total - offset < blockSize ? total - offset : blockSize;
  };
  const auto body = [&](DataStream& stream, Progress& progress) {
    if (!source(0, blocks[0].data(), length(0))) return DataResult::kCancelled;
    for (std::size_t offset = 0, i = 0; offset < total; ++i) {
      const std::size_t n = length(offset), next = offset + n;
      std::thread ahead;
      bool nextFilled = true;
      if (next < total) {
        ahead = std::thread(
            [&, next, i] { nextFilled = source(next, blocks[(i + 1) % 2].data(), length(next)); });
      }
      // In slices, so that a slow compression still moves the progress and hears a cancel.
      DataResult result = DataResult::kWritten;
      for (std::size_t done = 0; done < n && result == DataResult::kWritten;) {
        const std::size_t part = std::min(stream.Slice(), n - done);
        if (!stream.Write(blocks[i % 2].data() + done, part)) {
          result = DataResult::kFailed;
        } else {
          done += part;
          if (done < n && progress.Cancelled(Percent(offset + done, total))) {
            result = DataResult::kCancelled;
          }
        }
      }
      if (ahead.joinable()) ahead.join();
      if (result != DataResult::kWritten) return result;
      stream.StartWriteback();
      offset = next;
      if (!nextFilled || progress.Cancelled(Percent(offset, total))) {
        return DataResult::kCancelled;
      }
    }
    return DataResult::kWritten;
  };
  return WriteHeaderAndData(writer, path, icsType, nDims, icsDims, compressionLevel, layout, body);
}

void ProposeIcsFileSelection(const std::string* rememberedPath, std::string* directory,
                             std::string* fileSpec) {
  // The name box gets a real name: a pattern there would be saved as the file's name. The
  // "*.ics" pattern belongs to the dialog's type filter alone.
  std::string dir, name;
  if (rememberedPath != nullptr) {
    const std::size_t slash = rememberedPath->rfind('/');
    dir = slash == std::string::npos ? std::string() : rememberedPath->substr(0, slash + 1);
    name = slash == std::string::npos ? *rememberedPath : rememberedPath->substr(slash + 1);
  }
  if (name == "." || name == "..") name.clear();
  if (directory != nullptr) *directory = dir;
  if (fileSpec != nullptr) *fileSpec = name;
}

namespace {

// The save dialog, "Save Image", proposed from `rememberedPath` and listing `typeList`, asked of
// the writer's reporter. Returns kOk with the path, or kCancelled when none was chosen (or
// there is nobody to ask).
Status AskSaveFile(const IcsWriter& writer, const std::string* rememberedPath, const char* typeList,
                   std::string& chosen) {
  SaveFileRequest request;
  ProposeIcsFileSelection(rememberedPath, &request.directory, &request.fileName);
  request.typeList = typeList;
  request.title = "Save Image";
  if (writer.reporter == nullptr || !writer.reporter->ChooseSaveFile(request, chosen)) {
    return Status::kCancelled;
  }
  return Status::kOk;
}

// The writer's default compression level, or, when it has none, the compression prompt under
// `title` (which names the file format it is for): 0, 1 or 9 (0 when there is nobody to ask).
int AskCompressionLevel(const IcsWriter& writer, const char* title) {
  if (writer.defaultICSCompression >= 0) return writer.defaultICSCompression;
  if (writer.reporter == nullptr) return 0;
  Question q;
  q.title = title;
  q.text = "Do you wish the data to be compressed?";
  q.answers[0] = "No Compression";
  q.answers[1] = "Fast Compresion";
  q.answers[2] = "Best Compression";
  q.focusAnswer = 2;
  q.enterAnswer = 2;
  q.escapeAnswer = 1;
  const int button = writer.reporter->Ask(q);
  return button == 3 ? 9 : (button == 2 ? 1 : 0);
}

}  // namespace

Status SaveIcsStackFromDaa(const IcsWriter& writer, std::string* rememberedPath,
                           const SaveQuestions& questions, const SaveWrite& write) {
  std::string chosen;
  if (AskSaveFile(writer, rememberedPath, questions.typeList, chosen) != Status::kOk) {
    return Status::kCancelled;
  }
  const char* title =
      questions.compressionTitle ? questions.compressionTitle(chosen) : kIcsCompressionTitle;
  const int level = title == nullptr ? 0 : AskCompressionLevel(writer, title);
  std::string taken = chosen;
  const Status result = write(chosen, level, taken);
  if (rememberedPath != nullptr && result == Status::kOk) *rememberedPath = taken;
  return result;
}

Status SaveIcsStackFromDaa(const IcsWriter& writer, const void* data, int dataType, int nDims,
                           const int* dims, std::string* rememberedPath,
                           const IcsDimensionPosition* position) {
  IcsLayoutOptions layout;
  if (position != nullptr) layout.positions.push_back(*position);
  return SaveIcsStackFromDaa(writer, data, dataType, nDims, dims, rememberedPath, layout);
}

Status SaveIcsStackFromDaa(const IcsWriter& writer, const void* data, int dataType, int nDims,
                           const int* dims, std::string* rememberedPath,
                           const IcsLayoutOptions& layout) {
  if (nDims < 1 || dims == nullptr) return Status::kInvalid;
  // The element count of a valid request fits: it describes memory the caller holds.
  std::size_t nBytes = static_cast<std::size_t>(getPixelSizeForCviDatatype(dataType));
  for (int i = 0; i < nDims; ++i) nBytes *= static_cast<std::size_t>(dims[i] > 0 ? dims[i] : 0);
  return SaveIcsStackFromDaa(writer, rememberedPath, SaveQuestions{},
                             [&](const std::string& chosen, int level, std::string&) {
                               return WriteDaaToICSFile(writer, chosen, data, nBytes, dataType,
                                                        nDims, dims, level, layout);
                             });
}

int SaveNativeScaleToIcsFile(const std::string& path, int dimension, double origin, double scale,
                             const char* units) {
  ICS* ics = nullptr;
  if (OpenForUpdate(&ics, path) != IcsErr_Ok) return -1;
  IcsSetPosition(ics, dimension, origin, scale, units);
  return CloseInCLocale(ics) == IcsErr_Ok ? 0 : -1;
}

int SaveDimOrderToIcsFile(const std::string& path, int dimension, const char* order,
                          const char* label) {
  ICS* ics = nullptr;
  if (OpenForUpdate(&ics, path) != IcsErr_Ok) return -1;
  IcsSetOrder(ics, dimension, order, label);
  return CloseInCLocale(ics) == IcsErr_Ok ? 0 : -1;
}

}  // namespace morvane
