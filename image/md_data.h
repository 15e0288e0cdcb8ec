// The image stack record: one block laid out by das/daa that holds the elements (fastest
// dimension first, as the ICS file stores them) followed by the row-pointer tables.
#pragma once

#include <cstdint>

#include "ics/data_type.h"
#include "report/status.h"

namespace morvane {

/// Multi-dimensional data. Owns `data`; `array` and every row pointer point into it. The image
/// stack is 64-bit reals of sizes {time, width, height}, subscripted through `array` as
/// static_cast<double***>(array)[y][x][t].
struct MdData {
  int dataType = kCviDouble;   ///< platform code of the elements
  void* data = nullptr;        ///< the block; null while the record holds no stack
  int nDims = 0;               ///< number of dimensions (at most 3)
  int dims[3] = {0, 0, 0};     ///< sizes, fastest-varying first
  int origin[3] = {0, 0, 0};   ///< index origins, always 0
  std::int64_t dataBytes = 0;  ///< bytes of element data (element size x product of sizes)
  void* array = nullptr;       ///< root of the row-pointer tables (stale while data is null)

  MdData() = default;
  /// Takes over other's block and sizes; other is left empty (data null).
  MdData(MdData&& other) noexcept;
  MdData(const MdData&) = delete;
  MdData& operator=(const MdData&) = delete;
  ~MdData();  ///< releases the block
};

/// Marks the record empty (data null). Does not release anything: call it on a fresh record.
void InitialiseImages(MdData& record);

/// Releases the record's block, if any; the record is empty afterwards.
void ReleaseMdData(MdData& record);

/// (Re)allocates `record` for `nDims` (1..3) sizes `dims` (fastest first) of `dataType`
/// elements. The previous block is released first. Returns kOk, or kNoMemory when the element
/// type or the sizes are refused or the block cannot be allocated; the record is then empty and
/// keeps its other fields. The elements are not initialised.
Status SetupNewMdData(int dataType, int nDims, const int* dims, MdData& record);

}  // namespace morvane
