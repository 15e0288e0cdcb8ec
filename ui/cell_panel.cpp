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

// An end bound below its start bound moves up by one per update: stepping an
// end below its start (or a start above its end) snaps back to an empty
// region, and the write raises no event, so it does not run the update again.
void CorrectEnd(int panel, int control, int start, int& end) {
  if (end < start) {
    ++end;
    SetCtrlVal(panel, control, end);
  }
}

// The bound controls of one rectangle.
struct RegionControls {
  int startX, startY, endX, endY;
};
constexpr RegionControls kOuterCell{CELL_OC_START_X, CELL_OC_START_Y, CELL_OC_END_X, CELL_OC_END_Y};
constexpr RegionControls kNucleus{CELL_N_START_X, CELL_N_START_Y, CELL_N_END_X, CELL_N_END_Y};

// Reads a rectangle's bounds (start X, start Y, end X, end Y) and corrects
// its end bounds, X first.
void ReadRegion(int panel, const RegionControls& c, int& startX, int& startY, int& endX,
                int& endY) {
  GetCtrlVal(panel, c.startX, &startX);
  GetCtrlVal(panel, c.startY, &startY);
  GetCtrlVal(panel, c.endX, &endX);
  GetCtrlVal(panel, c.endY, &endY);
  CorrectEnd(panel, c.endX, startX, endX);
  CorrectEnd(panel, c.endY, startY, endY);
}

void DrawRegion(int panel, int colour, int startX, int startY, int endX, int endY) {
  SetCtrlAttribute(panel, CELL_CANVAS, ATTR_PEN_COLOR, colour);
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

int cbDonePlayingWithCell(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) RemovePopup(1);
  return 0;
}

}  // namespace morvane
