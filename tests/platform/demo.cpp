// A small program on the platform layer's test resource: a panel with its
// controls, a tab control with three pages, a graph of four curves in the
// signal graph's styles and a canvas preview. It shows what the Qt backend
// draws. With --screenshot FILE it saves the window once shown and quits;
// with --log the graph starts on the logarithmic scale.
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/qt_backend.h"
#include "test_panels_ids.h"

namespace {

int mainPanel = 0;

// A decay of 2 ns with background over a 10 ns window, in the four curves of
// the signal graph: convolved, repeated, excitation, raw.
void drawCurves() {
  using namespace morvane;
  int bins = 256;
  // The bin count comes from the count control; if the read fails, 256 stays.
  GetCtrlVal(mainPanel, MAIN_COUNT, &bins);
  // At least two bins are needed: with one bin t.back() would be 0 and the manual x range set
  // below would run from 0 to 0.
  bins = std::max(bins, 2);
  std::vector<double> t(static_cast<std::size_t>(bins)), raw(t.size()), conv(t.size()),
      rep(t.size()), exc(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    // The bins cover [0, 10) ns. With 256 bins, bin 128 lies at 5.0 and the last at 10*255/256,
    // about 9.96, so the window never reaches 10 itself.
    t[i] = 10.0 * static_cast<double>(i) / bins;
    // This is a logistic step centred at 2.1 ns with a width of 0.08 ns. It goes from about 0 to 1
    // and gives the convolved curve its rounded rise.
    const double rise = 1.0 / (1.0 + std::exp(-(t[i] - 2.1) / 0.08));
    // The raw decay is zero before 2 ns, then starts at 1000 with a 2 ns constant. At t = 4 it is
    // 1000/e, about 368.
    raw[i] = t[i] < 2.0 ? 0.0 : 1000.0 * std::exp(-(t[i] - 2.0) / 2.0);
    // A background of 15 plus the decay from 2.1 ns. The max keeps the exponent at zero before
    // 2.1, so there the step alone shapes the curve.
    conv[i] = 15.0 + 1000.0 * rise * std::exp(-std::max(0.0, t[i] - 2.1) / 2.0);
    // The repeated curve is conv plus a second term: the same 2 ns exponential taken at t + 12.19
    // instead of t.
    rep[i] = conv[i] + 1000.0 * std::exp(-(t[i] + 12.19 - 2.1) / 2.0);
    // A Gaussian pulse at 2 ns, 0.09 ns wide. Its height of 1015 equals conv's background plus its
    // amplitude.
    exc[i] = 1015.0 * std::exp(-std::pow((t[i] - 2.0) / 0.09, 2.0));
  }
  // The old plots are deleted first, so each redraw replaces the four curves instead of stacking
  // new ones on top.
  DeleteGraphPlot(mainPanel, MAIN_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
  // Autoscale lets the new plots set the y range. That range is read back below to keep its top.
  SetAxisScalingMode(mainPanel, MAIN_GRAPH, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0.0, 1.0);
  // The curves in plot order. The members are references to the local vectors, which live until
  // the function returns.
  const struct {
    const std::vector<double>& y;
    int plotStyle, lineStyle, color;
  } curves[] = {{conv, VAL_FAT_LINE, VAL_DASH, 0xFF0000},
                {rep, VAL_FAT_LINE, VAL_DASH, 0xFFFFFF},
                {exc, VAL_THIN_LINE, VAL_DASH_DOT_DOT, 0xFFFF00},
                {raw, VAL_THIN_LINE, VAL_DASH, 0x000000}};
  for (const auto& c : curves) {
    PlotXY(mainPanel, MAIN_GRAPH, t.data(), c.y.data(), bins, VAL_DOUBLE, VAL_DOUBLE, c.plotStyle,
           VAL_NO_POINT, c.lineStyle, 1, c.color);
  }
  // The x axis is fixed to run from 0 to the time of the last bin.
  SetAxisScalingMode(mainPanel, MAIN_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, t.back());
  int linear = 1;
  GetCtrlVal(mainPanel, MAIN_LINEAR, &linear);
  // The linear control reads 1 for the linear map. Any other value selects the logarithmic map.
  SetCtrlAttribute(mainPanel, MAIN_GRAPH, ATTR_YMAP_MODE, linear == 1 ? VAL_LINEAR : VAL_LOG);
  int mode = 0;
  double min = 0.0, max = 0.0;
  // The autoscaled range is read back here so that its maximum becomes the top of the manual range
  // set next.
  GetAxisScalingMode(mainPanel, MAIN_GRAPH, VAL_LEFT_YAXIS, &mode, &min, &max);
  // The bottom of the axis is 0 on the linear map and 10 on the log map, where zero cannot be
  // shown.
  SetAxisScalingMode(mainPanel, MAIN_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, linear == 1 ? 0.0 : 10.0,
                     max);
}

// Three horizontal stripes in preview colours.
void drawPreview() {
  using namespace morvane;
  const int colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  // The canvas is cleared with the default pen rather than with a colour left from a previous
  // stripe.
  CanvasDefaultPen(mainPanel, MAIN_CANVAS);
  CanvasClear(mainPanel, MAIN_CANVAS, VAL_ENTIRE_OBJECT);
  for (int i = 0; i < 3; ++i) {
    SetCtrlAttribute(mainPanel, MAIN_CANVAS, ATTR_PEN_COLOR, colours[i]);
    // Stripe i starts at 33*i, so the three stripes cover 0 to 98 side by side without overlap.
    CanvasDrawRect(mainPanel, MAIN_CANVAS, MakeRect(i * 33, 0, 33, 100),
                   VAL_DRAW_FRAME_AND_INTERIOR);
  }
  // The default pen is restored, so later drawing on the canvas does not inherit the last stripe's
  // colour.
  CanvasDefaultPen(mainPanel, MAIN_CANVAS);
}

// A right click on any control shows help. A commit on Go shows a message. Any other commit on the
// panel, such as a new count or a new scale, redraws the curves.
int onMain(int, int control, int event, void*, int, int) {
  using namespace morvane;
  if (event == EVENT_RIGHT_CLICK) {
    MessagePopup("Help", "A right click shows help and changes nothing.");
  } else if (event == EVENT_COMMIT && control == MAIN_GO) {
    MessagePopup("Go", "The command button was pressed.");
  } else if (event == EVENT_COMMIT) {
    drawCurves();
  }
  return 0;
}

int onQuit(int, int, int event, void*, int, int) {
  if (event == morvane::EVENT_COMMIT) morvane::QuitUserInterface(0);
  return 0;
}

// This callback is registered under the page, tab and popup names. It accepts every event and does
// nothing.
int onIgnore(int, int, int, void*, int, int) {
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvane;
  const char* screenshot = nullptr;
  bool log = false;
  for (int i = 1; i < argc; ++i) {
    // The argument after --screenshot names the file. If --screenshot comes last, it is ignored.
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) screenshot = argv[i + 1];
    if (std::strcmp(argv[i], "--log") == 0) log = true;
  }
  qt::InstallQtBackend();
  RegisterCallback("onMain", &onMain);
  RegisterCallback("onQuit", &onQuit);
  for (const char* name : {"onPage", "onTabs", "onPop"}) RegisterCallback(name, &onIgnore);
  // InitCVIRTE returns 0 on failure, and then the program exits with -1.
  if (InitCVIRTE(0, argv, 0) == 0) return -1;
  const char* resource = MORVANE_DEMO_RESOURCE;
  mainPanel = LoadPanel(0, resource, MAIN);
  if (mainPanel < 0) return -1;
  SetPanelAttribute(mainPanel, ATTR_TITLE, "Platform demo  (version 1.11.1.0)");
  // The tab control is converted before pages are loaded into it, because EasyTab_LoadPanels adds
  // pages to the converted control.
  EasyTab_ConvertFromCanvas(mainPanel, MAIN_TABS);
  for (const char* label : {"Background", "Outer", "Nucleus"}) {
    int page = 0;
    // Each pass loads a fresh copy of the PAGE panel as a new tab and labels that tab.
    EasyTab_LoadPanels(mainPanel, MAIN_TABS, 1, resource, PAGE, &page);
    EasyTab_SetTabAttribute(mainPanel, MAIN_TABS, page, ATTR_TAB_LABEL_TEXT, label);
  }
  SetCtrlVal(mainPanel, MAIN_FORM, 3);
  // With --log the linear control is cleared, so the first drawCurves already uses the log map.
  SetCtrlVal(mainPanel, MAIN_LINEAR, log ? 0 : 1);
  drawCurves();
  drawPreview();
  DisplayPanel(mainPanel);
  if (screenshot != nullptr) {
    // The timer fires 500 ms into the event loop, after the panel has been displayed. It grabs the
    // panel's widget into the named file and then ends the loop with 0.
    QTimer::singleShot(500, [screenshot] {
      qt::PanelWidget(mainPanel)->grab().save(QString::fromUtf8(screenshot));
      QuitUserInterface(0);
    });
  }
  // The loop returns what QuitUserInterface was given: 0 from Quit or from the screenshot.
  const int rc = RunUserInterface();
  DiscardPanel(mainPanel);
  return rc;
}
