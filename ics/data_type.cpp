/*
 * Maps each platform element code to its byte size. kCviString and any code outside the enum fall
 * to the default and give -1.
 */
#include "ics/data_type.h"

namespace morvane {

int getPixelSizeForCviDatatype(int dataType) {
  switch (dataType) {
    case kCviChar:
    case kCviUChar:
      return 1;
    case kCviShort:
    case kCviUShort:
      return 2;
    case kCviInt:
    case kCviUInt:
    case kCviFloat:
      return 4;
    case kCviDouble:
      return 8;
    default:
      return -1;
  }
}

}  // namespace morvane
