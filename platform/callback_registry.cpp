/*
 * Keeps a process-wide map from names to control callbacks: registering replaces an entry,
 * registering null removes it, empty names are ignored, and looking up an unknown name gives null.
 */
#include <map>
#include <string>

#include "platform/platform.h"

namespace morvane {
namespace {
std::map<std::string, CtrlCallbackPtr>& registry() {
  static std::map<std::string, CtrlCallbackPtr> callbacks;
  return callbacks;
}
}  // namespace

void RegisterCallback(const std::string& name, CtrlCallbackPtr fn) {
  if (name.empty()) return;
  if (fn == nullptr) {
    registry().erase(name);
  } else {
    registry()[name] = fn;
  }
}

CtrlCallbackPtr FindCallback(const std::string& name) {
  const auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

}  // namespace morvane
