// The detector panel: its values and their ranges (those --detector takes), the graph's
// recorded histogram beside the ideal one and the count rate in the warnings, the parameter
// sets that hold it, and Create Stack recording the stack the command line records.
#include <gmock/gmock.h>
#include <libics.h>
#include <qcustomplot.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>

#include "detector/detector_spec.h"
#include "gui_fixture.h"
#include "platform/qt/mvgraph.h"
#include "platform/qt/qt_backend.h"
#include "tttr/ptu_header.h"
#include "ui/morvane_ui.h"

namespace morvane::testing {
namespace {

struct IcsRead {
  std::vector<std::size_t> dims;
  std::vector<double> values;
  std::vector<std::pair<std::string, std::string>> history;
  std::string Value(const std::string& key) const {
    for (const auto& [k, v] : history) {
      if (k == key) return v;
    }
    return "<none>";
  }
};

// A real64 ICS file read back through libics.
IcsRead ReadReal64(const std::string& path) {
  IcsRead c;
  const std::string locale = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  ICS* ics = nullptr;
  EXPECT_EQ(IcsOpen(&ics, path.c_str(), "r"), IcsErr_Ok) << path;
  if (ics != nullptr) {
    Ics_DataType type = Ics_unknown;
    int n = 0;
    std::size_t dims[ICS_MAXDIM] = {};
    IcsGetLayout(ics, &type, &n, dims);
    EXPECT_EQ(type, Ics_real64);
    c.dims.assign(dims, dims + n);
    c.values.resize(IcsGetDataSize(ics) / sizeof(double));
    EXPECT_EQ(IcsGetData(ics, c.values.data(), c.values.size() * sizeof(double)), IcsErr_Ok);
    Ics_HistoryIterator it;
    if (IcsNewHistoryIterator(ics, &it, nullptr) == IcsErr_Ok) {
      char key[ICS_STRLEN_TOKEN + 1];
      char value[ICS_LINE_LENGTH];
      while (IcsGetHistoryKeyValueI(ics, &it, key, value) == IcsErr_Ok) {
        c.history.emplace_back(key, value);
      }
    }
    IcsClose(ics);
  }
  std::setlocale(LC_ALL, locale.c_str());
  return c;
}

class MorvaneDetector : public MorvaneGui {
 protected:
  void SetUp() override {
    MorvaneGui::SetUp();
    ASSERT_TRUE(dir_.isValid());
    type(main(), PANEL_IMAGE_SIZE, 8);
    type(main(), PANEL_TIME_BINS, 64);
  }
  int panel() const { return State().detectorPanel; }
  std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }
  QCustomPlot* plot() const {
    auto* graph = dynamic_cast<qt::MvGraph*>(widget(main(), PANEL_GRAPH));
    return graph != nullptr ? graph->plot() : nullptr;
  }
  // The curve of the legend name, or nothing.
  std::vector<double> curve(const char* name) const {
    std::vector<double> y;
    for (int i = 0; i < plot()->graphCount(); ++i) {
      if (plot()->graph(i)->name() != name) continue;
      for (const auto& point : *plot()->graph(i)->data()) y.push_back(point.value);
    }
    return y;
  }
  std::string text(int p, int control) const {
    std::string t;
    GetCtrlAttribute(p, control, ATTR_LABEL_TEXT, &t);
    return t;
  }
  // The detector on with `spec`'s values (pulses 0: from the photons per pulse).
  void turnOn(const DetectorSpec& spec) {
    click(main(), PANEL_DETECTOR_SETUP);
    if (intValue(panel(), DETECTOR_ON) == 0) click(panel(), DETECTOR_ON);
    type(panel(), DETECTOR_PULSES, spec.pulses);
    type(panel(), DETECTOR_DEAD_TIME, spec.deadTimeNs);
    type(panel(), DETECTOR_AFTERPULSE, spec.afterpulse);
    type(panel(), DETECTOR_DARK, spec.darkCps);
    type(panel(), DETECTOR_JITTER, spec.jitterPs);
    type(panel(), DETECTOR_DNL, spec.dnlPercent);
  }
  QTemporaryDir dir_;
};

double Sum(const std::vector<double>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0);
}

// The mean bin of a histogram: pile-up pulls it early.
double MeanBin(const std::vector<double>& v) {
  double weighted = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) weighted += static_cast<double>(i) * v[i];
  return weighted / Sum(v);
}

// Every value box takes the range --detector takes (pulses also 0, "from the photons per
// pulse"), says it and its unit in its tooltip, and is dimmed while the detector is off; a
// typed value beyond the range goes to the nearest bound with the usual note.
TEST_F(MorvaneDetector, PanelTakesTheRangesTheCommandLineTakes) {
  click(main(), PANEL_DETECTOR_SETUP);
  ASSERT_TRUE(qt::PanelWidget(panel())->isVisible());
  EXPECT_EQ(intValue(panel(), DETECTOR_ON), 0) << "off at start";
  const int controls[] = {
      DETECTOR_PULSES, DETECTOR_DEAD_TIME, DETECTOR_AFTERPULSE, DETECTOR_AFTERPULSE_DELAY,
      DETECTOR_DARK,   DETECTOR_JITTER,    DETECTOR_DNL};
  ASSERT_EQ(DetectorKeys().size(), std::size(controls));
  for (std::size_t k = 0; k < std::size(controls); ++k) {
    const DetectorKey& key = DetectorKeys()[k];
    SCOPED_TRACE(key.key);
    double lo = -1.0, hi = -1.0;
    GetCtrlAttribute(panel(), controls[k], ATTR_MIN_VALUE, &lo);
    GetCtrlAttribute(panel(), controls[k], ATTR_MAX_VALUE, &hi);
    EXPECT_EQ(lo, k == 0 ? 0.0 : key.min);
    EXPECT_EQ(hi, key.max);
    EXPECT_EQ(value(panel(), controls[k]), key.defaultValue);
    EXPECT_TRUE(dimmed(panel(), controls[k]));
    const std::string tip = widget(panel(), controls[k])->toolTip().toStdString();
    char range[64];
    std::snprintf(range, sizeof range, "%.15g to %.15g", lo, hi);
    EXPECT_NE(tip.find(range), std::string::npos) << tip;
    EXPECT_NE(tip.find(key.unit), std::string::npos) << tip;
  }
  click(panel(), DETECTOR_ON);
  EXPECT_FALSE(dimmed(panel(), DETECTOR_DEAD_TIME));
  EXPECT_EQ(text(main(), PANEL_DETECTOR_SETUP), "Detector (on)…");
  type(panel(), DETECTOR_AFTERPULSE, 1.5);
  EXPECT_EQ(value(panel(), DETECTOR_AFTERPULSE), 1.0);
  type(panel(), DETECTOR_DEAD_TIME, 2e6);
  EXPECT_EQ(value(panel(), DETECTOR_DEAD_TIME), 1e6);
  EXPECT_EQ(State().detector.deadTimeNs, 1e6);
  EXPECT_EQ(State().detector.afterpulse, 1.0);
  click(panel(), DETECTOR_DONE);
  EXPECT_FALSE(qt::PanelWidget(panel())->isVisible());
}

// Off, the graph is as it always was; on, the ideal histogram and what the detector records of
// it. At a vanishing rate they agree; at one photon per pulse with classic electronics (95 ns
// dead time, several periods) the detector loses most photons and times the first of each
// period, so the recorded decay comes early, and the warnings go by the real count rate.
TEST_F(MorvaneDetector, GraphShowsTheRecordedHistogramBesideTheIdealOne) {
  ASSERT_FALSE(curve("Repeated").empty());
  EXPECT_TRUE(curve("Recorded").empty());
  type(main(), PANEL_PHOTONS_PER_PULSE, 0.001);
  turnOn(DetectorSpec{});
  EXPECT_TRUE(curve("Repeated").empty());
  const std::vector<double> ideal = curve("Ideal");
  std::vector<double> recorded = curve("Recorded");
  ASSERT_EQ(ideal.size(), 64u);
  ASSERT_EQ(recorded.size(), 64u);
  EXPECT_NEAR(Sum(recorded), Sum(ideal), 0.02 * Sum(ideal));
  EXPECT_NEAR(MeanBin(recorded), MeanBin(ideal), 0.5);
  // The pulses give the brightest pixel 0.001 photons per pulse.
  const double pulses = value(panel(), DETECTOR_PULSES_USED);
  EXPECT_NEAR(pulses, std::round(Sum(ideal) / 0.001), 1.0);
  EXPECT_NEAR(value(panel(), DETECTOR_RATE), 0.1, 0.01);
  std::string warnings = text(main(), PANEL_WARNINGS);
  EXPECT_EQ(warnings.find("pile-up"), std::string::npos) << warnings;

  type(main(), PANEL_PHOTONS_PER_PULSE, 1.0);
  type(panel(), DETECTOR_DEAD_TIME, 95.0);
  recorded = curve("Recorded");
  EXPECT_LT(Sum(recorded), 0.25 * Sum(curve("Ideal")));
  EXPECT_LT(MeanBin(recorded), MeanBin(curve("Ideal")) - 2.0);
  const double rate = value(panel(), DETECTOR_RATE) / 100.0;
  EXPECT_GT(rate, 0.05);
  EXPECT_LT(rate, 0.2);  // one event per dead time of about eight periods
  warnings = text(main(), PANEL_WARNINGS);
  EXPECT_NE(warnings.find("The detector counts"), std::string::npos) << warnings;
  EXPECT_EQ(warnings.find("1 photons per pulse"), std::string::npos) << warnings;

  // Billions of pulses with a million dark counts a second: a few pulses measured stand for
  // them all, so the graph stays quick, and the dark level is the rate x pulses x bin width.
  type(main(), PANEL_PHOTONS_PER_PULSE, 0.001);
  type(panel(), DETECTOR_DEAD_TIME, 0.0);
  type(panel(), DETECTOR_PULSES, 2147483647.0);
  type(panel(), DETECTOR_DARK, 1e6);
  const double dark = 1e6 * 2147483647.0 * 10e-9;  // in the 10 ns window
  EXPECT_NEAR(Sum(curve("Recorded")), Sum(curve("Ideal")) + dark, 0.01 * dark);

  click(panel(), DETECTOR_ON);
  EXPECT_TRUE(curve("Recorded").empty());
  EXPECT_FALSE(curve("Repeated").empty());
  type(main(), PANEL_PHOTONS_PER_PULSE, 1.0);
  warnings = text(main(), PANEL_WARNINGS);
  EXPECT_NE(warnings.find("1 photons per pulse"), std::string::npos) << warnings;
  EXPECT_EQ(warnings.find("The detector counts"), std::string::npos) << warnings;
}

// A period the detector cannot continue the curve over is said in the panel, in the words the
// command line uses, and Create Stack makes nothing.
TEST_F(MorvaneDetector, RefusesAPeriodTheCommandLineRefuses) {
  turnOn(DetectorSpec{});
  type(main(), PANEL_TIME_WINDOW, 1.0);
  type(main(), PANEL_REP_PERIOD, 100.0);
  const std::string problem = text(panel(), DETECTOR_PROBLEM);
  EXPECT_EQ(problem.rfind("The detector needs a repetition period of at most 64 windows", 0), 0u)
      << problem;
  EXPECT_TRUE(curve("Recorded").empty());
  click(main(), PANEL_CREATE_STACK);
  ASSERT_EQ(responder_->messages().size(), 1u);
  EXPECT_EQ(responder_->messages()[0].title, "Detector");
  EXPECT_EQ(responder_->messages()[0].text, problem);
  EXPECT_TRUE(responder_->fileDialogs().empty());
  EXPECT_EQ(State().mdData.data, nullptr);
}

// Create Stack records the stack the command line records from the saved parameter set, with
// the detector's history and truth planes, and Save Stack… writes it again the same; the set
// loads back into the panel.
TEST_F(MorvaneDetector, CreateStackRecordsWhatTheCommandLineRecords) {
  DetectorSpec spec;
  spec.deadTimeNs = 20;
  spec.afterpulse = 0.02;
  spec.darkCps = 20000;
  spec.jitterPs = 50;
  turnOn(spec);
  click(panel(), DETECTOR_DONE);
  click(main(), PANEL_SAVE_TRUTH);
  responder_->queueFile(path("set.json"));
  click(main(), PANEL_SAVE_PARAMS);
  responder_->queueFile(path("gui.ics"));
  responder_->queueButton(1);
  click(main(), PANEL_CREATE_STACK);
  ASSERT_TRUE(responder_->messages().empty());
  const IcsRead gui = ReadReal64(path("gui.ics"));
  ASSERT_THAT(gui.dims, ::testing::ElementsAre(64u, 8u, 8u));
  const std::string recorded = gui.Value("detector");
  EXPECT_NE(recorded.find("dead-time=20,afterpulse=0.02"), std::string::npos) << recorded;
  EXPECT_EQ(gui.Value("detector.seed"), "5");
  EXPECT_EQ(gui.Value("noise.model").rfind("none", 0), 0u);
  for (double v : gui.values) EXPECT_EQ(v, std::floor(v)) << "whole counts";
  const IcsRead truth = ReadReal64(path("gui-truth.ics"));
  ASSERT_EQ(truth.dims.size(), 3u);
  EXPECT_NE(truth.Value("channels").find("emitted recorded lost afterpulses dark pulses"),
            std::string::npos);

  const std::string command = std::string(MORVANE_CLI) + " stack --quiet --params " +
                              path("set.json") + " --output " + path("cli.ics");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const IcsRead cli = ReadReal64(path("cli.ics"));
  EXPECT_EQ(cli.Value("detector"), recorded);
  EXPECT_EQ(cli.values, gui.values);

  responder_->queueFile(path("again.ics"));
  responder_->queueButton(1);
  click(main(), PANEL_SAVE_STACK);
  EXPECT_EQ(ReadReal64(path("again.ics")).values, gui.values);

  // As PTU: every recorded count one photon over the detector's pulses, the periods drawn from
  // its seed; the history names the detector, so --like records the same counts again.
  responder_->queueFile(path("again"), 3);
  click(main(), PANEL_SAVE_STACK);
  ASSERT_TRUE(responder_->messages().empty());
  std::vector<tttr::PtuTag> tags;
  std::size_t offset = 0;
  ASSERT_EQ(tttr::ReadPtuHeader(path("again.ptu"), tags, offset), Status::kOk);
  std::map<std::string, std::string> history;
  for (const tttr::PtuTag& tag : tags) {
    if (tag.ident == "Morvane_History") {
      history[tag.text.substr(0, tag.text.find('\t'))] = tag.text.substr(tag.text.find('\t') + 1);
    }
  }
  EXPECT_EQ(history["detector"], recorded);
  EXPECT_EQ(history["ptu.seed"], "5");
  EXPECT_NE(recorded.find("pulses=" + history["ptu.pulses"] + ","), std::string::npos) << recorded;
  const tttr::PtuTag* records = tttr::FindTag(tags, "TTResult_NumberOfRecords");
  ASSERT_NE(records, nullptr);
  // The photons, and a marker at each end of the 8 lines and one after the frame (overflows
  // come on top).
  EXPECT_GE(records->integer, static_cast<std::int64_t>(Sum(gui.values)) + 17);
  EXPECT_TRUE(std::filesystem::exists(path("again-truth.ics")));
  const std::string like = std::string(MORVANE_CLI) + " stack --quiet --like " + path("again.ptu") +
                           " --format ics --output " + path("like.ics");
  ASSERT_EQ(std::system(like.c_str()), 0) << like;
  EXPECT_EQ(ReadReal64(path("like.ics")).values, gui.values);

  click(main(), PANEL_DETECTOR_SETUP);
  type(panel(), DETECTOR_DEAD_TIME, 0.0);
  click(panel(), DETECTOR_ON);
  EXPECT_FALSE(State().detectorOn);
  click(panel(), DETECTOR_DONE);
  responder_->queueFile(path("set.json"));
  click(main(), PANEL_LOAD_PARAMS);
  EXPECT_EQ(intValue(panel(), DETECTOR_ON), 1);
  EXPECT_EQ(value(panel(), DETECTOR_DEAD_TIME), 20.0);
  EXPECT_TRUE(State().detectorOn);
  EXPECT_EQ(State().detector.darkCps, 20000.0);
}

}  // namespace
}  // namespace morvane::testing
