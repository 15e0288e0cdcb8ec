/*
 * Tests of the ICS writing path. WriteDaaToICSFile and WriteStreamedIcsFile must write stacks that
 * ReadIcs reads back with the same layout, type, data, history, position and gzip level. On an
 * unsupported type, an unwritable folder, a full disk, a byte count that disagrees with the sizes,
 * or a cancel, they must report the right status and popup, keep any old file byte for byte, and
 * leave no stray entries. Further tests cover the CVI-to-ICS type table, the history setters,
 * locale handling around libics, header amendments, file-name proposals, and SaveIcsStackFromDaa's
 * file dialog, compression prompt and remembered path. Each test holds a ScopedResponder: through
 * it the test reads the recorded messages, prompts and dialogs, and queues the buttons and files
 * those dialogs answer with.
 */
#include <gtest/gtest.h>
#include <libics.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "as_other_user.h"
#include "cancel_at_call.h"
#include "ics/abandon_handle.h"
#include "ics/c_locale.h"
#include "ics/data_type.h"
#include "ics/ics_daa_write.h"
#include "ics/ics_history_read.h"
#include "ics_read_back.h"
#include "platform/platform_reporter.h"
#include "platform/responder.h"

namespace morvane {
namespace {

using test::FolderEntries;
using test::IcsContents;
using test::ReadIcs;
using test::TempFolder;

// The fixed texts that open the writer's error popups; Failure adds the path and the system's
// reason so that tests can compare whole messages.
const char* const kWriteError =
    "VTQ_writeDaaToICSFile\nThere was an error writing the ICS file.\nNot enough space on disk?";
const char* const kOpenError = "VTQ_writeDaaToICSFile\nThere was an error opening the ICS file.";

// The writer's message: its fixed text first, then the file and the system's reason.
std::string Failure(const char* text, const std::string& path, const char* reason) {
  // Example: Failure(kOpenError, "/t/x.ics", "Not a directory") gives the open text, a newline,
  // then "/t/x.ics: Not a directory".
  return std::string(text) + "\n" + path + ": " + reason;
}

// Makes every write beyond `bytes` of any file fail, as a full disk does, until destroyed.
class FileSizeLimit {
 public:
  // Past an RLIMIT_FSIZE limit a write fails with EFBIG and raises SIGXFSZ, whose default action
  // ends the process. The saved limit is kept so the destructor can restore it.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Ignoring SIGXFSZ turns an overlong write into a plain write failure that the writer can
    // report; the previous handler is kept so it can be put back.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is lifted before the handler is restored, so the rest of the test writes under the
  // original limit.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// The platform's popups and progress dialogs, which a Responder records.
PlatformReporter& Dialogs() {
  // A single static instance serves as both reporter and progress for every QuietWriter, so it
  // outlives each writer that points at it.
  static PlatformReporter dialogs;
  return dialogs;
}

// With the progress bar off, no progress dialog appears, so tests that count messages see only the
// writer's popups. Tests that want the dialog set useProgressBar to 1 afterwards.
IcsWriter QuietWriter(std::vector<HistoryLine> lines = {}) {
  IcsWriter w;
  w.reporter = &Dialogs();
  w.progress = &Dialogs();
  w.useProgressBar = 0;
  w.historyLine = std::move(lines);
  return w;
}

std::vector<double> Ramp(std::size_t n) {
  std::vector<double> v(n);
  // Multiples of 0.25 are exact in binary, so read-back data can be compared with ==. Example:
  // Ramp(3) is -3, -2.75, -2.5.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i) * 0.25 - 3.0;
  return v;
}

TEST(DataTypeCVI2ICS, MapsByName) {
  // The eight codes that have an ICS type each map to exactly one ICS type.
  const std::pair<int, Ics_DataType> table[] = {{kCviChar, Ics_sint8},    {kCviInt, Ics_sint32},
                                                {kCviShort, Ics_sint16},  {kCviFloat, Ics_real32},
                                                {kCviDouble, Ics_real64}, {kCviUShort, Ics_uint16},
                                                {kCviUInt, Ics_uint32},   {kCviUChar, Ics_uint8}};
  for (const auto& [code, ics] : table) {
    Ics_DataType got = Ics_unknown;
    EXPECT_EQ(DataTypeCVI2ICS(code, &got), 0) << code;
    EXPECT_EQ(got, ics) << code;
  }
  // Codes outside the table return -1. got starts at Ics_complex64, a type no code maps to, so any
  // write to it would show.
  for (int bad : {5, -1, 9, 100}) {
    Ics_DataType got = Ics_complex64;
    EXPECT_EQ(DataTypeCVI2ICS(bad, &got), -1);
    EXPECT_EQ(got, Ics_complex64) << "not written for code " << bad;
  }
}

TEST(IcsHistory, SetCopiesReplacesAndDestroyDrops) {
  IcsWriter w;
  // The lines are copied: changing the caller's array afterwards leaves the writer's copy as it
  // was.
  std::vector<HistoryLine> lines = {MakeHistoryLine("a", "1"), MakeHistoryLine("b", "2")};
  ASSERT_EQ(SetICSHistory(w, 2, lines.data()), Status::kOk);
  lines[0] = MakeHistoryLine("changed", "x");
  ASSERT_EQ(w.historyLine.size(), 2u);
  EXPECT_STREQ(w.historyLine[0].key, "a");
  EXPECT_STREQ(w.historyLine[1].value, "2");
  // A second call replaces the whole list rather than appending to it: a count of 1 leaves one
  // line, the changed one.
  ASSERT_EQ(SetICSHistory(w, 1, lines.data()), Status::kOk);
  ASSERT_EQ(w.historyLine.size(), 1u);
  EXPECT_STREQ(w.historyLine[0].key, "changed");
  DestroyICSHistory(w);
  EXPECT_TRUE(w.historyLine.empty());
  // A null array with a non-zero count is refused with kInvalid.
  EXPECT_EQ(SetICSHistory(w, 3, nullptr), Status::kInvalid);
}

TEST(IcsHistory, LongTextsAreCutToTheFields) {
  // MakeHistoryLine keeps the first 15 characters of a key and the first 238 of a value; a
  // 20-character key and a 300-character value show both cuts.
  const HistoryLine line = MakeHistoryLine(std::string(20, 'k'), std::string(300, 'v'));
  EXPECT_EQ(std::string(line.key), std::string(15, 'k'));
  EXPECT_EQ(std::string(line.value), std::string(238, 'v'));
}

// name becomes the test's suffix, dataType is a CVI type code, and level is the gzip level, with 0
// for no compression.
struct RoundTrip {
  std::string name;
  int dataType;
  int level;
};

class WriteRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Every element type and both compressions read back with the layout, type, sizes, data,
// default orders and history of the write.
TEST_P(WriteRoundTrip, ReadsBackWhatWasWritten) {
  const RoundTrip& p = GetParam();
  TempFolder dir;
  const int dims[] = {5, 3, 2};
  // The buffer holds 5*3*2 = 30 elements of the type's size, whatever that type is.
  const int es = getPixelSizeForCviDatatype(p.dataType);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(30 * es));
  // i*7 % 251 gives a non-constant pattern, so reordered, dropped or misaligned bytes show in the
  // comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 % 251);
  const IcsWriter w = QuietWriter({MakeHistoryLine("Author", "someone"),
                                   MakeHistoryLine("Created on", "14:05:09 14-12-2026"),
                                   MakeHistoryLine("Labels", "t x y")});
  ScopedResponder r;
  const std::string path = dir.file("stack.ics");
  ASSERT_EQ(WriteDaaToICSFile(w, path, bytes.data(), bytes.size(), p.dataType, 3, dims, p.level),
            Status::kOk);
  // A good write shows no popup and leaves only the target in the folder: no temporary or partial
  // file remains.
  EXPECT_TRUE(r->messages().empty());
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"stack.ics"});

  IcsContents c;
  ASSERT_EQ(ReadIcs(path, &c), 0);
  EXPECT_EQ(c.version, 2);
  Ics_DataType expectedType;
  // The expected type comes from the same table tested in DataTypeCVI2ICS.
  DataTypeCVI2ICS(p.dataType, &expectedType);
  EXPECT_EQ(c.dataType, expectedType);
  EXPECT_EQ(c.dims, (std::vector<std::size_t>{5, 3, 2}));
  EXPECT_EQ(c.data, bytes);
  // Level 0 writes the data uncompressed; levels 1 and 9 write it as gzip.
  EXPECT_EQ(c.compression, p.level == 0 ? IcsCompr_uncompressed : IcsCompr_gzip);
  // With no orders or labels given, the writer sets x, y, z and their "-position" labels.
  EXPECT_EQ(c.orders, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(c.labels, (std::vector<std::string>{"x-position", "y-position", "z-position"}));
  const std::vector<std::pair<std::string, std::string>> history = {
      {"Author", "someone"}, {"Created on", "14:05:09 14-12-2026"}, {"Labels", "t x y"}};
  EXPECT_EQ(c.history, history);
  // Comparing the deflate stream with libdeflate's output at the same level shows that the asked
  // level reached the file, not merely that the file is compressed.
  if (p.level != 0) {
    EXPECT_EQ(test::GzipPayload(path), test::DeflateRaw(bytes, p.level)) << "gzip level";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ics, WriteRoundTrip,
    testing::Values(RoundTrip{"Double", kCviDouble, 0}, RoundTrip{"DoubleFast", kCviDouble, 1},
                    RoundTrip{"DoubleBest", kCviDouble, 9}, RoundTrip{"Float", kCviFloat, 0},
                    RoundTrip{"FloatBest", kCviFloat, 9}, RoundTrip{"Char", kCviChar, 0},
                    RoundTrip{"UChar", kCviUChar, 1}, RoundTrip{"Short", kCviShort, 0},
                    RoundTrip{"UShort", kCviUShort, 9}, RoundTrip{"Int", kCviInt, 0},
                    RoundTrip{"UInt", kCviUInt, 1}),
    [](const auto& i) { return i.param.name; });

TEST(WriteDaaToICSFile, GzipLevelsAreThoseAsked) {
  // Compressible data, so that levels 1 and 9 give different streams.
  std::vector<double> v(4000);
  // Values (i*i)%97 repeat, so the data compress well.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>((i * i) % 97);
  std::vector<unsigned char> raw(v.size() * 8);
  std::memcpy(raw.data(), v.data(), raw.size());
  // This premise is checked first; if levels 1 and 9 gave equal streams, the equalities below
  // could not tell the levels apart.
  ASSERT_NE(test::DeflateRaw(raw, 1), test::DeflateRaw(raw, 9));
  TempFolder dir;
  const int dims[] = {4000};
  for (int level : {1, 9}) {
    ScopedResponder r;
    const std::string path =
        dir.file(std::string("l").append(std::to_string(level)).append(".ics"));
    ASSERT_EQ(
        WriteDaaToICSFile(QuietWriter(), path, v.data(), raw.size(), kCviDouble, 1, dims, level),
        Status::kOk);
    EXPECT_EQ(test::GzipPayload(path), test::DeflateRaw(raw, level));
  }
}

TEST(WriteDaaToICSFile, PositionReachesTheFileAndNothingElseIsLeft) {
  TempFolder dir;
  const std::vector<double> v = Ramp(24);
  const int dims[] = {4, 3, 2};
  // Dimension 0 gets origin 0, scale 0.0390625 and units "ns", as the read-back checks show.
  IcsDimensionPosition pos{0, 0.0, 0.0390625, "ns"};
  ScopedResponder r;
  // 24 doubles are 24*8 = 192 bytes, at level 9, so the position goes into a gzip file.
  ASSERT_EQ(WriteDaaToICSFile(QuietWriter({MakeHistoryLine("k", "v")}), dir.file("a.ics"), v.data(),
                              24 * 8, kCviDouble, 3, dims, 9, &pos),
            Status::kOk);
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("a.ics"), &c), 0);
  EXPECT_EQ(c.units[0], "ns");
  EXPECT_EQ(c.origins[0], 0.0);
  // libics writes positions with six decimals.
  EXPECT_NEAR(c.scales[0], 0.0390625, 1e-6);
  EXPECT_EQ(c.values<double>(), v);
  EXPECT_EQ(c.history.size(), 1u);
  // One history line and one file: setting the position added no history line and left no side
  // file.
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"a.ics"});
}

// Setting the position while writing gives the very file that reopening it afterwards gives.
TEST(WriteDaaToICSFile, PositionWhileWritingEqualsAReopenedFile) {
  TempFolder one, two;
  const std::vector<double> v = Ramp(24);
  const int dims[] = {4, 3, 2};
  // 0.15625 has five decimals, so libics's six-decimal output loses nothing and the two files can
  // match byte for byte.
  const IcsDimensionPosition pos{0, 0.0, 0.15625, "ns"};
  const IcsWriter w = QuietWriter({MakeHistoryLine("Author", "x")});
  ScopedResponder r;
  ASSERT_EQ(WriteDaaToICSFile(w, one.file("s.ics"), v.data(), 192, kCviDouble, 3, dims, 0, &pos),
            Status::kOk);
  ASSERT_EQ(WriteDaaToICSFile(w, two.file("s.ics"), v.data(), 192, kCviDouble, 3, dims, 0),
            Status::kOk);
  // Afterwards the header is amended with the same dimension, origin, scale and units; 0 means
  // success.
  ASSERT_EQ(SaveNativeScaleToIcsFile(two.file("s.ics"), 0, 0.0, 0.15625, "ns"), 0);
  // The whole files, header and data, must be identical.
  EXPECT_EQ(test::ReadWholeFile(one.file("s.ics")), test::ReadWholeFile(two.file("s.ics")));
}

// libics restores the locale from a text its own switch to "C" frees; the writer keeps that
// from happening under any other locale (AddressSanitizer would report the read).
// The C locale holds inside the scope (libics reads "0.5" as a half) and the caller's
// composite locale comes back after it, also around reading a history.
TEST(CLocaleScope, HoldsCAndGivesBackTheCallersLocale) {
  TempFolder dir;
  const std::vector<double> v = Ramp(2);
  const int dims[] = {2};
  const IcsDimensionPosition pos{0, 0.5, 0.25, "ns"};
  ScopedResponder r;
  ASSERT_EQ(WriteDaaToICSFile(QuietWriter({MakeHistoryLine("k", "0.5")}), dir.file("h.ics"),
                              v.data(), 16, kCviDouble, 1, dims, 0, &pos),
            Status::kOk);
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // An ASSERT: without a C.UTF-8 locale the test stops here instead of running under an unchanged
  // locale.
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  std::setlocale(LC_NUMERIC, "C");  // a composite locale name
  const std::string composite = std::setlocale(LC_ALL, nullptr);
  std::string inside;
  {
    // Inside the scope the whole locale is "C"; the name is recorded and checked after the test's
    // own locale is back.
    const CLocaleScope c;
    inside = std::setlocale(LC_ALL, nullptr);
  }
  const std::string afterScope = std::setlocale(LC_ALL, nullptr);
  std::vector<std::pair<std::string, std::string>> lines;
  const Status read = ReadIcsHistory(dir.file("h.ics"), lines, nullptr);
  const std::string afterRead = std::setlocale(LC_ALL, nullptr);
  // The test's original locale is restored before any check, so later tests run under it whatever
  // the results.
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(inside, "C");
  EXPECT_EQ(afterScope, composite);
  EXPECT_EQ(read, Status::kOk);
  EXPECT_EQ(afterRead, composite);
  // The ("k", "0.5") line shows the history was read back through ReadIcsHistory under the
  // composite locale.
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::pair<std::string, std::string>("k", "0.5")),
            lines.end());
}

TEST(WriteDaaToICSFile, WritesAndAmendsUnderAnotherLocaleAndKeepsIt) {
  TempFolder dir;
  const std::vector<double> v = Ramp(6);
  const int dims[] = {6};
  const IcsDimensionPosition pos{0, 0.5, 0.25, "ns"};
  // A write and then a header amendment both run under the composite locale; each must leave it in
  // force.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  std::setlocale(LC_NUMERIC, "C");  // a composite locale name
  const std::string composite = std::setlocale(LC_ALL, nullptr);
  ScopedResponder r;
  const Status written =
      WriteDaaToICSFile(QuietWriter({MakeHistoryLine("k", "0.5")}), dir.file("l.ics"), v.data(), 48,
                        kCviDouble, 1, dims, 0, &pos);
  // SaveDimOrderToIcsFile sets dimension 0's order to "t" and its label to "time", as
  // HeaderAmendment also checks.
  const int amended = SaveDimOrderToIcsFile(dir.file("l.ics"), 0, "t", "time");
  const std::string after = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(written, Status::kOk);
  EXPECT_EQ(amended, 0);
  EXPECT_EQ(after, composite);
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("l.ics"), &c), 0);
  // Exact comparison holds because 0.25 and 0.5 are written and read without rounding.
  EXPECT_EQ(c.scales[0], 0.25);
  EXPECT_EQ(c.origins[0], 0.5);
  EXPECT_EQ(c.orders[0], "t");
  EXPECT_EQ(c.values<double>(), v);
}

TEST(WriteDaaToICSFile, NameWithoutIcsGetsItAndReplacesAnOldFile) {
  TempFolder dir;
  // An old b.ics is placed where the writer will write.
  test::WriteWholeFile(dir.file("b.ics"), "old contents");
  const std::vector<double> v = Ramp(3);
  const int dims[] = {3};
  ScopedResponder r;
  // Asked for "b", the writer adds ".ics" and replaces the old file: the folder then holds only
  // b.ics, with the new data.
  ASSERT_EQ(WriteDaaToICSFile(QuietWriter(), dir.file("b"), v.data(), 24, kCviDouble, 1, dims, 0),
            Status::kOk);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"b.ics"});
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("b.ics"), &c), 0);
  EXPECT_EQ(c.values<double>(), v);
}

TEST(WriteDaaToICSFile, UnsupportedTypeGivesMinus15AndNoFile) {
  TempFolder dir;
  const char text[8] = "abcdefg";
  const int dims[] = {8};
  ScopedResponder r;
  // The type is refused before anything is made: one Error popup with the hint, and the folder
  // stays empty.
  EXPECT_EQ(WriteDaaToICSFile(QuietWriter(), dir.file("t.ics"), text, 8, kCviString, 1, dims, 0),
            Status::kUnsupportedType);
  ASSERT_EQ(r->messages().size(), 1u);
  EXPECT_EQ(r->messages()[0].title, "Error");
  EXPECT_EQ(r->messages()[0].text,
            "VTQ_writeDaaToICSFile\nImage format not supported by ICS.\nHint: Convert colour "
            "images to a stack of three images.");
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

TEST(WriteDaaToICSFile, FolderThatCannotBeWrittenGivesMinus12) {
  TempFolder dir;
  test::WriteWholeFile(dir.file("plain-file"), "x");
  const std::vector<double> v = Ramp(2);
  const int dims[] = {2};
  // Three cases: a folder chain that does not exist, a path through a plain file, and an empty
  // name. The second message names plain-file/x.ics, showing the ending is added before the open;
  // the empty name is reported as "(no file name)".
  const std::pair<std::string, std::string> cases[] = {
      {dir.file("missing/folder/x.ics"),
       Failure(kOpenError, dir.file("missing/folder/x.ics"), "No such file or directory")},
      {dir.file("plain-file/x"),
       Failure(kOpenError, dir.file("plain-file/x.ics"), "Not a directory")},
      {std::string(), Failure(kOpenError, "(no file name)", "No such file or directory")}};
  for (const auto& [path, message] : cases) {
    ScopedResponder r;
    EXPECT_EQ(WriteDaaToICSFile(QuietWriter(), path, v.data(), 16, kCviDouble, 1, dims, 0),
              Status::kCannotCreate)
        << path;
    ASSERT_EQ(r->messages().size(), 1u);
    EXPECT_EQ(r->messages()[0].title, "Error");
    EXPECT_EQ(r->messages()[0].text, message);
  }
  // Only the file made at the start remains, so no failed attempt left an entry.
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"plain-file"});
}

// A user who may write the old files but create nothing in their folder cannot have them
// replaced whole, and they are never overwritten in place (cut short, that would leave them
// neither old nor new): both writers refuse with the open error, and the files stay as they were,
// with nothing left anywhere.
TEST(WriteDaaToICSFile, WritableFileInAFolderWithoutNewEntriesIsKept) {
  std::string reason;
  // test::Nobody gives a user to run as, or a reason; without such a user the test is skipped with
  // that reason.
  const auto user = test::Nobody(reason);
  if (!user) GTEST_SKIP() << reason;
  TempFolder dir;
  const std::string folder = dir.file("ro"), tmp = dir.file("tmp");
  // ro stays owned by the test's user with mode 0755, so the other user can write files in it that
  // it owns but cannot create entries there.
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  // mkdtemp made the test folder 0700; 0755 lets the other user reach ro and tmp through it.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // tmp is owned by the other user, the one place where it may create files.
  ASSERT_EQ(chown(tmp.c_str(), user->uid, user->gid), 0);
  const std::string whole = folder + "/whole.ics", streamed = folder + "/streamed.ics";
  for (const std::string& path : {whole, streamed}) {
    test::WriteWholeFile(path, "old");
    ASSERT_EQ(chown(path.c_str(), user->uid, user->gid), 0);
  }
  const std::vector<double> v = Ramp(6);
  const int dims[] = {3, 2};
  const int result = test::RunAs(*user, [&] {
    // With TMPDIR at a folder this user may write, a temporary folder is available; the final
    // check that tmp is empty shows nothing was left there.
    setenv("TMPDIR", tmp.c_str(), 1);
    ScopedResponder r;
    if (WriteDaaToICSFile(QuietWriter(), whole, v.data(), 48, kCviDouble, 2, dims, 0) !=
        Status::kCannotCreate) {
      return 1;
    }
    // The streamed writer takes data through this callback: it copies the given byte count from
    // the given offset of v into the buffer and returns true.
    const auto source = [&](std::size_t offset, unsigned char* buffer, std::size_t bytes) {
      std::memcpy(buffer, reinterpret_cast<const unsigned char*>(v.data()) + offset, bytes);
      return true;
    };
    // The streamed write at level 1 must refuse in the same way as the whole write at level 0.
    if (WriteStreamedIcsFile(QuietWriter(), streamed, source, 16, kCviDouble, 2, dims, 1, {}) !=
        Status::kCannotCreate) {
      return 2;
    }
    // Only the returned int reaches the ASSERT below, so each failing step returns its own code.
    // rfind at position 0 tests that the first message starts with the open error text.
    return r->messages().size() == 2 && r->messages()[0].text.rfind(kOpenError, 0) == 0 ? 0 : 3;
  });
  ASSERT_EQ(result, 0);
  for (const std::string& path : {whole, streamed}) {
    EXPECT_EQ(test::ReadWholeFile(path), "old") << path;
  }
  // Both files still hold "old", and no entry was added beside them.
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"streamed.ics", "whole.ics"}));
  EXPECT_TRUE(FolderEntries(tmp).empty());
}

// A write handle with everything set is given up: no file appears, and the leak check sees
// the handle freed. Fails if libics's close stops honouring the field the release relies on.
TEST(AbandonHandle, FreesAWriteHandleWithoutWritingAFile) {
  TempFolder dir;
  // Both write modes are tried, each on the same name in an empty folder.
  for (const char* mode : {"w1", "w2"}) {
    ICS* ics = nullptr;
    ASSERT_EQ(IcsOpen(&ics, dir.file("a.ics").c_str(), mode), IcsErr_Ok) << mode;
    const std::size_t dims[] = {4};
    double data[4] = {1.0, 2.0, 3.0, 4.0};
    // The handle is given a layout and data so that it holds everything a real write would.
    // AbandonHandle must then free it without writing a file.
    IcsSetLayout(ics, Ics_real64, 1, dims);
    IcsSetData(ics, data, sizeof data);
    AbandonHandle(ics);
    EXPECT_TRUE(FolderEntries(dir.path()).empty()) << mode;
  }
}

TEST(WriteDaaToICSFile, ByteCountThatDisagreesWithTheSizesIsRefused) {
  TempFolder dir;
  const std::vector<double> v = Ramp(4);
  const int dims[] = {2, 2};
  ScopedResponder r;
  // Four doubles of sizes 2x2 need 32 bytes; 24 is refused with kInvalid.
  EXPECT_EQ(
      WriteDaaToICSFile(QuietWriter(), dir.file("x.ics"), v.data(), 24, kCviDouble, 2, dims, 0),
      Status::kInvalid);
  const int badDims[] = {2, 0};
  // A zero size is refused even with a byte count of 0, which matches 2*0*8.
  EXPECT_EQ(
      WriteDaaToICSFile(QuietWriter(), dir.file("x.ics"), v.data(), 0, kCviDouble, 2, badDims, 0),
      Status::kInvalid);
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

// A disk that fills up while the file is written: the close fails, the message is shown, and
// neither a partial file nor a damaged old file remains.
TEST(WriteDaaToICSFile, FullDiskFailsTheWriteAndKeepsTheOldFile) {
  // Uncompressed and gzip writes must fail in the same way and keep the old file.
  for (int level : {0, 1}) {
    TempFolder dir;
    test::WriteWholeFile(dir.file("full.ics"), "precious old stack");
    // 200000 doubles are 1,600,000 bytes; as incompressible values they overrun the 64 KiB limit
    // at either level.
    std::vector<double> v(200000);
    std::uint64_t state = 88172645463325252ull;
    for (double& x : v) {  // incompressible
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      x = static_cast<double>(state);
    }
    const int dims[] = {200000};
    ScopedResponder r;
    {
      // The limit lasts only for the write; leaving the scope lifts it before the checks read
      // files.
      FileSizeLimit limit(64 * 1024);
      EXPECT_EQ(WriteDaaToICSFile(QuietWriter(), dir.file("full.ics"), v.data(), v.size() * 8,
                                  kCviDouble, 1, dims, level),
                Status::kWriteFailed);
    }
    ASSERT_EQ(r->messages().size(), 1u);
    EXPECT_EQ(r->messages()[0].title, "Error");
    // "File too large" is the system's text for the size-limit error, which the writer passes on
    // with the path.
    EXPECT_EQ(r->messages()[0].text, Failure(kWriteError, dir.file("full.ics"), "File too large"))
        << "level " << level;
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"full.ics"});
    // The old contents are intact, so the writer never truncated or partly overwrote the target.
    EXPECT_EQ(test::ReadWholeFile(dir.file("full.ics")), "precious old stack");
  }
}

struct CancelCase {
  std::string name;
  int update;  // which progress update reports the cancel
};

class WriteCancel : public testing::TestWithParam<CancelCase> {};

// A cancel at any progress update gives kCancelled without a message and leaves no new file; the
// abandoned libics handle is released (LeakSanitizer would report it).
TEST_P(WriteCancel, LeavesNoFileAndNoMessage) {
  TempFolder dir;
  test::WriteWholeFile(dir.file("c.ics"), "old");
  const std::vector<double> v = Ramp(10);
  const int dims[] = {10};
  IcsWriter w = QuietWriter({MakeHistoryLine("a", "b")});
  // QuietWriter turns the progress bar off; it is turned back on so the Responder's progress
  // dialog is shown and can cancel.
  w.useProgressBar = 1;
  ScopedResponder r;
  // The Responder reports a cancel at the given progress update: 1 after the open, 2 after the
  // data, 3 after the close, as the case names say.
  r->cancelProgressAt(GetParam().update);
  EXPECT_EQ(WriteDaaToICSFile(w, dir.file("c.ics"), v.data(), 80, kCviDouble, 1, dims, 0),
            Status::kCancelled);
  EXPECT_TRUE(r->messages().empty());
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"c.ics"});
  EXPECT_EQ(test::ReadWholeFile(dir.file("c.ics")), "old");
  ASSERT_EQ(r->progressDialogs().size(), 1u);
  // Exactly one progress dialog was shown, and it was discarded even though the write was
  // cancelled.
  EXPECT_TRUE(r->progressDialogs()[0].discarded);
}

INSTANTIATE_TEST_SUITE_P(Ics, WriteCancel,
                         testing::Values(CancelCase{"AfterOpen", 1}, CancelCase{"AfterData", 2},
                                         CancelCase{"AfterClose", 3}),
                         [](const auto& i) { return i.param.name; });

// A caller without a dialog (the command line on Ctrl-C) stops a write the same way.
TEST(WriteDaaToICSFile, InterruptHookAbandonsTheWriteAtEveryStep) {
  for (int step = 1; step <= 3; ++step) {
    TempFolder dir;
    test::WriteWholeFile(dir.file("i.ics"), "old");
    const std::vector<double> v = Ramp(10);
    const int dims[] = {10};
    IcsWriter w = QuietWriter();
    // CancelAtCall, set as the writer's progress, asks to stop on call number step. calls() equal
    // to step shows that the writer stopped at once, with no further progress calls.
    test::CancelAtCall interrupt(step);
    w.progress = &interrupt;
    ScopedResponder r;
    EXPECT_EQ(WriteDaaToICSFile(w, dir.file("i.ics"), v.data(), 80, kCviDouble, 1, dims, 0),
              Status::kCancelled);
    EXPECT_EQ(interrupt.calls(), step);
    EXPECT_TRUE(r->messages().empty());
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"i.ics"});
    EXPECT_EQ(test::ReadWholeFile(dir.file("i.ics")), "old");
  }
}

// A compressed write checks for a cancel between slices of the data, not only between the
// caller's blocks: a long "best" save of one large block still stops when asked.
TEST(WriteDaaToICSFile, CompressedWritesHearACancelWithinABlock) {
  // (24 << 20) bytes is 24 MiB, 3,145,728 doubles; values i % 1000 keep them compressible at level
  // 1.
  const std::size_t count = (std::size_t{24} << 20) / sizeof(double);  // several slices
  std::vector<double> v(count);
  for (std::size_t i = 0; i < count; ++i) v[i] = static_cast<double>(i % 1000);
  const int dims[] = {static_cast<int>(count)};
  const auto source = [&](std::size_t offset, unsigned char* buffer, std::size_t bytes) {
    std::memcpy(buffer, reinterpret_cast<const unsigned char*>(v.data()) + offset, bytes);
    return true;
  };
  for (const bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "streamed in one block" : "from memory");
    TempFolder dir;
    test::WriteWholeFile(dir.file("c.ics"), "old");
    IcsWriter w = QuietWriter();
    // The stop comes on the second progress call. Reaching that call within a single block shows
    // that the check runs between slices of the data.
    test::CancelAtCall interrupt(2);
    w.progress = &interrupt;
    ScopedResponder r;
    // Both writers get the same size, sizes and level 1; the streamed one takes the data through
    // the source callback.
    const Status result =
        streamed ? WriteStreamedIcsFile(w, dir.file("c.ics"), source, count * sizeof(double),
                                        kCviDouble, 1, dims, 1, {})
                 : WriteDaaToICSFile(w, dir.file("c.ics"), v.data(), count * sizeof(double),
                                     kCviDouble, 1, dims, 1);
    EXPECT_EQ(result, Status::kCancelled);
    // Exactly two calls: the cancel was obeyed at once, with no further progress call.
    EXPECT_EQ(interrupt.calls(), 2);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"c.ics"});
    EXPECT_EQ(test::ReadWholeFile(dir.file("c.ics")), "old");
  }
}

TEST(WriteDaaToICSFile, ProgressDialogAndItsSteps) {
  TempFolder dir;
  const std::vector<double> v = Ramp(10);
  const int dims[] = {10};
  IcsWriter w;
  // A default writer, unlike QuietWriter, shows a progress dialog; its steps are checked below.
  w.progress = &Dialogs();
  ScopedResponder r;
  ASSERT_EQ(WriteDaaToICSFile(w, dir.file("p.ics"), v.data(), 80, kCviDouble, 1, dims, 0),
            Status::kOk);
  ASSERT_EQ(r->progressDialogs().size(), 1u);
  const ProgressRecord& p = r->progressDialogs()[0];
  EXPECT_EQ(p.title, "Saving data");
  EXPECT_EQ(p.label, "Percent Complete");
  EXPECT_EQ(p.cancelLabel, "");
  // The dialog passes through 20, 80, 80 and 100 percent, in that order, and is discarded at the
  // end.
  EXPECT_EQ(p.percents, (std::vector<int>{20, 80, 80, 100}));
  EXPECT_TRUE(p.discarded);
}

TEST(WriteDaaToICSFile, MoreThanTenDimensionsWarnAndWriteTheFirstTen) {
  TempFolder dir;
  // Twelve sizes, all 1 except the first (3) and the last (2), make 6 elements. The writer keeps
  // ten sizes, whose product is 3, so only the first 3 doubles (24 bytes) reach the file, with one
  // Warning popup.
  std::vector<int> dims(12, 1);
  dims[0] = 3;
  dims[11] = 2;  // cut off: only the first 3 elements are written
  const std::vector<double> v = Ramp(6);
  ScopedResponder r;
  EXPECT_EQ(WriteDaaToICSFile(QuietWriter(), dir.file("m.ics"), v.data(), 48, kCviDouble, 12,
                              dims.data(), 0),
            Status::kOk);
  ASSERT_EQ(r->messages().size(), 1u);
  EXPECT_EQ(r->messages()[0].title, "Warning");
  EXPECT_EQ(r->messages()[0].text,
            "The maximum number of image dimensions has been exeeded.\nThe data will be "
            "truncated.");
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("m.ics"), &c), 0);
  EXPECT_EQ(c.dims.size(), 10u);
  EXPECT_EQ(c.values<double>(), std::vector<double>(v.begin(), v.begin() + 3));
}

TEST(WriteDaaToICSFile, PendingLinesAreAddedToEveryWrite) {
  TempFolder dir;
  std::vector<HistoryLine> five;
  for (int i = 0; i < 5; ++i)
    five.push_back(MakeHistoryLine(std::string("k").append(std::to_string(i)), "v"));
  IcsWriter w = QuietWriter();
  // The lines set with SetICSHistory are not used up by a write: each of the two files below gets
  // all five, k0 to k4, in order.
  ASSERT_EQ(SetICSHistory(w, 5, five.data()), Status::kOk);
  const std::vector<double> v = Ramp(2);
  const int dims[] = {2};
  ScopedResponder r;
  for (const char* name : {"one.ics", "two.ics"}) {
    ASSERT_EQ(WriteDaaToICSFile(w, dir.file(name), v.data(), 16, kCviDouble, 1, dims, 0),
              Status::kOk);
    IcsContents c;
    ASSERT_EQ(ReadIcs(dir.file(name), &c), 0);
    ASSERT_EQ(c.history.size(), 5u) << name;
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(c.history[static_cast<std::size_t>(i)].first,
                std::string("k").append(std::to_string(i)));
  }
}

struct Proposal {
  std::string name;
  const char* remembered;  // null: none
  std::string directory;
  std::string spec;
};

class FileProposal : public testing::TestWithParam<Proposal> {};

TEST_P(FileProposal, FolderAndPattern) {
  const Proposal& p = GetParam();
  std::string remembered = p.remembered ? p.remembered : "";
  std::string dir = "unset", spec = "unset";
  // The remembered path is split after its last slash into a folder, slash included, and a name.
  // "/d/." proposes no name, and a bare name proposes no folder. No case leaves "unset", so both
  // outputs are written in every case, including the empty ones for a null path.
  ProposeIcsFileSelection(p.remembered ? &remembered : nullptr, &dir, &spec);
  EXPECT_EQ(dir, p.directory);
  EXPECT_EQ(spec, p.spec);
}

INSTANTIATE_TEST_SUITE_P(
    Ics, FileProposal,
    testing::Values(Proposal{"HomeStack", "/home/u/imageStack.ics", "/home/u/", "imageStack.ics"},
                    Proposal{"LastUsedName", "/d/run.2/a.b.ics", "/d/run.2/", "a.b.ics"},
                    Proposal{"NoExtension", "/d/name", "/d/", "name"},
                    Proposal{"FolderOnly", "/d/", "/d/", ""},
                    Proposal{"BareName", "x.ics", "", "x.ics"},
                    Proposal{"LoneDot", "/d/.", "/d/", ""}, Proposal{"None", nullptr, "", ""}),
    [](const auto& i) { return i.param.name; });

TEST(SaveIcsStackFromDaa, DialogPromptWriteAndRememberedPath) {
  TempFolder dir;
  const std::vector<double> v = Ramp(6);
  const int dims[] = {3, 2};
  std::string remembered = dir.file("imageStack.ics");
  IcsWriter w = QuietWriter();
  ScopedResponder r;
  // Queued answers: the file dialog returns run/a.ics, and the compression prompt gets its third
  // button, Best.
  r->queueFile(dir.file("run/a.ics"));
  r->queueButton(3);
  ASSERT_EQ(mkdir(dir.file("run").c_str(), 0755), 0);
  // The first save starts from imageStack.ics in the test folder, so the dialog opens there with
  // that name.
  ASSERT_EQ(SaveIcsStackFromDaa(w, v.data(), kCviDouble, 2, dims, &remembered), Status::kOk);
  EXPECT_EQ(remembered, dir.file("run/a.ics"));
  ASSERT_EQ(r->fileDialogs().size(), 1u);
  const auto& req = r->fileDialogs()[0].request;
  // The proposed folder ends with a slash, as ProposeIcsFileSelection splits it.
  EXPECT_EQ(req.directory, dir.path() + "/");
  EXPECT_EQ(req.spec, "imageStack.ics");
  EXPECT_EQ(req.typeList, "*.ics");
  EXPECT_EQ(req.title, "Save Image");
  EXPECT_EQ(req.buttonLabel, VAL_SAVE_BUTTON);
  EXPECT_FALSE(req.restrictDirectory);
  EXPECT_TRUE(req.restrictExtension);
  EXPECT_TRUE(req.allowCancel);
  EXPECT_TRUE(req.allowMakeDirectory);
  // One compression prompt, with three buttons; buttons 1 to 3 choose no compression, level 1 and
  // level 9.
  ASSERT_EQ(r->prompts().size(), 1u);
  EXPECT_EQ(r->prompts()[0].title, "ICS File - GZIP Compression");
  EXPECT_EQ(r->prompts()[0].text, "Do you wish the data to be compressed?");
  EXPECT_EQ(r->prompts()[0].labels,
            (std::array<std::string, 3>{"No Compression", "Fast Compresion", "Best Compression"}));
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("run/a.ics"), &c), 0);
  EXPECT_EQ(c.values<double>(), v);

  // The next save proposes the folder and name just used.
  r->queueFileCancel();
  // A cancelled file dialog returns kCancelled, asks no compression question and keeps the
  // remembered path.
  EXPECT_EQ(SaveIcsStackFromDaa(w, v.data(), kCviDouble, 2, dims, &remembered), Status::kCancelled);
  ASSERT_EQ(r->fileDialogs().size(), 2u);
  EXPECT_EQ(r->fileDialogs()[1].request.directory, dir.file("run/"));
  EXPECT_EQ(r->fileDialogs()[1].request.spec, "a.ics");
  EXPECT_EQ(r->prompts().size(), 1u) << "no prompt after a cancelled dialog";
  EXPECT_EQ(remembered, dir.file("run/a.ics"));
}

// Every save takes the same questions: the dialog with the caller's types, the prompt under
// the title for the file chosen, then the caller's write; the name the file took is what the
// next save proposes, and only after a write that did not fail.
TEST(SaveIcsStackFromDaa, AsksThenWritesWithTheCallersWriter) {
  ScopedResponder r;
  SaveQuestions q;
  q.typeList = "*.ics;*.ome.tif";
  // The prompt's title depends on the file chosen; the first save checks that the title made for
  // a.ome.tif is the one shown.
  q.compressionTitle = [](const std::string& chosen) {
    return chosen == "/d/a.ome.tif" ? "for a.ome.tif" : "other";
  };
  std::vector<std::pair<std::string, int>> writes;
  Status answer = Status::kOk;
  // The caller's write receives the chosen path and level and reports through taken the name it
  // actually wrote. Appending ".taken" lets the test tell that name from the chosen one.
  const SaveWrite write = [&](const std::string& chosen, int level, std::string& taken) {
    writes.emplace_back(chosen, level);
    taken = chosen + ".taken";
    return answer;
  };
  std::string remembered = "/d/old.ics";
  IcsWriter w = QuietWriter();
  r->queueFile("/d/a.ome.tif");
  // Button 2 gives level 1, which the recorded write shows.
  r->queueButton(2);
  ASSERT_EQ(SaveIcsStackFromDaa(w, &remembered, q, write), Status::kOk);
  EXPECT_EQ(r->fileDialogs().at(0).request.typeList, "*.ics;*.ome.tif");
  EXPECT_EQ(r->prompts().at(0).title, "for a.ome.tif");
  EXPECT_EQ(writes, (std::vector<std::pair<std::string, int>>{{"/d/a.ome.tif", 1}}));
  EXPECT_EQ(remembered, "/d/a.ome.tif.taken");

  // Now the write fails: it still gets its level (9, from button 3), but the remembered path keeps
  // the previous taken name.
  answer = Status::kWriteFailed;
  r->queueFile("/d/b.ics");
  r->queueButton(3);
  EXPECT_EQ(SaveIcsStackFromDaa(w, &remembered, q, write), Status::kWriteFailed);
  EXPECT_EQ(writes.back(), (std::pair<std::string, int>{"/d/b.ics", 9}));
  EXPECT_EQ(remembered, "/d/a.ome.tif.taken");

  // After a cancelled dialog no write is made and no prompt shown: the counts stay at two.
  r->queueFileCancel();
  EXPECT_EQ(SaveIcsStackFromDaa(w, &remembered, q, write), Status::kCancelled);
  EXPECT_EQ(writes.size(), 2u) << "nothing is written after a cancelled dialog";
  EXPECT_EQ(r->prompts().size(), 2u);
}

struct PromptAnswer {
  std::string name;
  int button;  // 0: leave the prompt unanswered (closed)
  Ics_Compression compression;
  int level;
};

class CompressionPrompt : public testing::TestWithParam<PromptAnswer> {};

TEST_P(CompressionPrompt, AnswerChoosesTheLevel) {
  const PromptAnswer& p = GetParam();
  TempFolder dir;
  std::vector<double> v(500);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i % 13);
  const int dims[] = {500};
  ScopedResponder r;
  r->queueFile(dir.file("z.ics"));
  // With button 0 nothing is queued, so the prompt closes unanswered, which writes uncompressed
  // data.
  if (p.button > 0) r->queueButton(p.button);
  ASSERT_EQ(SaveIcsStackFromDaa(QuietWriter(), v.data(), kCviDouble, 1, dims, nullptr),
            Status::kOk);
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("z.ics"), &c), 0);
  EXPECT_EQ(c.compression, p.compression);
  EXPECT_EQ(c.values<double>(), v);
  // For the gzip cases the level is checked too, through libdeflate's stream at that level.
  if (p.level > 0) {
    std::vector<unsigned char> raw(v.size() * 8);
    std::memcpy(raw.data(), v.data(), raw.size());
    EXPECT_EQ(test::GzipPayload(dir.file("z.ics")), test::DeflateRaw(raw, p.level));
  }
}

INSTANTIATE_TEST_SUITE_P(Ics, CompressionPrompt,
                         testing::Values(PromptAnswer{"NoCompression", 1, IcsCompr_uncompressed, 0},
                                         PromptAnswer{"Fast", 2, IcsCompr_gzip, 1},
                                         PromptAnswer{"Best", 3, IcsCompr_gzip, 9},
                                         PromptAnswer{"Closed", 0, IcsCompr_uncompressed, 0}),
                         [](const auto& i) { return i.param.name; });

TEST(SaveIcsStackFromDaa, DefaultCompressionSkipsThePrompt) {
  TempFolder dir;
  const std::vector<double> v = Ramp(4);
  const int dims[] = {4};
  IcsWriter w = QuietWriter();
  // A non-zero default compression skips the prompt; 9 writes gzip.
  w.defaultICSCompression = 9;
  ScopedResponder r;
  r->queueFile(dir.file("d.ics"));
  ASSERT_EQ(SaveIcsStackFromDaa(w, v.data(), kCviDouble, 1, dims, nullptr), Status::kOk);
  // No prompt was recorded, so the level came only from the default.
  EXPECT_TRUE(r->prompts().empty());
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("d.ics"), &c), 0);
  EXPECT_EQ(c.compression, IcsCompr_gzip);
}

TEST(SaveIcsStackFromDaa, UnsupportedTypeAsksFirstThenRefuses) {
  TempFolder dir;
  const char text[4] = "abc";
  const int dims[] = {4};
  std::string remembered = "/kept/imageStack.ics";
  ScopedResponder r;
  r->queueFile(dir.file("s.ics"));
  r->queueButton(1);
  // The type is checked only after the dialog and prompt: each appears once, then a single error
  // popup.
  EXPECT_EQ(SaveIcsStackFromDaa(QuietWriter(), text, kCviString, 1, dims, &remembered),
            Status::kUnsupportedType);
  EXPECT_EQ(r->fileDialogs().size(), 1u);
  EXPECT_EQ(r->prompts().size(), 1u);
  EXPECT_EQ(r->messages().size(), 1u);
  // The remembered path and the folder stay unchanged after the refusal.
  EXPECT_EQ(remembered, "/kept/imageStack.ics");
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

TEST(SaveIcsStackFromDaa, FailedWriteKeepsTheRememberedPath) {
  TempFolder dir;
  const std::vector<double> v = Ramp(4);
  const int dims[] = {4};
  std::string remembered = "/kept/imageStack.ics";
  ScopedResponder r;
  // The chosen file lies in a folder that does not exist, so the open fails with kCannotCreate and
  // the remembered path is kept.
  r->queueFile(dir.file("no/such/folder/x.ics"));
  r->queueButton(1);
  EXPECT_EQ(SaveIcsStackFromDaa(QuietWriter(), v.data(), kCviDouble, 1, dims, &remembered),
            Status::kCannotCreate);
  EXPECT_EQ(remembered, "/kept/imageStack.ics");
  // Zero dimensions, or null sizes, are refused with kInvalid.
  EXPECT_EQ(SaveIcsStackFromDaa(QuietWriter(), v.data(), kCviDouble, 0, dims, &remembered),
            Status::kInvalid);
  EXPECT_EQ(SaveIcsStackFromDaa(QuietWriter(), v.data(), kCviDouble, 1, nullptr, &remembered),
            Status::kInvalid);
}

TEST(HeaderAmendment, ScaleAndOrderOfAnExistingFile) {
  TempFolder dir;
  const std::vector<double> v = Ramp(6);
  const int dims[] = {3, 2};
  ScopedResponder r;
  ASSERT_EQ(WriteDaaToICSFile(QuietWriter({MakeHistoryLine("h", "1")}), dir.file("e.ics"), v.data(),
                              48, kCviDouble, 2, dims, 1),
            Status::kOk);
  // The position of dimension 1 and the order of dimension 0 of an existing gzip file are amended;
  // the checks below show that data and history stay as written and no side file is left.
  EXPECT_EQ(SaveNativeScaleToIcsFile(dir.file("e.ics"), 1, 2.0, 0.5, "um"), 0);
  EXPECT_EQ(SaveDimOrderToIcsFile(dir.file("e.ics"), 0, "t", "time"), 0);
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("e.ics"), &c), 0);
  EXPECT_EQ(c.origins[1], 2.0);
  EXPECT_EQ(c.scales[1], 0.5);
  EXPECT_EQ(c.units[1], "um");
  EXPECT_EQ(c.orders[0], "t");
  EXPECT_EQ(c.labels[0], "time");
  EXPECT_EQ(c.values<double>(), v);
  EXPECT_EQ(c.history.size(), 1u);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"e.ics"});
  // A missing file gives -1 from both amendments.
  EXPECT_EQ(SaveNativeScaleToIcsFile(dir.file("missing.ics"), 0, 0, 1, "ns"), -1);
  EXPECT_EQ(SaveDimOrderToIcsFile(dir.file("missing.ics"), 0, "t", "time"), -1);
}

}  // namespace
}  // namespace morvane
