// A long seeded random run of the desktop program through its real widgets: numbers typed
// into every numeric box (inside, at and beyond the bounds, and text that is no number),
// ring and toggle changes, tab switches, image forms, the cell and stripes panels, Restore
// Defaults, stack and excitation saves with small sizes (cancelled, new and overwritten
// files, by button or by shortcut, some while a number is still being typed) and right
// clicks. After every action the program must still hold together: finite curves on the
// graph, every record inside its controls' ranges, tabs named after the form and no file in
// the target folder but the ones saved. Every stack saved tells the truth: its history holds
// what the boxes show, and the history alone makes the same samples again.
//
// MORVANE_RANDOM_SEED and MORVANE_RANDOM_ACTIONS repeat a failing run or make a longer one;
// a failure names the seed and the action, MORVANE_RANDOM_VERBOSE lists the actions.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/like_file.h"
#include "gui_fixture.h"
#include "ics_read_back.h"
#include "platform/backend.h"
#include "platform/qt/mvgraph.h"
#include "platform/qt/qt_backend.h"
#include "qcustomplot.h"
#include "ui/morvane_ui.h"

namespace morvane::testing {
namespace {

constexpr int kMaxControlId = 60;

unsigned EnvNumber(const char* name, unsigned fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? static_cast<unsigned>(std::strtoul(text, nullptr, 10))
                                          : fallback;
}

class RandomRun : public MorvaneGui {
 protected:
  template <typename T>
  std::vector<std::pair<int, T*>> controls(int panel) const {
    std::vector<std::pair<int, T*>> found;
    for (int id = 1; id <= kMaxControlId; ++id) {
      if (auto* w = qobject_cast<T*>(qt::ControlWidget(panel, id))) found.emplace_back(id, w);
    }
    return found;
  }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  double uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng_);
  }

  // The text a user might type into a box with the range lo..hi.
  QString someText(double lo, double hi, bool integer) {
    switch (pick(8)) {
      case 0:
        return QString::number(lo, 'g', 17);
      case 1:
        return QString::number(hi, 'g', 17);
      case 2:
        return QString::number(hi + 1.0 + std::abs(hi), 'g', 17);
      case 3:
        return QString::number(lo - 1.0 - std::abs(lo), 'g', 17);
      case 4: {
        const char* const junk[] = {"", "abc", "-", "1e999", "nan", "1,5", " ", "0x10"};
        return junk[pick(8)];
      }
      default: {
        // Mostly small values: large ones make every redraw slow.
        const double top = std::min(hi, lo + std::max(1.0, (hi - lo) / 50.0));
        const double v = uniform(lo, top);
        return integer ? QString::number(std::llround(v)) : QString::number(v, 'g', 6);
      }
    }
  }

  // Types into some box, with Enter or (pending) without; `sizes` allows the image size.
  std::string typeSomewhere(bool pending = false, bool sizes = true) {
    const int panel = pick(2) == 0 ? main() : activePage();
    std::vector<std::pair<int, QAbstractSpinBox*>> boxes;
    for (auto [id, box] : controls<QAbstractSpinBox>(panel)) {
      if (!sizes && panel == main() && id == PANEL_IMAGE_SIZE) continue;
      if (box->isEnabled() && !box->isReadOnly() && box->isVisible()) boxes.emplace_back(id, box);
    }
    if (boxes.empty()) return "nothing to type into";
    auto [id, box] = boxes[static_cast<std::size_t>(pick(static_cast<int>(boxes.size())))];
    QString text;
    if (auto* d = qobject_cast<QDoubleSpinBox*>(box)) {
      text = someText(d->minimum(), d->maximum(), false);
    } else if (auto* s = qobject_cast<QSpinBox*>(box)) {
      text = someText(s->minimum(), s->maximum(), true);
    }
    if (pending) {
      typeWithoutEnter(panel, id, text);
    } else {
      type(panel, id, text);
    }
    return std::string(pending ? "type (no Enter) '" : "type '") + text.toStdString() + "' into " +
           std::to_string(id) + " of panel " + std::to_string(panel);
  }

  std::string chooseSomething() {
    const int panel = pick(2) == 0 ? main() : activePage();
    std::vector<std::pair<int, QComboBox*>> rings;
    for (auto [id, ring] : controls<QComboBox>(panel)) {
      // "from file…" asks for a response file, which the pulse tests give.
      if (panel == main() && id == PANEL_PULSE) continue;
      if (ring->isEnabled() && ring->isVisible()) rings.emplace_back(id, ring);
    }
    if (rings.empty()) return "no ring";
    auto [id, ring] = rings[static_cast<std::size_t>(pick(static_cast<int>(rings.size())))];
    const int v = ring->property("ringFirstValue").toInt() + pick(ring->count());
    choose(panel, id, v);
    return "choose " + std::to_string(v) + " on " + std::to_string(id) + " of panel " +
           std::to_string(panel);
  }

  std::string toggleSomething() {
    const int panel = pick(2) == 0 ? main() : activePage();
    std::vector<int> toggles;
    for (auto [id, button] : controls<QAbstractButton>(panel)) {
      // The truth maps would add files of their own naming to the folder.
      if (panel == main() && id == PANEL_SAVE_TRUTH) continue;
      if (button->isCheckable() && button->isEnabled() && button->isVisible())
        toggles.push_back(id);
    }
    if (toggles.empty()) return "no toggle";
    const int id = toggles[static_cast<std::size_t>(pick(static_cast<int>(toggles.size())))];
    click(panel, id);
    return "toggle " + std::to_string(id) + " of panel " + std::to_string(panel);
  }

  // Small sizes first, so a save takes milliseconds; then one of the answers a user gives.
  std::string save(int command) {
    type(main(), PANEL_IMAGE_SIZE, 1 + pick(6));
    type(main(), PANEL_TIME_BINS, 4 + pick(29));
    std::string answer;
    switch (pick(3)) {
      case 0:
        responder_->queueFileCancel();
        answer = "cancel";
        break;
      case 1: {
        const std::string file = dir_.filePath(QString("f%1.ics").arg(files_++)).toStdString();
        responder_->queueFile(file);
        responder_->queueButton(1 + pick(3));
        saved_.insert(file);
        answer = "save " + file;
        break;
      }
      default: {
        if (saved_.empty()) return "no file to overwrite";
        auto it = saved_.begin();
        std::advance(it, pick(static_cast<int>(saved_.size())));
        responder_->queueFile(*it);
        responder_->queueButton(1 + pick(3));
        answer = "overwrite " + *it;
      }
    }
    // Some commands come while a number is still being typed (never the image size: the
    // stack would grow too large for a quick run), some by their shortcut.
    std::string how;
    if (pick(2) == 0) how = ", after " + typeSomewhere(true, false);
    if (pick(2) == 0) {
      shortcut(main(), command);
      how += ", by shortcut";
    } else {
      click(main(), command);
    }
    std::string told;
    if (!atCommand_.empty()) told = "at the command: " + atCommand_;
    atCommand_.clear();
    if (told.empty() && command == PANEL_CREATE_STACK && answer.rfind("cancel", 0) != 0) {
      const std::string file = answer.substr(answer.find(' ') + 1);
      told = untruth(file);
    }
    const std::string what =
        std::string(command == PANEL_CREATE_STACK ? "stack: " : "excitation: ") + answer + how;
    if (!told.empty()) ADD_FAILURE() << what << ": " << told;
    return what;
  }

  // The number a box shows (its text, which may hold a number still being typed) and half its
  // last shown digit; NaN when the text holds no number.
  std::pair<double, double> shown(int panel, int control) const {
    QWidget* w = qt::ControlWidget(panel, control);
    bool ok = false;
    if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) {
      const double v = QLocale::c().toDouble(d->cleanText(), &ok);
      return {ok ? v : std::nan(""), 0.5 * std::pow(10.0, -d->decimals())};
    }
    if (auto* i = qobject_cast<QSpinBox*>(w)) {
      const double v = QLocale::c().toDouble(i->cleanText(), &ok);
      return {ok ? v : std::nan(""), 0.0};
    }
    return {std::nan(""), 0.0};
  }

  // How parameters (of `regions` records, the image size) differ from what the boxes show;
  // "" when they do not.
  std::string unlikeTheBoxes(const TransientParams* records, int regions, int imageSize) const {
    std::ostringstream out;
    const auto check = [&](const std::string& what, double held, int panel, int control) {
      const auto [v, half] = shown(panel, control);
      if (!(std::abs(held - v) <= half + 1e-9 * std::abs(held)))
        out << what << " " << held << " but the box shows " << v << "; ";
    };
    check("image size", imageSize, main(), PANEL_IMAGE_SIZE);
    const std::pair<const char*, int> shared[] = {
        {"bins", PANEL_TIME_BINS},        {"window", PANEL_TIME_WINDOW},
        {"pulse width", PANEL_EXC_FWHM},  {"delay", PANEL_EXC_DELAY},
        {"rep period", PANEL_REP_PERIOD}, {"noise factor", PANEL_NOISE_FACTOR}};
    for (int k = 0; k < regions; ++k) {
      const TransientParams& r = records[k];
      const std::string region = "region " + std::to_string(k + 1) + " ";
      const double held[] = {static_cast<double>(r.nSamples),
                             r.timeWindow,
                             r.excitationFWHM,
                             r.delay,
                             r.repPeriod,
                             r.noiseVal};
      for (std::size_t i = 0; i < std::size(shared); ++i)
        check(region + shared[i].first, held[i], main(), shared[i].second);
      const int p = page(k);
      if (r.exponOrder != intValue(p, TAB_EXP_FORM)) out << region << "order; ";
      for (int c = 1; c <= r.exponOrder; ++c) {
        check(region + "a" + std::to_string(c), r.amplitude(c), p, TAB_AMPLITUDE[c - 1]);
        check(region + "tau" + std::to_string(c), r.lifetime(c), p, TAB_LIFETIME[c - 1]);
      }
    }
    return out.str();
  }

  // At the moment a command's callback starts, the records hold what the boxes show: a number
  // still being typed has been committed.
  static int AtCommand(int panel, int control, int event, void* data, int e1, int e2) {
    if (event == EVENT_COMMIT && current_ != nullptr) {
      const std::vector<int> inUse = current_->recordsInUse();
      current_->atCommand_ = current_->unlikeTheBoxes(
          State().gen.transArray.data(), static_cast<int>(inUse.size()), State().image.imageSize);
    }
    return control == PANEL_CREATE_STACK ? saveImageStack(panel, control, event, data, e1, e2)
                                         : saveImageExcitation(panel, control, event, data, e1, e2);
  }
  static inline RandomRun* current_ = nullptr;
  std::string atCommand_;

  // How a saved stack disagrees with the boxes or with its own samples; "" when it does not.
  std::string untruth(const std::string& file) {
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");  // libics reads numbers in the C locale
    test::IcsContents saved;
    const int read = test::ReadIcs(file, &saved);
    std::setlocale(LC_ALL, locale.c_str());
    if (read != 0) return "cannot read it back";
    cli::LikeSettings like;
    if (cli::Problem p = cli::ParseLikeHistory(saved.history, like)) return "history: " + *p;

    // What the file says against what the boxes show.
    std::ostringstream out;
    out << unlikeTheBoxes(like.records.data(), like.regions, like.image.imageSize);

    // The history alone makes the same samples.
    const std::string again = rebuilt_.filePath("again.ics").toStdString();
    const char* argv[] = {"morvane-cli", "stack",       "--like", file.c_str(),
                          "--output",    again.c_str(), "--quiet"};
    std::ostringstream cliOut, cliErr;
    Backend& windows = CurrentBackend();
    const int status = cli::RunCli(7, argv, cliOut, cliErr);
    UseBackend(&windows);  // the command line works without windows
    if (status != 0) return out.str() + "--like: " + cliErr.str();
    test::IcsContents remade;
    std::setlocale(LC_ALL, "C");
    const int readAgain = test::ReadIcs(again, &remade);
    std::setlocale(LC_ALL, locale.c_str());
    if (readAgain != 0 || remade.dims != saved.dims || remade.data != saved.data)
      out << "the history makes other samples than the file holds; ";
    return out.str();
  }

  std::string setUpPanel() {
    if (pick(2) == 0) {
      choose(main(), PANEL_IMAGE_FORM, 3);
      click(main(), PANEL_CELL_SETUP);
      const int cell = State().cellPanel;
      for (int id : {CELL_OC_START_X, CELL_OC_END_Y, CELL_N_START_Y, CELL_N_END_X}) {
        if (pick(2) == 0) type(cell, id, someText(0, 100, true));
      }
      click(cell, CELL_DONE);
      return "cell panel";
    }
    choose(main(), PANEL_IMAGE_FORM, 6);
    click(main(), PANEL_STRIPES_SETUP);
    const int striped = State().stripedPanel;
    type(striped, STRIPES_COUNT, someText(1, 6, true));
    if (pick(2) == 0) click(striped, STRIPES_HORIZONTAL);
    click(striped, STRIPES_DONE);
    return "stripes panel";
  }

  std::string act() {
    // A user's click activates the window it lands in: after a popup the main window is
    // active again, so a click that takes the focus from a box tells the box.
    QWidget* window = qt::PanelWidget(main());
    if (!window->isActiveWindow()) {
      window->activateWindow();
      if (!QTest::qWaitForWindowActive(window)) return "the main window cannot be activated";
    }
    const int roll = pick(100);
    if (roll < 45) return typeSomewhere(pick(5) == 0);
    if (roll < 60) return chooseSomething();
    if (roll < 75) return toggleSomething();
    if (roll < 85) {
      const int k = pick(static_cast<int>(tabLabels().size()));
      selectTab(k);
      return "tab " + std::to_string(k);
    }
    if (roll < 88) {
      click(main(), PANEL_RESTORE_DEFAULTS);
      return "restore defaults";
    }
    if (roll < 91) return save(PANEL_CREATE_STACK);
    if (roll < 93) return save(PANEL_CREATE_EXCITATION);
    if (roll < 95) return setUpPanel();
    const int panel = pick(2) == 0 ? main() : activePage();
    const int id = 1 + pick(kMaxControlId);
    if (qt::ControlWidget(panel, id) == nullptr) return "right click on nothing";
    rightClick(panel, id);
    return "right click " + std::to_string(id) + " of panel " + std::to_string(panel);
  }

  // What must hold after every action; the first fault found, or "".
  std::string fault() const {
    auto* graph = dynamic_cast<qt::MvGraph*>(qt::ControlWidget(main(), PANEL_GRAPH));
    if (graph == nullptr) return "no graph";
    // On a logarithmic axis the graph leaves a gap (not a number) for every count of 0.
    const bool logarithmic = intValue(main(), PANEL_LINEAR_SCALE) == 0;
    for (int i = 0; i < graph->plot()->graphCount(); ++i) {
      for (const auto& point : *graph->plot()->graph(i)->data()) {
        const bool gap = logarithmic && std::isnan(point.value);
        if (!std::isfinite(point.key) || (!std::isfinite(point.value) && !gap)) {
          return "curve " + std::to_string(i) + " is not finite";
        }
      }
    }
    const auto allFinite = [](const std::vector<double>& v) {
      return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
    };
    if (!allFinite(State().gen.orgExcitation)) return "the pulse is not finite";
    for (int k : recordsInUse()) {
      const TransientParams& r = record(k);
      if (!allFinite(r.rawSignal) || !allFinite(r.convolvedSignal) ||
          !allFinite(r.repeatedSignal)) {
        return "a curve of record " + std::to_string(k) + " is not finite";
      }
    }
    // Every record in use holds values its page's boxes can show.
    const auto inside = [](int panel, int id, double v) {
      auto* d = qobject_cast<QDoubleSpinBox*>(qt::ControlWidget(panel, id));
      if (d != nullptr) return v >= d->minimum() && v <= d->maximum();
      auto* s = qobject_cast<QSpinBox*>(qt::ControlWidget(panel, id));
      return s != nullptr && v >= s->minimum() && v <= s->maximum();
    };
    for (int k : recordsInUse()) {
      const TransientParams& r = record(k);
      const int p = page(k);
      for (int c = 1; c <= r.exponOrder; ++c) {
        const bool amplitudeOk = inside(p, TAB_AMPLITUDE[c - 1], r.amplitude(c));
        if (!amplitudeOk || !inside(p, TAB_LIFETIME[c - 1], r.lifetime(c))) {
          return "record " + std::to_string(k) + " component " + std::to_string(c) +
                 " outside its controls: a " + std::to_string(r.amplitude(c)) + ", tau " +
                 std::to_string(r.lifetime(c));
        }
      }
      const std::pair<const char*, bool> shared[] = {
          {"bins", inside(main(), PANEL_TIME_BINS, r.nSamples)},
          {"window", inside(main(), PANEL_TIME_WINDOW, r.timeWindow)},
          {"background", inside(main(), PANEL_BACKGROUND, r.background)},
          {"pulse width", inside(main(), PANEL_EXC_FWHM, r.excitationFWHM)},
          {"noise factor", inside(main(), PANEL_NOISE_FACTOR, r.noiseVal)}};
      for (const auto& [name, ok] : shared) {
        if (!ok) return "record " + std::to_string(k) + " holds a " + name + " outside its control";
      }
    }
    // The tabs are named after the form.
    const std::vector<std::string> labels = tabLabels();
    std::vector<std::string> expected;
    switch (intValue(main(), PANEL_IMAGE_FORM)) {
      case 1:
        expected = {"Plain Image"};
        break;
      case 2:
        expected = {"Gradient Image"};
        break;
      case 3:
        expected = {"Background", "Outer", "Nucleus"};
        break;
      case 4:
        expected = {"Gradient Noise Image"};
        break;
      case 5:
        expected = {"Gradient A1/Tau1 Image"};
        break;
      default:
        for (std::size_t k = 1; k <= labels.size(); ++k) {
          expected.push_back("Stripe " + std::to_string(k));
        }
        if (labels.empty() || labels.size() > 6)
          return "striped form with " + std::to_string(labels.size()) + " tabs";
    }
    if (labels != expected) return "tabs not named after the form";
    // Each setup button is available under its own form only.
    const int form = intValue(main(), PANEL_IMAGE_FORM);
    if (dimmed(main(), PANEL_CELL_SETUP) != (form != 3)) return "cell setup dimming not the form's";
    if (dimmed(main(), PANEL_STRIPES_SETUP) != (form != 6))
      return "stripes setup dimming not the form's";
    if (recordsInUse().size() != labels.size()) return "records in use do not match the tabs";
    // Nothing in the folder but the files saved: no temporary left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path().toStdString())) {
      if (saved_.count(entry.path().string()) == 0) {
        return "unexpected file " + entry.path().string();
      }
    }
    return "";
  }

  QTemporaryDir dir_;
  QTemporaryDir rebuilt_;  // the stacks --like makes, apart from the saved ones
  std::mt19937 rng_;
  std::set<std::string> saved_;
  int files_ = 0;
};

TEST_F(RandomRun, ManyUserActionsKeepTheProgramWhole) {
  const unsigned seed = EnvNumber("MORVANE_RANDOM_SEED", 20261215u);
  const unsigned actions = EnvNumber("MORVANE_RANDOM_ACTIONS", 10000u);
  // MORVANE_RANDOM_VERBOSE lists every action, to follow a failing run up to its fault.
  const bool verbose = std::getenv("MORVANE_RANDOM_VERBOSE") != nullptr;
  rng_.seed(seed);
  ASSERT_TRUE(dir_.isValid());
  current_ = this;
  for (int command : {PANEL_CREATE_STACK, PANEL_CREATE_EXCITATION})
    ASSERT_EQ(InstallCtrlCallback(main(), command, &RandomRun::AtCommand, nullptr), 0);
  std::string last;
  for (unsigned i = 0; i < actions; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    last = act();
    if (verbose) std::fprintf(stderr, "%u: %s\n", i, last.c_str());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (seconds > 1.0)
      std::fprintf(stderr, "action %u took %.1f s: %s\n", i, seconds, last.c_str());
    const std::string problem = fault();
    if (!problem.empty() || HasFailure()) {
      FAIL() << "MORVANE_RANDOM_SEED=" << seed << ", action " << i << " (" << last
             << "): " << problem;
    }
  }
}

}  // namespace
}  // namespace morvane::testing
