#include "image/daa.h"

#include <cstddef>
#include <cstring>
#include <limits>

namespace morvane {

const char* const daa_errs[4] = {
    "daa: invalid number of dimensions - must be > 0 and <= MAX_DIM.",
    "daa: invalid request size - must be > 0.",
    "daa: invalid dimension - must be > 0.",
    "daa: failure to allocate memory.",
};

namespace {

constexpr std::uint64_t kPtr = sizeof(void*);
// Largest byte count we hand out: a block has to be addressable as one object.
constexpr std::uint64_t kMaxBytes =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

struct Layout {
  std::uint64_t cum[MAX_DIM];  // running products of the sizes
  std::uint64_t elementBytes;  // cum[nDims-1] * elementSize
  std::uint64_t tableEntries;  // cum[0] + ... + cum[nDims-2]
  std::uint64_t totalBytes;    // what das reports
};

bool mulOk(std::uint64_t a, std::uint64_t b, std::uint64_t* out) {
  return !__builtin_mul_overflow(a, b, out) && *out <= kMaxBytes;
}
bool addOk(std::uint64_t a, std::uint64_t b, std::uint64_t* out) {
  return !__builtin_add_overflow(a, b, out) && *out <= kMaxBytes;
}

// Validates in the documented order (dimensions, element size, sizes from dims[0] on) and
// computes the layout. Returns the refusal code, or -1 when the request is good.
int validate(int elementSize, int nDims, const int* dims, Layout* L) {
  if (nDims < 1 || nDims > MAX_DIM) return 0;
  if (elementSize < 1) return 1;
  if (dims == nullptr) return 2;
  std::uint64_t running = 1;
  for (int i = 0; i < nDims; ++i) {
    if (dims[i] < 1) return 2;
    if (!mulOk(running, static_cast<std::uint64_t>(dims[i]), &running)) return 2;
    L->cum[i] = running;
  }
  std::uint64_t tables = 0;
  for (int i = 0; i + 1 < nDims; ++i) {
    if (!addOk(tables, L->cum[i], &tables)) return 2;
  }
  std::uint64_t elementBytes = 0, tableBytes = 0, total = 0;
  if (!mulOk(L->cum[nDims - 1], static_cast<std::uint64_t>(elementSize), &elementBytes)) return 2;
  if (!mulOk(tables, kPtr, &tableBytes)) return 2;
  if (!addOk(elementBytes, tableBytes, &total) || !addOk(total, kPtr, &total)) return 2;
  L->elementBytes = elementBytes;
  L->tableEntries = tables;
  L->totalBytes = total;
  return -1;
}

// An address moved back by `back` bytes. Done on integers: the result may lie before the block
// (a non-zero origin), and forming such a pointer by pointer arithmetic is undefined.
void* movedBack(const void* p, std::uint64_t back) {
  return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) -
                                 static_cast<std::uintptr_t>(back));
}

}  // namespace

std::int64_t das(int elementSize, int nDims, const int* dims, int* errorCode) {
  Layout L;
  const int code = validate(elementSize, nDims, dims, &L);
  if (code >= 0) {
    if (errorCode != nullptr) *errorCode = code;
    return -1;
  }
  return static_cast<std::int64_t>(L.totalBytes);
}

void* daa(int elementSize, int nDims, const int* dims, const int* origin, int* errorCode,
          void* block, const void* initValue) {
  Layout L;
  int code = validate(elementSize, nDims, dims, &L);
  if (code < 0 && block == nullptr) code = 3;
  if (code >= 0) {
    if (errorCode != nullptr) *errorCode = code;
    return nullptr;
  }
  auto org = [origin](int k) -> std::uint64_t {
    // Origins may be negative: the unsigned wrap-around of the product is what moving an
    // address back by a negative amount means.
    return origin == nullptr ? 0 : static_cast<std::uint64_t>(static_cast<std::int64_t>(origin[k]));
  };
  const std::uint64_t es = static_cast<std::uint64_t>(elementSize);
  auto* bytes = static_cast<unsigned char*>(block);

  if (initValue != nullptr) {
    unsigned char* e = bytes;
    for (std::uint64_t i = 0; i < L.cum[nDims - 1]; ++i, e += es) std::memcpy(e, initValue, es);
  }
  if (nDims == 1) return movedBack(bytes, org(0) * es);

  // First table: right after the elements, advanced to a multiple of the pointer size.
  std::uintptr_t tableAddr = reinterpret_cast<std::uintptr_t>(bytes + L.elementBytes);
  tableAddr = (tableAddr + (kPtr - 1)) & ~static_cast<std::uintptr_t>(kPtr - 1);
  void** tables = reinterpret_cast<void**>(tableAddr);

  // Level k occupies cum[k] entries from levelStart[k]; the table of the outer tuple with
  // row-major index L starts at entry L * dims[k] of its level, so entry e of level k points at
  // the table (or data row) with row-major index e one level further down.
  void** level = tables;
  for (int k = 0; k + 1 < nDims; ++k) {
    void** next = level + L.cum[k];
    const std::uint64_t nextLen = static_cast<std::uint64_t>(dims[k + 1]);
    for (std::uint64_t e = 0; e < L.cum[k]; ++e) {
      if (k + 2 < nDims) {
        level[e] = movedBack(next + e * nextLen, org(k + 1) * kPtr);
      } else {
        level[e] = movedBack(bytes + e * nextLen * es, org(k + 1) * es);
      }
    }
    level = next;
  }
  return movedBack(tables, org(0) * kPtr);
}

}  // namespace morvane
