// Reads an ICS file back with libics, for tests of everything that writes one.
#pragma once

#include <libics.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace morvane::test {

struct IcsContents {
  int version = 0;
  Ics_DataType dataType = Ics_unknown;
  std::vector<std::size_t> dims;  // fastest first
  Ics_Compression compression = IcsCompr_uncompressed;
  std::vector<unsigned char> data;
  std::vector<std::pair<std::string, std::string>> history;  // in file order
  std::vector<std::string> orders, labels;                   // per dimension
  std::vector<double> origins, scales;                       // per dimension
  std::vector<std::string> units;                            // per dimension

  template <typename T>
  std::vector<T> values() const {
    std::vector<T> v(data.size() / sizeof(T));
    if (!v.empty()) __builtin_memcpy(v.data(), data.data(), v.size() * sizeof(T));
    return v;
  }
};

// Opens `path` with mode "r" and reads everything. Returns libics's error code (0 on success).
int ReadIcs(const std::string& path, IcsContents* out);

// The raw deflate stream of a gzip-compressed ICS file's data (between the gzip header and
// trailer), and what libdeflate makes of `raw` (below 4 MiB) at the level the writer uses for
// gzip level `level`; equal streams show the level the file was written with.
std::vector<unsigned char> GzipPayload(const std::string& path);
std::vector<unsigned char> DeflateRaw(const std::vector<unsigned char>& raw, int level);

// Names of the entries of a folder (without "." and ".."), sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& contents);

}  // namespace morvane::test
