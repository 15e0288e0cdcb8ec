// The pseudo-cell geometry panel: outer-cell and nucleus rectangles in whole
// per cent of the image side, with a 100 x 100 preview (one pixel a per cent).
#include "platform/platform.h"
#include "ui/morvane_ids.h"
#include "ui/morvane_ui.h"
#include "ui/ui_state.h"

namespace morvane {
namespace {

constexpr int kPreviewSize = 100;
constexpr int kOuterCellColour = 0xFFFF00;
constexpr int kNucleusColour = 0xFF0000;

// The bound controls of one rectangle.
struct RegionControls {
  int startX, startY, endX, endY;
};
constexpr RegionControls kOuterCell{CELL_OC_START_X, CELL_OC_START_Y, CELL_OC_END_X, CELL_OC_END_Y};
constexpr RegionControls kNucleus{CELL_N_START_X, CELL_N_START_Y, CELL_N_END_X, CELL_N_END_Y};

// One rule for a rectangle, in the preview, the stack, the command line and the parameter
// sets: a "from" bound never lies above its "to" bound (equal bounds are an empty band). Here
// each bound's range stops at its partner, so a typed value beyond it goes to the partner's
// value with the usual note on the status line, and the arrows stop there.
void LimitPair(int panel, int startControl, int start, int endControl, int end) {
  SetCtrlAttribute(panel, startControl, ATTR_MIN_VALUE, 0);
  SetCtrlAttribute(panel, startControl, ATTR_MAX_VALUE, end);
  SetCtrlAttribute(panel, endControl, ATTR_MIN_VALUE, start);
  SetCtrlAttribute(panel, endControl, ATTR_MAX_VALUE, kPreviewSize);
}

// Reads a rectangle's bounds (start X, start Y, end X, end Y) and limits each to its partner.
void ReadRegion(int panel, const RegionControls& c, int& startX, int& startY, int& endX,
                int& endY) {
  GetCtrlVal(panel, c.startX, &startX);
  GetCtrlVal(panel, c.startY, &startY);
  GetCtrlVal(panel, c.endX, &endX);
  GetCtrlVal(panel, c.endY, &endY);
  LimitPair(panel, c.startX, startX, c.endX, endX);
  LimitPair(panel, c.startY, startY, c.endY, endY);
}

// A band whose "to" is not above its "from" holds no pixels, and the preview draws none.
void DrawRegion(int panel, int colour, int startX, int startY, int endX, int endY) {
  SetCtrlAttribute(panel, CELL_CANVAS, ATTR_PEN_COLOR, colour);
  if (endX <= startX || endY <= startY) return;
  CanvasDrawRect(panel, CELL_CANVAS, MakeRect(startY, startX, endY - startY, endX - startX),
                 VAL_DRAW_FRAME_AND_INTERIOR);
}

}  // namespace

int cellMetrics(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  const int cell = State().cellPanel;
  SetCtrlAttribute(cell, CELL_CANVAS, ATTR_HEIGHT, kPreviewSize);
  SetCtrlAttribute(cell, CELL_CANVAS, ATTR_WIDTH, kPreviewSize);
  InstallPopup(cell);
  cbUpdateCellView(cell, 0, EVENT_COMMIT, nullptr, 0, 0);
  return 0;
}

int cbUpdateCellView(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT && event != EVENT_VAL_CHANGED) return 0;
  // A change the user makes raises the value change and then its commit: one
  // update for both, or a typed bound would be corrected twice.
  int& awaiting = State().cellCommitAwaited;
  if (event == EVENT_COMMIT && control != 0 && control == awaiting) {
    awaiting = 0;
    return 0;
  }
  awaiting = event == EVENT_VAL_CHANGED ? control : 0;
  ImageSettings& b = State().image;

  CanvasDefaultPen(panel, CELL_CANVAS);
  CanvasClear(panel, CELL_CANVAS, VAL_ENTIRE_OBJECT);

  ReadRegion(panel, kOuterCell, b.oc_startX, b.oc_startY, b.oc_endX, b.oc_endY);
  ReadRegion(panel, kNucleus, b.n_startX, b.n_startY, b.n_endX, b.n_endY);

  // The frame of the image area, in the default pen; then the outer cell and
  // the nucleus on top of it.
  CanvasDrawRect(panel, CELL_CANVAS, MakeRect(0, 0, kPreviewSize, kPreviewSize),
                 VAL_DRAW_FRAME_AND_INTERIOR);
  DrawRegion(panel, kOuterCellColour, b.oc_startX, b.oc_startY, b.oc_endX, b.oc_endY);
  DrawRegion(panel, kNucleusColour, b.n_startX, b.n_startY, b.n_endX, b.n_endY);
  CanvasDefaultPen(panel, CELL_CANVAS);
  return 0;
}

void SetCellBounds(const int outer[4], const int nucleus[4]) {
  const int cell = State().cellPanel;
  const RegionControls* rects[2] = {&kOuterCell, &kNucleus};
  const int* values[2] = {outer, nucleus};
  for (int r = 0; r < 2; ++r) {
    const int controls[4] = {rects[r]->startX, rects[r]->startY, rects[r]->endX, rects[r]->endY};
    for (int i = 0; i < 4; ++i) {
      // The whole range first, so no bound is cut to the partner it is about to leave.
      SetCtrlAttribute(cell, controls[i], ATTR_MIN_VALUE, 0);
      SetCtrlAttribute(cell, controls[i], ATTR_MAX_VALUE, kPreviewSize);
    }
    for (int i = 0; i < 4; ++i) SetCtrlVal(cell, controls[i], values[r][i]);
  }
  cbUpdateCellView(cell, 0, EVENT_COMMIT, nullptr, 0, 0);
}

int cbDonePlayingWithCell(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) RemovePopup(1);
  return 0;
}

}  // namespace morvane
