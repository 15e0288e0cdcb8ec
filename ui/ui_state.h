// The interface module's state: the generator, the image stack, the image
// settings, the remembered file names, the panel handles and the tab state.
// One object, owned by the module and reached through State().
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detector/detector_spec.h"
#include "ics/ics_daa_write.h"
#include "image/detector_stack.h"
#include "image/image_settings.h"
#include "image/irf_request.h"
#include "image/md_data.h"
#include "image/stack_metadata.h"
#include "image/stack_saving.h"
#include "platform/platform_reporter.h"
#include "signal/generator.h"
#include "signal/noise_kind.h"

namespace morvane {

// "parameters.json" in the home folder.
std::string InitialParamsFile();

struct UiState {
  UiState();
  UiState(const UiState&) = delete;
  UiState& operator=(const UiState&) = delete;

  // The popups and progress dialogs through which the builds and saves report.
  PlatformReporter dialogs;
  Reporting Reports() { return {&dialogs, &dialogs}; }

  Generator gen;
  MdData mdData;
  ImageSettings image;  // imageSize, cell bounds, stripes: read from the controls
  int showReel = 0;
  int cellCommitAwaited = 0;  // cell bound whose value change was handled, until its commit
  IcsWriter ics;              // pending history lines, compression prompt; reports to dialogs
  SaveState files = InitialSaveState();          // file names proposed by the next saves
  std::string paramsFile = InitialParamsFile();  // parameter file the next dialog proposes
  std::int64_t stacksMade = 0;  // stacks built in this run, for their files' history
  ImageNoiseState stackNoise;   // the noise state the last stack started from
  NoiseEngine stackEngine = NoiseEngine::kReference;  // the noise engine that made the last stack
  // What made the stack in mdData, so that it can be saved again whatever was edited since:
  // the generator as it was, the geometry, the form and the file's provenance. stackGen is
  // null while no stack is held.
  std::shared_ptr<const Generator> stackGen;
  ImageSettings stackImage;
  int stackForm = 0;
  StackProvenance stackProvenance;
  bool stackRestarted = false;  // the last stack restarted the noise at the seed
  // The detector panel's values (read from its controls; pulses 0: from the photons per
  // pulse), and how the detector recorded the held stack when it did.
  bool detectorOn = false;
  DetectorSpec detector;
  std::shared_ptr<const DetectorRecording> stackDetector;
  // The pulse: the Gaussian of the FWHM box, or (pulseFromFile) the measured response read
  // from pulse.file with the pulse panel's rules, placed on the records' grid as the command
  // line's --irf places it. pulseGrid is the grid it was last placed on (none: not placed).
  bool pulseFromFile = false;
  IrfRequest pulse;
  std::optional<IrfGrid> pulseGrid;
  // The measured pulse's history lines of the held stack (none for the Gaussian pulse).
  std::vector<HistoryLine> stackPulseLines;

  // Panel handles.
  int mainPanel = 0;
  int cellPanel = 0;
  int stripedPanel = 0;
  int detectorPanel = 0;
  int pulsePanel = 0;
  int tabControl = 0;
  std::array<int, kTransientCount> transPanels{};  // the six tab pages, in load order
  int PANEL_OFFSET = 0;                            // handle of page 0
  int noOfExtraTrans = 0;                          // pages beyond the first that are tabs
  // False until all six pages exist and PANEL_OFFSET is set: the tab-change
  // event raised while page 0 is loaded must not touch any record.
  bool pagesReady = false;
};

// The module's state. Precondition: ResetState() has run (start-up does it).
UiState& State();
// Replaces the state by a fresh one (start-up), or drops it (nullptr-like end).
void ResetState();
void DropState();
bool HasState();

// Record index (0..5) of a tab page handle, or -1 when `page` is not one of
// the six pages (or they do not exist yet).
int RecordOfPage(int page);

}  // namespace morvane
