/*
 * Hashes files and text with SHA-256 through OpenSSL's EVP interface, writes and reads JSON-lines
 * manifests of one row per item, and merges shard manifests named manifest-K-of-N.jsonl into
 * manifest.jsonl. Each row records the request it was made for (count, seed, config hash, format,
 * layout, sample type) and the name and digest of each of its files. RowIsFor compares these
 * fields, so a rerun can tell which rows to keep. MergeManifests reads every shard with
 * ReadManifest, groups the rows by request, and refuses a mixed set, a missing item or a file
 * whose digest differs from its row. Only then does it write the merged rows through
 * fileio::ReplaceWithText.
 */
#include "dataset/manifest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <type_traits>

#include "dataset/config.h"
#include "fileio/exclusive_file.h"

namespace morvane::dataset {
namespace {

using nlohmann::json;

// Lowercase hex, two characters per byte with the high nibble first, so 32 digest bytes give 64
// characters.
std::string Hex(const unsigned char* bytes, unsigned int n) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (unsigned int i = 0; i < n; ++i) {
    s += kHex[bytes[i] >> 4];
    s += kHex[bytes[i] & 15];
  }
  return s;
}

// ok latches the first failure of any step, and Finish then returns "" rather than a digest.
struct Hasher {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
  // ok is initialised after ctx because it is declared after it, so it can test the context that
  // was just created.
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  void Add(const void* data, std::size_t n) {
    ok = ok && EVP_DigestUpdate(ctx.get(), data, n) == 1;
  }
  std::string Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &n) != 1) return "";
    return Hex(digest, n);
  }
};

// The request a row was made for, as the merge names it: seed, config, count and file settings.
std::string RequestOf(const json& row) {
  const auto text = [&row](const char* key) {
    return row.contains(key) ? row[key].dump() : std::string("none");
  };
  const auto found = row.find("config_sha256");
  std::string config =
      found != row.end() && found->is_string() ? found->get<std::string>() : std::string("none");
  // Shortened to 12 characters, enough to tell configs apart in a message.
  if (config.size() > 12) config = config.substr(0, 12);
  return "seed " + text("seed") + ", config " + config + ", count " + text("count") + ", format " +
         text("format") + ", layout " + text("layout") + ", sample type " + text("sample_type");
}

// Reads `row[key]` into `out` when it is there; false when it holds another type of value.
template <typename T>
bool ReadField(const json& row, const char* key, T& out) {
  const auto it = row.find(key);
  // A missing key leaves out as it was and counts as a match.
  if (it == row.end()) return true;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return false;
  } else {
    // Integer fields accept only JSON integers, so a count written as 3.0 fails.
    if (!it->is_number_integer()) return false;
  }
  out = it->template get<T>();
  return true;
}

// The request `row` was made for, a missing field read as 0 or "". None when a field holds a
// value of another type: no run made that row, and it matches no request.
std::optional<RowRequest> RequestFields(const json& row) {
  RowRequest r;
  // The && chain stops at the first field of the wrong type.
  if (ReadField(row, "count", r.count) && ReadField(row, "seed", r.seed) &&
      ReadField(row, "config_sha256", r.configHash) && ReadField(row, "format", r.format) &&
      ReadField(row, "layout", r.layout) && ReadField(row, "sample_type", r.sampleType)) {
    return r;
  }
  return std::nullopt;
}

}  // namespace

std::string Sha256File(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st {};
  std::string digest;
  // Only regular files are hashed; a directory or a file that cannot be opened yields "".
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    Hasher h;
    const auto size = static_cast<std::size_t>(st.st_size);
    // Mapped, the file's pages are hashed where they lie in the page cache (just written, a
    // data set's files are still there), with no copy and no buffer to clear.
    void* bytes = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    // A zero-length file is not mapped, and its digest is that of no bytes.
    if (size == 0 || bytes != MAP_FAILED) {
      if (size > 0) h.Add(bytes, size);
      digest = h.Finish();
      // Unmapped only after Finish, which no longer reads the pages.
      if (size > 0) ::munmap(bytes, size);
    }
  }
  ::close(fd);
  return digest;
}

std::string Sha256Text(const std::string& bytes) {
  Hasher h;
  h.Add(bytes.data(), bytes.size());
  return h.Finish();
}

// Example: k 2, n 8 gives "manifest-2-of-8.jsonl", the form MergeManifests matches.
std::string ShardManifestName(long long k, long long n) {
  return "manifest-" + std::to_string(k) + "-of-" + std::to_string(n) + ".jsonl";
}

nlohmann::json MakeRow(std::int64_t item, const RowRequest& request, std::uint32_t itemSeed,
                       const std::string& form, const std::vector<RowFile>& files,
                       const nlohmann::json& values) {
  nlohmann::json row;
  row["item"] = item;
  row["count"] = request.count;
  row["seed"] = request.seed;
  row["item_seed"] = itemSeed;
  row["config_sha256"] = request.configHash;
  row["form"] = form;
  row["format"] = request.format;
  row["layout"] = request.layout;
  row["sample_type"] = request.sampleType;
  nlohmann::json list = nlohmann::json::array();
  // Files are listed in the order given, and RowFilesMatch checks each one.
  for (const RowFile& f : files) list.push_back({{"name", f.name}, {"sha256", f.sha256}});
  row["files"] = list;
  row["values"] = values;
  return row;
}

bool RowIsFor(const nlohmann::json& row, const RowRequest& request) {
  const std::optional<RowRequest> made = RequestFields(row);
  // A row with a field of the wrong type matches no request, not even one of all zero fields.
  return made.has_value() && *made == request;
}

Status ReadManifest(const std::string& path, std::map<std::int64_t, json>& rows) {
  rows.clear();
  std::ifstream in(path, std::ios::binary);
  // A missing manifest reads as empty with kOk, but one that exists and cannot be opened is
  // kUnreadable.
  if (!in) return std::filesystem::exists(path) ? Status::kUnreadable : Status::kOk;
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\n', start);
    if (end == std::string::npos) break;  // cut off: never taken for a row
    // Each row's length is checked before it is parsed, and so are its files after.
    if (end - start > kMaxRowBytes) return Status::kUnreadable;
    const json row = json::parse(all.substr(start, end - start), nullptr, false);
    if (row.is_discarded() || !row.is_object() || !row.contains("item") ||
        !row["item"].is_number_integer() ||
        (row.contains("files") && row["files"].size() > kMaxRowFiles)) {
      return Status::kUnreadable;
    }
    // When an item number appears on two lines, the later line replaces the earlier.
    rows[row["item"].get<std::int64_t>()] = row;
    start = end + 1;
  }
  return Status::kOk;
}

bool RowFilesMatch(const std::string& dir, const json& row) {
  // A row without files never matches, so the merge counts it as damaged.
  if (!row.contains("files") || !row["files"].is_array() || row["files"].empty()) return false;
  for (const json& f : row["files"]) {
    if (!f.is_object() || !f.contains("name") || !f.contains("sha256")) return false;
    const std::string name = f["name"].get<std::string>();
    // A name holding '/' is refused, so a row can only name files directly inside dir.
    if (name.find('/') != std::string::npos) return false;
    if (Sha256File(dir + "/" + name) != f["sha256"].get<std::string>()) return false;
  }
  return true;
}

Status WriteFileSafely(const std::string& path, const std::string& text, int* keep) {
  return fileio::ReplaceWithText(path, text, keep);
}

std::string MergeManifests(const std::string& dir) {
  namespace fs = std::filesystem;
  // regex_match must cover the whole file name, so other files in the folder are ignored.
  const std::regex name("manifest-([0-9]+)-of-([0-9]+)\\.jsonl");
  std::map<long long, std::string> shards;
  long long n = -1;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    std::smatch m;
    const std::string file = e.path().filename().string();
    if (!std::regex_match(file, m, name)) continue;
    long long k = 0, count = 0;
    const std::string ks = m[1], ns = m[2];
    if (std::from_chars(ks.data(), ks.data() + ks.size(), k).ec != std::errc() ||
        std::from_chars(ns.data(), ns.data() + ns.size(), count).ec != std::errc() || count < 1 ||
        count > kMaxItemCount || k >= count) {
      return "--merge: " + file + " names no shard of a data set (at most " +
             std::to_string(kMaxItemCount) + " shards)";
    }
    // Every shard manifest must name the same N.
    if (n >= 0 && count != n)
      return "--merge: " + dir + " holds manifests of different shard counts";
    n = count;
    shards[k] = e.path().string();
  }
  if (ec) return "--merge: cannot read the folder " + dir;
  if (n < 0) return "--merge: no shard manifest (manifest-K-of-N.jsonl) in " + dir;
  std::map<std::int64_t, json> all;
  std::int64_t count = -1;
  // What makes the rows one data set is what a rerun keeps a row for (RowIsFor): a shard made
  // for another request is named with it.
  struct Request {
    RowRequest fields;
    std::string text;
    std::vector<long long> shards;
  };
  std::vector<Request> requests;
  // Shards are visited in order 0..n-1, so the first one without a manifest is the one named.
  for (long long k = 0; k < n; ++k) {
    if (!shards.contains(k)) {
      return "--merge: shard " + std::to_string(k) + " of " + std::to_string(n) +
             " has no manifest: it has not run";
    }
    std::map<std::int64_t, json> rows;
    if (ReadManifest(shards[k], rows) != Status::kOk)
      return "--merge: " + shards[k] + " is not a manifest";
    for (const auto& [item, row] : rows) {
      // Rows are grouped by the request they match; the first row of an unseen request starts a
      // new group with its text.
      auto named = std::find_if(requests.begin(), requests.end(),
                                [&row](const Request& r) { return RowIsFor(row, r.fields); });
      if (named == requests.end()) {
        const std::optional<RowRequest> fields = RequestFields(row);
        if (!fields) return "--merge: " + shards[k] + " is not a manifest";
        requests.push_back({*fields, RequestOf(row), {}});
        named = requests.end() - 1;
      }
      // k only grows in this loop, so comparing with the last entry is enough to keep each shard
      // listed once.
      if (named->shards.empty() || named->shards.back() != k) named->shards.push_back(k);
      // A row without a count gives -1, which fails the item test below; count becomes the largest
      // count of any row.
      const std::int64_t c = row.value("count", std::int64_t{-1});
      count = std::max(count, c);
      // Example: with n = 4, item 6 belongs to shard 2 because 6 % 4 = 2.
      if (item % n != k || item < 0 || item >= c) {
        return "--merge: item " + std::to_string(item) + " does not belong to shard " +
               std::to_string(k) + " of " + std::to_string(n);
      }
      all[item] = row;
    }
  }
  if (requests.size() > 1) {
    // Sorted by request text, so the message lists the groups in an order that does not depend on
    // the folder's.
    std::stable_sort(requests.begin(), requests.end(),
                     [](const Request& a, const Request& b) { return a.text < b.text; });
    std::string text = "--merge: the shards were not made by one request:";
    const char* separator = " ";
    for (const auto& [fields, request, ks] : requests) {
      text += separator;
      separator = "; ";
      text += ks.size() == 1 ? "shard " : "shards ";
      for (std::size_t i = 0; i < ks.size(); ++i) {
        text += (i > 0 ? "," : "") + std::to_string(ks[i]);
      }
      text += " of " + std::to_string(n) + " " + request;
    }
    return text;
  }
  // count stays -1 only when no shard held a single row.
  if (count < 0) return "--merge: the manifests hold no items";
  std::vector<std::int64_t> damaged;
  // Every item 0..count-1 must be present; for the first one missing, i % n names the shard that
  // should have made it.
  for (std::int64_t i = 0; i < count; ++i) {
    const auto it = all.find(i);
    if (it == all.end()) {
      return "--merge: item " + std::to_string(i) + " is missing (shard " + std::to_string(i % n) +
             " of " + std::to_string(n) + " is not complete)";
    }
    // Damaged items are collected rather than reported at the first, so one message names them
    // all.
    if (!RowFilesMatch(dir, it->second)) damaged.push_back(i);
  }
  if (!damaged.empty()) {
    // Every one named, up to a screenful: rerunning their shards makes them again.
    constexpr std::size_t kNamed = 20;
    std::string list;
    for (std::size_t i = 0; i < damaged.size() && i < kNamed; ++i) {
      list += (i > 0 ? ", " : "") + std::to_string(damaged[i]);
    }
    if (damaged.size() > kNamed) {
      list += " and " + std::to_string(damaged.size() - kNamed) + " more";
    }
    return std::string("--merge: the files of ") + (damaged.size() == 1 ? "item " : "items ") +
           list + " do not match the manifest (rerun their shards to make them again)";
  }
  std::string text;
  // The map yields the rows in ascending item order, one JSON line each.
  for (const auto& [item, row] : all) text += row.dump() + "\n";
  if (WriteFileSafely(dir + "/manifest.jsonl", text) != Status::kOk) {
    return "--merge: cannot write " + dir + "/manifest.jsonl";
  }
  return "";
}

}  // namespace morvane::dataset
