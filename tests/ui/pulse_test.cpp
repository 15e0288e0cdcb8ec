// The "Pulse: Gaussian | from file…" choice: a measured response excites the graph's curves,
// the stacks, the excitation file and the phasor window exactly as the command line's --irf
// does; a file that cannot be used is said in the command line's words and the choice goes
// back; parameter sets hold the choice; a saved stack is made again by --like without the file.
#include <gmock/gmock.h>
#include <qcustomplot.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "gui_fixture.h"
#include "ics_read_back.h"
#include "platform/qt/mvgraph.h"
#include "platform/qt/qt_backend.h"
#include "ui/morvane_ui.h"
#include "ui/phasor_view.h"
#include "ui/phasor_window.h"

namespace morvane::testing {
namespace {

using ::testing::Contains;
using ::testing::Pair;

// An exponentially modified Gaussian (a fast rise, a slow tail: what a real detector's
// response looks like) on a level of 5 counts, sampled every 10 ps from 0 to 4 ns.
void WriteSkewedResponse(const std::string& path) {
  std::ofstream out(path);
  out << "# time (ns), counts\n";
  const double mu = 1.2, sigma = 0.08, lambda = 1.0 / 0.4;
  for (int i = 0; i <= 400; ++i) {
    const double t = 0.01 * i;
    const double emg = lambda / 2.0 *
                       std::exp(lambda / 2.0 * (2.0 * mu + lambda * sigma * sigma - 2.0 * t)) *
                       std::erfc((mu + lambda * sigma * sigma - t) / (std::sqrt(2.0) * sigma));
    char line[64];
    std::snprintf(line, sizeof line, "%.2f,%.6f\n", t, 5.0 + 1000.0 * emg);
    out << line;
  }
}

// What a command prints on its standard error and output, and its status.
struct CommandRun {
  int status = -1;
  std::string output;
};
CommandRun RunCommand(const std::string& command) {
  CommandRun r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) r.output += buffer;
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A curve CSV of `morvane-cli curve`: the columns by name.
std::map<std::string, std::vector<double>> ReadCurveCsv(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> names;
  std::map<std::string, std::vector<double>> columns;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream row(line);
    std::string cell;
    if (names.empty()) {
      while (std::getline(row, cell, ',')) names.push_back(cell);
      continue;
    }
    for (std::size_t k = 0; std::getline(row, cell, ',') && k < names.size(); ++k) {
      if (!cell.empty()) columns[names[k]].push_back(std::stod(cell));
    }
  }
  return columns;
}

class MorvanePulse : public MorvaneGui {
 protected:
  void SetUp() override {
    MorvaneGui::SetUp();
    ASSERT_TRUE(dir_.isValid());
    WriteSkewedResponse(path("irf.txt"));
  }
  int panel() const { return State().pulsePanel; }
  std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }
  QCustomPlot* plot() const {
    auto* graph = dynamic_cast<qt::MvGraph*>(widget(main(), PANEL_GRAPH));
    return graph != nullptr ? graph->plot() : nullptr;
  }
  // The times and values of the curve of a legend name.
  std::pair<std::vector<double>, std::vector<double>> curve(const char* name) const {
    std::vector<double> x, y;
    for (int i = 0; i < plot()->graphCount(); ++i) {
      if (plot()->graph(i)->name() != name) continue;
      for (const auto& point : *plot()->graph(i)->data()) {
        x.push_back(point.key);
        y.push_back(point.value);
      }
    }
    return {x, y};
  }
  // Picks "from file…" and answers the file dialog with `file`. Unlike choose(), the ring may
  // show another value afterwards: a file that cannot be used puts it back.
  void chooseFile(const std::string& file) {
    responder_->queueFile(file);
    auto* ring = qobject_cast<QComboBox*>(widget(main(), PANEL_PULSE));
    ASSERT_NE(ring, nullptr);
    ring->showPopup();
    QAbstractItemView* list = ring->view();
    const QModelIndex entry = list->model()->index(1, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
    EXPECT_EQ(responder_->pendingAnswers(), 0u) << "the file dialog was asked";
  }
  std::string cli() const { return std::string(MORVANE_CLI); }
  QTemporaryDir dir_;
};

// The graph's curves are the command line's `curve --irf` of the same settings, for each
// background and alignment rule set on the pulse panel. Both run the same arithmetic, so the
// tolerance is only that of the CSV's 17 digits: 1e-12 of the curve's peak.
TEST_F(MorvanePulse, GraphShowsTheCurveOfTheCommandLinesIrf) {
  type(main(), PANEL_NOISE_FACTOR, 0.0);
  const std::vector<double> gaussian = curve("Repeated").second;
  chooseFile(path("irf.txt"));
  ASSERT_TRUE(responder_->messages().empty()) << responder_->messages()[0].text;
  EXPECT_EQ(intValue(main(), PANEL_PULSE), 1);
  EXPECT_TRUE(dimmed(main(), PANEL_EXC_FWHM)) << "the width applies to the Gaussian pulse only";
  EXPECT_FALSE(dimmed(main(), PANEL_PULSE_SETUP));
  EXPECT_TRUE(qt::PanelWidget(panel())->isVisible()) << "the rules are shown";
  EXPECT_FALSE(State().gen.measuredIrf.empty());
  EXPECT_NE(curve("Repeated").second, gaussian);

  responder_->queueFile(path("set.json"));
  click(main(), PANEL_SAVE_PARAMS);  // every other value, for the command line
  struct Rules {
    int background;  // the ring's value
    double value;
    int align;
    const char* options;
  };
  const Rules table[] = {
      {0, 0.0, 0, "--irf-background auto --irf-align time"},
      {1, 0.0, 1, "--irf-background none --irf-align peak"},
      {2, 20.0, 2, "--irf-background 20 --irf-align centroid"},
  };
  for (const Rules& r : table) {
    SCOPED_TRACE(r.options);
    choose(panel(), PULSE_BACKGROUND, r.background);
    if (r.background == 2) type(panel(), PULSE_BACKGROUND_VALUE, r.value);
    EXPECT_EQ(dimmed(panel(), PULSE_BACKGROUND_VALUE), r.background != 2);
    choose(panel(), PULSE_ALIGN, r.align);
    const std::string command = cli() + " curve --params " + path("set.json") + " --irf " +
                                path("irf.txt") + " " + r.options + " --output " + path("c.csv");
    const CommandRun run = RunCommand(command);
    ASSERT_EQ(run.status, 0) << command << "\n" << run.output;
    auto columns = ReadCurveCsv(path("c.csv"));
    const std::pair<const char*, const char*> pairs[] = {
        {"Convolved", "convolved"}, {"Repeated", "repeated"}, {"Excitation", "excitation"}};
    for (const auto& [legend, column] : pairs) {
      SCOPED_TRACE(legend);
      const auto [x, y] = curve(legend);
      const std::vector<double>& expected = columns[column];
      ASSERT_EQ(y.size(), expected.size());
      const double peak = *std::max_element(expected.begin(), expected.end());
      ASSERT_GT(peak, 0.0);
      for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], expected[i], 1e-12 * peak) << i;
      const std::vector<double>& t =
          columns[legend == std::string("Excitation") ? "excitation_t_ns" : "t_ns"];
      ASSERT_EQ(x.size(), t.size());
      for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], t[i], 1e-12) << i;
    }
  }
  // Back to the Gaussian pulse: its curve again, the width available.
  choose(main(), PANEL_PULSE, 0);
  EXPECT_FALSE(dimmed(main(), PANEL_EXC_FWHM));
  EXPECT_TRUE(dimmed(main(), PANEL_PULSE_SETUP));
  EXPECT_TRUE(State().gen.measuredIrf.empty());
  EXPECT_EQ(curve("Repeated").second, gaussian);
}

// A file the command line refuses is said in its words (without its own prefix), and the
// choice goes back to what it was: the Gaussian pulse, or the file chosen before. A response
// that stops fitting later (a shorter period) is said too, and the pulse is Gaussian again.
TEST_F(MorvanePulse, BadFileIsSaidAndTheChoiceGoesBack) {
  struct Bad {
    const char* name;
    const char* text;  // nullptr: no such file
  };
  const Bad table[] = {
      {"negative.txt", "0,1\n0.1,-2\n0.2,3\n"},
      {"unsorted.txt", "0,1\n0.2,2\n0.1,3\n"},
      {"one.txt", "# one\n0.5,10\n"},
      {"long.txt", "0,1\n6,50\n13,1\n"},
      {"missing.txt", nullptr},
  };
  const std::vector<double> gaussian = curve("Excitation").second;
  const auto refusal = [this](const std::string& file) {
    const CommandRun run = RunCommand(cli() + " curve --irf " + file);
    EXPECT_EQ(run.status, 2) << run.output;
    const std::string prefix = "morvane-cli: error: --irf: ";
    EXPECT_EQ(run.output.rfind(prefix, 0), 0u) << run.output;
    return run.output.substr(prefix.size(), run.output.find('\n') - prefix.size());
  };
  for (const Bad& bad : table) {
    SCOPED_TRACE(bad.name);
    if (bad.text != nullptr) std::ofstream(path(bad.name)) << bad.text;
    const std::string expected = refusal(path(bad.name));
    chooseFile(path(bad.name));
    ASSERT_EQ(responder_->messages().size(), 1u);
    EXPECT_EQ(responder_->messages()[0].title, "Pulse");
    EXPECT_EQ(responder_->messages()[0].text, expected);
    EXPECT_EQ(intValue(main(), PANEL_PULSE), 0);
    EXPECT_FALSE(dimmed(main(), PANEL_EXC_FWHM));
    EXPECT_TRUE(dimmed(main(), PANEL_PULSE_SETUP));
    EXPECT_TRUE(State().gen.measuredIrf.empty());
    EXPECT_EQ(curve("Excitation").second, gaussian);
    responder_->reset();
    responder_->enable();
  }

  // On a file already, a bad other file keeps the first.
  chooseFile(path("irf.txt"));
  ASSERT_TRUE(responder_->messages().empty());
  const ResampledIrf first = State().gen.measuredIrf;
  responder_->queueFile(path("negative.txt"));
  click(panel(), PULSE_CHOOSE);
  ASSERT_EQ(responder_->messages().size(), 1u);
  EXPECT_EQ(intValue(main(), PANEL_PULSE), 1);
  EXPECT_EQ(State().pulse.file, path("irf.txt"));
  EXPECT_EQ(State().gen.measuredIrf.weights, first.weights);

  // A background above every sample leaves nothing: said, and the rule goes back.
  choose(panel(), PULSE_BACKGROUND, 2);
  const ResampledIrf nothingRemoved = State().gen.measuredIrf;
  EXPECT_NE(nothingRemoved.weights, first.weights);
  type(panel(), PULSE_BACKGROUND_VALUE, 5000.0);
  ASSERT_EQ(responder_->messages().size(), 2u);
  EXPECT_THAT(responder_->messages()[1].text, ::testing::HasSubstr("irf.txt"));
  EXPECT_EQ(intValue(panel(), PULSE_BACKGROUND), 2);
  EXPECT_EQ(value(panel(), PULSE_BACKGROUND_VALUE), 0.0);
  EXPECT_EQ(State().gen.measuredIrf.weights, nothingRemoved.weights);

  // The 4 ns response no longer fits a 3 ns period.
  type(main(), PANEL_REP_PERIOD, 3.0);
  ASSERT_EQ(responder_->messages().size(), 3u);
  EXPECT_EQ(responder_->messages()[2].text, refusal(path("irf.txt") + " --rep-period 3"));
  EXPECT_EQ(intValue(main(), PANEL_PULSE), 0);
  EXPECT_TRUE(State().gen.measuredIrf.empty());
  EXPECT_FALSE(dimmed(main(), PANEL_EXC_FWHM));
}

// A stack and an excitation file saved from the desktop with a measured pulse: the history
// names the file, its SHA-256, the rules and the response itself, so `stack --like` makes the
// same samples once the file is gone; the parameter set gives the command line the same pulse.
TEST_F(MorvanePulse, SavedStackIsWhatLikeMakesWithoutTheFile) {
  type(main(), PANEL_IMAGE_SIZE, 8);
  type(main(), PANEL_TIME_BINS, 64);
  click(main(), PANEL_RESTART_NOISE);
  chooseFile(path("irf.txt"));
  choose(panel(), PULSE_ALIGN, 1);
  click(panel(), PULSE_DONE);
  responder_->queueFile(path("set.json"));
  click(main(), PANEL_SAVE_PARAMS);
  responder_->queueFile(path("gui.ics"));
  responder_->queueButton(1);
  click(main(), PANEL_CREATE_STACK);
  responder_->queueFile(path("pulse.ics"));
  responder_->queueButton(1);
  click(main(), PANEL_CREATE_EXCITATION);
  ASSERT_TRUE(responder_->messages().empty()) << responder_->messages()[0].text;

  const CommandRun sha = RunCommand("sha256sum " + path("irf.txt"));
  ASSERT_EQ(sha.status, 0);
  test::IcsContents gui;
  ASSERT_EQ(test::ReadIcs(path("gui.ics"), &gui), 0);
  EXPECT_THAT(gui.history, Contains(Pair("irf.file", path("irf.txt"))));
  EXPECT_THAT(gui.history, Contains(Pair("irf.sha256", sha.output.substr(0, 64))));
  EXPECT_THAT(gui.history, Contains(Pair("irf.align", "peak")));
  EXPECT_THAT(gui.history, Contains(Pair("irf.background", "auto")));
  test::IcsContents pulse;
  ASSERT_EQ(test::ReadIcs(path("pulse.ics"), &pulse), 0);
  EXPECT_THAT(pulse.history, Contains(Pair("irf.align", "peak")));

  // The command line from the parameter set: the same stack and the same pulse.
  for (const char* what : {"stack", "excitation"}) {
    const std::string out = path(what == std::string("stack") ? "cli.ics" : "clipulse.ics");
    const std::string command =
        cli() + " " + what + " --params " + path("set.json") + " --seed 5 --output " + out;
    const CommandRun run = RunCommand(command);
    ASSERT_EQ(run.status, 0) << command << "\n" << run.output;
    test::IcsContents made;
    ASSERT_EQ(test::ReadIcs(out, &made), 0);
    if (what == std::string("stack")) {
      EXPECT_EQ(made.values<double>(), gui.values<double>());
    } else {
      EXPECT_EQ(made.values<float>(), pulse.values<float>());
    }
  }

  std::filesystem::remove(path("irf.txt"));
  const std::string command =
      cli() + " stack --quiet --like " + path("gui.ics") + " --output " + path("like.ics");
  const CommandRun run = RunCommand(command);
  ASSERT_EQ(run.status, 0) << command << "\n" << run.output;
  test::IcsContents like;
  ASSERT_EQ(test::ReadIcs(path("like.ics"), &like), 0);
  EXPECT_EQ(like.dims, gui.dims);
  EXPECT_EQ(like.values<double>(), gui.values<double>());
}

// Parameter sets hold the choice and its rules; a set whose pulse file is gone changes nothing;
// a set of the Gaussian pulse (as every set saved before the choice existed) makes it Gaussian.
TEST_F(MorvanePulse, ParameterSetsHoldTheChoice) {
  chooseFile(path("irf.txt"));
  choose(panel(), PULSE_BACKGROUND, 2);
  type(panel(), PULSE_BACKGROUND_VALUE, 3.5);
  choose(panel(), PULSE_ALIGN, 2);
  click(panel(), PULSE_DONE);
  const ResampledIrf chosen = State().gen.measuredIrf;
  responder_->queueFile(path("file.json"));
  click(main(), PANEL_SAVE_PARAMS);
  {
    std::ifstream in(path("file.json"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_THAT(text.str(), ::testing::HasSubstr("\"background\": 3.5"));
    EXPECT_THAT(text.str(), ::testing::HasSubstr("\"align\": \"centroid\""));
  }

  click(main(), PANEL_RESTORE_DEFAULTS);
  EXPECT_EQ(intValue(main(), PANEL_PULSE), 0);
  EXPECT_TRUE(State().gen.measuredIrf.empty());
  responder_->queueFile(path("gaussian.json"));
  click(main(), PANEL_SAVE_PARAMS);
  {
    std::ifstream in(path("gaussian.json"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_THAT(text.str(), ::testing::Not(::testing::HasSubstr("\"pulse\"")));
  }

  responder_->queueFile(path("file.json"));
  click(main(), PANEL_LOAD_PARAMS);
  ASSERT_TRUE(responder_->messages().empty()) << responder_->messages()[0].text;
  EXPECT_EQ(intValue(main(), PANEL_PULSE), 1);
  EXPECT_EQ(intValue(panel(), PULSE_BACKGROUND), 2);
  EXPECT_DOUBLE_EQ(value(panel(), PULSE_BACKGROUND_VALUE), 3.5);
  EXPECT_EQ(intValue(panel(), PULSE_ALIGN), 2);
  EXPECT_TRUE(dimmed(main(), PANEL_EXC_FWHM));
  EXPECT_EQ(State().gen.measuredIrf.weights, chosen.weights);

  responder_->queueFile(path("gaussian.json"));
  click(main(), PANEL_LOAD_PARAMS);
  EXPECT_EQ(intValue(main(), PANEL_PULSE), 0);
  EXPECT_TRUE(State().gen.measuredIrf.empty());

  std::filesystem::remove(path("irf.txt"));
  type(main(), PANEL_TIME_BINS, 100);
  responder_->queueFile(path("file.json"));
  click(main(), PANEL_LOAD_PARAMS);
  ASSERT_EQ(responder_->messages().size(), 1u);
  EXPECT_THAT(responder_->messages()[0].text, ::testing::StartsWith(path("file.json") + ": "));
  EXPECT_THAT(responder_->messages()[0].text, ::testing::HasSubstr("irf.txt"));
  EXPECT_THAT(responder_->messages()[0].text, ::testing::EndsWith("\nNothing was changed."));
  EXPECT_EQ(intValue(main(), PANEL_PULSE), 0);
  EXPECT_EQ(intValue(main(), PANEL_TIME_BINS), 100);
}

// The phasor window divides by the measured response's phasor: a single lifetime excited by
// the skewed response lands on its truth. Divided by the Gaussian pulse's phasor instead, the
// points would lie some 0.1 away (the response's mean comes 0.4 ns before the delay).
TEST_F(MorvanePulse, PhasorWindowIsCalibratedByTheMeasuredResponse) {
  type(main(), PANEL_IMAGE_SIZE, 8);
  type(main(), PANEL_TIME_BINS, 256);
  type(main(), PANEL_TIME_WINDOW, 12.5);
  type(main(), PANEL_REP_PERIOD, 12.5);
  type(main(), PANEL_NOISE_FACTOR, 0.0);
  type(main(), PANEL_BACKGROUND, 0.0);
  type(page(0), TAB_TAU1, 2.5);
  chooseFile(path("irf.txt"));
  click(panel(), PULSE_DONE);
  click(main(), PANEL_SHOW_REEL);
  responder_->queueFileCancel();
  click(main(), PANEL_CREATE_STACK);
  auto* w = dynamic_cast<PhasorWidget*>(PhasorWindow());
  ASSERT_NE(w, nullptr);
  for (int h : {1, 2}) {
    w->setHarmonic(h);
    const PhasorContents& c = w->contents();
    ASSERT_EQ(c.maps.g.size(), 64u);
    const double wt = 2.0 * std::numbers::pi * h / 12.5 * 2.5;
    const double g = 1.0 / (1.0 + wt * wt), s = wt / (1.0 + wt * wt);
    const double omegaDt = 2.0 * std::numbers::pi * h / 256;
    for (std::size_t i = 0; i < 64; ++i) {
      EXPECT_NEAR(c.maps.g[i], g, omegaDt) << h;
      EXPECT_NEAR(c.maps.s[i], s, omegaDt) << h;
    }
  }
}

}  // namespace
}  // namespace morvane::testing
