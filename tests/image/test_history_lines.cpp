// The history builders write the author and time they are given, and the noise lines a stack's
// details carry read back (ReadNoiseHistory, beside their writer) as the state that made it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "image/history_reader.h"
#include "image/pixel_rules.h"
#include "image/stack_metadata.h"
#include "image_fixture.h"
#include "signal/pulse_figures.h"

namespace morvane {
namespace {

using test::ImageRecord;
using test::KeyValues;
using test::Pairs;
using test::PreparedGenerator;

// Gathers every value filed under `key`, in order, so a key that is missing or written twice gives
// a vector whose size is not one.
std::vector<std::string> ValuesOf(const KeyValues& kv, const std::string& key) {
  std::vector<std::string> values;
  for (const auto& [k, v] : kv) {
    if (k == key) values.push_back(v);
  }
  return values;
}

// Checks three builders: excitation details for two layouts and the truth history. Each must carry
// exactly one Author line and one Created on line, and they must hold the given strings.
TEST(HistoryLines, BuildersWriteTheAuthorAndTimeTheyAreGiven) {
  Generator g = PreparedGenerator({ImageRecord(64)});
  const PulseFigures f = ComputePulseFigures(g, 0);
  const StackProvenance p;
  // Unlike any value a builder could make up, so a builder that writes its own author or clock
  // time fails the equality below.
  const std::string author = "someone else", when = "01:02:03 04-05-2026";
  OutputOptions txy, xyt;
  // The two options differ only in layout, so the check covers both layouts' detail lines.
  xyt.layout = StackLayout::kXyt;
  const std::vector<KeyValues> histories = {
      Pairs(ComposeExcitationDetails(g, 0, p, txy, f, author, when)),
      Pairs(ComposeExcitationDetails(g, 0, p, xyt, f, author, when)),
      Pairs(ComposeTruthHistory(g, kFormPlain, ImageSettings{}, 1, p, f, StackTotals{}, author,
                                when)),
  };
  for (const KeyValues& kv : histories) {
    EXPECT_EQ(ValuesOf(kv, "Author"), std::vector<std::string>{author});
    EXPECT_EQ(ValuesOf(kv, "Created on"), std::vector<std::string>{when});
  }
}

// A stack's details as written for provenance `p` (a gradient form, so a fast engine names
// its sampler).
KeyValues Details(const StackProvenance& p) {
  Generator g = PreparedGenerator({ImageRecord(64)});
  return Pairs(ComposeStackDetails(g, kFormGradA1A2, ImageSettings{}, 1, p, OutputOptions{},
                                   ComputePulseFigures(g, 0), StackTotals{}));
}

TEST(HistoryLines, NoiseLinesReadBackAsWritten) {
  // Sets every noise field, with the cursor marked as not fresh, so the cursor, last output and
  // shuffle table are all compared on read-back.
  StackProvenance running;
  running.engine = NoiseEngine::kFast;
  running.gradients = GradientSampler::kSplitTables;
  running.noise.poissonSeed = 99;
  running.noise.cursorFresh = false;
  running.noise.cursor = -123;
  running.noise.lastOutput = 4567;
  // 4000000000 is above the largest signed 32-bit value, so the line must round-trip as unsigned.
  running.noise.randState = 4000000000u;
  // Every entry differs, so a table read back in another order shows.
  for (int i = 0; i < kShuffleTableSize; ++i) {
    running.noise.shuffleTable[static_cast<std::size_t>(i)] = 1000 * i + 7;
  }
  // Changes only the seed and randState, leaving every other field at its StackProvenance default.
  StackProvenance fresh;
  fresh.noise.poissonSeed = 5;
  fresh.noise.randState = 17;

  for (const StackProvenance* p : {&running, &fresh}) {
    NoiseHistory read;
    const KeyValues lines = Details(*p);
    // std::nullopt means the reader found no problem; otherwise it returns the message that the
    // next test compares.
    ASSERT_EQ(ReadNoiseHistory(HistoryReader(lines), read), std::nullopt);
    EXPECT_EQ(read.state.poissonSeed, p->noise.poissonSeed);
    EXPECT_EQ(read.state.cursorFresh, p->noise.cursorFresh);
    EXPECT_EQ(read.state.randState, p->noise.randState);
    EXPECT_EQ(read.engine, p->engine);
    // Cursor, last output and table are compared only when the cursor is not fresh.
    if (!p->noise.cursorFresh) {
      EXPECT_EQ(read.state.cursor, p->noise.cursor);
      EXPECT_EQ(read.state.lastOutput, p->noise.lastOutput);
      EXPECT_EQ(read.state.shuffleTable, p->noise.shuffleTable);
    }
    // A reference-engine stack reads back as kPerSample, whatever its own gradients field holds.
    EXPECT_EQ(read.gradients,
              p->engine == NoiseEngine::kFast ? p->gradients : GradientSampler::kPerSample);
  }
}

// Starts from a good history and spoils one line per case, either dropping it or replacing its
// value. The reader must then return the exact message naming that line.
TEST(HistoryLines, ABadNoiseLineIsNamed) {
  StackProvenance p;
  p.noise.cursorFresh = false;
  const KeyValues good = Details(p);
  struct Case {
    const char* key;
    const char* value;  // null: the line is left out
    const char* problem;
  };
  const Case cases[] = {
      {"ran1.iv.2", nullptr, "history line 'ran1.iv.2' is missing"},
      {"ran1.iv.1", "1 2 3", "history line 'ran1.iv.1' is malformed"},
      {"noise.seed", "0", "history line 'noise.seed' is out of range (1..2147483646)"},
      {"noise.engine", "turbo", "history line 'noise.engine' names no engine we have: 'turbo'"},
      {"noise.cursor", nullptr, "history line 'noise.cursor' is missing"},
  };
  // Copies the good lines but leaves out the case's key when its value is null, or otherwise
  // writes the case's value in its place.
  for (const Case& c : cases) {
    KeyValues lines;
    for (const auto& [k, v] : good) {
      if (k != c.key) {
        lines.emplace_back(k, v);
      } else if (c.value != nullptr) {
        lines.emplace_back(k, c.value);
      }
    }
    NoiseHistory read;
    // Compared as whole strings, so any change to the reader's wording must be made here too.
    EXPECT_EQ(ReadNoiseHistory(HistoryReader(lines), read), std::string(c.problem)) << c.key;
  }
}

}  // namespace
}  // namespace morvane
