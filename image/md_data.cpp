#include "image/md_data.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "image/daa.h"

namespace morvane {

namespace {

// A stack is written once from start to end; large pages spare the system one page fault per
// 4 KiB of it. Only a hint: nothing depends on it being taken.
void AdviseHugePages(void* block, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (start + bytes) & ~(kHuge - 1);
  if (last > first) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

}  // namespace

MdData::~MdData() {
  ReleaseMdData(*this);
}

void InitialiseImages(MdData& record) {
  record.data = nullptr;
}

MdData::MdData(MdData&& other) noexcept
    : dataType(other.dataType),
      data(other.data),
      nDims(other.nDims),
      dataBytes(other.dataBytes),
      array(other.array) {
  std::copy(std::begin(other.dims), std::end(other.dims), std::begin(dims));
  std::copy(std::begin(other.origin), std::end(other.origin), std::begin(origin));
  // The row pointers point into the block, which stays where it is.
  other.data = nullptr;
}

void ReleaseMdData(MdData& record) {
  std::free(record.data);
  record.data = nullptr;
}

Status SetupNewMdData(int dataType, int nDims, const int* dims, MdData& record) {
  const int elementSize = getPixelSizeForCviDatatype(dataType);
  // The record holds three sizes; daa takes them outermost first.
  int reversed[3] = {0, 0, 0};
  const bool shapeOk = nDims >= 1 && nDims <= 3 && dims != nullptr;
  if (shapeOk) {
    for (int i = 0; i < nDims; ++i) reversed[i] = dims[nDims - 1 - i];
  }
  int errorCode = 0;
  const std::int64_t blockBytes = shapeOk ? das(elementSize, nDims, reversed, &errorCode) : -1;

  ReleaseMdData(record);
  if (blockBytes < 0) return Status::kNoMemory;
  void* block = std::malloc(static_cast<std::size_t>(blockBytes));
  if (block == nullptr) return Status::kNoMemory;
  record.data = block;
  AdviseHugePages(block, static_cast<std::size_t>(blockBytes));

  const int zeroOrigin[3] = {0, 0, 0};
  record.array = daa(elementSize, nDims, reversed, zeroOrigin, &errorCode, block, nullptr);
  record.dataType = dataType;
  record.nDims = nDims;
  std::int64_t bytes = elementSize;
  for (int i = 0; i < 3; ++i) {
    record.dims[i] = i < nDims ? dims[i] : 0;
    record.origin[i] = 0;
  }
  for (int i = 0; i < nDims; ++i) bytes *= dims[i];
  record.dataBytes = bytes;
  return Status::kOk;
}

}  // namespace morvane
