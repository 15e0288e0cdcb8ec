/*
 * Turns a control id into the help message shown on right-click. Two constant tables pair ids with
 * a title and a text, one for the main panel and one for the tab pages, and both are searched by
 * the same linear scan that stops at the first matching row and copies it into the caller's
 * HelpText. The image-form list on the main panel has no row; its message is joined from six fixed
 * pieces each time it is asked for and gets its own title. A lookup that finds nothing returns
 * false and leaves the output untouched, so the caller can show nothing. The tables are read-only,
 * so lookups share no changing state and need no call order.
 */
#include "ui/help_texts.h"

#include <utility>

#include "ui/morvane_ids.h"

namespace morvane {
namespace {

// One row of a help table. Both strings are literals, so the row can live in a constexpr array,
// and its pointers stay valid for as long as the program runs.
struct Entry {
  // Compared by plain equality with the id the caller passes. If an id appeared twice in one
  // table, only the earlier row could ever be returned, because the search stops at the first
  // match.
  int control;
  // Every row in both tables uses the same title. Only the image-form message, which is built
  // outside the tables, gets a title of its own.
  const char* title;
  // The message body, with embedded \n as its line breaks. It is handed over as written, with no
  // wrapping or trimming.
  const char* text;
};

// The texts are the program's user documentation and are shown exactly as they
// stand, spelling included.
constexpr Entry kMainPanel[] = {
    {PANEL_TRANSIENT_TABS, "Help",
     "This set of tabs displays the set of transients that are\navailable for generation. "
     "Depending upon which button has been\nselected in the Select Image From drop-down menu, a "
     "number of\npanels with associated labels will be displayed. By clicking on\neach label, it "
     "is possible to define seperate parameters for each of\nthe individual transients necessary, "
     "and subsequently view each onthe graph"},
    {PANEL_NOISE_FACTOR, "Help",
     "This allows the control over the ammount of Gaussian noise\nthat is added to the signal. The "
     "Standard Deviation of the Gaussian\nnoise is this value times the square root of the signal. "
     "A value of \n1.0 is a good approximation of Poisson Noise for signal amplitudes > 15. "},
    {PANEL_FILE_LAYOUT, "Help",
     "The order of the samples in saved stacks and excitation files.\ntxy keeps the time bins "
     "of each pixel together, as this program\nalways wrote them. xyt stores one image per bin, "
     "the order that\nFLIMfit and Bio-Formats read; its excitation file lies on the\nstack's "
     "time axis and serves as the instrument response."},
    {PANEL_NOISE_ENGINE, "Help",
     "The generator of the stacks' noise. reference draws the program's\nown deviates pixel "
     "after pixel, each stack running on from the last.\nfast gives every pixel its own stream "
     "from the seed and uses every\ncore: the same seed makes the same stack, however many "
     "cores."},
    {PANEL_SAVE_TRUTH, "Help",
     "When ticked, Create Stack also saves the ground truth beside\nthe stack (NAME-truth.ics or "
     ".ome.tif): per pixel the amplitudes,\nlifetimes, background, noise factor, expected counts, "
     "mean\nlifetimes and intensity fractions it was generated from."},
    {PANEL_RESTART_NOISE, "Help",
     "When ticked, every Create Stack starts the noise at the seed again,\nso the same settings "
     "make the same stack each time, the stack that\nmorvane-cli stack --seed makes. Unticked, "
     "the noise runs on from\nthe previous stack and each stack differs. The file's history "
     "says which."},
    {PANEL_SEED, "Help",
     "The noise of the graph and of the image stacks starts from this seed.\nThe same seed "
     "repeats the same noise; another seed gives a different,\nequally random stack."},
    {PANEL_BACKGROUND, "Help",
     "This value represents the level of background counts that\nare added to the signals, which "
     "represents stray light getting into a real microscope system."},
    {PANEL_EXC_DELAY, "Help",
     "This value controls the time in nano-seconds (after time zero)\nfrom which the excitation "
     "pulse is sent."},
    {PANEL_QUIT, "Help",
     "This button quits the application, discarding any\nparameter setting and images that have "
     "not been saved"},
    {PANEL_EXC_FWHM, "Help",
     "This value specifies the full width half maximum of the\nexcitation pulse."},
    {PANEL_PULSE, "Help",
     "The pulse that excites the transients. Gaussian: the pulse of\nthe full width half "
     "maximum below. from file...: a measured\ninstrument response, read from two-column text "
     "(time in ns,\ncounts), an ICS or OME-TIFF excitation file or a PTU or SDT\nmeasurement, "
     "with its background removed and placed by its\nown time axis or by its peak or centroid "
     "at the delay. The\ngraph, the stacks, the excitation file and the phasor window\nthen "
     "use it, and the files keep it in their history."},
    {PANEL_PULSE_SETUP, "Help",
     "This button shows the measured pulse's file and its rules: the\nbackground removed (auto, "
     "the median of the first 5 % of the\nsamples; none; or a value) and where it lies (time, "
     "peak or\ncentroid). It is dimmed while the pulse is Gaussian."},
    {PANEL_TIME_WINDOW, "Help",
     "This controls the length of time that the signal is observed for."},
    {PANEL_TIME_BINS, "Help",
     "This value represents the number of samples that are collcected\nacross the time window "
     "observed."},
    {PANEL_IMAGE_SIZE, "Help",
     "This control changes the width and height in pixels of the image that\nis created. Becuase "
     "the width and height are the same value, the resulting\nimage is always square."},
    {PANEL_CREATE_EXCITATION, "Help",
     "This button creates the excitation stack (a set of images varying in\nintensity over time). "
     "The 'full width half maximum' of the excitation can be altered\nand the resulting image is a "
     "stack of the value of 'Number of Time Bins'\ncopies of a 1x1 pixel image with a Gaussian "
     "distribution."},
    {PANEL_CREATE_STACK, "Help",
     "This button creates the image stack (a set of images varying in\nintensity over time). "
     "Depending of the values that are selected in\nthe user interface, different forms of images "
     "(Plain etc) are created.\nThe Width/Height of the image can be altered, as well \nas the no "
     "of images in the stack (controlled by the'Number of Bins'\n box)"},
    {PANEL_SAVE_STACK, "Help",
     "This button saves the image stack that was last created, with the\nsame dialog as Create "
     "Stack: after a save that failed or was\ncancelled, or once more in another file or format. "
     "The file\ndescribes the parameters the stack was made with, whatever\nhas been changed "
     "since. The stack is kept until the next\nCreate Stack replaces it; the button is dimmed "
     "while there is none."},
    {PANEL_SHOW_REEL, "Help",
     "This check box toggles the display of a 'reel' of images\nthat is created by pressing the "
     "'Create Stack' button. If the\nbutton is checked, the reel of images will be "
     "displayed.\n\nNote: Because of the automatic scaling of the image intensities\nin each image "
     "that is displayed, the this image reel does not represent\nthe true values of the pixel "
     "intensities.\nAlso if the 'No Of Time Bins' selected on the user interface is\nhigh, the "
     "reel will take a long time to complete."},
    {PANEL_LINEAR_SCALE, "Help",
     "This toggle switches between a logarithmic and a linear display\nscale for the graph below."},
    {PANEL_REP_PERIOD, "Help", "This value controls the repetition period for the signal.\n"},
    {PANEL_PRINT, "Help",
     "This button prints a hard copy of the current user interface, including the values that all "
     "parameters\nare currenltly set at"},
    {PANEL_SHOW_CONVOLVED, "Help",
     "This toggles the display of the 'Convolved' signal. This signal is\nnon-repeated, convolved "
     "with the excitation and has the background\n counts added"},
    {PANEL_SHOW_EXCITATION, "Help",
     "This toggles the display of the excitation pulse that the signals are\nconvolved with."},
    {PANEL_SHOW_REPEATED, "Help", "This toggles the display of the repeated signal. Oo-er"},
    {PANEL_SHOW_RAW, "Help",
     "This toggles the display of the 'raw' perfect signal, which is not\nconvolved with the "
     "excitation and does not have the\nbackground counts added."},
    {PANEL_PHOTONS_PER_PULSE, "Help",
     "This sets the expected number of photons per excitation pulse\nin a real experiment. It is "
     "used to calculate the real collection time\nfor an image."},
    {PANEL_RESTORE_DEFAULTS, "Help",
     "This button restores all the values on the interface to their\ndefault values."},
    {PANEL_SAVE_PARAMS, "Help",
     "This button saves every setting (the transients of all the tabs,\nthe image form, the "
     "cell and stripe geometry, the seed, the noise\nengine and the file choices) to a small "
     "parameter file. Load\nParameters reads it back, and morvane-cli takes it with --params."},
    {PANEL_LOAD_PARAMS, "Help",
     "This button reads a parameter file written by Save Parameters and\nsets every control "
     "from it. A file that cannot be read changes\nnothing; the message names the value that "
     "is wrong."},
};

// The image-form help is one message of six pieces; the sixth form, Striped,
// has no piece of its own.
constexpr const char* kImageFormPieces[] = {
    "This drop-down menu controls the form of the image\nthat will be created. There are 5 "
    "options:\n\n",
    "\t A Plain Image\nThis will create an image within which each pixel is\ncreated from a single "
    "identical transient, with different\nnoise added to each.\n",
    "\t A Gradient A1/A2 Image\nThis will create an image from a (bi-exponential) function\nin "
    "which the values on the x-axis are increased from \n0 to the value of a1, and on the y-axis "
    "are increased \nfrom 0 to a2.\n",
    "\t A Pseudo-Cell Image\nThis will create an pseudo image of a cell, where an\nindividual "
    "transient is used for each of the sections:\nBackground, Outer Cell Region and Nucleus. The "
    "parameters\nfor each region are independently set up in the relevant panel\n",
    "\t A Gradient A1/Noise Image\nThis will create an image from a function\nin which the values "
    "on the x-axis are increased from \n0 to the value of a1, and on the y-axis are increased "
    "\nfrom 0 to the specified noise.\n",
    "\t A Gradient A1/Tau1 Image\nAs above, with A1 against Tau1. Tau1 varying from\nthe given "
    "value-20% to the given value."};

// Help for the controls of the transient tab pages. One table serves every page, so a given
// tab-page id finds the same text on each tab. The rows are in no sorted order, which the linear
// search does not need.
constexpr Entry kTabPage[] = {
    {TAB_EXP_FORM, "Help",
     "This drop down menu allows selects the form of the\ntransient signal that will be created. "
     "It allows for\nmono-, bi-, tri-, quad- and pent-exponential curves. By selecting\nthe "
     "appropiate exponential form, the extra A and Tau\nparameters will become available on the "
     "user interface."},
    {TAB_A5, "Help", "This is the amplitude of the fifth exponential component."},
    {TAB_A4, "Help", "This is the amplitude of the forth exponential component."},
    {TAB_A3, "Help", "This is the amplitude of the third exponential component."},
    {TAB_TAU5, "Help", "This is the lifetime of the fifth exponential component."},
    {TAB_A2, "Help", "This is the amplitude of the second exponential component."},
    {TAB_TAU4, "Help", "This is the lifetime of the forth exponential component."},
    {TAB_A1, "Help", "This is the amplitude of the first exponential component."},
    {TAB_TAU3, "Help", "This is the lifetime of the third exponential component."},
    {TAB_TAU2, "Help", "This is the lifetime of the second exponential component."},
    {TAB_TAU1, "Help", "This is the lifetime of the first exponential component."},
    {TAB_FIXED_TOTAL, "Help",
     "This toggle fixes the total count of the transient. The amplitudes\nare then computed "
     "so that the exponential components hold the\n'Total count' across the time window, "
     "keeping the ratios of the\namplitudes and the lifetimes that are given."},
    {TAB_TOTAL_COUNT, "Help",
     "This value is the number of counts in the whole time window when\nthe total count is "
     "fixed. Changing it rescales the amplitudes."},
    {TAB_USE_PERCENT, "Help",
     "This toggle shares the fixed total count with the background: the\nexponential "
     "components receive the 'Signal share' of it and the rest\nis spread evenly over the "
     "time bins as the background counts."},
    {TAB_SIGNAL_PERCENT, "Help",
     "This value is the percentage of the total count that goes into the\nexponential "
     "components when the total is shared with the background.\nThe rest becomes the "
     "background."},
};

// Linear search over one table. N is deduced from the array reference, so each table brings its
// own length and no count has to be stored or kept in step by hand.
template <std::size_t N>
bool Find(const Entry (&table)[N], int control, HelpText& out) {
  // Rows are scanned from the first, so on a duplicate id the earlier row wins.
  for (const Entry& e : table) {
    if (e.control == control) {
      // The output is replaced only on a match; on a miss it keeps whatever the caller put in it.
      out = HelpText{e.title, e.text};
      return true;
    }
  }
  // No row holds this id. For the help box this means no message is shown at all, rather than an
  // empty one.
  return false;
}

}  // namespace

// Main-panel lookup. The image-form id is handled before the table because kMainPanel has no row
// for it, so the table search alone would return false for that control.
bool FindMainPanelHelp(int control, HelpText& out) {
  if (control == PANEL_IMAGE_FORM) {
    // Rebuilt on every call from the constant pieces, so there is no cached copy to keep current.
    std::string text;
    // Pieces are appended in array order with no separator added. Each piece but the last ends in
    // its own \n (the first in two), so the joined text reads as one message: an intro line, a
    // blank line, then one paragraph per form.
    for (const char* piece : kImageFormPieces) text += piece;
    // The joined string is passed as an rvalue into the result, and the title differs from the
    // tables' common one.
    out = HelpText{"Select Image Stack Help", std::move(text)};
    // Always true for this id, since the message is built from fixed pieces and cannot be missing.
    return true;
  }
  // Every other main-panel id goes to the table and returns false if it has no row there.
  return Find(kMainPanel, control, out);
}

// No special cases here: a tab-page id either has a row in kTabPage or yields false.
bool FindTabPageHelp(int control, HelpText& out) {
  return Find(kTabPage, control, out);
}

}  // namespace morvane
