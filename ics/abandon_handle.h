// Giving up a libics handle opened for writing, with nothing written and nothing leaked.
#pragma once

#include <libics.h>

namespace morvane {

/// Frees `ics`, a handle opened for writing ("w1"/"w2"), without writing a file: libics's
/// close of a write handle would write the header and data. libics offers no call for this,
/// so this is the one place that relies on its handle's `fileMode` field (a read handle's
/// close frees the handle and touches no file); its test fails if libics changes that.
void AbandonHandle(ICS* ics);

}  // namespace morvane
