// A fast-engine stack written while its rows are made: the same files as made-then-written,
// and a stop, a failure or a misfit sample anywhere leaves no file.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cancel_at_call.h"
#include "ics_read_back.h"
#include "image/create_image.h"
#include "image/fast_stack.h"
#include "image/fast_stack_writing.h"
#include "image/pixel_rules.h"
#include "image/rows_ready.h"
#include "image/stack_file.h"
#include "image/stack_samples.h"
#include "image/truth_maps.h"
#include "image_fixture.h"

namespace morvane {
namespace {

using test::FolderEntries;
using test::kRegions;
using test::PreparedGenerator;
using test::ReadWholeFile;
using test::TempFolder;

// Waits at most 10 s for `ended`. Past that the test fails, and every row is reported done
// and the stack failed, so that a wait which missed its own wake-up ends by another one and
// the test fails instead of hanging.
void AwaitBounded(const std::atomic<bool>& ended, RowsReady& ready, const char* what) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ended.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (ended.load()) return;
  ADD_FAILURE() << what << " did not end within 10 s";
  ready.Fail();
  for (int row = 0; row < ready.rows(); ++row) ready.Done(row);
}

TEST(RowsReady, WaitsForTheFirstRowsWhateverTheOrder) {
  RowsReady ready(4);
  std::atomic<bool> through{false};
  std::thread waiter([&] {
    EXPECT_TRUE(ready.WaitFor(2));
    through = true;
  });
  ready.Done(1);
  ready.Done(3);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(through.load()) << "rows 1 and 3 without row 0";
  ready.Done(0);
  AwaitBounded(through, ready, "the wait for rows 0 and 1");
  waiter.join();
  EXPECT_TRUE(ready.WaitFor(2));
  ready.Done(-1);  // outside: ignored
  ready.Done(4);

  // A stack that fails before its first row.
  RowsReady stopped(4);
  std::atomic<bool> ended{false};
  std::thread failing([&] {
    EXPECT_FALSE(stopped.WaitFor(4));
    ended = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stopped.Fail();
  AwaitBounded(ended, stopped, "the wait for a failed stack");
  failing.join();
  EXPECT_FALSE(stopped.WaitFor(1)) << "after Fail every wait ends false";
}

// A Plain stack of 64 x 64 pixels x 512 bins: 16 MiB as real64, two of the writer's blocks.
struct Fixture {
  explicit Fixture(int bins = 512) : g(PreparedGenerator({test::ImageRecord(bins)})) { Describe(); }
  Generator g;
  ImageSettings image = test::FormSettings(64);
  NoiseEngineSettings engine{7, 2, GradientSampler::kSplitTables};
  IcsWriter writer;
  StackDescription d;
  PulseFigures f = ComputePulseFigures(g, 0);
  StackTotals totals;
  void Describe() {
    writer.useProgressBar = 0;
    d.form = kFormPlain;
    d.formName = ImageFormName(kFormPlain);
    d.image = image;
    d.provenance.engine = NoiseEngine::kFast;
    d.provenance.createdIso = "2026-12-15T00:00:00Z";
    d.author = "test";
    d.createdOn = "00:00:00 15-12-2026";
    totals.counts = ExpectedStackCounts(g, image, kFormPlain, kRegions);
  }
  TruthSource Truth() {
    return [this](std::vector<double>& maps) {
      return ComputeTruthMaps(g, image, kFormPlain, kRegions, maps);
    };
  }
};

// Made, then written, against made and written together: the same bytes, stack and truth,
// for the program's own type and a converted one.
TEST(MakeAndWriteFastStack, WritesTheFilesOfMakingThenWriting) {
  for (const SampleType type : {SampleType::kReal64, SampleType::kUint16}) {
    SCOPED_TRACE(SampleTypeName(type));
    Fixture x;
    TempFolder dir, dir2;  // the header names the file: the same names in two folders
    OutputOptions out;
    out.sampleType = type;
    MdData apart;
    ASSERT_EQ(CreateNewImageFast(x.g, apart, x.image, kFormPlain, kRegions, x.engine), Status::kOk);
    double offending = 0.0;
    ASSERT_EQ(WriteStackWithTruth(x.writer, x.g, x.d, out, x.f, x.totals, apart, dir.file("s.ics"),
                                  dir.file("truth.ics"), x.Truth(), &offending),
              Status::kOk);
    ReleaseMdData(apart);

    MdData together;
    const MadeAndWritten r = MakeAndWriteFastStack(
        x.g, together, x.image, kFormPlain, kRegions, x.engine, x.writer, x.d, out, x.f, x.totals,
        dir2.file("s.ics"), dir2.file("truth.ics"), x.Truth(), &offending);
    EXPECT_EQ(r.built, Status::kOk);
    EXPECT_EQ(r.written, Status::kOk);
    ASSERT_NE(together.data, nullptr);
    ReleaseMdData(together);
    const std::string a = ReadWholeFile(dir.file("s.ics"));
    EXPECT_GT(a.size(), std::size_t{64} * 64 * 512 * SampleBytes(type));
    EXPECT_TRUE(a == ReadWholeFile(dir2.file("s.ics")));
    EXPECT_TRUE(ReadWholeFile(dir.file("truth.ics")) == ReadWholeFile(dir2.file("truth.ics")));
  }
}

// The rows come in from the last to the first: nothing can be written before the end, and
// the file is still the one written after them.
TEST(WriteStackFile, RowsCompletedInAnyOrderGiveTheSameFile) {
  Fixture x;
  TempFolder dir, dir2;
  MdData stack;
  ASSERT_EQ(CreateNewImageFast(x.g, stack, x.image, kFormPlain, kRegions, x.engine), Status::kOk);
  const OutputOptions out;
  const std::vector<HistoryLine> history = {MakeHistoryLine("test", "rows")};
  double offending = 0.0;
  ASSERT_EQ(WriteStackFile(x.writer, dir.file("s.ics"), stack, out, history, x.f, &offending),
            Status::kOk);
  RowsReady ready(64);
  std::thread rows([&] {
    for (int y = 63; y >= 0; --y) {
      if (y % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ready.Done(y);
    }
  });
  EXPECT_EQ(
      WriteStackFile(x.writer, dir2.file("s.ics"), stack, out, history, x.f, &offending, &ready),
      Status::kOk);
  rows.join();
  EXPECT_TRUE(ReadWholeFile(dir.file("s.ics")) == ReadWholeFile(dir2.file("s.ics")));
  ReleaseMdData(stack);
}

// Each row is made only when the writer waits for it, from its own thread, so a writer that
// reads a row it has not waited for reads a blank one in every run, not only when a worker
// happens to be late. 500 bins put the ends of the writer's blocks inside rows.
TEST(WriteStackFile, ReadsNoRowBeforeItIsDone) {
  Fixture x(500);
  MdData stack;
  ASSERT_EQ(CreateNewImageFast(x.g, stack, x.image, kFormPlain, kRegions, x.engine), Status::kOk);
  auto* samples = static_cast<double*>(stack.data);
  const std::size_t rowSamples = std::size_t{64} * 500;
  const std::vector<double> made(samples, samples + 64 * rowSamples);
  const std::vector<HistoryLine> history = {MakeHistoryLine("test", "rows")};
  // real64 txy: the file follows the rows, in blocks of 8 MiB (32.8 rows here).
  TempFolder dir, dir2;
  const OutputOptions out;
  double offending = 0.0;
  ASSERT_EQ(WriteStackFile(x.writer, dir.file("s.ics"), stack, out, history, x.f, &offending),
            Status::kOk);
  // Every row blank until the writer asks for it.
  std::fill(samples, samples + made.size(), -1.5);
  RowsReady ready(64);
  int madeRows = 0, waits = 0;
  ready.SetOnWait([&](int upTo) {
    ++waits;
    for (; madeRows < upTo && madeRows < 64; ++madeRows) {
      const std::size_t from = static_cast<std::size_t>(madeRows) * rowSamples;
      std::copy(made.begin() + static_cast<std::ptrdiff_t>(from),
                made.begin() + static_cast<std::ptrdiff_t>(from + rowSamples), samples + from);
      ready.Done(madeRows);
    }
  });
  EXPECT_EQ(
      WriteStackFile(x.writer, dir2.file("s.ics"), stack, out, history, x.f, &offending, &ready),
      Status::kOk);
  EXPECT_GT(waits, 1) << "the file went out in parts";
  EXPECT_TRUE(ReadWholeFile(dir.file("s.ics")) == ReadWholeFile(dir2.file("s.ics")));
  ReleaseMdData(stack);
}

// A sample that uint16 cannot hold in the second block, rows that stop coming, and a stop
// asked for while the rows are made: each leaves the folder empty.
TEST(WriteStackFile, MisfitFailureOrStopLeavesNoFile) {
  Fixture x;
  TempFolder dir;
  MdData stack;
  ASSERT_EQ(CreateNewImageFast(x.g, stack, x.image, kFormPlain, kRegions, x.engine), Status::kOk);
  auto* samples = static_cast<double*>(stack.data);
  const std::size_t late = std::size_t{60} * 64 * 512 + 5;  // row 60
  samples[late] = 70000.0;
  OutputOptions out;
  out.sampleType = SampleType::kUint16;
  double offending = 0.0;
  RowsReady all(64);
  for (int y = 0; y < 64; ++y) all.Done(y);
  EXPECT_EQ(WriteStackFile(x.writer, dir.file("misfit.ics"), stack, out, {}, x.f, &offending, &all),
            Status::kSampleDoesNotFit);
  EXPECT_EQ(offending, 70000.0);
  EXPECT_TRUE(FolderEntries(dir.path()).empty());

  RowsReady some(64);
  std::atomic<bool> writerEnded{false};
  std::thread rows([&] {
    for (int y = 0; y < 40; ++y) some.Done(y);
    some.Fail();
    AwaitBounded(writerEnded, some, "the write of a failed stack");
  });
  EXPECT_EQ(WriteStackFile(x.writer, dir.file("failed.ics"), stack, OutputOptions{}, {}, x.f,
                           &offending, &some),
            Status::kCancelled);
  writerEnded = true;
  rows.join();
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
  ReleaseMdData(stack);

  // Stopped by a cancel asked of the writer's progress sink while the rows are made.
  test::CancelAtCall interrupt(4);
  x.writer.progress = &interrupt;
  MdData stopped;
  const MadeAndWritten r = MakeAndWriteFastStack(
      x.g, stopped, x.image, kFormPlain, kRegions, x.engine, x.writer, x.d, OutputOptions{}, x.f,
      x.totals, dir.file("stopped.ics"), std::string(), x.Truth(), &offending);
  EXPECT_EQ(r.written, Status::kCancelled);
  EXPECT_EQ(stopped.data, nullptr) << "a stack not completed is released";
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

}  // namespace
}  // namespace morvane
