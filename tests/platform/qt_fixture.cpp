/*
 * Each test gets a freshly loaded MAIN panel and an empty event log. Once per program, the Qt
 * backend is installed, the runtime initialised, and a recording callback registered under every
 * callback name the resource uses. Each event that reaches a callback is appended to one shared
 * log. EventsOf filters that log by kind, and SetUp and TearDown clear it.
 */
#include "qt_fixture.h"

#include <ostream>

namespace morvane::testing {
namespace {

// The callback data is ignored. The event is appended, and 0 is returned to the caller.
int record(int panel, int control, int event, void* /*data*/, int d1, int d2) {
  Events().push_back(Event{panel, control, event, d1, d2});
  return 0;
}

// The offscreen application and the callbacks, once per test program.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qt::InstallQtBackend();
    // Static, so that the array outlives SetUp.
    static char name[] = "platform_qt_test";
    static char* argv[] = {name, nullptr};
    ASSERT_EQ(InitCVIRTE(0, argv, 0), 1);
    for (const char* cb : {"onMain", "onPage", "onTabs", "onPop", "onQuit"}) {
      RegisterCallback(cb, &record);
    }
  }
};

// Registered during static initialisation. The test framework takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void PrintTo(const Event& e, std::ostream* os) {
  *os << "{panel " << e.panel << ", ctrl " << e.control << ", event " << e.event << ", " << e.data1
      << ", " << e.data2 << "}";
}

std::vector<Event>& Events() {
  static std::vector<Event> events;
  return events;
}

std::vector<Event> EventsOf(int event) {
  std::vector<Event> out;
  for (const Event& e : Events()) {
    if (e.event == event) out.push_back(e);
  }
  return out;
}

std::string TestResource() {
  return MORVANE_TEST_RESOURCE;
}

void QtPanelTest::SetUp() {
  main_ = LoadPanel(0, TestResource().c_str(), MAIN);
  ASSERT_GT(main_, 0);
  // Cleared after the load, so that nothing raised while loading counts in a test.
  Events().clear();
}

void QtPanelTest::TearDown() {
  DiscardPanel(main_);
  Events().clear();
}

}  // namespace morvane::testing
