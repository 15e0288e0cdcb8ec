// Reading a run of bytes at an offset of an open file, whatever the system hands back per call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvane::fileio {

/// Reads exactly `bytes` bytes at `offset` of `fd` into `out`, calling pread again after a
/// short read or an interrupted call. Returns false on an error or when the file ends first.
bool ReadAt(int fd, std::uint64_t offset, void* out, std::size_t bytes);

}  // namespace morvane::fileio
