// N-dimensional arrays held in one block and addressed with chained subscripts (a[i][j][k]).
//
// The block holds the elements in row-major order, then a gap that aligns the first pointer
// table to the pointer size, then one level of row-pointer tables per dimension but the last.
// `das` says how large the block must be, the caller allocates it, `daa` fills in the tables and
// returns the root. Each dimension may have an index origin: subscripts of dimension k run from
// origin[k] to origin[k] + dims[k] - 1.
#pragma once

#include <cstdint>

namespace morvane {

/// Largest number of dimensions `das` and `daa` accept.
inline constexpr int MAX_DIM = 10;

/// Texts of the refusal codes, indexed by the `errorCode` that `das`/`daa` set:
/// 0 bad number of dimensions, 1 bad element size, 2 bad dimension size (or a byte count too
/// large to address), 3 no block to fill.
extern const char* const daa_errs[4];

/// Bytes a block for the array needs: elements, plus one pointer per entry of every table level,
/// plus one pointer's worth of slack for the alignment gap. Returns -1 and sets `errorCode` when
/// the request is refused (nDims outside 1..MAX_DIM: 0; elementSize < 1: 1; a size < 1 or a byte
/// count beyond what a signed 64-bit count can hold: 2). `dims[0]` is the outermost subscript.
std::int64_t das(int elementSize, int nDims, const int* dims, int* errorCode);

/// Fills the pointer tables of `block` (at least `das(...)` bytes) and returns the root, or null
/// with `errorCode` set when the request is refused (codes as for `das`; 3 when `block` is null);
/// nothing is written then. `origin` holds nDims index origins (null means all 0). When
/// `initValue` is given, its `elementSize` bytes are copied into every element first.
void* daa(int elementSize, int nDims, const int* dims, const int* origin, int* errorCode,
          void* block, const void* initValue);

}  // namespace morvane
