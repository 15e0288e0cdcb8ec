// The streamed PTU file: complete files take their name, failed ones leave nothing and the old
// file as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fileio/staged_file.h"
#include "tttr/ptu_header.h"
#include "tttr/ptu_writer.h"

namespace morvane::tttr {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as binary and yields an empty string if it cannot be opened.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only file names are kept, so a staging file left beside the target would show up here.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  return names;
}

// Each test gets a fresh folder that is cleared before and after it, so leftovers from an earlier
// run count for nothing.
struct Folder {
  Folder() {
    // The process id keeps parallel test processes apart.
    path = (fs::temp_directory_path() / ("ptu_writer_" + std::to_string(getpid()))).string();
    fs::remove_all(path);
    fs::create_directory(path);
  }
  ~Folder() { fs::remove_all(path); }
  std::string path;
};

TEST(PtuFileWriter, WritesHeaderRecordsAndTheirCount) {
  Folder dir;
  const std::string target = dir.path + "/a.ptu";
  std::size_t countAt = 0;
  const std::string header = EncodePtuHeader({IntTag("TTResult_NumberOfRecords", 0)},
                                             "TTResult_NumberOfRecords", &countAt);
  PtuFileWriter w;
  // countAt tells the writer where to patch the record count when it finishes.
  ASSERT_EQ(w.Open(target, header, countAt), Status::kOk);
  const std::uint32_t records[3] = {1, 2, 0xF0000000u};
  ASSERT_EQ(w.Append(records, 3), Status::kOk);
  // The count spans both calls: 3 + 1 = 4 records.
  ASSERT_EQ(w.Append(records, 1), Status::kOk);
  EXPECT_FALSE(fs::exists(target));  // not before it is complete
  ASSERT_EQ(w.Finish(), Status::kOk);
  const std::string bytes = ReadAll(target);
  std::vector<PtuTag> tags;
  std::size_t data = 0;
  ASSERT_EQ(ParsePtuHeader(bytes, tags, data), Status::kOk);
  EXPECT_EQ(FindTag(tags, "TTResult_NumberOfRecords")->integer, 4);
  // Four 32-bit records make 16 bytes after the header.
  ASSERT_EQ(bytes.size(), data + 16);
  std::uint32_t last = 0;
  // data + 8 is the third record, the last of the first Append.
  std::memcpy(&last, bytes.data() + data + 8, 4);
  EXPECT_EQ(last, 0xF0000000u);
  // Nothing but the target remains, so no staging file survives.
  EXPECT_EQ(Entries(dir.path), std::vector<std::string>{"a.ptu"});
}

TEST(PtuFileWriter, AFullDiskLeavesTheOldFile) {
  Folder dir;
  const std::string target = dir.path + "/a.ptu";
  { std::ofstream(target) << "the old file"; }
  std::size_t countAt = 0;
  const std::string header = EncodePtuHeader({IntTag("TTResult_NumberOfRecords", 0)},
                                             "TTResult_NumberOfRecords", &countAt);
  // 64 Ki records of 4 bytes are 256 KiB, well past the 100 KiB limit.
  const std::vector<std::uint32_t> block(64 * 1024, 7u);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  limit.rlim_cur = 100 * 1024;  // writes beyond 100 KiB fail, as on a full disk
  // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which terminates the process by default; once it is
  // ignored, the write fails with EFBIG instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Status status = Status::kOk;
  {
    PtuFileWriter w;
    status = w.Open(target, header, countAt);
    // The steps are chained so the first failure's status is kept.
    if (status == Status::kOk) status = w.Append(block.data(), block.size());
    if (status == Status::kOk) status = w.Finish();
    EXPECT_NE(w.error(), 0);
  }
  // The limit and the handler are restored before the checks, so later tests run unlimited.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(status, Status::kWriteFailed);
  EXPECT_EQ(ReadAll(target), "the old file");
  EXPECT_EQ(Entries(dir.path), std::vector<std::string>{"a.ptu"});
}

TEST(PtuFileWriter, AnUnfinishedFileIsRemoved) {
  Folder dir;
  const std::string header = EncodePtuHeader({IntTag("TTResult_NumberOfRecords", 0)});
  {
    PtuFileWriter w;
    // 16 + 40 is the first tag's value offset, where EncodePtuHeader would put countAt.
    ASSERT_EQ(w.Open(dir.path + "/b.ptu", header, 16 + 40), Status::kOk);
    const std::uint32_t r = 1;
    ASSERT_EQ(w.Append(&r, 1), Status::kOk);
  }
  // Destroying the writer without Finish leaves neither b.ptu nor any staging file.
  EXPECT_TRUE(Entries(dir.path).empty());
}

}  // namespace
}  // namespace morvane::tttr
