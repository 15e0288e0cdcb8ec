// The check of a resource file against its constants header, on the test
// resource, and its detection of each kind of disagreement.
#include "resource_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "platform/qt/resource_inventory.h"

namespace morvane::testing {
namespace {

using ::testing::IsEmpty;

// The bindings the test resource must have; "" marks controls that must have no callback.
const std::map<std::string, std::string> kCallbacks = {
    {"MAIN_COUNT", "onMain"}, {"MAIN_GO", "onMain"}, {"MAIN_QUIT", "onQuit"},
    {"MAIN_TABS", "onTabs"},  {"MAIN_GRAPH", ""},    {"PAGE_A1", "onPage"},
    {"POP_DONE", "onPop"},    {"MAIN_RESULT", ""}};

// A path that cannot be opened gives an empty string, which replaced then flags.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes into gtest's temporary directory and returns the path, so broken copies never touch the
// real resource; each case passes its own name.
std::string writeTemp(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

// Replaces only the first occurrence. If from is absent, EXPECT_NE fails the test and the text
// comes back unchanged, so a stale search string cannot pass silently.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ResourceCheck, TestResourceAgreesWithItsHeader) {
  EXPECT_THAT(CheckResourceAgainstConstants(MORVANE_TEST_RESOURCE, MORVANE_TEST_IDS, kCallbacks),
              IsEmpty());
}

// The MAIN panel holds 12 controls. Inserting a layout with the spin box PAGE_EXTRA before lA1 on
// the second panel must make it that panel's first control, with id 9, raising the count to 3.
TEST(ResourceCheck, InventoryReadsPanelsAndControlsInsideLayoutsToo) {
  const auto inventory = qt::ReadResourceInventory(MORVANE_TEST_RESOURCE);
  ASSERT_TRUE(inventory);
  ASSERT_EQ(inventory->panels.size(), 3u);
  EXPECT_EQ(inventory->panels[0].constName, "MAIN");
  EXPECT_EQ(inventory->panels[0].title, "Test Main");
  EXPECT_EQ(inventory->panels[0].controls.size(), 12u);
  // A control inside a layout belongs to its panel just the same.
  const std::string inLayout =
      replaced(slurp(MORVANE_TEST_RESOURCE), "      <widget class=\"QLabel\" name=\"lA1\">",
               "      <layout class=\"QVBoxLayout\" name=\"lay\"><item><widget class=\"QSpinBox\" "
               "name=\"extra\"><property name=\"ctrlId\" stdset=\"0\"><number>9</number></property>"
               "<property name=\"constName\" stdset=\"0\"><string>PAGE_EXTRA</string></property>"
               "</widget></item></layout>\n      <widget class=\"QLabel\" name=\"lA1\">");
  const auto withLayout = qt::ReadResourceInventory(writeTemp("layout.uir", inLayout));
  ASSERT_TRUE(withLayout);
  const auto& page = withLayout->panels[1].controls;
  ASSERT_EQ(page.size(), 3u);
  EXPECT_EQ(page[0].constName, "PAGE_EXTRA");
  EXPECT_EQ(page[0].ctrlId, 9);
}

struct Breakage {
  const char* name;
  bool inHeader;  // break the header rather than the file
  std::string from;
  std::string to;
  std::string problem;  // start of the expected report
};

class ResourceCheckFinds : public ::testing::TestWithParam<Breakage> {};

// Each case breaks one thing in a copy of the header or the resource and expects exactly one
// problem. rfind(prefix, 0) == 0 tests that the message starts with the prefix, and an empty
// prefix accepts any message.
TEST_P(ResourceCheckFinds, TheDisagreement) {
  const Breakage& b = GetParam();
  std::string uir = MORVANE_TEST_RESOURCE;
  std::string ids = MORVANE_TEST_IDS;
  if (b.inHeader) {
    ids = writeTemp(std::string(b.name) + "_ids.h", replaced(slurp(ids), b.from, b.to));
  } else {
    uir = writeTemp(std::string(b.name) + ".uir", replaced(slurp(uir), b.from, b.to));
  }
  const auto problems = CheckResourceAgainstConstants(uir, ids, kCallbacks);
  ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
  EXPECT_EQ(problems[0].rfind(b.problem, 0), 0u) << problems[0];
}

// NotInHeader deletes MAIN_NOTE's define, so only the file-to-header pass can notice it.
// UnreadableFile breaks the ui root element so the inventory read fails.
INSTANTIATE_TEST_SUITE_P(
    Qt, ResourceCheckFinds,
    ::testing::Values(
        Breakage{"WrongId", true, "#define MAIN_GO 8", "#define MAIN_GO 18", "MAIN_GO: id 8"},
        Breakage{"WrongResource", true, "#define POP 3", "#define POP 4", "POP: resource 3"},
        Breakage{"MissingControl", true, "#define PAGE_TAU1 3",
                 "#define PAGE_TAU1 3\n#define PAGE_TAU2 4", "PAGE_TAU2: no such control"},
        Breakage{"NotInHeader", true, "#define MAIN_NOTE 13", "",
                 "MAIN_NOTE: in the file, not in the header"},
        Breakage{"WrongCallback", false, "<string>onQuit</string>", "<string>onMain</string>",
                 "MAIN_QUIT: callback \"onMain\""},
        Breakage{"UnreadableFile", false, "<ui version", "<nonsense version",
                 ""}),  // any report will do
    [](const auto& row) { return std::string(row.param.name); });

// Both constexpr forms and a #define with a trailing comment are read, while the plain int
// declaration is skipped.
TEST(ResourceCheck, ConstexprHeadersAreReadToo) {
  const std::string header =
      writeTemp("constexpr_ids.h",
                "inline constexpr int PANEL = 2;\nconstexpr int PANEL_GRAPH = 6;\n"
                "#define TAB_A1 12 // amplitude\nint notAConstant = 3;\n");
  const auto constants = ReadConstantsHeader(header);
  EXPECT_EQ(constants,
            (std::map<std::string, int>{{"PANEL", 2}, {"PANEL_GRAPH", 6}, {"TAB_A1", 12}}));
}

// Names are listed in order of first appearance in the file. Registering onMain leaves four, and
// the last call sets onMain to nullptr after the check.
TEST(ResourceCheck, ReportsCallbacksThatAreNotRegistered) {
  const auto before = UnregisteredCallbacks(MORVANE_TEST_RESOURCE);
  EXPECT_EQ(before, (std::vector<std::string>{"onMain", "onQuit", "onTabs", "onPage", "onPop"}));
  RegisterCallback("onMain", [](int, int, int, void*, int, int) { return 0; });
  const auto after = UnregisteredCallbacks(MORVANE_TEST_RESOURCE);
  EXPECT_EQ(after.size(), 4u);
  RegisterCallback("onMain", nullptr);
}

}  // namespace
}  // namespace morvane::testing
