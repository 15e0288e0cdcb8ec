// The manifest of a data set: one JSON line per item (its number, files with their SHA-256,
// seed and drawn values), one file per shard, merged into manifest.jsonl sorted by item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report/status.h"

namespace morvane::dataset {

/// The SHA-256 of a file's bytes as 64 lower-case hex digits; "" when it cannot be read.
std::string Sha256File(const std::string& path);

/// The SHA-256 of a byte string, hex.
std::string Sha256Text(const std::string& bytes);

/// "manifest-K-of-N.jsonl".
std::string ShardManifestName(long long k, long long n);

/// The most files a manifest row may name (an item has a stack, its truth and excitation),
/// and the longest row line.
inline constexpr std::size_t kMaxRowFiles = 16;
inline constexpr std::size_t kMaxRowBytes = 65536;

/// What every row of one request records; a rerun takes a row for done only when it matches.
struct RowRequest {
  std::int64_t count = 0;
  std::uint64_t seed = 0;
  std::string configHash;                  ///< the config's SHA-256
  std::string format, layout, sampleType;  ///< the files' settings by name: "ics", "txy", "real64"
  bool operator==(const RowRequest&) const = default;
};

/// One file of a row: its name in the data set's folder and its SHA-256 ("" when it could not
/// be taken, which no rerun takes for done).
struct RowFile {
  std::string name, sha256;
};

/// The manifest row of item `item`: the request, the item's noise seed, its form's name, its
/// files in order and its drawn values. No shard: the same item has the same row whichever
/// shard made it.
nlohmann::json MakeRow(std::int64_t item, const RowRequest& request, std::uint32_t itemSeed,
                       const std::string& form, const std::vector<RowFile>& files,
                       const nlohmann::json& values);

/// True when `row` was made for `request` (its files are RowFilesMatch's to check). A field
/// the row lacks reads as 0 or ""; one of another type matches no request.
bool RowIsFor(const nlohmann::json& row, const RowRequest& request);

/// The complete rows of a manifest file by item (a later row for an item replaces an
/// earlier one); a last line without its newline, cut off by a crash, is not a row.
/// Returns kOk (also for a file that is not there: no rows); kUnreadable when the file exists
/// but cannot be read or holds a line that is not a row (a row names its item and at most
/// kMaxRowFiles files, in at most kMaxRowBytes bytes).
Status ReadManifest(const std::string& path, std::map<std::int64_t, nlohmann::json>& rows);

/// True when every file the row names exists in `dir` with the SHA-256 the row gives.
bool RowFilesMatch(const std::string& dir, const nlohmann::json& row);

/// Checks that the shard manifests in `dir` are all there (one per K of one N), that their rows
/// come from one request (seed, config, count and file settings), that each holds every item
/// of its shard and that the files of every row match, and writes manifest.jsonl (rows sorted
/// by item) safely. Returns "" or the problem, naming every disagreeing shard or failing item.
std::string MergeManifests(const std::string& dir);

/// Writes `text` to `path` by a freshly created file beside it (never through a name already
/// there) renamed over it, synced first: a reader sees the old file or the whole new one. With
/// `keep`, the new file stays open for appending and its descriptor goes there. Returns kOk,
/// or as fileio::ReplaceWithText with errno set.
Status WriteFileSafely(const std::string& path, const std::string& text, int* keep = nullptr);

}  // namespace morvane::dataset
