// Runs Morvane's start-up headless (Qt offscreen backend, the real
// "Morvane.uir", popups answered by the scripted responder) and drives the
// real widgets as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/responder.h"
#include "signal/generator.h"
#include "ui/morvane_ids.h"
#include "ui/ui_state.h"

class QWidget;

namespace morvane::testing {

// The real resource file, by absolute path.
std::string MorvaneUir();
// A copy of the resource file in a temporary folder, with the first match of
// the regular expression `pattern` replaced by `replacement` (\g1 etc. refer
// to its groups); the path of the copy.
std::string EditedUir(const std::string& name, const std::string& pattern,
                      const std::string& replacement);

// Test names of table rows: the row's `name`.
template <typename Row>
std::string NameOf(const ::testing::TestParamInfo<Row>& row) {
  return row.param.name;
}

class MorvaneGui : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Panel handles.
  int main() const { return State().mainPanel; }
  int page(int k) const { return State().transPanels[static_cast<std::size_t>(k)]; }
  const TransientParams& record(int k) const {
    return State().gen.transArray[static_cast<std::size_t>(k)];
  }
  QWidget* widget(int panel, int control) const;

  // --- what a user does -------------------------------------------------
  // Types a value into a numeric control and presses Enter.
  void type(int panel, int control, const QString& text);
  void type(int panel, int control, double value);
  // Types into a numeric control and leaves the number there, not yet committed.
  void typeWithoutEnter(int panel, int control, const QString& text);
  // Runs a command button as its keyboard shortcut does: no mouse, no focus change.
  void shortcut(int panel, int control);
  // Opens a ring's list and clicks the entry of `value`.
  void choose(int panel, int control, int value);
  // Left click on a button, check box or toggle.
  void click(int panel, int control);
  void rightClick(int panel, int control);
  // Clicks the tab of page k.
  void selectTab(int k);

  // --- what the user sees -----------------------------------------------
  double value(int panel, int control) const;
  int intValue(int panel, int control) const;
  bool dimmed(int panel, int control) const;
  std::vector<std::string> tabLabels() const;
  int activePage() const;
  // The main window's status line.
  std::string statusLine() const;
  // Records in use (exponOrder != 0).
  std::vector<int> recordsInUse() const;

  ScopedResponder responder_;
};

}  // namespace morvane::testing
