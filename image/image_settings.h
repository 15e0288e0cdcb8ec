// The image geometry the image forms read: image size, pseudo-cell regions and stripes.
#pragma once

namespace morvane {

/// Settings of the image forms. The GUI copies them from its controls; the CLI from its
/// options. Cell bounds are whole percentages of the image side.
struct ImageSettings {
  int imageSize = 64;  ///< width and height in pixels (N)
  // Outer cell rectangle (Pseudo-Cell form).
  int oc_startX = 20;
  int oc_startY = 20;
  int oc_endX = 80;
  int oc_endY = 80;
  // Nucleus rectangle (Pseudo-Cell form); it wins where the rectangles overlap.
  int n_startX = 40;
  int n_startY = 40;
  int n_endX = 60;
  int n_endY = 60;
  int nStripes = 3;           ///< 1..6 (Striped form)
  int stripesHorizontal = 0;  ///< nonzero: stripes run horizontally (bands of rows)
};

}  // namespace morvane
