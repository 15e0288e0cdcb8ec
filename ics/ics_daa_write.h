// The ICS writer: stores one block of contiguous array elements, with the pending history
// lines, as an ICS version 2 file (header and data in one file) through libics.
//
// Writing never leaves a partial file and never destroys an existing file of the same name:
// the file is written, closed and amended inside a fresh temporary folder next to the target
// and moved over the target only when all of that succeeded.
#pragma once

#include <libics.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "report/reporter.h"
#include "report/status.h"

namespace morvane::fileio {
class StagedGroup;
}

namespace morvane {

/// One pending history line: a key of at most 15 characters and a value of at most 238,
/// both terminated.
struct HistoryLine {
  char key[16];
  char value[239];
};

/// Fills a history line; texts longer than the fields are cut.
HistoryLine MakeHistoryLine(const std::string& key, const std::string& value);

/// The writer's state. The GUI and the CLI each own one.
struct IcsWriter {
  /// Compression level used without asking (0 none, 1..9 gzip); negative: ask on every save.
  int defaultICSCompression = -1;
  /// Nonzero: show the progress of a write on `progress`.
  int useProgressBar = 1;
  /// The pending history lines, in order; added to every write until replaced or dropped.
  std::vector<HistoryLine> historyLine;
  /// Where the writer's messages and questions go; null: nowhere (nothing is shown, a question
  /// gets no answer). The caller owns it.
  Reporter* reporter = nullptr;
  /// Where a write's progress goes, and whence a cancel comes: at a progress step that reports
  /// one (the dialog's Cancel, or a cancel asked otherwise, e.g. Ctrl-C, even without a shown
  /// progress) the write is abandoned with Status::kCancelled and no file. Null: no progress,
  /// no cancel.
  ProgressSink* progress = nullptr;
  /// Empty: a format that names each file uniquely (the OME-TIFF UUID) names it at random.
  /// Otherwise that name is derived from this text and the file's name, so the same request
  /// writes the same bytes (data sets reproduced anywhere).
  std::string fileIdentity;
  /// False: a finished file takes its name without being flushed to disk first, for a caller
  /// that verifies its files' content later and syncs once at the end (a flush per file
  /// costs about a millisecond, much of a small stack's time).
  bool syncEachFile = true;
  /// Set: a finished file does not take its name at once but joins this group, whose owner
  /// puts all its files in place together (a stack and its truth maps).
  fileio::StagedGroup* group = nullptr;
};

/// Origin, scale and units of one dimension (counted from 0) of a written file.
struct IcsDimensionPosition {
  int dimension = 0;
  double origin = 0.0;
  double scale = 1.0;
  std::string units;
};

/// How the written dimensions are named, placed and laid out in memory. Everything is
/// optional: without it libics's default names apply and the data are contiguous, fastest
/// dimension first.
struct IcsLayoutOptions {
  /// Origin, scale and units of any dimensions, set before the file takes its name.
  std::vector<IcsDimensionPosition> positions;
  /// Order name and label of dimensions 0, 1, ...; an empty name keeps libics's default.
  std::vector<std::pair<std::string, std::string>> orders;
  /// Element strides of dimensions 0, 1, ... in `data`; empty: contiguous, fastest first. A
  /// strided view is written as it is, without a second copy of the data.
  std::vector<std::ptrdiff_t> strides;
};

/// Replaces the pending lines by copies of `count` lines. Returns kOk, or kInvalid (lines
/// dropped) when the copy cannot be made or the arguments are bad.
Status SetICSHistory(IcsWriter& writer, int count, const HistoryLine* lines);

/// Drops the pending lines.
void DestroyICSHistory(IcsWriter& writer);

/// Maps a platform data-type code to libics's data type. Returns 0, or -1 for text and
/// unknown codes (icsType is then not written).
int DataTypeCVI2ICS(int dataType, Ics_DataType* icsType);

/// Writes `nBytes` bytes of `data` (elements of `dataType`, sizes `dims`, fastest first) to
/// `path` without asking anything. libics's naming applies: a name that does not end in
/// ".ics" gets it appended. `compressionLevel` 0 writes uncompressed, 1..9 gzip. When
/// `position` is given it is set in the file before the file takes its name.
/// Returns kOk; kInvalid when nBytes disagrees with the sizes; kCannotCreate when the file
/// cannot be created (message); kUnsupportedType for a type ICS cannot hold (message);
/// kWriteFailed when writing failed (message); kCancelled when a progress step reported a
/// cancel (no message). On failure no file is left behind. The messages of kCannotCreate and
/// kWriteFailed end with a line naming the file and the system's reason.
Status WriteDaaToICSFile(const IcsWriter& writer, const std::string& path, const void* data,
                         std::size_t nBytes, int dataType, int nDims, const int* dims,
                         int compressionLevel, const IcsDimensionPosition* position = nullptr);

/// WriteDaaToICSFile with names, positions and strides: `nBytes` is the element size times
/// the product of the sizes (what the file holds); with strides, `data` must reach every
/// element they address. Returns as WriteDaaToICSFile; kInvalid also for strides that do not
/// match nDims.
Status WriteDaaToICSFile(const IcsWriter& writer, const std::string& path, const void* data,
                         std::size_t nBytes, int dataType, int nDims, const int* dims,
                         int compressionLevel, const IcsLayoutOptions& layout);

/// Fills `bytes` bytes of a file's data, in file order, from byte `offset` on. Returns false
/// to stop the write (nothing is left behind).
using IcsDataSource =
    std::function<bool(std::size_t offset, unsigned char* buffer, std::size_t bytes)>;

/// WriteDaaToICSFile for data that are not in memory in file order: libics writes the header,
/// then the data are asked from `source` block by block (`blockBytes` at a time, a multiple of
/// the element size) and written as they come, gzip-compressed at `compressionLevel` when it is
/// not 0. For a transposed or converted view of a large stack without a copy of all of it.
/// `source` fills the next block on a second thread while the previous one is written: it
/// must only read shared data.
/// Returns as WriteDaaToICSFile; kCancelled also when `source` stopped the write (no message).
Status WriteStreamedIcsFile(const IcsWriter& writer, const std::string& path,
                            const IcsDataSource& source, std::size_t blockBytes, int dataType,
                            int nDims, const int* dims, int compressionLevel,
                            const IcsLayoutOptions& layout);

/// The title of the compression prompt for an ICS file.
inline constexpr const char* kIcsCompressionTitle = "ICS File - GZIP Compression";

/// What a save asks before it writes: the save dialog's type list ("*.ics", or "*.ics;*.ome.tif":
/// the name gets the ending of the type chosen) and the compression prompt's title for the file
/// chosen (it names the file's format; unset: kIcsCompressionTitle; null: the format is written
/// uncompressed and nothing is asked).
struct SaveQuestions {
  const char* typeList = "*.ics";
  std::function<const char*(const std::string& chosen)> compressionTitle;
};

/// Writes the file the user chose, `chosen`, at compression `level`; `taken` gets the name the
/// file took when it is not `chosen` (an ending added). Returns kOk or the write's status.
using SaveWrite = std::function<Status(const std::string& chosen, int level, std::string& taken)>;

/// The save of a file the user names, as every save of the program goes: asks for the file name
/// (proposed from `rememberedPath`, listing `questions.typeList`) and, unless a default is set,
/// for the compression, then writes with `write`. After a write that did not fail, the name the
/// file took goes to `rememberedPath` (when given). Returns kOk, kCancelled (dialog cancelled,
/// nothing written) or the write's status.
Status SaveIcsStackFromDaa(const IcsWriter& writer, std::string* rememberedPath,
                           const SaveQuestions& questions, const SaveWrite& write);

/// The save of one block of array elements as an ICS file: the dialog, the prompt, then
/// WriteDaaToICSFile; the chosen path is remembered after a write that did not fail. Returns
/// kOk, kInvalid (no sizes), kCancelled (dialog cancelled) or the writer's status.
Status SaveIcsStackFromDaa(const IcsWriter& writer, const void* data, int dataType, int nDims,
                           const int* dims, std::string* rememberedPath,
                           const IcsDimensionPosition* position = nullptr);

/// SaveIcsStackFromDaa with names, positions and strides as WriteDaaToICSFile takes them.
Status SaveIcsStackFromDaa(const IcsWriter& writer, const void* data, int dataType, int nDims,
                           const int* dims, std::string* rememberedPath,
                           const IcsLayoutOptions& layout);

/// Sets origin, scale and units of one dimension in an existing file. Returns 0, or -1 when
/// the file cannot be reopened or its header cannot be rewritten (libics then keeps the file
/// as it was).
int SaveNativeScaleToIcsFile(const std::string& path, int dimension, double origin, double scale,
                             const char* units);

/// Sets the order name and label of one dimension in an existing file. Returns 0 or -1 as
/// SaveNativeScaleToIcsFile.
int SaveDimOrderToIcsFile(const std::string& path, int dimension, const char* order,
                          const char* label);

/// The folder and the file name a save dialog proposes for a remembered path: the folder part
/// and the name part as they stand ("." and ".." give no name). Without a path: neither.
void ProposeIcsFileSelection(const std::string* rememberedPath, std::string* directory,
                             std::string* fileSpec);

}  // namespace morvane
