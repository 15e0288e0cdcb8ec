// Platform data-type codes of array elements, shared by the image stack record and the ICS
// writer (the record hands its code to the writer unchanged).
#pragma once

namespace morvane {

/// Element types by their platform code.
enum CviDataType : int {
  kCviChar = 0,    ///< 8-bit signed integer
  kCviInt = 1,     ///< 32-bit signed integer
  kCviShort = 2,   ///< 16-bit signed integer
  kCviFloat = 3,   ///< 32-bit floating point
  kCviDouble = 4,  ///< 64-bit floating point
  kCviString = 5,  ///< text; not an array element type
  kCviUShort = 6,  ///< 16-bit unsigned integer
  kCviUInt = 7,    ///< 32-bit unsigned integer
  kCviUChar = 8,   ///< 8-bit unsigned integer
};

/// Bytes per element of a platform data-type code; -1 for text and unknown codes.
int getPixelSizeForCviDatatype(int dataType);

}  // namespace morvane
