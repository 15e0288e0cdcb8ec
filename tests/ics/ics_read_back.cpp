/*
 * Test helpers that read ICS files back through libics and take apart compressed payloads. ReadIcs
 * opens a file, copies its version, layout, per-dimension order, label and position, raw data and
 * history into an IcsContents, then closes it. GzipPayload cuts the raw deflate stream out of a
 * gzip-compressed file so that a test can compare it with what DeflateRaw makes of the same bytes
 * and learn the level used. TempFolder gives each test a fresh folder that is removed with its
 * contents, and FolderEntries lists a folder sorted so that expected contents compare as vectors.
 */
#include "ics_read_back.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace morvane::test {

// An open error is returned at once and leaves *out as it was. Otherwise the result is the data
// error if reading the data failed, else the close's code, so a failing close is still reported
// after a good read.
int ReadIcs(const std::string& path, IcsContents* out) {
  // libics reads the header in the C locale and restores the locale from a pointer that its
  // own switch may free; with "C" in force that pointer is the static one.
  const std::string locale = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  ICS* ics = nullptr;
  Ics_Error e = IcsOpen(&ics, path.c_str(), "r");
  // The caller's locale name is copied into a string before the switch, because the pointer
  // setlocale returns may be overwritten by the next call. Only IcsOpen runs in "C".
  std::setlocale(LC_ALL, locale.c_str());
  if (e != IcsErr_Ok) return e;
  *out = IcsContents{};
  out->version = ics->version;
  out->compression = ics->compression;
  int nDims = 0;
  std::size_t dims[ICS_MAXDIM];
  // libics fills at most ICS_MAXDIM sizes, which is why dims has that length. Only the first nDims
  // are kept, fastest first.
  IcsGetLayout(ics, &out->dataType, &nDims, dims);
  out->dims.assign(dims, dims + nDims);
  for (int d = 0; d < nDims; ++d) {
    const char* order = nullptr;
    const char* label = nullptr;
    // A null order, label or unit becomes an empty string, so each per-dimension vector has
    // exactly nDims entries, index-aligned with dims.
    IcsGetOrderF(ics, d, &order, &label);
    out->orders.emplace_back(order ? order : "");
    out->labels.emplace_back(label ? label : "");
    double origin = 0, scale = 0;
    const char* units = nullptr;
    IcsGetPositionF(ics, d, &origin, &scale, &units);
    out->origins.push_back(origin);
    out->scales.push_back(scale);
    out->units.emplace_back(units ? units : "");
  }
  // An empty data size skips IcsGetData, so a file with no data still reads as success with e left
  // at IcsErr_Ok.
  out->data.resize(IcsGetDataSize(ics));
  if (!out->data.empty()) e = IcsGetData(ics, out->data.data(), out->data.size());
  Ics_HistoryIterator it;
  // A file whose history iterator cannot be made reads with an empty history; that is not an
  // error.
  if (IcsNewHistoryIterator(ics, &it, nullptr) == IcsErr_Ok) {
    char key[ICS_STRLEN_TOKEN];
    char value[ICS_LINE_LENGTH];
    while (IcsGetHistoryKeyValueI(ics, &it, key, value) == IcsErr_Ok) {
      out->history.emplace_back(key, value);
    }
  }
  const Ics_Error closed = IcsClose(ics);
  // The close runs even after a data error so that the handle is freed; the data error takes
  // precedence over the close's code.
  return e != IcsErr_Ok ? e : closed;
}

std::vector<unsigned char> GzipPayload(const std::string& path) {
  const std::string file = ReadWholeFile(path);
  const std::string endTag = "\nend\t\n";
  const std::size_t end = file.find(endTag);
  if (end == std::string::npos) return {};
  const std::size_t start = end + endTag.size() + 10;  // gzip header without options
  // The payload ends before gzip's 8-byte trailer (CRC-32 and length). Example: with "end"
  // finishing at byte 100 of a 500-byte file, the payload is bytes 110 to 491. A file without the
  // end line, or one too short to hold the header and trailer, gives an empty vector.
  if (file.size() < start + 8) return {};
  return std::vector<unsigned char>(file.begin() + static_cast<std::ptrdiff_t>(start),
                                    file.end() - 8);
}

std::vector<unsigned char> DeflateRaw(const std::vector<unsigned char>& raw, int level) {
  // The writer hands gzip's levels to libdeflate, "best" (9) as libdeflate's level 10; data
  // below one 4 MiB block make one plain stream.
  libdeflate_compressor* c = libdeflate_alloc_compressor(level >= 9 ? 10 : level);
  std::vector<unsigned char> out(libdeflate_deflate_compress_bound(c, raw.size()));
  // The bound lets one call take the whole input; the vector is then shrunk to the bytes actually
  // produced.
  out.resize(libdeflate_deflate_compress(c, raw.data(), raw.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// The error code swallows a missing or unreadable folder, which lists as empty; sorting removes
// any dependence on directory order.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// mkdtemp rewrites the X's in place, hence the mutable string. On failure path_ stays empty, and
// file() then yields "/name".
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

// The error-code overload keeps the destructor from throwing; an empty path_ removes nothing.
TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty string; the failure is not reported.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file is created or truncated; a failing open or write goes unreported.
void WriteWholeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

}  // namespace morvane::test
