/*
 * Reads an exact byte range with pread, looping so that short reads and interrupted calls are
 * absorbed.
 */
#include "fileio/read_at.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace morvane::fileio {

bool ReadAt(int fd, std::uint64_t offset, void* out, std::size_t bytes) {
  auto* p = static_cast<unsigned char*>(out);
  while (bytes > 0) {
    const ssize_t n = pread(fd, p, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before all bytes came; a negative result other than EINTR is an
    // error.
    if (n <= 0) return false;
    p += n;
    offset += static_cast<std::uint64_t>(n);
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace morvane::fileio
