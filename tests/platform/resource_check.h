// Checks a resource file against the header of constants the program uses
// to address its panels and controls. Reusable by any test that has a
// resource file and its constants header.
//
//   auto problems = morvane::testing::CheckResourceAgainstConstants(
//       "Morvane.uir", "ui/morvane_ids.h", {{"PANEL_QUIT", "Shutdown"}, ...});
//   EXPECT_THAT(problems, ::testing::IsEmpty());
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace morvane::testing {

// The integer constants of a header: `#define NAME 12` and
// `[inline] constexpr int NAME = 12;` lines. Other lines are ignored.
std::map<std::string, int> ReadConstantsHeader(const std::string& path);

// One line per disagreement:
// - a header constant that names a panel (a panel's constName in the file)
//   must have that panel's resource number;
// - a header constant NAME whose prefix up to an underscore is a panel's
//   constant is a control of that panel: the file must hold a control with
//   constName NAME and ctrlId equal to the constant's value;
// - every control of the file must be named in the header with its id;
// - for each entry of `callbacks` (control constant -> callback name, ""
//   for none) the control must be bound to exactly that callback.
// Constants listed in `ignore` are skipped. An unreadable file or header is
// reported as a problem too.
std::vector<std::string> CheckResourceAgainstConstants(
    const std::string& resourcePath, const std::string& headerPath,
    const std::map<std::string, std::string>& callbacks, const std::set<std::string>& ignore = {});

// The callback names the file binds that are not registered (RegisterCallback).
std::vector<std::string> UnregisteredCallbacks(const std::string& resourcePath);

}  // namespace morvane::testing
