/*
 * Checks how generated stacks and their excitation pulse are saved. It covers choosing the format
 * and ending from a path, the ICS history key/value lines, date and author text, the first
 * proposed names, and whole saves through a scripted responder. In each save, a queued file answer
 * serves the file dialog, a queued button serves the compression prompt, and a progress cancel can
 * be scripted too. The saved files are then read back with libics, or their PTU records or SDT
 * counts are decoded and compared with the stack in memory. Stack jobs and number formatting under
 * a comma-decimal locale are also covered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "ics_read_back.h"
#include "image/create_image.h"
#include "image/detector_stack.h"
#include "image/output_options.h"
#include "image/pixel_rules.h"
#include "image/stack_saving.h"
#include "image/stack_writing.h"
#include "image/truth_maps.h"
#include "image_fixture.h"
#include "platform/platform.h"
#include "platform/responder.h"
#include "platform_dialogs.h"
#include "tttr/ptu_header.h"

namespace morvane {
namespace {

using test::ImageRecord;
using test::KeyValues;
using test::kRegions;
using test::Pairs;
using test::PreparedGenerator;

// A writer that reports through the platform's dialogs (the responder answers them).
IcsWriter DialogWriter() {
  // Both messages and progress go to the test dialogs, so the responder records them and scripted
  // answers apply.
  IcsWriter writer;
  writer.reporter = &test::Dialogs();
  writer.progress = &test::Dialogs();
  return writer;
}

// What a save starts from: a stack of `form` and side `size` from `record`, made under a
// responder that the test then scripts, and a writer that reports through the dialogs.
struct StackToSave {
  // Members are built in declaration order, so the responder already exists when the constructor
  // body calls CreateNewImage. They are destroyed in reverse, so the folder goes last.
  test::TempFolder dir;
  Generator g;
  ImageSettings s;
  ScopedResponder r;
  MdData md;
  IcsWriter writer = DialogWriter();
  // Overwritten by the constructor with CreateNewImage's status; the tests assert kOk before
  // saving.
  Status built = Status::kInvalid;

  StackToSave(const TransientParams& record, int size, int form) : g(PreparedGenerator({record})) {
    s.imageSize = size;
    built = CreateNewImage(g, md, s, form, kRegions);
  }
};

// The keys from index from onward; from = 11 skips the fixed header and leaves the region blocks.
std::vector<std::string> Keys(const KeyValues& kv, std::size_t from = 0) {
  std::vector<std::string> keys;
  for (std::size_t i = from; i < kv.size(); ++i) keys.push_back(kv[i].first);
  return keys;
}

// A name ending in .tif or .tiff, in any case, asks for an OME-TIFF and keeps its ending;
// any other name is an ICS file's and gets the format's ending added.
TEST(OutputFormat, FormatOfPathAndTheEndingAdded) {
  struct Case {
    const char* path;
    FileFormat format;
    const char* asIcs;
    const char* asOmeTiff;
  };
  const Case cases[] = {
      {"a", FileFormat::kIcs, "a.ics", "a.ome.tif"},
      {"a.ics", FileFormat::kIcs, "a.ics", "a.ics.ome.tif"},
      {"dir.tif/a", FileFormat::kIcs, "dir.tif/a.ics", "dir.tif/a.ome.tif"},
      {"a.tif.ics", FileFormat::kIcs, "a.tif.ics", "a.tif.ics.ome.tif"},
      {"tif", FileFormat::kIcs, "tif.ics", "tif.ome.tif"},
      {"a.ome.tif", FileFormat::kOmeTiff, "a.ome.tif.ics", "a.ome.tif"},
      {"a.ome.tiff", FileFormat::kOmeTiff, "a.ome.tiff.ics", "a.ome.tiff"},
      {"a.TIF", FileFormat::kOmeTiff, "a.TIF.ics", "a.TIF"},
      {"a.Tiff", FileFormat::kOmeTiff, "a.Tiff.ics", "a.Tiff"},
      {"a.ptu", FileFormat::kPtu, "a.ptu.ics", "a.ptu.ome.tif"},
      {"a.PTU", FileFormat::kPtu, "a.PTU.ics", "a.PTU.ome.tif"},
  };
  // Only a name's own format ending is kept: "a.ics" asked for as OME-TIFF becomes
  // "a.ics.ome.tif".
  for (const Case& c : cases) {
    EXPECT_EQ(FormatOfPath(c.path), c.format) << c.path;
    EXPECT_EQ(WithFormatExtension(c.path, FileFormat::kIcs), c.asIcs);
    EXPECT_EQ(WithFormatExtension(c.path, FileFormat::kOmeTiff), c.asOmeTiff);
    const bool ptu = c.format == FileFormat::kPtu;
    // For PTU the path is kept when it already names PTU, and otherwise gets ".ptu" appended.
    EXPECT_EQ(WithFormatExtension(c.path, FileFormat::kPtu),
              ptu ? c.path : c.path + std::string(".ptu"));
  }
}

// ".sdt" in any case asks for an SDT file and keeps its ending; its truth maps are ICS.
TEST(OutputFormat, SdtNamesAndTheirTruth) {
  struct Case {
    const char* path;
    FileFormat format;
    const char* asSdt;
  } cases[] = {
      {"a", FileFormat::kIcs, "a.sdt"},
      {"a.sdt", FileFormat::kSdt, "a.sdt"},
      {"a.SDT", FileFormat::kSdt, "a.SDT"},
      {"a.sdt.ics", FileFormat::kIcs, "a.sdt.ics.sdt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatOfPath(c.path), c.format) << c.path;
    EXPECT_EQ(WithFormatExtension(c.path, FileFormat::kSdt), c.asSdt);
  }
  // The truth maps of an SDT save are ICS, those of an OME-TIFF save stay OME-TIFF, and the truth
  // path swaps the ending for "-truth.ics".
  FileFormat parsed = FileFormat::kIcs;
  EXPECT_TRUE(ParseFormatName("sdt", parsed));
  EXPECT_EQ(parsed, FileFormat::kSdt);
  EXPECT_STREQ(FormatName(FileFormat::kSdt), "sdt");
  EXPECT_EQ(TruthFormat(FileFormat::kSdt), FileFormat::kIcs);
  EXPECT_EQ(TruthFormat(FileFormat::kOmeTiff), FileFormat::kOmeTiff);
  EXPECT_EQ(TruthPathFor("/d/cells.sdt"), "/d/cells-truth.ics");
}

TEST(StackSaving, UkDate) {
  std::string d = "12-14-2026";
  // Swaps the month and day in place, so "12-14-2026" becomes "14-12-2026". "1-2" is left as it
  // is.
  getUKDateStr(d);
  EXPECT_EQ(d, "14-12-2026");
  std::string s = "1-2";
  getUKDateStr(s);
  EXPECT_EQ(s, "1-2");
}

TEST(StackSaving, CreatedOnIsTimeThenDayFirstDate) {
  const std::string created = HistoryCreatedOn();
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(created, m, std::regex(R"((\d\d):(\d\d):(\d\d) (\d\d)-(\d\d)-(\d\d\d\d))")))
      << created;
  const std::string platformDate = DateStr();  // mm-dd-yyyy
  // The history puts the day first, so its day group matches characters 3..4 of the month-first
  // platform date.
  EXPECT_EQ(m[4].str(), platformDate.substr(3, 2));
  EXPECT_EQ(m[5].str(), platformDate.substr(0, 2));
  std::string login;
  GetCurrentUser(login);
  // An empty login is written as "unknown".
  EXPECT_EQ(HistoryAuthor(), login.empty() ? "unknown" : login);
}

TEST(StackSaving, FirstProposalsAreInTheHomeFolder) {
  const char* old = std::getenv("HOME");
  const std::string saved = old ? old : "";
  // HOME is changed for this process. The old value is restored only if one was set.
  setenv("HOME", "/some/home", 1);
  const SaveState s = InitialSaveState();
  EXPECT_EQ(s.fileName1, "/some/home/imageStack.ics");
  EXPECT_EQ(s.fileName2, "/some/home/imageExcitation.ics");
  if (old) setenv("HOME", saved.c_str(), 1);
}

TEST(StackSaving, PlainFormHeaderAndOneBiExponentialBlock) {
  TransientParams p = ImageRecord(256);
  p.exponOrder = 2;
  p.a2 = 250.5;
  p.tau2 = 0.75;
  Generator g = PreparedGenerator({p});
  const KeyValues kv =
      Pairs(ComposeStackHistory(g, 0, 64, "Plain Image", "someone", "14:05:09 14-12-2026"));
  // Eleven header pairs come first. The stack is 256 bins by 64 by 64, and Length agrees with the
  // 10 ns window (10 ns as 1e-8).
  const KeyValues header = {{"Author", "someone"},         {"Created on", "14:05:09 14-12-2026"},
                            {"Type", "Time Resolved"},     {"Length", "1.000000e-08"},
                            {"Labels", "t x y"},           {"Z (background)", "15.000000"},
                            {"Dimensions", "256 64 64"},   {"Rep Period", "12.190000"},
                            {"Image Form", "Plain Image"}, {"Extents", "1.000000e-08 64 64"},
                            {"Offsets", "0 0 0"}};
  // One block per region: the 1-based region, the order, an a/tau pair per exponential, then
  // noiseVal, excitationFWHM and delay.
  const KeyValues block = {
      {"Region", "1"},          {"Expon. Order", "2"},          {"a1", "1000.000000"},
      {"tau1", "2.500000"},     {"a2", "250.500000"},           {"tau2", "0.750000"},
      {"noiseVal", "1.000000"}, {"excitationFWHM", "0.150000"}, {"delay", "2.000000"}};
  KeyValues expected = header;
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(kv, expected);
}

TEST(StackSaving, BlockSizesForEveryOrder) {
  for (int order = 1; order <= 5; ++order) {
    TransientParams p = ImageRecord();
    p.exponOrder = order;
    Generator g = PreparedGenerator({p});
    const KeyValues kv = Pairs(ComposeStackHistory(g, 0, 4, "Plain Image", "a", "b"));
    // 11 header pairs, then 2 + 2 * order + 3 block pairs; order 3 gives 22.
    ASSERT_EQ(kv.size(), 11u + 2u * static_cast<std::size_t>(order) + 5u) << order;
    std::vector<std::string> keys = {"Region", "Expon. Order"};
    for (int k = 1; k <= order; ++k) {
      keys.push_back(std::string("a").append(std::to_string(k)));
      keys.push_back(std::string("tau").append(std::to_string(k)));
    }
    keys.insert(keys.end(), {"noiseVal", "excitationFWHM", "delay"});
    EXPECT_EQ(Keys(kv, 11), keys) << order;
  }
}

TEST(StackSaving, CellFormWithThreeRecords) {
  TransientParams a = ImageRecord(), b = ImageRecord(), c = ImageRecord();
  a.exponOrder = 1, b.exponOrder = 5, c.exponOrder = 3;
  Generator g = PreparedGenerator({a, b, c});
  const KeyValues kv = Pairs(ComposeStackHistory(g, 0, 4, "Cell Image", "a", "b"));
  // Block sizes for orders 1, 5 and 3 are 7, 15 and 11. So region 2 starts at 11 + 7 = 18 and
  // region 3 at 18 + 15 = 33.
  ASSERT_EQ(kv.size(), 11u + 7u + 15u + 11u);
  // Entry 8 is "Image Form".
  EXPECT_EQ(kv[8].second, "Cell Image");
  EXPECT_EQ(kv[11], (std::pair<std::string, std::string>{"Region", "1"}));
  EXPECT_EQ(kv[18], (std::pair<std::string, std::string>{"Region", "2"}));
  EXPECT_EQ(kv[19].second, "5");
  EXPECT_EQ(kv[33], (std::pair<std::string, std::string>{"Region", "3"}));
  EXPECT_EQ(kv[34].second, "3");
}

TEST(StackSaving, ExcitationHistory) {
  Generator g = PreparedGenerator({ImageRecord(256)});
  // Eight pairs, with time as the last dimension ("x y t", 1 1 256), while a stack puts it first.
  const KeyValues kv = Pairs(ComposeExcitationHistory(g, 0, "someone", "01:02:03 04-05-2026"));
  const KeyValues expected = {
      {"Author", "someone"},           {"Created on", "01:02:03 04-05-2026"},
      {"Length", "1.000000e-08"},      {"Labels", "x y t"},
      {"Dimensions", "1 1 256"},       {"Units", "um um ns"},
      {"Extents", "1 1 1.000000e-08"}, {"Offsets", "0 0 0"}};
  EXPECT_EQ(kv, expected);
}

TEST(StackSaving, TimeScale) {
  // Dimension 0 is time: 10 ns over 256 bins is 0.0390625 ns per bin, starting at 0.
  const IcsDimensionPosition s = StackTimeScale(ImageRecord(256));
  EXPECT_EQ(s.dimension, 0);
  EXPECT_EQ(s.origin, 0.0);
  EXPECT_EQ(s.scale, 0.0390625);
  EXPECT_EQ(s.units, "ns");
}

// The parameter is the button answered at the compression prompt, 1 to 3.
class SaveStackFile : public testing::TestWithParam<int> {};

// The whole path: a built stack saved through the dialog and prompt, read back with libics.
TEST_P(SaveStackFile, WritesStackHistoryAndScale) {
  const int button = GetParam();
  TransientParams p = ImageRecord(64);
  p.a1 = 0.1;  // a gradient's a1 comes back exactly and prints as 0.100000
  StackToSave t(p, 4, kFormGradA1A2);
  ASSERT_EQ(t.built, Status::kOk);
  t.writer.useProgressBar = 0;
  // fileName1 is the stack's proposed name and fileName2 the excitation's.
  SaveState state{t.dir.file("imageStack.ics"), t.dir.file("imageExcitation.ics")};
  // The answers are used in order: the file dialog first, then the compression prompt.
  t.r->queueFile(t.dir.file("saved.ics"));
  t.r->queueButton(button);
  ASSERT_EQ(SaveStack(t.writer, state, t.g, t.md, 4, 0, "Grad A1/A2 Image"), Status::kOk);
  EXPECT_EQ(state.fileName1, t.dir.file("saved.ics"));
  // The dialog is offered only the file-name part of the previous proposal.
  EXPECT_EQ(t.r->fileDialogs().at(0).request.spec, "imageStack.ics");
  EXPECT_TRUE(t.r->messages().empty());

  test::IcsContents c;
  ASSERT_EQ(test::ReadIcs(t.dir.file("saved.ics"), &c), 0);
  EXPECT_EQ(c.dataType, Ics_real64);
  EXPECT_EQ(c.dims, (std::vector<std::size_t>{64, 4, 4}));
  // Button 1 saves uncompressed; buttons 2 and 3 use gzip.
  EXPECT_EQ(c.compression, button == 1 ? IcsCompr_uncompressed : IcsCompr_gzip);
  const auto* stack = static_cast<const double*>(t.md.data);
  EXPECT_EQ(c.values<double>(), std::vector<double>(stack, stack + 64 * 16));
  EXPECT_EQ(c.origins[0], 0.0);
  // 64 bins over 10 ns is 0.15625 ns per bin.
  EXPECT_EQ(c.scales[0], 0.15625);
  EXPECT_EQ(c.units[0], "ns");
  EXPECT_EQ(c.orders, (std::vector<std::string>{"x", "y", "z"}));
  // 11 header pairs plus a 7-pair single-exponential block, so entry 13 is a1 (11 is Region and 12
  // is the order).
  ASSERT_EQ(c.history.size(), 11u + 7u);
  EXPECT_EQ(c.history[0].first, "Author");
  EXPECT_EQ(c.history[1].first, "Created on");
  EXPECT_EQ(c.history[6].second, "64 4 4");
  EXPECT_EQ(c.history[8].second, "Grad A1/A2 Image");
  EXPECT_EQ(c.history[13], (std::pair<std::string, std::string>{"a1", "0.100000"}));
  EXPECT_EQ(t.writer.historyLine.size(), 18u) << "the lines stay pending after the write";
  // No excitation or truth file is written beside the stack.
  EXPECT_EQ(test::FolderEntries(t.dir.path()), std::vector<std::string>{"saved.ics"});
}

INSTANTIATE_TEST_SUITE_P(Image, SaveStackFile, testing::Values(1, 2, 3),
                         [](const auto& i) { return "Button" + std::to_string(i.param); });

TEST(SaveStack, CancelledDialogWritesNothingAndKeepsTheName) {
  StackToSave t(ImageRecord(64), 2, kFormPlain);
  ASSERT_EQ(t.built, Status::kOk);
  SaveState state{t.dir.file("imageStack.ics"), "x"};
  t.r->queueFileCancel();
  // A cancelled file dialog stops the save before any prompt, and the proposal stays unchanged.
  EXPECT_EQ(SaveStack(t.writer, state, t.g, t.md, 2, 0, "Plain Image"), Status::kCancelled);
  EXPECT_EQ(state.fileName1, t.dir.file("imageStack.ics"));
  EXPECT_TRUE(test::FolderEntries(t.dir.path()).empty());
  EXPECT_TRUE(t.r->prompts().empty());
  MdData empty;
  // An empty stack is refused, and so is the same call with 6 where 0 was passed.
  EXPECT_EQ(SaveStack(t.writer, state, t.g, empty, 2, 0, "Plain Image"), Status::kInvalid);
  EXPECT_EQ(SaveStack(t.writer, state, t.g, t.md, 2, 6, "Plain Image"), Status::kInvalid);
}

// A save stopped at its progress is a cancel, for an OME-TIFF as for an ICS file: no error
// message, no file, and the next save proposes the same name.
TEST(SaveStack, ProgressCancelOfAnOmeTiffSaveIsNoError) {
  StackToSave t(ImageRecord(64), 4, kFormPlain);
  ASSERT_EQ(t.built, Status::kOk);
  SaveState state{t.dir.file("imageStack.ics"), t.dir.file("imageExcitation.ics")};
  t.r->queueFile(t.dir.file("saved.ome.tif"));
  t.r->queueButton(1);
  // The responder cancels the progress dialog at step 2 of the save.
  t.r->cancelProgressAt(2);
  EXPECT_EQ(
      SaveStack(t.writer, state, t.g, t.md, t.s, kFormPlain, SaveChoices{}, StackProvenance{}),
      Status::kCancelled);
  EXPECT_TRUE(t.r->messages().empty());
  ASSERT_EQ(t.r->progressDialogs().size(), 1u);
  EXPECT_EQ(t.r->progressDialogs()[0].title, "Saving data");
  // The progress dialog was opened once and then discarded.
  EXPECT_TRUE(t.r->progressDialogs()[0].discarded);
  EXPECT_TRUE(test::FolderEntries(t.dir.path()).empty());
  EXPECT_EQ(state.fileName1, t.dir.file("imageStack.ics"));
  ReleaseMdData(t.md);
}

// The photon records of a PicoHarp T3 image scan (4-bit channel, 12-bit dtime, 16-bit nsync;
// channel 15 with dtime 0 an overflow of 65536 syncs, else markers in dtime's bits) rebuilt
// into [y][x][t] counts: each line's photons spread over its pixels by where they fall between
// the line's start and stop markers.
std::vector<double> PicoHarpHistogram(const std::string& bytes, std::size_t offset, int n, int t,
                                      int startBit, int stopBit) {
  std::vector<double> hist(static_cast<std::size_t>(n) * n * t, 0.0);
  // base counts the sync overflows seen so far, start is the current line's start sync, and y is
  // the row, -1 before the first start marker.
  std::uint64_t base = 0, start = 0;
  int y = -1;
  std::vector<std::pair<std::uint64_t, int>> line;
  for (std::size_t at = offset; at + 4 <= bytes.size(); at += 4) {
    std::uint32_t r = 0;
    // Builds the 32-bit record little-endian, from byte 3 down to byte 0.
    for (int b = 3; b >= 0; --b) r = (r << 8) | static_cast<unsigned char>(bytes[at + b]);
    const std::uint32_t channel = r >> 28, dtime = (r >> 16) & 0xFFF, nsync = r & 0xFFFF;
    // The record's absolute sync: the 16-bit nsync added to the overflows so far.
    const std::uint64_t sync = base + nsync;
    if (channel != 15) {
      line.emplace_back(sync, static_cast<int>(dtime));
    } else if (dtime == 0) {
      base += 65536;
    } else if ((dtime & (1u << (startBit - 1))) != 0) {
      start = sync, ++y;
      // Photons before a line's start marker belong to no pixel.
      line.clear();
    } else if ((dtime & (1u << (stopBit - 1))) != 0) {
      for (const auto& [when, bin] : line) {
        // A photon's column is its share of the line time times n. With n = 4, a 1000-sync line
        // and a photon 600 syncs after the start, x = 2400 / 1000 = 2.
        const auto x = static_cast<std::size_t>((when - start) * n / (sync - start));
        EXPECT_LT(bin, t);
        // The histogram is laid out [y][x][t], the same as the stack.
        if (bin < t) hist.at((static_cast<std::size_t>(y) * n + x) * t + bin) += 1.0;
      }
    }
  }
  EXPECT_EQ(y, n - 1) << "a line-start marker for every row";
  return hist;
}

// The PTU type of the save dialog: every count of the held stack one photon record, the truth
// maps beside it as ICS, no compression question; the photons' periods drawn from the stack's
// seed. A stack of Gaussian noise, or of more bins than the records hold, is refused with a
// message and no file. The excitation's dialog does not list the type: a pulse is no scan.
TEST(SaveStack, PtuTypeWritesEveryCountAsAPhotonRecord) {
  StackToSave t(ImageRecord(64), 4, kFormPlain);
  ASSERT_EQ(t.built, Status::kOk);
  t.writer.useProgressBar = 0;
  SaveState state{t.dir.file("imageStack.ics"), t.dir.file("imageExcitation.ics")};
  t.r->queueFile(t.dir.file("saved"), 3);  // PTU chosen, no ending typed
  SaveChoices choices;
  choices.truth = true;
  StackProvenance p;
  // photonsPerPulse feeds the pulse count checked below, and poissonSeed is written to the header
  // as ptu.seed.
  p.photonsPerPulse = 0.1;
  p.noise.poissonSeed = 7;
  ASSERT_EQ(SaveStack(t.writer, state, t.g, t.md, t.s, kFormPlain, choices, p), Status::kOk);
  // No prompt means no compression question was asked.
  EXPECT_TRUE(t.r->prompts().empty());
  EXPECT_TRUE(t.r->messages().empty());
  ASSERT_EQ(t.r->fileDialogs().size(), 1u);
  EXPECT_EQ(t.r->fileDialogs()[0].request.typeList, "*.ics;*.ome.tif;SDT (*.sdt);PTU (*.ptu)");
  EXPECT_EQ(test::FolderEntries(t.dir.path()),
            (std::vector<std::string>{"saved-truth.ics", "saved.ptu"}));
  // The ending that was added becomes the next proposal.
  EXPECT_EQ(state.fileName1, t.dir.file("saved.ptu"));

  std::vector<tttr::PtuTag> tags;
  std::size_t offset = 0;
  ASSERT_EQ(tttr::ReadPtuHeader(t.dir.file("saved.ptu"), tags, offset), Status::kOk);
  const auto integer = [&](const char* ident) {
    const tttr::PtuTag* tag = tttr::FindTag(tags, ident);
    EXPECT_NE(tag, nullptr) << ident;
    return tag != nullptr ? tag->integer : -1;
  };
  EXPECT_EQ(integer("TTResultFormat_TTTRRecType"), 0x00010303);
  EXPECT_EQ(integer("ImgHdr_PixX"), 4);
  std::vector<std::string> history;
  // History lines are stored as ANSI-string tags of the form "key<TAB>value".
  for (const tttr::PtuTag& tag : tags) {
    if (tag.type == tttr::TagType::kAnsiString) history.push_back(tag.text);
  }
  const auto has = [&](const std::string& line) {
    return std::find(history.begin(), history.end(), line) != history.end();
  };
  EXPECT_TRUE(has("ptu.seed\t7"));
  const double pulses = DetectorDefaultPulses(t.g, t.s, kFormPlain, kRegions, 0.1);
  // The pulse count is written as a whole number.
  EXPECT_TRUE(has("ptu.pulses\t" + std::to_string(static_cast<long long>(pulses)))) << pulses;
  const std::string bytes = test::ReadWholeFile(t.dir.file("saved.ptu"));
  // Everything after the header is 4-byte records, and their count matches the header's.
  EXPECT_EQ(static_cast<std::int64_t>((bytes.size() - offset) / 4),
            integer("TTResult_NumberOfRecords"));
  const std::vector<double> hist =
      PicoHarpHistogram(bytes, offset, 4, 64, static_cast<int>(integer("ImgHdr_LineStart")),
                        static_cast<int>(integer("ImgHdr_LineStop")));
  const auto* stack = static_cast<const double*>(t.md.data);
  // Exact equality shows each count became one record in its own pixel and bin.
  EXPECT_EQ(hist, std::vector<double>(stack, stack + 4 * 4 * 64));
  ReleaseMdData(t.md);

  t.r->queueFile(t.dir.file("pulse.ptu"));
  t.r->queueButton(1);
  // The excitation's dialog has no PTU type, so "pulse.ptu" is saved as ICS with ".ics" added.
  EXPECT_EQ(SaveExcitation(t.writer, state, t.g, SaveChoices{}, p), Status::kOk);
  ASSERT_EQ(t.r->fileDialogs().size(), 2u);
  EXPECT_EQ(t.r->fileDialogs()[1].request.typeList, "*.ics;*.ome.tif;SDT (*.sdt)");
  EXPECT_EQ(state.fileName2, t.dir.file("pulse.ptu.ics"));

  // Each refused stack is made under a responder of its own.
  TransientParams gaussian = ImageRecord(64);
  // A noiseVal of 2.0 gives the Gaussian-noise stack, whose samples are not whole photons.
  gaussian.noiseVal = 2.0;
  // 5000 bins is more than the 4096 the records can hold.
  TransientParams manyBins = ImageRecord(5000);
  for (const TransientParams& record : {gaussian, manyBins}) {
    StackToSave refused(record, 2, kFormPlain);
    ASSERT_EQ(refused.built, Status::kOk);
    refused.r->queueFile(refused.dir.file("refused.ptu"));
    EXPECT_NE(SaveStack(refused.writer, state, refused.g, refused.md, refused.s, kFormPlain,
                        SaveChoices{}, p),
              Status::kOk);
    ASSERT_EQ(refused.r->messages().size(), 1u);
    // The expected message depends on which of the two refusals applies.
    EXPECT_NE(refused.r->messages()[0].text.find(record.nSamples > 4096 ? "at most 4096 time bins"
                                                                        : "whole photons only"),
              std::string::npos)
        << refused.r->messages()[0].text;
    EXPECT_TRUE(test::FolderEntries(refused.dir.path()).empty());
    // A refused save leaves the proposal from the last successful save.
    EXPECT_EQ(state.fileName1, t.dir.file("saved.ptu"));
    ReleaseMdData(refused.md);
  }
}

// The SDT type of the save dialog: whole counts with the truth maps beside them as ICS, no
// compression question (the format is not compressed), the layout chosen for the others left
// aside; a stack of Gaussian noise is refused with a message and no file.
TEST(SaveStack, SdtTypeWritesWholeCountsWithoutACompressionQuestion) {
  StackToSave t(ImageRecord(64), 4, kFormPlain);
  ASSERT_EQ(t.built, Status::kOk);
  SaveState state{t.dir.file("imageStack.ics"), t.dir.file("imageExcitation.ics")};
  t.r->queueFile(t.dir.file("saved.sdt"));
  SaveChoices choices;
  choices.truth = true;
  // SDT ignores this layout choice; the counts below still come curve by curve.
  choices.layout = StackLayout::kXyt;
  EXPECT_EQ(SaveStack(t.writer, state, t.g, t.md, t.s, kFormPlain, choices, StackProvenance{}),
            Status::kOk);
  EXPECT_TRUE(t.r->prompts().empty());
  EXPECT_TRUE(t.r->messages().empty());
  ASSERT_EQ(t.r->fileDialogs().size(), 1u);
  EXPECT_EQ(t.r->fileDialogs()[0].request.typeList, "*.ics;*.ome.tif;SDT (*.sdt);PTU (*.ptu)");
  EXPECT_EQ(test::FolderEntries(t.dir.path()),
            (std::vector<std::string>{"saved-truth.ics", "saved.sdt"}));
  EXPECT_EQ(state.fileName1, t.dir.file("saved.sdt"));
  // The 16-bit counts follow the header sections: every one the stack's, curve by curve.
  const std::string f = test::ReadWholeFile(t.dir.file("saved.sdt"));
  const std::size_t n = 4 * 4 * 64;
  ASSERT_GT(f.size(), 2 * n);
  const auto* stack = static_cast<const double*>(t.md.data);
  for (std::size_t i = 0; i < n; ++i) {
    // The counts are the last 2n bytes of the file, as 16-bit little-endian values in stack order.
    const std::size_t at = f.size() - 2 * n + 2 * i;
    const unsigned v = static_cast<unsigned char>(f[at]) |
                       (static_cast<unsigned>(static_cast<unsigned char>(f[at + 1])) << 8);
    ASSERT_EQ(v, stack[i]) << i;
  }
  ReleaseMdData(t.md);

  TransientParams gaussian = ImageRecord(64);
  gaussian.noiseVal = 2.0;
  StackToSave g(gaussian, 4, kFormPlain);
  ASSERT_EQ(g.built, Status::kOk);
  g.r->queueFile(g.dir.file("gauss.sdt"));
  EXPECT_EQ(
      SaveStack(g.writer, state, g.g, g.md, g.s, kFormPlain, SaveChoices{}, StackProvenance{}),
      Status::kSampleDoesNotFit);
  ASSERT_EQ(g.r->messages().size(), 1u);
  EXPECT_NE(g.r->messages()[0].text.find("whole photon counts"), std::string::npos);
  EXPECT_TRUE(test::FolderEntries(g.dir.path()).empty());
  EXPECT_EQ(state.fileName1, t.dir.file("saved.sdt"));
  ReleaseMdData(g.md);
}

// The sum of the counts plane of truth maps.
double CountsPlaneSum(const std::vector<double>& maps, int side) {
  // The counts plane is plane number kTruthCountsChannel of side * side values; at() throws if the
  // maps are too short.
  const auto plane = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  double sum = 0.0;
  for (std::size_t i = 0; i < plane; ++i) sum += maps.at(kTruthCountsChannel * plane + i);
  return sum;
}

// A stack job knows from the records alone what the files say beside the samples: the form's
// regions and name, and totals that agree with the truth maps it gives; for a stack from maps
// those counts vary pixel by pixel with the maps.
TEST(StackJob, DescribesTheStackAndItsTotalsFromTheRecords) {
  Generator g = PreparedGenerator(
      {ImageRecord(64), test::FormRecord(2, 400, 1.0, 64), test::FormRecord(3, 90, 4.0, 64)});
  StackJobRequest request;
  request.form = kFormCell;
  request.image.imageSize = 8;
  request.author = "someone";
  StackJob job;
  // The form's region count, name and expected totals come from the records alone, before any
  // stack is built.
  ASSERT_EQ(PrepareStackJob(g, request, job), Status::kOk);
  EXPECT_EQ(job.description.regions, 3);
  EXPECT_EQ(job.description.formName, "Cell Image");
  EXPECT_EQ(job.description.author, "someone");
  std::vector<double> truth;
  ASSERT_EQ(job.truth(truth), Status::kOk);
  EXPECT_DOUBLE_EQ(job.totals.counts, CountsPlaneSum(truth, 8));

  ParameterMaps maps;
  maps.size = 4;
  // Each pixel gets its own a1, from 100 for pixel 0 up to 1600.
  for (int i = 0; i < 16; ++i) maps.planes[0].push_back(100.0 * (i + 1));  // a1 per pixel
  request.form = kFormFromMaps;
  // The cell settings are reset so that only the 4-pixel side applies to the maps form.
  request.image = ImageSettings{};
  request.image.imageSize = 4;
  request.maps = &maps;
  ASSERT_EQ(PrepareStackJob(g, request, job), Status::kOk);
  EXPECT_EQ(job.description.regions, 1);
  EXPECT_EQ(job.description.formName, "maps");
  truth.clear();
  ASSERT_EQ(job.truth(truth), Status::kOk);
  EXPECT_DOUBLE_EQ(job.totals.counts, CountsPlaneSum(truth, 4));
  // Region 0's own a1 in every pixel would give other counts.
  EXPECT_NE(job.totals.counts, ExpectedStackCounts(g, request.image, kFormPlain, kRegions));

  request.maps = nullptr;  // a stack from maps without them
  // The maps form without maps is refused, and so is form 0.
  EXPECT_EQ(PrepareStackJob(g, request, job), Status::kInvalid);
  request.form = 0;
  EXPECT_EQ(PrepareStackJob(g, request, job), Status::kInvalid);
}

TEST(SaveExcitation, WritesThePulseAsSinglePrecision) {
  test::TempFolder dir;
  Generator g = PreparedGenerator({ImageRecord(256)});
  IcsWriter writer = DialogWriter();
  writer.useProgressBar = 0;
  SaveState state{"a", dir.file("imageExcitation.ics")};
  ScopedResponder r;
  r->queueFile(dir.file("exc.ics"));
  // Button 2 gives gzip, as the check below shows.
  r->queueButton(2);
  ASSERT_EQ(SaveExcitation(writer, state, g, 0), Status::kOk);
  EXPECT_EQ(state.fileName2, dir.file("exc.ics"));
  EXPECT_EQ(state.fileName1, "a");
  test::IcsContents c;
  ASSERT_EQ(test::ReadIcs(dir.file("exc.ics"), &c), 0);
  // The pulse is saved in single precision; each value equals the float of orgExcitation at its
  // index.
  EXPECT_EQ(c.dataType, Ics_real32);
  EXPECT_EQ(c.dims, (std::vector<std::size_t>{1, 1, 256}));
  EXPECT_EQ(c.compression, IcsCompr_gzip);
  const std::vector<float> values = c.values<float>();
  ASSERT_EQ(values.size(), 256u);
  for (std::size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(values[i], static_cast<float>(g.orgExcitation[i])) << i;
  }
  ASSERT_EQ(c.history.size(), 8u);
  // Entry 4 of the 8 excitation pairs is Dimensions.
  EXPECT_EQ(c.history[4], (std::pair<std::string, std::string>{"Dimensions", "1 1 256"}));
  EXPECT_EQ(c.units[0], "undefined") << "no position is set for the excitation";
  EXPECT_EQ(c.scales[0], 1.0);
}

TEST(SaveExcitation, NoPulseYetSavesNothing) {
  Generator g;
  g.transArray[0] = ImageRecord(64);  // never run through the graph chain
  IcsWriter writer = DialogWriter();
  SaveState state{"a", "b"};
  ScopedResponder r;
  EXPECT_EQ(SaveExcitation(writer, state, g, 0), Status::kInvalid);
  // The refusal comes before any file dialog opens.
  EXPECT_TRUE(r->fileDialogs().empty());
}

TEST(StackSaving, NumbersUseAPointWhateverTheLocale) {
  const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
  // The locale is restored before the checks, so a failing check cannot leave the comma locale
  // set. If no listed locale exists, setlocale returns null each time and nothing has changed when
  // the test skips.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const char* used = nullptr;
  for (const char* l : locales) {
    if (std::setlocale(LC_ALL, l) != nullptr) {
      used = l;
      break;
    }
  }
  if (used == nullptr) GTEST_SKIP() << "no comma-decimal locale installed";
  Generator g = PreparedGenerator({ImageRecord(256)});
  const KeyValues kv = Pairs(ComposeStackHistory(g, 0, 4, "Plain Image", "a", "b"));
  std::setlocale(LC_ALL, previous.c_str());
  // Entries 3 and 5 are Length and Z (background); both must use a decimal point.
  EXPECT_EQ(kv[3].second, "1.000000e-08");
  EXPECT_EQ(kv[5].second, "15.000000");
}

}  // namespace
}  // namespace morvane
