// Repainting the signal graph after a committed change: four curves of N points (two thick,
// two thin, as the program plots them) into the graph's own buffer, the drawing work a
// change costs before the window system shows it. Runs on Qt's offscreen platform.
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/mvgraph.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_graph_repaint";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

void ReplotFourCurves(benchmark::State& state) {
  App();
  const int n = static_cast<int>(state.range(0));
  morvane::qt::MvGraph graph;
  graph.resize(880, 380);
  graph.show();
  std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    x[static_cast<std::size_t>(i)] = 10.0 * i / n;
    // A decay with Poisson-like wiggles: adaptive sampling has real work to do.
    y[static_cast<std::size_t>(i)] =
        15.0 + 1000.0 * std::exp(-x[static_cast<std::size_t>(i)] / 2.5) + 30.0 * std::sin(i * 1.7);
  }
  const int styles[4][3] = {{morvane::VAL_FAT_LINE, morvane::VAL_DASH, 0xFF0000},
                            {morvane::VAL_FAT_LINE, morvane::VAL_DASH, 0xFFFFFF},
                            {morvane::VAL_THIN_LINE, morvane::VAL_DASH_DOT_DOT, 0xFFFF00},
                            {morvane::VAL_THIN_LINE, morvane::VAL_DASH, 0x40C0FF}};
  for (auto _ : state) {
    graph.deleteAllPlots();
    for (const auto& s : styles) graph.addPlot(x.data(), y.data(), n, s[0], s[1], s[2]);
    graph.plot()->replot(QCustomPlot::rpImmediateRefresh);
  }
}
BENCHMARK(ReplotFourCurves)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
