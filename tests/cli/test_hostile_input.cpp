// Hostile input files through the real executable (under the sanitizers in the test build):
// ICS headers whose fields libics would act on blindly, and claims of sizes a file cannot
// back. Each is refused with status 2 and one line, before any memory is spent on the claim,
// and nothing is written.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "ics_read_back.h"

namespace morvane::cli {
namespace {

using test::FolderEntries;
using test::ReadWholeFile;
using test::TempFolder;
using test::WriteWholeFile;

// Sound files of each kind, made once: a stack and its truth maps, uncompressed and gzip.
class Sources {
 public:
  Sources() {
    EXPECT_EQ(RunCli(dir_, {"stack", "--image-size", "2", "--bins", "4", "--quiet", "--format",
                            "ome-tiff", "--output", dir_.file("s.ome.tif"), "--truth",
                            dir_.file("t.ome.tif")})
                  .status,
              0);
    for (const char* compression : {"none", "fast"}) {
      const std::string suffix = std::string(compression) == "none" ? "" : "-gz";
      const CliRun r =
          RunCli(dir_, {"stack", "--image-size", "2", "--bins", "4", "--quiet", "--compression",
                        compression, "--output", dir_.file("s" + suffix + ".ics"), "--truth",
                        dir_.file("t" + suffix + ".ics")});
      EXPECT_EQ(r.status, 0) << r.err;
    }
  }
  std::string Read(const std::string& name) const { return ReadWholeFile(dir_.file(name)); }

 private:
  TempFolder dir_;
};

const Sources& Sound() {
  static const auto* sources = new Sources();
  return *sources;
}

// `file` with the first header line starting with `prefix` (tab-separated words) replaced by
// `line`; an empty prefix inserts `line` before the header's end.
std::string EditHeader(const std::string& file, const std::string& prefix,
                       const std::string& line) {
  const std::size_t end = file.find("\nend");
  EXPECT_NE(end, std::string::npos);
  if (prefix.empty()) return file.substr(0, end + 1) + line + file.substr(end);
  const std::size_t at = file.find("\n" + prefix);
  EXPECT_LT(at, end) << prefix;
  const std::size_t eol = file.find('\n', at + 1);
  return file.substr(0, at + 1) + line + file.substr(eol);
}

struct HostileCase {
  const char* name;
  const char* source;  // a file of Sources
  const char* prefix;  // the header line replaced (empty: one inserted)
  const char* line;
  const char* option;  // "--like" or "--maps"
  const char* says;    // a word the one line must hold
};

class HostileIcs : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileIcs, RefusedWithOneLineAndStatusTwo) {
  const HostileCase& c = GetParam();
  TempFolder dir;
  // "@SELF@" stands for the edited file's own path.
  std::string line = c.line;
  if (const std::size_t at = line.find("@SELF@"); at != std::string::npos) {
    line.replace(at, 6, dir.file("in.ics"));
  }
  WriteWholeFile(dir.file("in.ics"), EditHeader(Sound().Read(c.source), c.prefix, line));
  const std::vector<std::string> before = FolderEntries(dir.path());
  const CliRun r = RunCli(
      dir, {"stack", "--quiet", c.option, dir.file("in.ics"), "--output", dir.file("o.ics")});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(c.option), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_EQ(FolderEntries(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, HostileIcs,
    testing::Values(
        // libics takes each byte order entry as an index into a sample.
        HostileCase{"ByteOrder94", "s.ics", "representation\tbyte_order",
                    "representation\tbyte_order\t1\t2\t3\t94\t5\t6\t7\t8", "--like", "byte_order"},
        HostileCase{"ByteOrder65Gzip", "s-gz.ics", "representation\tbyte_order",
                    "representation\tbyte_order\t1\t2\t3\t65\t5\t6\t7\t8", "--like", "byte_order"},
        HostileCase{"ByteOrder65536", "t.ics", "representation\tbyte_order",
                    "representation\tbyte_order\t1\t2\t3\t65536\t5\t6\t7\t8", "--maps",
                    "byte_order"},
        HostileCase{"ByteOrderMinIntGzip", "t-gz.ics", "representation\tbyte_order",
                    "representation\tbyte_order\t-2147483648\t2\t3\t4\t5\t6\t7\t8", "--maps",
                    "byte_order"},
        HostileCase{"ByteOrderTwice", "s.ics", "representation\tbyte_order",
                    "representation\tbyte_order\t1\t1\t3\t4\t5\t6\t7\t8", "--like", "byte_order"},
        HostileCase{"ByteOrderLong", "s.ics", "representation\tbyte_order",
                    "representation\tbyte_order\t1\t2\t3\t4\t5\t6\t7\t8\t9", "--like",
                    "byte_order"},
        // Sizes whose product wraps, or that the file's few bytes cannot hold.
        HostileCase{"SizesMinusOne", "t.ics", "layout\tsizes", "layout\tsizes\t64\t-1\t2\t20",
                    "--maps", "sizes"},
        HostileCase{"SizesZero", "s.ics", "layout\tsizes", "layout\tsizes\t64\t4\t0\t2", "--like",
                    "sizes"},
        HostileCase{"Sizes2To31", "t.ics", "layout\tsizes", "layout\tsizes\t64\t2147483648\t2\t20",
                    "--maps", "sizes"},
        HostileCase{"Sizes16384Squared", "t.ics", "layout\tsizes",
                    "layout\tsizes\t64\t16384\t16384\t20", "--maps", "truncated"},
        HostileCase{"SmallFileClaims20000SquaredGzip", "t-gz.ics", "layout\tsizes",
                    "layout\tsizes\t64\t20000\t20000\t20", "--maps", "truncated"},
        HostileCase{"StackClaimsMoreGzip", "s-gz.ics", "layout\tsizes",
                    "layout\tsizes\t64\t4096\t4096\t4096", "--like", "truncated"},
        // Sample types libics has no size for, or bits beyond them.
        HostileCase{"Bits65", "s.ics", "layout\tsizes", "layout\tsizes\t65\t4\t2\t2", "--like",
                    "sample type"},
        HostileCase{"SignificantBits", "t.ics", "layout\tsignificant_bits",
                    "layout\tsignificant_bits\t4096", "--maps", "significant_bits"},
        HostileCase{"Compression", "s.ics", "representation\tcompression",
                    "representation\tcompression\tbzip2", "--like", "cannot be read"},
        // The data must be the file's own, inside it.
        HostileCase{"SourceElsewhere", "t.ics", "", "source\tfile\t/dev/zero", "--maps",
                    "source file"},
        HostileCase{"SourceAnotherFile", "s.ics", "", "source\tfile\t/etc/passwd", "--like",
                    "source file"},
        HostileCase{"OffsetPastEnd", "t.ics", "", "source\tfile\t@SELF@\nsource\toffset\t99999999",
                    "--maps", "offset"},
        HostileCase{"VersionOneWithoutData", "s.ics", "ics_version", "ics_version\t1.0", "--like",
                    "data file"}),
    [](const auto& i) { return std::string(i.param.name); });

// `path`, an OME-TIFF, with `from` in its OME-XML replaced by `to`.
void EditOmeXml(const std::string& path, const std::string& from, const std::string& to) {
  TIFF* tif = TIFFOpen(path.c_str(), "r+");
  ASSERT_NE(tif, nullptr);
  const char* description = nullptr;
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description));
  std::string xml = description;
  const std::size_t at = xml.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  xml.replace(at, from.size(), to);
  ASSERT_TRUE(TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, xml.c_str()));
  ASSERT_TRUE(TIFFRewriteDirectory(tif));
  TIFFClose(tif);
}

// An OME-XML claiming sizes its IFDs cannot hold is refused before anything is allocated.
TEST(HostileOmeTiff, SizesTheFileCannotHoldAreRefused) {
  struct Case {
    const char* source;
    const char* option;
    const char* from;
    const char* to;
    const char* says;
  };
  const Case cases[] = {
      {"t.ome.tif", "--maps", "SizeX=\"2\" SizeY=\"2\"",
       "SizeX=\"1000000000\" SizeY=\"1000000000\"", "larger than maps can be"},
      {"s.ome.tif", "--like", "SizeX=\"2\" SizeY=\"2\"",
       "SizeX=\"1000000000\" SizeY=\"1000000000\"", "claims more samples"},
      {"t.ome.tif", "--maps", "SizeX=\"2\" SizeY=\"2\"", "SizeX=\"20000\" SizeY=\"20000\"",
       "claims more samples"},
      {"s.ome.tif", "--like", "SizeC=\"1\"", "SizeC=\"2147483647\"", "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.to);
    TempFolder dir;
    WriteWholeFile(dir.file("in.ome.tif"), Sound().Read(c.source));
    EditOmeXml(dir.file("in.ome.tif"), c.from, c.to);
    const std::vector<std::string> before = FolderEntries(dir.path());
    const CliRun r = RunCli(
        dir, {"stack", "--quiet", c.option, dir.file("in.ome.tif"), "--output", dir.file("o.ics")});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(FolderEntries(dir.path()), before);
  }
}

}  // namespace
}  // namespace morvane::cli

namespace morvane::cli {
namespace {

// A data-set config whose one value is nested `depth` arrays deep.
std::string DeepConfig(int depth) {
  return "{\"imageSize\": " + std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']') + "}";
}

// A shard manifest whose one row names `files` files.
std::string RowOfFiles(int files) {
  std::string row = "{\"item\": 0, \"count\": 1, \"files\": [";
  for (int i = 0; i < files; ++i) {
    row += std::string(i > 0 ? "," : "") + "{\"name\": \"f" + std::to_string(i) +
           "\", \"sha256\": \"0\"}";
  }
  return row + "]}\n";
}

struct TextCase {
  const char* name;
  Args args;         // "DIR/" stands for the case's folder
  const char* says;  // a word the one line must hold
  int status;        // 2 for a bad request; --merge refuses with 1
};

class HostileText : public testing::TestWithParam<TextCase> {};

// Nesting, sizes and counts in text inputs are bounded before they cost memory or stack.
TEST_P(HostileText, RefusedWithOneLine) {
  TempFolder dir;
  WriteWholeFile(dir.file("deep.json"), DeepConfig(30000));
  ASSERT_EQ(mkdir(dir.file("names").c_str(), 0755), 0);
  WriteWholeFile(dir.file("names/manifest-0-of-99999999999999999999.jsonl"), "");
  ASSERT_EQ(mkdir(dir.file("rows").c_str(), 0755), 0);
  WriteWholeFile(dir.file("rows/manifest-0-of-1.jsonl"), RowOfFiles(300000));
  WriteWholeFile(dir.file("c.json"), "{\"imageSize\": 4, \"bins\": 8}");
  const std::vector<std::string> before = FolderEntries(dir.path());
  Args args;
  for (std::string a : GetParam().args) {
    if (a.rfind("DIR/", 0) == 0) a = dir.file(a.substr(4));
    args.push_back(a);
  }
  const CliRun r = RunCli(dir, args);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
  EXPECT_EQ(FolderEntries(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, HostileText,
    testing::Values(TextCase{"ConfigNested30000Deep",
                             {"dataset", "--config", "DIR/deep.json", "--output-dir", "DIR/out",
                              "--count", "2", "--quiet"},
                             "deeper than 64",
                             2},
                    TextCase{"ConfigEndless",
                             {"dataset", "--config", "/dev/zero", "--output-dir", "DIR/out",
                              "--count", "2", "--quiet"},
                             "larger than",
                             2},
                    TextCase{"ParamsEndless",
                             {"stack", "--params", "/dev/zero", "--output", "DIR/o.ics", "--quiet"},
                             "larger than",
                             2},
                    TextCase{"Count2To31",
                             {"dataset", "--config", "DIR/c.json", "--output-dir", "DIR/out",
                              "--count", "2147483648", "--quiet"},
                             "--count",
                             2},
                    TextCase{"Count10To12",
                             {"dataset", "--config", "DIR/c.json", "--output-dir", "DIR/out",
                              "--count", "1000000000000", "--quiet"},
                             "--count",
                             2},
                    TextCase{"MergeShardCountBeyondAnyNumber",
                             {"dataset", "--merge", "DIR/names"},
                             "names no shard",
                             1},
                    TextCase{"MergeRowOf300000Files",
                             {"dataset", "--merge", "DIR/rows"},
                             "is not a manifest",
                             1}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace morvane::cli
