// A made histogram stack written as PTU photon records: its rows are encoded on the workers
// the options ask for, and any number of them writes the same file.

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>

#include "ics_read_back.h"
#include "image/create_image.h"
#include "image/pixel_rules.h"
#include "image/stack_writing.h"
#include "image/truth_maps.h"
#include "image_fixture.h"

namespace morvane {
namespace {

using test::kRegions;
using test::PreparedGenerator;
using test::ReadWholeFile;
using test::TempFolder;

// The threads this process has now. The OpenMP runtime keeps the workers of a team alive
// after the team ends, so the count shows the largest team made so far.
int ProcessThreads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

TEST(PtuStackWriting, EncodesTheRowsOnTheWorkersAskedAndWritesTheSameFile) {
  Generator g = PreparedGenerator({test::ImageRecord(64)});
  const ImageSettings image = test::FormSettings(8);
  MdData stack;
  ASSERT_EQ(CreateNewImage(g, stack, image, kFormPlain, kRegions), Status::kOk);
  StackDescription d;
  d.form = kFormPlain;
  d.formName = ImageFormName(kFormPlain);
  d.image = image;
  d.provenance.createdIso = "2026-12-15T00:00:00Z";
  IcsWriter writer;
  writer.useProgressBar = 0;
  writer.fileIdentity = "threads";  // the GUID from the name: equal files in two folders
  const PulseFigures f = ComputePulseFigures(g, 0);
  StackTotals totals;
  totals.counts = ExpectedStackCounts(g, image, kFormPlain, kRegions);
  OutputOptions out;
  out.format = FileFormat::kPtu;
  out.ptu.pulses = 50000;
  out.ptu.frames = 2;
  out.ptu.seed = 11;
  const auto write = [&](int threads, const TempFolder& dir) {
    out.ptu.threads = threads;
    double offending = 0.0;
    return WriteStackWithTruth(writer, g, d, out, f, totals, stack, dir.file("s.ptu"), "", {},
                               &offending);
  };

  const int before = ProcessThreads();
  ASSERT_GE(before, 1);
  TempFolder one, two, seven;
  ASSERT_EQ(write(1, one), Status::kOk);
  EXPECT_EQ(ProcessThreads(), before) << "one worker: the calling thread alone";
  ASSERT_EQ(write(7, seven), Status::kOk);
  EXPECT_GE(ProcessThreads(), before + 6) << "seven workers";
  ASSERT_EQ(write(2, two), Status::kOk);
  ReleaseMdData(stack);

  const std::string a = ReadWholeFile(one.file("s.ptu"));
  EXPECT_GT(a.size(), std::size_t{8} * 8 * 1000 * 4) << "the stack's photons as records";
  EXPECT_TRUE(a == ReadWholeFile(two.file("s.ptu")));
  EXPECT_TRUE(a == ReadWholeFile(seven.file("s.ptu")));
}

}  // namespace
}  // namespace morvane
