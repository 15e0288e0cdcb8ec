// Create Stack and Create Excitation: build the image stack of the selected
// form and save it, save the excitation pulse; then the reel when asked for.
#include <string>

#include "image/create_image.h"
#include "image/stack_saving.h"
#include "platform/platform.h"
#include "ui/morvane_ids.h"
#include "ui/morvane_ui.h"
#include "ui/reel.h"
#include "ui/ui_state.h"

namespace morvane {
namespace {

// The name each form's stack carries in its history.
const char* StackName(int form) {
  switch (form) {
    case 1:
      return "Plain Image";
    case 2:
      return "Grad A1/A2 Image";
    case 3:
      return "Cell Image";
    case 4:
      return "Grad A1/Noise Image";
    case 5:
      return "Grad A1/Tau1 Image";
    case 6:
      return "Striped Image";
    default:
      return "";
  }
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
  int result = -1;
  if (form >= 1 && form <= 6) {
    static constexpr int kRegions[6] = {0, 1, 2, 3, 4, 5};
    result = CreateNewImage(s.gen, s.mdData, s.image, form, kRegions);
  }
  GetCtrlVal(s.mainPanel, PANEL_IMAGE_FORM, &form);
  const std::string name = StackName(form);
  if (result != 0) return 0;  // cancelled (or no memory, already reported): nothing to save

  // A reel still open shows the stack this one replaced: it can no longer save it.
  ReelStackReplaced();
  SaveStack(s.ics, s.files, s.gen, s.mdData, s.image.imageSize, 0, name);
  // The reel comes after the saving, so it never delays the stack; it shows
  // the stack even when the save dialog was cancelled, since it was created,
  // and its Save… button saves it again.
  if (s.showReel != 0) {
    const int size = s.image.imageSize;
    ShowReel(s.mdData, StackTimeScale(s.gen.transArray[0]).scale, [size, name] {
      UiState& now = State();
      SaveStack(now.ics, now.files, now.gen, now.mdData, size, 0, name);
    });
  }
  return 0;
}

int saveImageExcitation(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
    return 0;
  }
  if (event == EVENT_COMMIT) {
    UiState& s = State();
    SaveExcitation(s.ics, s.files, s.gen, 0);
  }
  return 0;
}

}  // namespace morvane
