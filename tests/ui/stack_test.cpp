// Create Stack and Create Excitation end to end: progress and cancel, the
// file dialog and compression prompt answered by script, the written ICS
// files read back, and the reel.
#include <gmock/gmock.h>
#include <libics.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "gui_fixture.h"
#include "ui/morvane_ui.h"
#include "ui/reel.h"
#include "ui/reel_window.h"

namespace morvane::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Pair;

// What an ICS file holds, read back through libics.
struct IcsContent {
  Ics_DataType type = Ics_unknown;
  std::vector<std::size_t> dims;
  std::vector<char> data;
  std::vector<std::pair<std::string, std::string>> history;
  double scale0 = 0.0;
  std::string units0;
};

IcsContent ReadIcs(const std::string& path) {
  IcsContent c;
  // libics restores the locale from a pointer that its own switch to "C"
  // frees unless "C" is already in force (Qt set the user's locale).
  const std::string locale = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  ICS* ics = nullptr;
  EXPECT_EQ(IcsOpen(&ics, path.c_str(), "r"), IcsErr_Ok) << path;
  if (ics == nullptr) {
    std::setlocale(LC_ALL, locale.c_str());
    return c;
  }
  int nDims = 0;
  std::size_t dims[ICS_MAXDIM] = {};
  IcsGetLayout(ics, &c.type, &nDims, dims);
  c.dims.assign(dims, dims + nDims);
  c.data.resize(IcsGetDataSize(ics));
  EXPECT_EQ(IcsGetData(ics, c.data.data(), c.data.size()), IcsErr_Ok);
  Ics_HistoryIterator it;
  if (IcsNewHistoryIterator(ics, &it, nullptr) == IcsErr_Ok) {
    char key[ICS_STRLEN_TOKEN + 1];
    char value[ICS_LINE_LENGTH];
    while (IcsGetHistoryKeyValueI(ics, &it, key, value) == IcsErr_Ok)
      c.history.emplace_back(key, value);
  }
  double origin = 0.0;
  char units[ICS_STRLEN_TOKEN + 1] = {};
  IcsGetPosition(ics, 0, &origin, &c.scale0, units);
  c.units0 = units;
  IcsClose(ics);
  std::setlocale(LC_ALL, locale.c_str());
  return c;
}

template <typename T>
std::vector<T> As(const std::vector<char>& bytes) {
  std::vector<T> out(bytes.size() / sizeof(T));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}

class MorvaneStack : public MorvaneGui {
 protected:
  void SetUp() override {
    MorvaneGui::SetUp();
    ASSERT_TRUE(dir_.isValid());
    // A small stack keeps the test quick.
    type(main(), PANEL_IMAGE_SIZE, 8);
    type(main(), PANEL_TIME_BINS, 32);
  }
  std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }
  std::vector<double> stackSamples() const {
    const MdData& md = State().mdData;
    if (md.data == nullptr) return {};
    const double* d = static_cast<const double*>(md.data);
    return {d, d + md.dataBytes / 8};
  }
  QTemporaryDir dir_;
};

TEST_F(MorvaneStack, CancelledCreationSavesNothing) {
  responder_->cancelProgressAt(1);
  click(main(), PANEL_CREATE_STACK);
  ASSERT_EQ(responder_->progressDialogs().size(), 1u);
  EXPECT_EQ(responder_->progressDialogs()[0].title, "Creating Image Stack Status");
  EXPECT_TRUE(responder_->progressDialogs()[0].cancelled);
  EXPECT_TRUE(responder_->fileDialogs().empty());
  EXPECT_TRUE(responder_->messages().empty());
  EXPECT_EQ(State().mdData.data, nullptr);
  EXPECT_EQ(ReelWindow(), nullptr);
}

TEST_F(MorvaneStack, CreateStackWritesAFileThatReadsBack) {
  const std::string file = path("plain.ics");
  responder_->queueFile(file);
  responder_->queueButton(1);  // "No Compression"
  click(main(), PANEL_CREATE_STACK);

  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(responder_->messages().empty());
  const IcsContent c = ReadIcs(file);
  EXPECT_EQ(c.type, Ics_real64);
  EXPECT_THAT(c.dims, ElementsAre(32u, 8u, 8u));
  EXPECT_EQ(As<double>(c.data), stackSamples());
  EXPECT_DOUBLE_EQ(c.scale0, 10.0 / 32);
  EXPECT_EQ(c.units0, "ns");
  EXPECT_THAT(c.history, Contains(Pair("Image Form", "Plain Image")));
  EXPECT_THAT(c.history, Contains(Pair("Dimensions", "32 8 8")));
  EXPECT_THAT(c.history, Contains(Pair("Region", "1")));
  EXPECT_THAT(c.history, Contains(Pair("a1", "1000.000000")));
  EXPECT_THAT(c.history, Contains(Pair("Z (background)", "15.000000")));
  EXPECT_EQ(State().files.fileName1, file);
}

TEST_F(MorvaneStack, CellStackCarriesThreeRegionsAndTheCellName) {
  choose(main(), PANEL_IMAGE_FORM, 3);
  selectTab(2);
  type(page(2), TAB_A1, 3000.0);
  const std::string file = path("cell.ics");
  responder_->queueFile(file);
  responder_->queueButton(3);  // "Best Compression"
  click(main(), PANEL_CREATE_STACK);
  const IcsContent c = ReadIcs(file);
  EXPECT_THAT(c.history, Contains(Pair("Image Form", "Cell Image")));
  int regions = 0;
  for (const auto& [key, value] : c.history) regions += key == "Region" ? 1 : 0;
  EXPECT_EQ(regions, 3);
  EXPECT_THAT(c.history, Contains(Pair("a1", "3000.000000")));
  EXPECT_EQ(As<double>(c.data), stackSamples());
}

TEST_F(MorvaneStack, CancelledFileDialogWritesNothing) {
  const std::string before = State().files.fileName1;
  responder_->queueFileCancel();
  click(main(), PANEL_CREATE_STACK);
  EXPECT_NE(State().mdData.data, nullptr);  // created, not saved
  EXPECT_EQ(State().files.fileName1, before);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path().toStdString()));
}

// A save that fails keeps the stack: the message names the file and the reason, and Save
// Stack… saves the same stack, described by the parameters it was made with, into another
// folder. A cancelled save keeps it too; a cancelled Create Stack discards it.
TEST_F(MorvaneStack, FailedSaveKeepsTheStackForSaveStack) {
  EXPECT_TRUE(dimmed(main(), PANEL_SAVE_STACK)) << "no stack held at start";
  std::ofstream(path("plain-file")) << "x";
  const std::string bad = path("plain-file/s.ics");
  responder_->queueFile(bad);
  responder_->queueButton(1);
  click(main(), PANEL_CREATE_STACK);
  ASSERT_EQ(responder_->messages().size(), 1u);
  EXPECT_EQ(responder_->messages()[0].text,
            "VTQ_writeDaaToICSFile\nThere was an error opening the ICS file.\n" + bad +
                ": Not a directory");
  const std::vector<double> made = stackSamples();
  ASSERT_FALSE(made.empty());
  EXPECT_FALSE(dimmed(main(), PANEL_SAVE_STACK));
  responder_->queueFile(path("plain-file/s"), 1);  // the same folder, as OME-TIFF
  responder_->queueButton(1);
  click(main(), PANEL_SAVE_STACK);
  ASSERT_EQ(responder_->messages().size(), 2u);
  EXPECT_EQ(responder_->messages()[1].text, "The OME-TIFF file could not be created.\n" +
                                                path("plain-file/s.ome.tif") + ": Not a directory");

  type(page(0), TAB_A1, 1234.0);  // after the creation: not what the stack was made with
  const std::string good = path("again.ics");
  responder_->queueFile(good);
  responder_->queueButton(1);
  click(main(), PANEL_SAVE_STACK);
  const IcsContent c = ReadIcs(good);
  EXPECT_EQ(As<double>(c.data), made);
  EXPECT_THAT(c.history, Contains(Pair("a1", "1000.000000")));
  EXPECT_EQ(State().files.fileName1, good);

  responder_->queueFileCancel();
  click(main(), PANEL_SAVE_STACK);
  EXPECT_EQ(stackSamples(), made);
  EXPECT_FALSE(dimmed(main(), PANEL_SAVE_STACK));

  responder_->cancelProgressAt(1);
  click(main(), PANEL_CREATE_STACK);
  EXPECT_EQ(State().mdData.data, nullptr);
  EXPECT_TRUE(dimmed(main(), PANEL_SAVE_STACK));
  EXPECT_EQ(responder_->messages().size(), 2u);
}

bool IsTiff(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  char head[2] = {};
  in.read(head, 2);
  return in && head[0] == 'I' && head[1] == 'I';
}

// The type chosen in the save dialog decides the format and the ending of the stack and its
// truth maps, a typed ending chooses its type, and the compression prompt names the format.
TEST_F(MorvaneStack, SaveDialogTypeDecidesFormatAndEnding) {
  namespace fs = std::filesystem;
  click(main(), PANEL_SAVE_TRUTH);
  responder_->queueFile(path("typed"), 1);  // OME-TIFF chosen, no ending typed
  responder_->queueButton(1);
  click(main(), PANEL_CREATE_STACK);
  EXPECT_TRUE(IsTiff(path("typed.ome.tif")));
  EXPECT_TRUE(IsTiff(path("typed-truth.ome.tif")));
  EXPECT_EQ(State().files.fileName1, path("typed.ome.tif"));

  responder_->queueFile(path("b.tif"), 0);  // ".tif" typed while ICS was shown
  responder_->queueButton(1);
  click(main(), PANEL_SAVE_STACK);
  EXPECT_TRUE(IsTiff(path("b.ome.tif")));
  EXPECT_TRUE(IsTiff(path("b-truth.ome.tif")));

  responder_->queueFile(path("c"), 0);  // ICS chosen after an OME-TIFF proposal
  responder_->queueButton(1);
  click(main(), PANEL_SAVE_STACK);
  EXPECT_EQ(As<double>(ReadIcs(path("c.ics")).data), stackSamples());
  EXPECT_TRUE(fs::exists(path("c-truth.ics")));

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path().toStdString())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("b-truth.ome.tif", "b.ome.tif", "c-truth.ics", "c.ics",
                                 "typed-truth.ome.tif", "typed.ome.tif"));
  ASSERT_EQ(responder_->prompts().size(), 3u);
  EXPECT_EQ(responder_->prompts()[0].title, "OME-TIFF File - Deflate Compression");
  EXPECT_EQ(responder_->prompts()[1].title, "OME-TIFF File - Deflate Compression");
  EXPECT_EQ(responder_->prompts()[2].title, "ICS File - GZIP Compression");
  EXPECT_TRUE(responder_->messages().empty());
}

TEST_F(MorvaneStack, CreateExcitationWritesThePulse) {
  const std::string file = path("pulse.ics");
  responder_->queueFile(file);
  responder_->queueButton(2);  // "Fast Compresion"
  click(main(), PANEL_CREATE_EXCITATION);
  const IcsContent c = ReadIcs(file);
  EXPECT_EQ(c.type, Ics_real32);
  EXPECT_THAT(c.dims, ElementsAre(1u, 1u, 32u));
  std::vector<float> expected;
  for (int t = 0; t < 32; ++t)
    expected.push_back(static_cast<float>(State().gen.orgExcitation[static_cast<std::size_t>(t)]));
  EXPECT_EQ(As<float>(c.data), expected);
  EXPECT_THAT(c.history, Contains(Pair("Dimensions", "1 1 32")));
  EXPECT_THAT(c.history, Contains(Pair("Units", "um um ns")));
  EXPECT_EQ(State().files.fileName2, file);
}

// The decay of pixel (x, y) of the stack just made (N x N pixels, T bins).
std::vector<double> PixelOf(const std::vector<double>& stack, int n, int t, int x, int y) {
  const auto first = stack.begin() + (static_cast<std::ptrdiff_t>(y) * n + x) * t;
  return {first, first + t};
}

// Gaussian noise of factor f has the variance f^2 times the count: measured over 32 x 32
// pixels of a plain image in the bins well above zero (where no deviate is cut at 0). A
// factor of 0 leaves every pixel on the noise-free curve.
TEST_F(MorvaneStack, NoiseFactorScalesTheSpreadOfEveryPixel) {
  type(main(), PANEL_IMAGE_SIZE, 32);
  for (const double f : {0.0, 0.5, 2.0}) {
    type(main(), PANEL_NOISE_FACTOR, f);
    responder_->queueFileCancel();
    click(main(), PANEL_CREATE_STACK);
    const std::vector<double> stack = stackSamples();
    ASSERT_EQ(stack.size(), 32u * 32u * 32u) << f;
    double variance = 0.0, counts = 0.0;
    for (int t = 0; t < 32; ++t) {
      double sum = 0.0, sumSq = 0.0;
      for (int p = 0; p < 32 * 32; ++p) {
        const double v = stack[static_cast<std::size_t>(p * 32 + t)];
        sum += v;
        sumSq += v * v;
      }
      const double mean = sum / 1024.0;
      if (mean < 100.0) continue;
      variance += (sumSq - sum * mean) / 1023.0;
      counts += mean;
    }
    ASSERT_GT(counts, 0.0);
    if (f == 0.0) {
      const std::vector<double> first = PixelOf(stack, 32, 32, 0, 0);
      for (int p = 1; p < 32 * 32; ++p) {
        ASSERT_EQ(PixelOf(stack, 32, 32, p % 32, p / 32), first) << p;
      }
    } else {
      EXPECT_NEAR(variance / (f * f * counts), 1.0, 0.05) << f;
    }
  }
}

// A number typed and not yet committed when a command runs is committed first, as Enter
// would: the stack is made with it and its file says so. Read back from the file alone, the
// data show the header's number of bins and, noise free, decay with the header's lifetime.
struct PendingCase {
  std::string name;
  bool onPage;  // the box is on transient page 0, else on the main panel
  int control;
  QString typed;
  int bins;          // of the saved stack
  double tau1;       // of the saved stack
  std::string note;  // on the status line afterwards
};

class PendingEditAtCommand : public MorvaneStack,
                             public ::testing::WithParamInterface<PendingCase> {
 protected:
  // What record 0 holds when Create Stack's callback starts.
  static int Spy(int panel, int control, int event, void* data, int e1, int e2) {
    if (event == EVENT_COMMIT) seen_ = State().gen.transArray[0];
    return saveImageStack(panel, control, event, data, e1, e2);
  }
  static inline TransientParams seen_{};
};

TEST_P(PendingEditAtCommand, TheFileAndItsDataHoldWhatTheBoxShows) {
  const PendingCase& c = GetParam();
  type(main(), PANEL_NOISE_FACTOR, 0.0);
  const int panel = c.onPage ? page(0) : main();
  typeWithoutEnter(panel, c.control, c.typed);
  const std::string file = path("pending.ics");
  responder_->queueFile(file);
  responder_->queueButton(1);
  ASSERT_EQ(InstallCtrlCallback(main(), PANEL_CREATE_STACK, &Spy, nullptr), 0);
  shortcut(main(), PANEL_CREATE_STACK);

  // The command starts on the typed number: headless, the progress dialog's focus change
  // would commit it anyway before the build, but a real window system does so only later.
  EXPECT_EQ(seen_.nSamples, c.bins);
  EXPECT_DOUBLE_EQ(seen_.tau1, c.tau1);

  ASSERT_TRUE(std::filesystem::exists(file));
  const IcsContent ics = ReadIcs(file);
  const auto header = [&ics](const std::string& key) {
    for (const auto& [k, v] : ics.history) {
      if (k == key) return v;
    }
    return std::string("(none)");
  };
  EXPECT_THAT(ics.dims, ElementsAre(static_cast<std::size_t>(c.bins), 8u, 8u));
  EXPECT_EQ(header("Dimensions"), std::to_string(c.bins) + " 8 8");
  EXPECT_NEAR(ics.scale0, 10.0 / c.bins, 1e-3 * 10.0 / c.bins);  // the header's precision
  EXPECT_DOUBLE_EQ(std::stod(header("tau1")), c.tau1);
  const double background = std::stod(header("Z (background)"));
  const std::vector<double> pixel = PixelOf(As<double>(ics.data), 8, c.bins, 3, 5);
  // Well after the pulse the steady state of a pulse train is one exponential on the
  // background: two samples about 3 ns apart give its lifetime.
  const std::size_t early = static_cast<std::size_t>(c.bins * 4 / 10);
  const std::size_t late = static_cast<std::size_t>(c.bins * 7 / 10);
  const double apart = static_cast<double>(late - early) * 10.0 / c.bins;
  const double measured =
      apart / std::log((pixel[early] - background) / (pixel[late] - background));
  EXPECT_NEAR(measured, c.tau1, 1e-6 * c.tau1);
  EXPECT_EQ(statusLine(), c.note);
  EXPECT_DOUBLE_EQ(value(panel, c.control), c.onPage ? c.tau1 : c.bins);
}

INSTANTIATE_TEST_SUITE_P(
    Stack, PendingEditAtCommand,
    ::testing::Values(PendingCase{"Lifetime", true, TAB_TAU1, "1", 32, 1.0, ""},
                      PendingCase{"Bins", false, PANEL_TIME_BINS, "64", 64, 2.5, ""},
                      PendingCase{"BinsBeyondTheRange", false, PANEL_TIME_BINS, "9999", 8192, 2.5,
                                  "Number of time bins: 9999 is out of range; set to 8192 (range "
                                  "1 to 8192 bins)."}),
    NameOf<PendingCase>);

// Gradient A1/Noise through the interface: a1 grows along x, the noise factor along y, so
// row 0 is noise free and linear in x, and the spread about it grows with the row.
TEST_F(MorvaneStack, GradientA1NoiseGrowsTheAmplitudeAlongXAndTheNoiseAlongY) {
  type(main(), PANEL_IMAGE_SIZE, 16);
  choose(main(), PANEL_IMAGE_FORM, 4);
  const std::string file = path("grad-noise.ics");
  responder_->queueFile(file);
  responder_->queueButton(1);
  click(main(), PANEL_CREATE_STACK);
  EXPECT_THAT(ReadIcs(file).history, Contains(Pair("Image Form", "Grad A1/Noise Image")));
  const std::vector<double> stack = stackSamples();
  ASSERT_EQ(stack.size(), 16u * 16u * 32u);
  const std::vector<double> dark = PixelOf(stack, 16, 32, 0, 0);
  const std::vector<double> step = PixelOf(stack, 16, 32, 1, 0);
  for (int x = 2; x < 16; ++x) {
    const std::vector<double> pixel = PixelOf(stack, 16, 32, x, 0);
    for (std::size_t t = 0; t < 32; ++t) {
      const double expected = dark[t] + x * (step[t] - dark[t]);
      ASSERT_NEAR(pixel[t], expected, 1e-9 * expected) << x << ", " << t;
    }
  }
  // The squared distance from row 0 summed over a row, as the row's noise factor grows.
  const auto spread = [&](int y) {
    double sum = 0.0;
    for (int x = 0; x < 16; ++x) {
      const std::vector<double> clean = PixelOf(stack, 16, 32, x, 0);
      const std::vector<double> noisy = PixelOf(stack, 16, 32, x, y);
      for (std::size_t t = 0; t < 32; ++t) sum += (noisy[t] - clean[t]) * (noisy[t] - clean[t]);
    }
    return sum;
  };
  // Variance goes with the square of the factor: rows 4 and 12 differ by about 9 times.
  EXPECT_GT(spread(4), 0.0);
  EXPECT_GT(spread(12), 4.0 * spread(4));
}

// Two stripes, vertical and horizontal: with the noise off, every pixel of a stripe holds
// its own page's curve, split at the middle column or row.
TEST_F(MorvaneStack, StripesSplitTheImageByColumnOrRow) {
  type(main(), PANEL_NOISE_FACTOR, 0.0);
  choose(main(), PANEL_IMAGE_FORM, 6);
  click(main(), PANEL_STRIPES_SETUP);
  type(State().stripedPanel, STRIPES_COUNT, 2);
  click(State().stripedPanel, STRIPES_DONE);
  selectTab(1);
  type(page(1), TAB_A1, 3000.0);
  for (const bool horizontal : {false, true}) {
    if (horizontal) {
      click(main(), PANEL_STRIPES_SETUP);
      click(State().stripedPanel, STRIPES_HORIZONTAL);
      click(State().stripedPanel, STRIPES_DONE);
    }
    ASSERT_EQ(State().image.stripesHorizontal != 0, horizontal);
    responder_->queueFileCancel();
    click(main(), PANEL_CREATE_STACK);
    const std::vector<double> stack = stackSamples();
    ASSERT_EQ(stack.size(), 8u * 8u * 32u);
    const std::vector<double> first = PixelOf(stack, 8, 32, 0, 0);
    const std::vector<double> second = PixelOf(stack, 8, 32, 7, 7);
    EXPECT_GT(second[16], 2.0 * first[16]) << "stripe 2 holds the brighter page";
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int along = horizontal ? y : x;
        EXPECT_EQ(PixelOf(stack, 8, 32, x, y), along < 4 ? first : second)
            << (horizontal ? "horizontal " : "vertical ") << x << ", " << y;
      }
    }
  }
}

// A stack too large for the memory (2048 x 2048 pixels of 8192 bins, 256 GiB): one clear
// message, no crash, no stack held and nothing saved.
TEST_F(MorvaneStack, StackTooLargeForTheMemorySaysSoAndSavesNothing) {
  type(main(), PANEL_IMAGE_SIZE, 2048);
  type(main(), PANEL_TIME_BINS, 8192);
  ASSERT_EQ(intValue(main(), PANEL_IMAGE_SIZE), 2048);
  ASSERT_EQ(intValue(main(), PANEL_TIME_BINS), 8192);
  responder_->queueFile(path("huge.ics"));
  responder_->queueButton(1);
  click(main(), PANEL_CREATE_STACK);
  ASSERT_EQ(responder_->messages().size(), 1u);
  EXPECT_EQ(responder_->messages()[0].title, "Error");
  EXPECT_EQ(responder_->messages()[0].text.rfind("There is not enough memory for the image stack "
                                                 "of 2048 x 2048 pixels and 8192 time bins.",
                                                 0),
            0u)
      << responder_->messages()[0].text;
  EXPECT_EQ(State().mdData.data, nullptr);
  EXPECT_TRUE(responder_->fileDialogs().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path().toStdString()));
}

// Runs `act` on the next modal dialog once it is up.
void WhenModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      WhenModal(act);
      return;
    }
    act(modal);
  });
}

TEST_F(MorvaneStack, AcceptingTheRealDialogsProposalSavesUnderARealName) {
  State().files.fileName2 = path("imageExcitation.ics");
  responder_->disable();
  std::string proposed;
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    proposed = dialog->findChild<QLineEdit*>("fileNameEdit")->text().toStdString();
    WhenModal([](QWidget* prompt) {
      for (auto* b : prompt->findChildren<QAbstractButton*>())
        if (b->text() == "No Compression") b->click();
    });
    static_cast<QDialog*>(dialog)->accept();  // as the Save button does
  });
  click(main(), PANEL_CREATE_EXCITATION);
  EXPECT_EQ(proposed, "imageExcitation.ics");
  EXPECT_EQ(ReadIcs(path("imageExcitation.ics")).dims, (std::vector<std::size_t>{1, 1, 32}));
  EXPECT_EQ(State().files.fileName2, path("imageExcitation.ics"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path().toStdString()), {}), 1);

  // The next proposal is the name just used, not a pattern grown from it.
  WhenModal([&](QWidget* w) {
    proposed = w->findChild<QLineEdit*>("fileNameEdit")->text().toStdString();
    qobject_cast<QDialog*>(w)->reject();
  });
  click(main(), PANEL_CREATE_EXCITATION);
  EXPECT_EQ(proposed, "imageExcitation.ics");
  responder_->enable();
}

// Designed in the desktop program, batch on the command line: the parameter file
// the GUI saves makes morvane-cli build the very stack the GUI builds.
TEST_F(MorvaneStack, SavedParametersGiveTheCommandLineTheSameStack) {
  choose(main(), PANEL_IMAGE_FORM, 3);  // three transients
  selectTab(1);
  type(page(1), TAB_A1, 2500.0);
  type(page(1), TAB_TAU1, 1.25);
  type(main(), PANEL_BACKGROUND, 7.5);
  responder_->queueFile(path("set.json"));
  click(main(), PANEL_SAVE_PARAMS);
  responder_->queueFile(path("gui.ics"));
  responder_->queueButton(1);
  click(main(), PANEL_CREATE_STACK);
  ASSERT_TRUE(responder_->messages().empty());

  const std::string command = std::string(MORVANE_CLI) + " stack --quiet --params " +
                              path("set.json") + " --output " + path("cli.ics");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const IcsContent gui = ReadIcs(path("gui.ics"));
  const IcsContent cli = ReadIcs(path("cli.ics"));
  EXPECT_THAT(cli.dims, ElementsAre(32u, 8u, 8u));
  EXPECT_EQ(As<double>(cli.data), As<double>(gui.data));
  EXPECT_THAT(cli.history, Contains(Pair("a1", "2500.000000")));
}

// With "Restart the noise at the seed for every stack" ticked, every Create Stack is the stack
// `morvane-cli stack --seed` makes, in both noise modes; unticked, the noise runs on and the
// next stack differs. The history says which.
TEST_F(MorvaneStack, RestartingTheNoiseRepeatsTheCommandLinesStack) {
  choose(main(), PANEL_IMAGE_FORM, 3);  // three transients, each with graph noise of its own
  EXPECT_EQ(intValue(main(), PANEL_RESTART_NOISE), 0) << "off at start";
  responder_->queueFile(path("set.json"));
  click(main(), PANEL_SAVE_PARAMS);
  const auto restart = [this] {
    responder_->queueFile(path("gui.ics"));
    responder_->queueButton(1);
    click(main(), PANEL_CREATE_STACK);
    return ReadIcs(path("gui.ics"));
  };
  const IcsContent runningOn = restart();
  EXPECT_THAT(runningOn.history,
              Contains(Pair("noise.restart", "runs on from the previous stack")));
  EXPECT_NE(As<double>(restart().data), As<double>(runningOn.data));

  click(main(), PANEL_RESTART_NOISE);
  for (const char* noise : {"1", "0.5"}) {
    type(main(), PANEL_NOISE_FACTOR, std::atof(noise));
    const IcsContent first = restart();
    const IcsContent second = restart();
    EXPECT_THAT(first.history, Contains(Pair("noise.restart", "every stack starts at the seed")));
    EXPECT_EQ(As<double>(second.data), As<double>(first.data)) << noise;
    const std::string command = std::string(MORVANE_CLI) + " stack --quiet --params " +
                                path("set.json") + " --noise " + noise + " --seed 5 --output " +
                                path("cli.ics");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(As<double>(ReadIcs(path("cli.ics")).data), As<double>(first.data)) << noise;
  }
}

TEST_F(MorvaneStack, LoadedParametersSetEveryPanelAndABadFileChangesNothing) {
  choose(main(), PANEL_IMAGE_FORM, 6);
  type(State().stripedPanel, STRIPES_COUNT, 4);
  click(State().stripedPanel, STRIPES_DONE);
  type(page(3), TAB_TAU1, 3.5);
  type(main(), PANEL_SEED, 11);
  responder_->queueFile(path("set.json"));
  click(main(), PANEL_SAVE_PARAMS);

  choose(main(), PANEL_IMAGE_FORM, 1);
  type(main(), PANEL_TIME_BINS, 64);
  type(main(), PANEL_SEED, 5);
  responder_->queueFile(path("set.json"));
  click(main(), PANEL_LOAD_PARAMS);
  EXPECT_EQ(intValue(main(), PANEL_IMAGE_FORM), 6);
  EXPECT_EQ(tabLabels(),
            (std::vector<std::string>{"Stripe 1", "Stripe 2", "Stripe 3", "Stripe 4"}));
  EXPECT_EQ(intValue(main(), PANEL_TIME_BINS), 32);
  EXPECT_EQ(record(0).nSamples, 32) << "the curves follow the loaded values";
  EXPECT_DOUBLE_EQ(value(page(3), TAB_TAU1), 3.5);
  EXPECT_EQ(intValue(main(), PANEL_SEED), 11);
  EXPECT_EQ(State().gen.poissonSeed, 11);

  {
    std::ofstream bad(path("bad.json"));
    bad << R"({"bins": 16, "imageSize": 99999})";
  }
  responder_->queueFile(path("bad.json"));
  click(main(), PANEL_LOAD_PARAMS);
  ASSERT_EQ(responder_->messages().size(), 1u);
  EXPECT_EQ(responder_->messages()[0].title, "Parameters");
  EXPECT_EQ(responder_->messages()[0].text,
            path("bad.json") + ": \"imageSize\" must lie in 1..2048.\nNothing was changed.");
  EXPECT_EQ(intValue(main(), PANEL_TIME_BINS), 32);
}

// The same seed repeats a stack, another makes a different one, in both noise modes.
TEST_F(MorvaneStack, SeedRepeatsOrChangesTheNoise) {
  EXPECT_EQ(intValue(main(), PANEL_SEED), 5);
  const auto stackWithSeed = [this](int seed) {
    type(main(), PANEL_SEED, seed);
    responder_->queueFileCancel();
    click(main(), PANEL_CREATE_STACK);
    return stackSamples();
  };
  for (double noise : {1.0, 0.5}) {
    type(main(), PANEL_NOISE_FACTOR, noise);
    const std::vector<double> a = stackWithSeed(7);
    const std::vector<double> b = stackWithSeed(8);
    const std::vector<double> again = stackWithSeed(7);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b) << noise;
    EXPECT_EQ(a, again) << noise;
  }
}

// A stack whose save dialog was cancelled is saved from the reel; the reel shows
// the summed intensity and the grey scale of the bin image.
TEST_F(MorvaneStack, ReelSavesAStackWhoseSaveWasCancelled) {
  click(main(), PANEL_SHOW_REEL);
  responder_->queueFileCancel();
  click(main(), PANEL_CREATE_STACK);
  auto* reel = dynamic_cast<ReelWidget*>(ReelWindow());
  ASSERT_NE(reel, nullptr);
  ASSERT_NE(reel->saveButton(), nullptr);
  const std::string file = path("from-reel.ics");
  responder_->queueFile(file);
  responder_->queueButton(1);
  reel->saveButton()->click();
  EXPECT_EQ(As<double>(ReadIcs(file).data), stackSamples());
  EXPECT_THAT(ReadIcs(file).history, Contains(Pair("Image Form", "Plain Image")));

  const auto [lo, hi] = reel->binRange(reel->bin());
  EXPECT_DOUBLE_EQ(reel->colourBar()->low(), lo);
  EXPECT_DOUBLE_EQ(reel->colourBar()->high(), hi);
  EXPECT_LT(lo, hi);
  // The pixel with the most counts over all bins is white in the summed image.
  const ReelData& d = reel->data();
  int best = 0;
  double most = -1.0;
  for (int i = 0; i < d.width * d.height; ++i) {
    double total = 0.0;
    for (int t = 0; t < d.bins; ++t) total += d.at(i % d.width, i / d.width, t);
    if (total > most) most = total, best = i;
  }
  EXPECT_EQ(qGray(reel->sumImage().pixel(best % d.width, best / d.width)), 255);
}

TEST_F(MorvaneStack, PrintWithoutAPrinterWritesTheMainPanelAsPdf) {
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a real printer is configured";
  const std::string file = path("panel.pdf");
  responder_->queueFile(file);
  click(main(), PANEL_PRINT);
  ASSERT_EQ(responder_->fileDialogs().size(), 1u);
  std::ifstream pdf(file, std::ios::binary);
  std::string head(5, '\0');
  pdf.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  EXPECT_GT(std::filesystem::file_size(file), 10000u);  // a picture, not an empty page
}

TEST_F(MorvaneStack, ReelShowsTheStackWhenTickedAndKeepsItsCopy) {
  click(main(), PANEL_SHOW_REEL);
  responder_->queueFile(path("reel.ics"));
  responder_->queueButton(1);
  click(main(), PANEL_CREATE_STACK);

  auto* reel = dynamic_cast<ReelWidget*>(ReelWindow());
  ASSERT_NE(reel, nullptr);
  EXPECT_TRUE(reel->isVisible());
  EXPECT_FALSE(reel->isModal());
  // On the screen with room for a title bar above it.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(reel->geometry().adjusted(0, -30, 0, 0)))
      << reel->geometry().y() << "+" << reel->geometry().height();
  const std::vector<double> first = stackSamples();
  // The reel reads the stack in place, with no copy of its own.
  EXPECT_EQ(reel->data().samples, static_cast<const double*>(State().mdData.data));
  EXPECT_EQ(reel->data().kept, nullptr);
  EXPECT_EQ(reel->data().bins, 32);
  EXPECT_EQ(reel->data().width, 8);

  // Running through the bins: the bin's time, its own scaling.
  reel->findChild<QSlider*>()->setValue(4);
  EXPECT_EQ(reel->bin(), 4);
  EXPECT_EQ(reel->timeText().toStdString(), "Bin 5 of 32   t = 1.250 ns");
  const QImage image = reel->binImage(4);
  int darkest = 255;
  int brightest = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      darkest = std::min(darkest, qGray(image.pixel(x, y)));
      brightest = std::max(brightest, qGray(image.pixel(x, y)));
    }
  }
  EXPECT_EQ(darkest, 0);
  EXPECT_EQ(brightest, 255);
  reel->showPixel(3, 5);
  EXPECT_NE(reel->pixelText().indexOf(QStringLiteral("(x 3, y 5)")), -1);
  reel->setPlaying(true);
  EXPECT_TRUE(reel->playing());

  // A new stack without the reel replaces mdData; the reel takes the first over and
  // keeps showing it.
  click(main(), PANEL_SHOW_REEL);
  responder_->queueFileCancel();
  click(main(), PANEL_CREATE_STACK);
  ASSERT_NE(stackSamples(), first);
  EXPECT_EQ(ReelWindow(), reel);
  ASSERT_NE(reel->data().kept, nullptr);
  EXPECT_EQ(reel->data().samples, static_cast<const double*>(reel->data().kept->data));
  for (std::size_t i = 0; i < first.size(); ++i) {
    const int t = static_cast<int>(i % 32), x = static_cast<int>(i / 32 % 8);
    ASSERT_EQ(reel->data().at(x, static_cast<int>(i / 256), t), first[i]) << i;
  }
  EXPECT_FALSE(reel->saveButton()->isEnabled()) << "its stack is no longer held";

  // Closing the window frees it with its copy.
  reel->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(ReelWindow(), nullptr);
}

}  // namespace
}  // namespace morvane::testing
