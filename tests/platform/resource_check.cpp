/*
 * Compares a resource file with a constants header. ReadConstantsHeader turns matching header
 * lines into a name-to-value map. CheckResourceAgainstConstants reads the resource inventory and
 * indexes its panels and controls by constant name. It then runs three passes (header to file,
 * file to header, expected callbacks to bound ones) and collects one message per disagreement
 * instead of stopping at the first. UnregisteredCallbacks walks the same inventory and lists each
 * bound callback name that FindCallback does not return. Between calls, only the two compiled
 * regular expressions persist.
 */
#include "resource_check.h"

#include <fstream>
#include <regex>

#include "platform/platform.h"
#include "platform/qt/resource_inventory.h"

namespace morvane::testing {

std::map<std::string, int> ReadConstantsHeader(const std::string& path) {
  // Allows parentheses around the value and a trailing // comment, so "#define A (12) // x" gives
  // A = 12. Any other trailing text stops the line from matching. Static, so it is compiled once.
  static const std::regex define(
      R"(^\s*#\s*define\s+([A-Za-z_]\w*)\s+\(?\s*(-?\d+)\s*\)?\s*(//.*)?$)");
  // Accepts only the int type, with an optional inline and then static prefix, in that order.
  static const std::regex constant(
      R"(^\s*(?:inline\s+)?(?:static\s+)?constexpr\s+int\s+([A-Za-z_]\w*)\s*=\s*(-?\d+)\s*;)");
  std::map<std::string, int> out;
  // A file that cannot be opened reads as no lines and yields an empty map, which the caller
  // reports.
  std::ifstream in(path);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    // A later definition of the same name overwrites the earlier one, and stoi throws for a value
    // outside the int range.
    if (std::regex_search(line, m, define) || std::regex_search(line, m, constant)) {
      out[m[1].str()] = std::stoi(m[2].str());
    }
  }
  return out;
}

std::vector<std::string> CheckResourceAgainstConstants(
    const std::string& resourcePath, const std::string& headerPath,
    const std::map<std::string, std::string>& callbacks, const std::set<std::string>& ignore) {
  std::vector<std::string> problems;
  std::string error;
  // A failed read returns the reader's error as the only problem and skips all other checks.
  const auto inventory = qt::ReadResourceInventory(resourcePath, &error);
  if (!inventory) return {error};
  std::map<std::string, int> constants = ReadConstantsHeader(headerPath);
  if (constants.empty()) return {"no constants read from " + headerPath};
  // Erasing ignored names before the passes means they are neither checked nor counted as present.
  for (const std::string& name : ignore) constants.erase(name);

  // Controls of the file by constant name, with their panel's constant.
  struct Found {
    std::string panel;
    int id;
    std::string callback;
  };
  std::map<std::string, Found> controls;
  std::map<std::string, int> panels;
  for (const auto& panel : inventory->panels) {
    panels[panel.constName] = panel.resource;
    for (const auto& c : panel.controls) {
      // A duplicate name is reported, and the later control then replaces the earlier one in the
      // map.
      if (controls.count(c.constName) != 0) {
        problems.push_back(c.constName + ": named twice in the file");
      }
      controls[c.constName] = Found{panel.constName, c.ctrlId, c.callback};
    }
  }
  // The panel a control constant belongs to: the longest panel constant
  // followed by an underscore.
  const auto panelOf = [&](const std::string& name) {
    std::string best;
    for (const auto& [panel, resource] : panels) {
      if (name.size() > panel.size() + 1 && name.compare(0, panel.size(), panel) == 0 &&
          name[panel.size()] == '_' && panel.size() > best.size()) {
        best = panel;
      }
    }
    return best;
  };

  for (const auto& [name, value] : constants) {
    if (auto p = panels.find(name); p != panels.end()) {
      if (p->second != value) {
        problems.push_back(name + ": resource " + std::to_string(p->second) + " in the file, " +
                           std::to_string(value) + " in the header");
      }
      continue;
    }
    const std::string panel = panelOf(name);
    if (panel.empty()) continue;  // not a panel or control constant
    auto c = controls.find(name);
    if (c == controls.end()) {
      problems.push_back(name + ": no such control in the file");
    } else if (c->second.panel != panel) {
      problems.push_back(name + ": on panel " + c->second.panel + " in the file");
    } else if (c->second.id != value) {
      problems.push_back(name + ": id " + std::to_string(c->second.id) + " in the file, " +
                         std::to_string(value) + " in the header");
    }
  }
  // Ignored names are tested here again because they were erased from constants, and without this
  // check every one of them would be reported as missing.
  for (const auto& [name, found] : controls) {
    if (ignore.count(name) != 0) continue;
    if (constants.count(name) == 0) problems.push_back(name + ": in the file, not in the header");
  }
  // Callbacks are compared as exact strings, so an expected "" demands that the control has no
  // callback.
  for (const auto& [name, callback] : callbacks) {
    auto c = controls.find(name);
    if (c == controls.end()) {
      problems.push_back(name + ": callback expected, control not in the file");
    } else if (c->second.callback != callback) {
      problems.push_back(name + ": callback \"" + c->second.callback + "\" in the file, \"" +
                         callback + "\" expected");
    }
  }
  return problems;
}

// An empty name means no binding, and seen.insert returns false for a repeat, so each callback
// name is looked up once, in order of first appearance.
std::vector<std::string> UnregisteredCallbacks(const std::string& resourcePath) {
  std::vector<std::string> missing;
  const auto inventory = qt::ReadResourceInventory(resourcePath);
  if (!inventory) return {"cannot read " + resourcePath};
  std::set<std::string> seen;
  for (const auto& panel : inventory->panels) {
    for (const auto& c : panel.controls) {
      if (c.callback.empty() || !seen.insert(c.callback).second) continue;
      if (FindCallback(c.callback) == nullptr) missing.push_back(c.callback);
    }
  }
  return missing;
}

}  // namespace morvane::testing
