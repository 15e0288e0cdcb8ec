#include "ics/abandon_handle.h"

#include <type_traits>

namespace morvane {

// The build stops here if libics renames the field or changes its type.
static_assert(std::is_same_v<decltype(ICS::fileMode), Ics_FileMode>);

void AbandonHandle(ICS* ics) {
  ics->fileMode = IcsFileMode_read;
  IcsClose(ics);
}

}  // namespace morvane
