// The signal graph: the four curves of the active page, the axes and the two
// indicators computed from the displayed transient.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "image/detector_preview.h"
#include "image/detector_stack.h"
#include "platform/platform.h"
#include "signal/image_chain.h"
#include "signal/indicators.h"
#include "ui/detector_setup.h"
#include "ui/morvane_ids.h"
#include "ui/morvane_ui.h"
#include "ui/physics_warnings.h"
#include "ui/ui_state.h"

namespace morvane {
namespace {

// Curve colours assume the graph's dark plot area.
constexpr int kConvolvedColour = 0xFF0000;
constexpr int kRepeatedColour = 0xFFFFFF;
constexpr int kExcitationColour = 0xFFFF00;
constexpr int kRawColour = 0x40C0FF;  // light blue: black vanished on the dark plot
constexpr int kRecordedColour = 0x40FF60;
// The default pulses (the brightest pixel gets the photons per pulse) are found on an image
// of at most this side: the forms' geometry is in percent of the side, so the brightest pixel
// is the same but for a gradient's last step, and the graph stays quick at any image size.
// Create Stack finds them on the whole image.
constexpr int kPreviewSide = 32;

bool ToggleOn(int main, int control) {
  int value = 0;
  GetCtrlVal(main, control, &value);
  return value == 1;
}

// Plots a curve under its legend name.
void Plot(int main, const double* x, const double* y, std::size_t count, int plotStyle,
          int lineStyle, int colour, const char* name) {
  if (count == 0) return;
  const int plot = PlotXY(main, PANEL_GRAPH, x, y, static_cast<int>(count), VAL_DOUBLE, VAL_DOUBLE,
                          plotStyle, VAL_NO_POINT, lineStyle, 1, colour);
  if (plot > 0) SetPlotAttribute(main, PANEL_GRAPH, plot, ATTR_PLOT_LG_TEXT, name);
}

// The floor of the logarithmic axis: the decade holding the lowest count of
// the noisy curves shown (the background and its noise), so no decade below
// it stays empty; without those curves, the decade of the background.
double LogFloor(const TransientParams& r, bool convolved, bool repeated) {
  double lowest = std::numeric_limits<double>::infinity();
  const auto scan = [&lowest](std::span<const double> curve) {
    for (double v : curve) {
      if (v > 0.0 && v < lowest) lowest = v;
    }
  };
  if (convolved) scan(r.convolvedSignalOffset());
  if (repeated) scan(r.repeatedSignalOffset());
  if (!std::isfinite(lowest)) lowest = r.background > 0.0 ? r.background : 1.0;
  return std::pow(10.0, std::floor(std::log10(lowest)));
}

// A curve of record R against the window's time axis. R may have been
// generated with another number of bins than the axis (a cascade regenerates
// the other pages first), so only the samples both hold are drawn.
void PlotWindowCurve(int main, std::span<const double> axis, std::span<const double> curve,
                     int plotStyle, int lineStyle, int colour, const char* name) {
  Plot(main, axis.data(), curve.data(), std::min(axis.size(), curve.size()), plotStyle, lineStyle,
       colour, name);
}

// The pulse, drawn from index excitationCentre of the window's axis so that
// its peak falls at the delay; samples beyond either end of the axis are cut.
void PlotExcitation(int main, const Generator& g) {
  const std::ptrdiff_t axisSize = static_cast<std::ptrdiff_t>(g.xValues.size());
  const std::ptrdiff_t n = axisSize / 2;
  const std::ptrdiff_t start = n / 2 + g.excitationCentre;
  const std::ptrdiff_t samples =
      std::min<std::ptrdiff_t>(n, static_cast<std::ptrdiff_t>(g.orgExcitation.size()));
  const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, -start);
  const std::ptrdiff_t last = std::min(samples, axisSize - start);  // one past
  if (last <= first) return;
  // The axis index is summed first: with a short delay start is negative, and the axis
  // pointer must never be moved before its array, even for a moment.
  const auto axisFirst = static_cast<std::size_t>(start + first);
  Plot(main, g.xValues.data() + axisFirst, g.orgExcitation.data() + first,
       static_cast<std::size_t>(last - first), VAL_THIN_LINE, VAL_DASH_DOT_DOT, kExcitationColour,
       "Excitation");
}

// With the detector on, the pixel's ideal histogram (no noise applies) and the mean of a few
// pixels the detector records of it, measured as Create Stack measures them; the pulses used
// and the count rate go to the detector panel. Returns the recorded events per pulse, or
// nothing when the detector cannot record the settings (the panel says why).
std::optional<double> PlotDetector(int main, const UiState& s, int shown,
                                   std::span<const double> axis) {
  const Generator& g = s.gen;
  const TransientParams& r = g.transArray[static_cast<std::size_t>(shown)];
  const std::string problem = DetectorAxisProblem(r);
  std::optional<double> rate;
  double pulses = 0.0;
  if (problem.empty()) {
    DetectorSpec spec = s.detector;
    if (spec.pulses == 0.0) {
      double photonsPerPulse = 0.0;
      int form = 0;
      GetCtrlVal(main, PANEL_PHOTONS_PER_PULSE, &photonsPerPulse);
      GetCtrlVal(main, PANEL_IMAGE_FORM, &form);
      ImageSettings small = s.image;
      small.imageSize = std::min(small.imageSize, kPreviewSide);
      static constexpr int kRegions[6] = {0, 1, 2, 3, 4, 5};
      spec.pulses = DetectorDefaultPulses(g, small, form, kRegions, photonsPerPulse);
    }
    int seed = kDefaultPoissonSeed;
    GetCtrlVal(main, PANEL_SEED, &seed);
    DetectorPreview preview;
    // A cascade regenerates the pages one by one: until the last, a record may not yet fit
    // the axis, and the preview waits for it.
    if (spec.pulses >= 1.0 &&
        PreviewDetector(g, shown, spec, static_cast<std::uint32_t>(seed), preview) == Status::kOk) {
      PlotWindowCurve(main, axis, preview.ideal, VAL_THIN_LINE, VAL_DASH, kRepeatedColour, "Ideal");
      PlotWindowCurve(main, axis, preview.recorded, VAL_FAT_LINE, VAL_SOLID, kRecordedColour,
                      "Recorded");
      pulses = spec.pulses;
      rate = preview.rateFraction;
    }
  }
  ShowDetectorFigures(pulses, rate ? 100.0 * *rate : 0.0,
                      problem.empty() ? std::string() : "The detector " + problem + ".");
  return rate;
}

}  // namespace

void updateUIGraph(int panel) {
  createNewUITransient(panel);
  const int row = RecordOfPage(panel);
  if (row < 0) return;
  UiState& s = State();
  const Generator& g = s.gen;
  if (g.transArray[static_cast<std::size_t>(row)].nSamples <= 0) return;

  const int main = s.mainPanel;
  DeleteGraphPlot(main, PANEL_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
  SetAxisScalingMode(main, PANEL_GRAPH, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0.0, 1.0);

  const bool showRaw = ToggleOn(main, PANEL_SHOW_RAW);
  const bool showRepeated = ToggleOn(main, PANEL_SHOW_REPEATED);
  const bool showExcitation = ToggleOn(main, PANEL_SHOW_EXCITATION);
  const bool showConvolved = ToggleOn(main, PANEL_SHOW_CONVOLVED);

  int active = 0;
  EasyTab_GetAttribute(main, s.tabControl, ATTR_TAB_FRONT_PAGE, &active);
  int shown = RecordOfPage(active);
  if (shown < 0) shown = row;
  const TransientParams& r = g.transArray[static_cast<std::size_t>(shown)];
  const std::span<const double> axis = g.xValuesOffset();

  if (showConvolved) {
    PlotWindowCurve(main, axis, r.convolvedSignalOffset(), VAL_FAT_LINE, VAL_DASH, kConvolvedColour,
                    "Convolved");
  }
  // The detector's counts replace the noise: its ideal and recorded curves stand for the
  // noisy steady state.
  std::optional<double> detectorRate;
  if (s.detectorOn) {
    detectorRate = PlotDetector(main, s, shown, axis);
  } else if (showRepeated) {
    PlotWindowCurve(main, axis, r.repeatedSignalOffset(), VAL_FAT_LINE, VAL_DASH, kRepeatedColour,
                    "Repeated");
  }
  if (showExcitation) PlotExcitation(main, g);
  if (showRaw)
    PlotWindowCurve(main, axis, r.rawSignalOffset(), VAL_THIN_LINE, VAL_DASH, kRawColour, "Raw");

  // The x axis ends at the time of the last bin of the page just generated. A single bin
  // has no later time than 0: the axis then spans the window that bin covers.
  if (!axis.empty()) {
    const double end =
        axis.size() > 1
            ? axis.back()
            : static_cast<double>(g.transArray[static_cast<std::size_t>(row)].timeWindow);
    SetAxisScalingMode(main, PANEL_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, end);
  }

  int mode = 0;
  double yMin = 0.0;
  double yMax = 0.0;
  if (ToggleOn(main, PANEL_LINEAR_SCALE)) {
    SetCtrlAttribute(main, PANEL_GRAPH, ATTR_YMAP_MODE, VAL_LINEAR);
    GetAxisScalingMode(main, PANEL_GRAPH, VAL_LEFT_YAXIS, &mode, &yMin, &yMax);
    SetAxisScalingMode(main, PANEL_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, yMax);
  } else {
    SetCtrlAttribute(main, PANEL_GRAPH, ATTR_YMAP_MODE, VAL_LOG);
    GetAxisScalingMode(main, PANEL_GRAPH, VAL_LEFT_YAXIS, &mode, &yMin, &yMax);
    SetAxisScalingMode(main, PANEL_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL,
                       LogFloor(r, showConvolved, showRepeated), yMax);
  }

  const double total = TotalCounts(r.repeatedSignalOffset());
  SetCtrlVal(main, PANEL_TOTAL_COUNTS, total);
  SetCtrlVal(main, PANEL_EXPECTED_COUNTS, ExpectedWindowCounts(s.gen, r));
  double photonsPerPulse = 0.0;
  GetCtrlVal(main, PANEL_PHOTONS_PER_PULSE, &photonsPerPulse);
  SetCtrlAttribute(
      main, PANEL_WARNINGS, ATTR_LABEL_TEXT,
      PhysicsWarnings(r, photonsPerPulse, detectorRate ? &*detectorRate : nullptr).c_str());
  // The control's range keeps photons per pulse above 0.
  SetCtrlVal(main, PANEL_COLLECTION_TIME,
             CollectionTimeSeconds(r.repPeriod, photonsPerPulse, total, s.image.imageSize));
}

int graphLogSwitched(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_COMMIT) {
    int active = 0;
    EasyTab_GetAttribute(State().mainPanel, State().tabControl, ATTR_TAB_FRONT_PAGE, &active);
    updateUIGraph(active);
  } else if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
  }
  return 0;
}

}  // namespace morvane
