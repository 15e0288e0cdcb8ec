// The phasor window after Create Stack: a single lifetime on the semicircle at its truth, the
// readout, the harmonics, selections between the plot and the reel, Save as PNG.

#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui_fixture.h"
#include "phasor/phasor_plot.h"
#include "ui/phasor_view.h"
#include "ui/phasor_window.h"
#include "ui/reel.h"
#include "ui/reel_window.h"

namespace morvane::testing {
namespace {

class MorvanePhasor : public MorvaneGui {
 protected:
  void SetUp() override {
    MorvaneGui::SetUp();
    ASSERT_TRUE(dir_.isValid());
    // One lifetime, no noise or background, a window of one period.
    type(main(), PANEL_IMAGE_SIZE, 8);
    type(main(), PANEL_TIME_BINS, 256);
    type(main(), PANEL_TIME_WINDOW, 12.5);
    type(main(), PANEL_REP_PERIOD, 12.5);
    type(main(), PANEL_NOISE_FACTOR, 0.0);
    type(main(), PANEL_BACKGROUND, 0.0);
    type(page(0), TAB_TAU1, 2.5);
    click(main(), PANEL_SHOW_REEL);
    responder_->queueFileCancel();
    click(main(), PANEL_CREATE_STACK);
  }
  QTemporaryDir dir_;
};

TEST_F(MorvanePhasor, SingleLifetimeLiesOnTheSemicircleAtItsTruth) {
  auto* w = dynamic_cast<PhasorWidget*>(PhasorWindow());
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle().toStdString(), "Phasor  (8 x 8 px, calibrated by the pulse)");
  for (int h : {1, 2}) {
    w->setHarmonic(h);
    ASSERT_EQ(w->harmonic(), h);
    const PhasorContents& c = w->contents();
    ASSERT_EQ(c.maps.g.size(), 64u);
    ASSERT_EQ(c.marks.size(), 1u);
    const double wt = 2.0 * std::numbers::pi * h / 12.5 * 2.5;
    EXPECT_NEAR(c.marks[0].g, 1.0 / (1.0 + wt * wt), 1e-12);
    // Point samples: off the truth by a fraction of omega dt.
    const double omegaDt = 2.0 * std::numbers::pi * h / 256;
    for (std::size_t i = 0; i < 64; ++i) {
      EXPECT_LT(DistanceFromSemicircle({c.maps.g[i], c.maps.s[i]}), omegaDt / 4) << h;
      EXPECT_NEAR(c.maps.g[i], c.marks[0].g, omegaDt) << h;
      EXPECT_NEAR(c.maps.s[i], c.marks[0].s, omegaDt) << h;
    }
    // The readout at the truth gives its lifetime both ways.
    EXPECT_NE(
        w->readout(c.marks[0].g, c.marks[0].s).indexOf(QStringLiteral("phase lifetime 2.500 ns")),
        -1);
    EXPECT_NE(w->readout(c.marks[0].g, c.marks[0].s)
                  .indexOf(QStringLiteral("modulation lifetime 2.500 ns")),
              -1);
  }
}

TEST_F(MorvanePhasor, SelectionsGoBetweenPlotAndReel) {
  auto* w = dynamic_cast<PhasorWidget*>(PhasorWindow());
  auto* reel = dynamic_cast<ReelWidget*>(ReelWindow());
  ASSERT_NE(w, nullptr);
  ASSERT_NE(reel, nullptr);
  const PhasorContents& c = w->contents();
  // An area around the pixels' phasor selects all of them, and the reel marks them.
  w->selectArea({c.maps.g[0] - 0.02, c.maps.g[0] + 0.02, c.maps.s[0] - 0.02, c.maps.s[0] + 0.02});
  EXPECT_EQ(std::count(w->selection().begin(), w->selection().end(), 1), 64);
  ASSERT_FALSE(reel->sumView()->highlight().isNull());
  EXPECT_EQ(reel->sumView()->highlight().pixelColor(5, 6).alpha(), 0x90);
  // An area elsewhere selects none, and the reel's marks go.
  w->selectArea({0.0, 0.05, 0.0, 0.05});
  EXPECT_EQ(std::count(w->selection().begin(), w->selection().end(), 1), 0);
  EXPECT_EQ(reel->sumView()->highlight().pixelColor(5, 6).alpha(), 0);
  // Pixels dragged out on the reel are the plot's selection.
  reel->selectRect(2, 1, 3, 4);
  EXPECT_EQ(std::count(w->selection().begin(), w->selection().end(), 1), 8);
  EXPECT_EQ(w->selection()[1 * 8 + 2], 1);
  EXPECT_EQ(w->selection()[4 * 8 + 3], 1);
  EXPECT_EQ(w->selection()[0], 0);
}

TEST_F(MorvanePhasor, SavesItsPictureAsPng) {
  auto* w = dynamic_cast<PhasorWidget*>(PhasorWindow());
  ASSERT_NE(w, nullptr);
  const QString file = dir_.filePath(QStringLiteral("phasor.png"));
  ASSERT_TRUE(w->savePng(file));
  const QImage image(file);
  EXPECT_EQ(image.size(), w->size() * w->devicePixelRatio());
  EXPECT_FALSE(w->savePng(dir_.filePath(QStringLiteral("missing/phasor.png"))));
}

}  // namespace
}  // namespace morvane::testing

namespace morvane::testing {
namespace {

// A window shorter than the period: the pixels' phasors are at the window's harmonic, and the
// green crosses are there too; the grey ones at the repetition rate. The window opens beside
// the reel, not over it.
class MorvanePhasorShortWindow : public MorvaneGui {
 protected:
  void SetUp() override {
    MorvaneGui::SetUp();
    type(main(), PANEL_IMAGE_SIZE, 8);
    type(main(), PANEL_TIME_BINS, 256);
    type(main(), PANEL_TIME_WINDOW, 10.0);
    type(main(), PANEL_REP_PERIOD, 12.5);
    type(main(), PANEL_NOISE_FACTOR, 0.0);
    type(main(), PANEL_BACKGROUND, 0.0);
    type(page(0), TAB_TAU1, 1.0);
    click(main(), PANEL_SHOW_REEL);
    responder_->queueFileCancel();
    click(main(), PANEL_CREATE_STACK);
  }
};

TEST_F(MorvanePhasorShortWindow, TruthAtThePixelsFrequencyAndTheRate) {
  auto* w = dynamic_cast<PhasorWidget*>(PhasorWindow());
  ASSERT_NE(w, nullptr);
  const PhasorContents& c = w->contents();
  ASSERT_EQ(c.marks.size(), 1u);
  ASSERT_EQ(c.rateMarks.size(), 1u);
  const double atWindow = 2.0 * std::numbers::pi / 10.0 * 1.0;
  const double atRate = 2.0 * std::numbers::pi / 12.5 * 1.0;
  EXPECT_NEAR(c.marks[0].g, 1.0 / (1.0 + atWindow * atWindow), 1e-12);
  EXPECT_NEAR(c.rateMarks[0].g, 1.0 / (1.0 + atRate * atRate), 1e-12);
  // A 1 ns decay is all but gone at the window's end: the pixels lie by the green cross, far
  // from the grey one.
  const double omegaDt = 2.0 * std::numbers::pi / 256;
  ASSERT_GT(std::abs(c.rateMarks[0].g - c.marks[0].g), 3 * omegaDt);
  for (std::size_t i = 0; i < c.maps.g.size(); ++i) {
    EXPECT_NEAR(c.maps.g[i], c.marks[0].g, omegaDt);
    EXPECT_NEAR(c.maps.s[i], c.marks[0].s, omegaDt);
  }
}

TEST_F(MorvanePhasorShortWindow, OpensBesideTheReel) {
  QWidget* w = PhasorWindow();
  QWidget* reel = ReelWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(reel, nullptr);
  const QRect p = w->frameGeometry(), r = reel->frameGeometry();
  const QRect room = reel->screen()->availableGeometry();
  if (r.right() + 8 + p.width() <= room.right() || r.left() - 8 - p.width() >= room.left()) {
    EXPECT_FALSE(p.intersects(r)) << p.x() << " " << r.right();
  } else {
    // No room beside it: on the screen, as far right as it goes, the reel's left part (its
    // images) left in view.
    EXPECT_GE(p.left(), room.left());
    EXPECT_LE(p.left() + w->width(), room.right() + 1);
    EXPECT_GT(p.left(), r.left());
  }
}

}  // namespace
}  // namespace morvane::testing
