// Shared set-up of the Qt backend tests: the offscreen application, the test
// resource file, and callbacks that record every event they receive.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/qt_backend.h"
#include "platform/responder.h"
#include "test_panels_ids.h"

namespace morvane::testing {

struct Event {
  int panel;
  int control;
  int event;
  int data1;
  int data2;
  bool operator==(const Event& o) const {
    return panel == o.panel && control == o.control && event == o.event && data1 == o.data1 &&
           data2 == o.data2;
  }
};
void PrintTo(const Event& e, std::ostream* os);

// Events received by the test callbacks, in order.
std::vector<Event>& Events();
// The events of one kind.
std::vector<Event> EventsOf(int event);

// The test resource file, by absolute path.
std::string TestResource();

class QtPanelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  QWidget* control(int id) const { return qt::ControlWidget(main_, id); }

  int main_ = 0;
};

}  // namespace morvane::testing
