// Create Stack and Create Excitation: build the image stack of the selected
// form and save it, save the excitation pulse; then the reel when asked for.
#include <memory>
#include <string>

#include "image/create_image.h"
#include "image/detector_stack.h"
#include "image/fast_stack.h"
#include "image/stack_saving.h"
#include "platform/platform.h"
#include "ui/dimming.h"
#include "ui/engine_list.h"
#include "ui/morvane_ids.h"
#include "ui/morvane_ui.h"
#include "ui/phasor_view.h"
#include "ui/pulse_setup.h"
#include "ui/reel.h"
#include "ui/ui_state.h"

namespace morvane {
namespace {

// The layout and truth choices of the main panel, kept there for the run.
SaveChoices ReadSaveChoices(const UiState& s) {
  SaveChoices c;
  int layout = 0, truth = 0;
  GetCtrlVal(s.mainPanel, PANEL_FILE_LAYOUT, &layout);
  GetCtrlVal(s.mainPanel, PANEL_SAVE_TRUTH, &truth);
  c.layout = layout == 1 ? StackLayout::kXyt : StackLayout::kTxy;
  c.truth = truth != 0;
  return c;
}

// Save Stack… is available exactly while a stack is held.
void ShowWhetherStackHeld(const UiState& s) {
  Dim(s.mainPanel, PANEL_SAVE_STACK, s.mdData.data == nullptr || !s.stackGen);
}

// Saves the held stack with the dialog and the layout and truth choices of now.
Status SaveHeld() {
  UiState& s = State();
  if (s.mdData.data == nullptr || !s.stackGen) return Status::kInvalid;
  return SaveStack(s.ics, s.files, *s.stackGen, s.mdData, s.stackImage, s.stackForm,
                   ReadSaveChoices(s), s.stackProvenance, s.stackDetector.get(), s.stackPulseLines);
}

// The stack as the detector records it, from the streams of the noise seed: the stack
// `morvane-cli stack --seed S --detector ...` makes of the same settings. Its truth planes are
// kept for every later save. A period the detector cannot take is said, and nothing is made.
Status CreateDetectorStack(UiState& s, int form, const int regionIndex[6]) {
  const std::string problem = DetectorAxisProblem(s.gen.transArray[0]);
  if (!problem.empty()) {
    MessagePopup("Detector", ("The detector " + problem + ".").c_str());
    return Status::kInvalid;
  }
  auto recording = std::make_shared<DetectorRecording>();
  double photonsPerPulse = 0.0;
  int seed = kDefaultPoissonSeed;
  GetCtrlVal(s.mainPanel, PANEL_PHOTONS_PER_PULSE, &photonsPerPulse);
  GetCtrlVal(s.mainPanel, PANEL_SEED, &seed);
  recording->seed = static_cast<std::uint32_t>(seed);
  recording->spec =
      ResolveDetectorPulses(s.gen, s.image, form, regionIndex, s.detector, photonsPerPulse);
  DetectorStackPlan plan;
  const Status prepared = PrepareDetectorStack(s.gen, s.image, form, regionIndex, recording->spec,
                                               recording->seed, plan);
  if (prepared != Status::kOk) {
    if (prepared == Status::kNoMemory) {
      ReportWorkSpaceShortage(&s.dialogs);
    } else {
      MessagePopup("Detector", "The detector cannot record these settings.");
    }
    return prepared;
  }
  const Status made = CreateDetectorImage(s.gen, s.mdData, plan, 0, &recording->truth, s.Reports());
  if (made == Status::kOk) s.stackDetector = std::move(recording);
  return made;
}

StackProvenance DesktopProvenance(const UiState& s, const ImageNoiseState& noise) {
  StackProvenance p;
  p.generator = "morvane";
  p.ordinal = s.stacksMade;
  p.createdIso = IsoTimeNow();
  p.noise = noise;
  GetCtrlVal(s.mainPanel, PANEL_PHOTONS_PER_PULSE, &p.photonsPerPulse);
  return p;
}

}  // namespace

int saveImageStack(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
    return 0;
  }
  if (event != EVENT_COMMIT) return 0;
  UiState& s = State();
  int form = 0;
  GetCtrlVal(s.mainPanel, PANEL_IMAGE_FORM, &form);
  Status result = Status::kInvalid;
  if (form >= 1 && form <= 6) {
    // A reel still open shows the stack this one replaces: it keeps that stack for itself.
    // Otherwise the held stack is freed before the new one is allocated, so that two large
    // stacks are never held at once; a cancelled creation leaves none.
    ReelKeepStack(s.mdData);
    s.stackGen.reset();
    s.stackDetector.reset();
    s.stackPulseLines.clear();
    ReleaseMdData(s.mdData);
    static constexpr int kRegions[6] = {0, 1, 2, 3, 4, 5};
    int restart = 0;
    GetCtrlVal(s.mainPanel, PANEL_RESTART_NOISE, &restart);
    s.stackRestarted = restart != 0;
    if (s.stackRestarted) {
      // The noise from the seed and the records regenerated as a command-line run prepares
      // them, so this stack is the one `morvane-cli stack --seed` makes.
      int seed = kDefaultPoissonSeed;
      GetCtrlVal(s.mainPanel, PANEL_SEED, &seed);
      RestartNoise(s.gen, seed);
      doCascadeUpdate();
    }
    // Recorded in the file: with it the stack can be made again sample for sample.
    s.stackNoise = CaptureImageNoiseState(s.gen);
    s.stackEngine = EngineOfList(s.mainPanel);
    if (s.detectorOn) {
      result = CreateDetectorStack(s, form, kRegions);
    } else if (s.stackEngine == NoiseEngine::kFast) {
      // Every pixel's stream is keyed by the seed: the same seed makes the same stack.
      NoiseEngineSettings fast;
      fast.seed = static_cast<std::uint32_t>(s.gen.poissonSeed);
      result = CreateNewImageFast(s.gen, s.mdData, s.image, form, kRegions, fast, s.Reports());
    } else {
      result = CreateNewImage(s.gen, s.mdData, s.image, form, kRegions, s.Reports());
    }
    if (result == Status::kOk) ++s.stacksMade;
  }
  GetCtrlVal(s.mainPanel, PANEL_IMAGE_FORM, &form);
  if (result != Status::kOk) {
    // Cancelled (or no memory, already reported): nothing to save, nothing held.
    ShowWhetherStackHeld(s);
    return 0;
  }

  // Held until the next Create Stack replaces it: a failed or cancelled save can be done
  // again with Save Stack…, with the records, geometry and noise state it was made from.
  s.stackGen = std::make_shared<const Generator>(s.gen);
  s.stackPulseLines = PulseHistoryLines();
  s.stackImage = s.image;
  s.stackForm = form;
  s.stackProvenance = DesktopProvenance(s, s.stackNoise);
  s.stackProvenance.engine = s.stackEngine;
  s.stackProvenance.restartEachStack = s.stackRestarted;
  ShowWhetherStackHeld(s);
  SaveHeld();
  // The reel comes after the saving, so it never delays the stack; it shows
  // the stack even when the save dialog was cancelled, and its Save… button
  // saves it again as Save Stack… does.
  if (s.showReel != 0) {
    ShowReel(s.mdData, StackTimeScale(s.stackGen->transArray[0]).scale, [] { SaveHeld(); });
    // Beside it, where the pixels land on the phasor plane.
    ShowPhasor(s.mdData, *s.stackGen, s.stackImage, s.stackForm);
  }
  return 0;
}

int saveHeldStack(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
  } else if (event == EVENT_COMMIT) {
    SaveHeld();
  }
  return 0;
}

int saveChoiceHelp(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_RIGHT_CLICK) DisplayHelpBox(panel, control);
  return 0;
}

int saveImageExcitation(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
    return 0;
  }
  if (event == EVENT_COMMIT) {
    UiState& s = State();
    SaveExcitation(s.ics, s.files, s.gen, ReadSaveChoices(s),
                   DesktopProvenance(s, CaptureImageNoiseState(s.gen)), PulseHistoryLines());
  }
  return 0;
}

}  // namespace morvane
