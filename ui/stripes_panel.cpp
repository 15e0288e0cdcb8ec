// The striped image panel: number of stripes (1..6) and their orientation,
// with a 100 x 100 colour preview. Closing it rebuilds the transient tabs.
#include <algorithm>

#include "platform/platform.h"
#include "ui/morvane_ids.h"
#include "ui/morvane_ui.h"
#include "ui/ui_state.h"

namespace morvane {
namespace {

constexpr int kPreviewSize = 100;
constexpr int kMaxStripes = 6;
constexpr int kStripeColours[kMaxStripes] = {0xFF0000, 0x00FF00, 0x0000FF,
                                             0x00FFFF, 0xFF00FF, 0x000000};

}  // namespace

int stripedLaunchPanel(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  const int striped = State().stripedPanel;
  SetCtrlAttribute(striped, STRIPES_CANVAS, ATTR_HEIGHT, kPreviewSize);
  SetCtrlAttribute(striped, STRIPES_CANVAS, ATTR_WIDTH, kPreviewSize);
  InstallPopup(striped);
  updateStripedImageUI();
  return 0;
}

void updateStripedImageUI() {
  UiState& s = State();
  GetCtrlVal(s.stripedPanel, STRIPES_COUNT, &s.image.nStripes);
  GetCtrlVal(s.stripedPanel, STRIPES_HORIZONTAL, &s.image.stripesHorizontal);
  updateStripedImageUIPreviewImage();
}

void updateStripedImageUIPreviewImage() {
  const UiState& s = State();
  const int panel = s.stripedPanel;
  // The control's range keeps the count within the six colours.
  const int stripes = std::clamp(s.image.nStripes, 1, kMaxStripes);

  CanvasDefaultPen(panel, STRIPES_CANVAS);
  CanvasClear(panel, STRIPES_CANVAS, VAL_ENTIRE_OBJECT);

  // Single-precision band limits, as the image fill computes them with the
  // extent 1; each rectangle's size is the difference truncated to pixels.
  const float width = static_cast<float>(100.0 / stripes);
  for (int i = 0; i < stripes; ++i) {
    const float lo = static_cast<float>(i) * width;
    const float hi = static_cast<float>(i + 1) * width;
    float left = 0.0f, right = 100.0f, top = 0.0f, bottom = 100.0f;
    if (s.image.stripesHorizontal != 0) {
      top = lo;
      bottom = hi;
    } else {
      left = lo;
      right = hi;
    }
    SetCtrlAttribute(panel, STRIPES_CANVAS, ATTR_PEN_COLOR, kStripeColours[i]);
    CanvasDrawRect(panel, STRIPES_CANVAS,
                   MakeRect(static_cast<int>(top), static_cast<int>(left),
                            static_cast<int>(bottom - top), static_cast<int>(right - left)),
                   VAL_DRAW_FRAME_AND_INTERIOR);
  }
  CanvasDefaultPen(panel, STRIPES_CANVAS);
}

int cbUpdateStripedImageView(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT || event == EVENT_VAL_CHANGED) updateStripedImageUI();
  return 0;
}

int cbDonePlayingWithStripedImage(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  RemovePopup(State().stripedPanel);
  int form = 0;
  GetCtrlVal(State().mainPanel, PANEL_IMAGE_FORM, &form);
  updateUIForImageStack(form);
  return 0;
}

}  // namespace morvane
