// The platform's popups and progress dialogs as the core's reporter and progress sink, for
// tests that record them with a Responder.
#pragma once

#include "platform/platform_reporter.h"

namespace morvane::test {

inline PlatformReporter& Dialogs() {
  static PlatformReporter dialogs;
  return dialogs;
}

inline Reporting DialogReports() {
  return {&Dialogs(), &Dialogs()};
}

}  // namespace morvane::test
