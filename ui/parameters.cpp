// Filling a transient record from its tab page and the main panel, the
// component dimming, the cascade update and the value callbacks.
#include <algorithm>
#include <limits>

#include "platform/platform.h"
#include "signal/excitation_check.h"
#include "signal/fixed_total.h"
#include "signal/indicators.h"
#include "ui/dimming.h"
#include "ui/morvane_ids.h"
#include "ui/morvane_ui.h"
#include "ui/pulse_setup.h"
#include "ui/ui_state.h"

namespace morvane {
namespace {

// Amplitude controls of components 2..n made available or dimmed; those of
// components above n are left as they are.
void SetAmplitudesDimmed(int page, bool dimmed) {
  int n = 0;
  GetCtrlVal(page, TAB_EXP_FORM, &n);
  Dim(page, TAB_A1, dimmed);
  for (int k = 2; k <= kMaxComponents; ++k) {
    if (n >= k) Dim(page, TAB_AMPLITUDE[k - 1], dimmed);
  }
}

// The largest value a numeric box takes (infinite if it cannot say).
double LargestOf(int panel, int control) {
  double largest = 0.0;
  if (GetCtrlAttribute(panel, control, ATTR_MAX_VALUE, &largest) != UI_OK) {
    return std::numeric_limits<double>::infinity();
  }
  return largest;
}

}  // namespace

void readCurrentUIParameters(int panel, int row) {
  UiState& s = State();
  TransientParams& p = s.gen.transArray[static_cast<std::size_t>(row)];
  const int main = s.mainPanel;

  GetCtrlVal(panel, TAB_EXP_FORM, &p.exponOrder);
  GetCtrlVal(panel, TAB_FIXED_TOTAL, &p.fixedTotalCount);
  GetCtrlVal(panel, TAB_TOTAL_COUNT, &p.totalCount);
  for (int k = 1; k <= kMaxComponents; ++k)
    GetCtrlVal(panel, TAB_AMPLITUDE[k - 1], &p.amplitude(k));
  for (int k = 1; k <= kMaxComponents; ++k) GetCtrlVal(panel, TAB_LIFETIME[k - 1], &p.lifetime(k));
  GetCtrlVal(main, PANEL_EXC_FWHM, &p.excitationFWHM);
  GetCtrlVal(main, PANEL_EXC_DELAY, &p.delay);
  GetCtrlVal(panel, TAB_USE_PERCENT, &p.useSignalPercent);
  GetCtrlVal(panel, TAB_SIGNAL_PERCENT, &p.signalPercent);
  GetCtrlVal(main, PANEL_BACKGROUND, &p.background);
  GetCtrlVal(main, PANEL_REP_PERIOD, &p.repPeriod);
  GetCtrlVal(main, PANEL_TIME_WINDOW, &p.timeWindow);
  GetCtrlVal(main, PANEL_TIME_BINS, &p.nSamples);
  GetCtrlVal(main, PANEL_NOISE_FACTOR, &p.noiseVal);
  GetCtrlVal(main, PANEL_IMAGE_SIZE, &s.image.imageSize);
  GetCtrlVal(main, PANEL_SHOW_REEL, &s.showReel);
  // The greyed amplitudes of components not in use stay in their boxes, for when the form
  // takes them again, but count nowhere.
  ClearUnusedAmplitudes(p);

  if (p.fixedTotalCount != 0) {
    Dim(panel, TAB_TOTAL_COUNT, false);
    Dim(panel, TAB_USE_PERCENT, false);
    Dim(panel, TAB_SIGNAL_PERCENT, false);
    SetAmplitudesDimmed(panel, true);
    const bool computedBackground = ApplyFixedTotalMode(p);
    // The record holds what the boxes show, not more than they take: the next fill rescales
    // from the amplitudes shown, and the other pages read the background shown.
    LimitAmplitudes(p, LargestOf(panel, TAB_A1));
    if (computedBackground)
      p.background = std::min(p.background, LargestOf(main, PANEL_BACKGROUND));
    if (p.useSignalPercent != 0) {
      if (computedBackground) SetCtrlVal(main, PANEL_BACKGROUND, p.background);
      Dim(main, PANEL_BACKGROUND, true);
    } else {
      Dim(panel, TAB_SIGNAL_PERCENT, true);
      Dim(main, PANEL_BACKGROUND, false);
    }
    for (int k = 1; k <= p.exponOrder && k <= kMaxComponents; ++k)
      SetCtrlVal(panel, TAB_AMPLITUDE[k - 1], p.amplitude(k));
  } else {
    Dim(panel, TAB_TOTAL_COUNT, true);
    Dim(panel, TAB_USE_PERCENT, true);
    Dim(panel, TAB_SIGNAL_PERCENT, true);
    SetAmplitudesDimmed(panel, false);
    Dim(main, PANEL_BACKGROUND, false);
  }

  // The control ranges keep the period and the bins above 0.
  SetCtrlVal(main, PANEL_REP_RATE, RepetitionRateMHz(p.repPeriod));
  SetCtrlVal(main, PANEL_TIME_RESOLUTION, TimeResolutionPs(p.timeWindow, p.nSamples));
}

void createNewUITransient(int panel) {
  const int row = RecordOfPage(panel);
  if (row < 0) return;
  readCurrentUIParameters(panel, row);
  PlacePulse(State().gen.transArray[static_cast<std::size_t>(row)]);
  RunGraphChain(State().gen, row);
}

void updatePanelComponents(int panel) {
  int fixedTotal = 0;
  GetCtrlVal(panel, TAB_FIXED_TOTAL, &fixedTotal);
  Dim(panel, TAB_TOTAL_COUNT, fixedTotal == 0);

  int n = 0;
  GetCtrlVal(panel, TAB_EXP_FORM, &n);
  if (n >= 1 && n <= kMaxComponents) {
    for (int k = 1; k <= kMaxComponents; ++k) {
      const bool dimmed = k > n;
      Dim(panel, TAB_AMPLITUDE[k - 1], dimmed);
      Dim(panel, TAB_LIFETIME[k - 1], dimmed);
      Dim(panel, TAB_ROW[k - 1], dimmed);
    }
  }
  updateUIGraph(panel);
}

void doCascadeUpdate() {
  UiState& s = State();
  for (int i = kTransientCount - 1; i >= 0; --i) {
    if (s.gen.transArray[static_cast<std::size_t>(i)].exponOrder != 0) {
      updateUIGraph(s.transPanels[static_cast<std::size_t>(i)]);
    }
  }
}

int exp_ValueChanged(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_COMMIT) {
    updatePanelComponents(panel);
  } else if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
  }
  return 0;
}

int panel_ValueChanged(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_COMMIT) {
    updateUIGraph(panel);
  } else if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
  }
  return 0;
}

int any_ValueChanged(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_COMMIT) {
    const int main = State().mainPanel;
    double window = 0.0;
    double fwhm = 0.0;
    GetCtrlVal(main, PANEL_TIME_WINDOW, &window);
    GetCtrlVal(main, PANEL_EXC_FWHM, &fwhm);
    const ExcitationWidthCheck check = CheckExcitationWidth(window, fwhm);
    if (check.clamped) {
      SetCtrlVal(main, PANEL_EXC_FWHM, check.fwhm);
      MessagePopup(kExcitationWidthTitle, kExcitationWidthText);
    }
    doCascadeUpdate();
  } else if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
  }
  return 0;
}

int seedChanged(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_COMMIT) {
    UiState& s = State();
    int seed = kDefaultPoissonSeed;
    GetCtrlVal(s.mainPanel, PANEL_SEED, &seed);
    RestartNoise(s.gen, seed);
    doCascadeUpdate();  // every page in use shows noise from the new start
  } else if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
  }
  return 0;
}

}  // namespace morvane
