// Saving the image stack and the excitation pulse as ICS files with history lines that record
// who made them, when, and from which parameters.
#pragma once

#include <string>
#include <vector>

#include "ics/ics_daa_write.h"
#include "image/classic_history.h"
#include "image/detector_stack.h"
#include "image/image_settings.h"
#include "image/md_data.h"
#include "image/output_options.h"
#include "image/stack_metadata.h"
#include "signal/generator.h"

namespace morvane {

/// The file names each kind of save proposes; they change only after a write that did not
/// fail. The GUI and the CLI each own one.
struct SaveState {
  std::string fileName1;  ///< image stack; first proposal imageStack.ics in the home folder
  std::string fileName2;  ///< excitation; first proposal imageExcitation.ics in the home folder
};

/// The first proposals, in the user's home folder.
SaveState InitialSaveState();

/// Position of the image stack's time dimension: origin 0, W / T ns per sample.
IcsDimensionPosition StackTimeScale(const TransientParams& record);

/// The excitation stack's data: the first T samples of the displayed pulse, in single
/// precision. Empty when the pulse has fewer samples than record r's nSamples.
std::vector<float> ExcitationStackData(const Generator& g, int r);

/// Saves the stack in `mdData` with record r's history (imageSize: the stack's side): sets
/// the pending lines, asks for the file and the compression, writes, and puts the time scale
/// into dimension 0. Returns kOk, kInvalid (no stack, bad record, or the lines could not be
/// made) or the writer's status (kCancelled, kCannotCreate, kUnsupportedType, kWriteFailed).
Status SaveStack(IcsWriter& writer, SaveState& state, const Generator& g, const MdData& mdData,
                 int imageSize, int r, const std::string& formName);

/// Saves record r's excitation pulse as a 1 x 1 x T stack of 32-bit reals with its 8 history
/// lines. Returns the writer's status, or kInvalid when the pulse is missing or cannot be
/// copied.
Status SaveExcitation(IcsWriter& writer, SaveState& state, const Generator& g, int r);

/// What the desktop program's save takes beyond the file name: the layout (remembered for
/// the run) and whether the truth maps are saved beside the stack.
struct SaveChoices {
  StackLayout layout = StackLayout::kTxy;
  bool truth = false;
};

/// The truth-map file that goes with a stack file: "NAME-truth.ics" for "NAME.ics",
/// "NAME.sdt" and "NAME.ptu", "NAME-truth.ome.tif" for "NAME.ome.tif".
std::string TruthPathFor(const std::string& stackPath);

/// Saves the stack in `mdData` (form `form`, geometry `image`, records of g) as the desktop
/// program does, through the same dialog and prompt as the classic file: the dialog lists ICS,
/// OME-TIFF, SDT and PTU and the type chosen sets the format, the compression prompt names it
/// (none for SDT and PTU). A PTU file takes every count as one photon record (PicoHarp T3, one
/// frame, the pulses per pixel of the detector that recorded the stack or those that give its
/// brightest pixel the photons per pulse of `p`, the periods drawn from the stack's seed); a
/// stack with more bins than the records hold is refused with a message, and so is, for SDT
/// and PTU, a stack that holds other than whole counts (kSampleDoesNotFit). The
/// history holds the classic lines (or their xyt form) and every detail of `p`; with
/// choices.truth the truth maps go beside it. Returns kOk, kInvalid, kCancelled or the
/// writer's statuses; a failed truth file is reported by the writer and returned, and the next
/// save proposes the stack's name all the same. The dialogs, messages and progress go to the
/// writer's reporter and progress sink. With `detector`, the stack is one the detector
/// recorded: its history and truth maps say so (DescribeDetectorStack). `extra` goes at the
/// end of the stack's and the truth's history (a measured pulse's lines).
Status SaveStack(IcsWriter& writer, SaveState& state, const Generator& g, const MdData& mdData,
                 const ImageSettings& image, int form, const SaveChoices& choices,
                 const StackProvenance& p, const DetectorRecording* detector = nullptr,
                 const std::vector<HistoryLine>& extra = {});

/// Saves record 0's excitation pulse as the desktop program does: format from the dialog's
/// type (ICS, OME-TIFF or SDT), layout from `choices` (xyt and OME-TIFF put the pulse on the
/// stack's axis), the history with every detail of `p`, then `extra`.
Status SaveExcitation(IcsWriter& writer, SaveState& state, const Generator& g,
                      const SaveChoices& choices, const StackProvenance& p,
                      const std::vector<HistoryLine>& extra = {});

}  // namespace morvane
