/*
 * Gives the byte size of each OME sample type, and 0 for any value outside the enumeration.
 */
#include "ome/ome_image.h"

namespace morvane::ome {

int BytesPerSample(SampleType type) {
  switch (type) {
    case SampleType::kReal64:
      return 8;
    case SampleType::kReal32:
    case SampleType::kUint32:
      return 4;
    case SampleType::kUint16:
      return 2;
  }
  return 0;
}

}  // namespace morvane::ome
