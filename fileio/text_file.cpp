/*
 * Reads a file into a string one 64 KiB block at a time. It stops with kTooLarge once a block
 * would carry the text past maxBytes, and it empties the string on every failure.
 */
#include "fileio/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace morvane::fileio {

Status ReadTextFile(const std::string& path, std::size_t maxBytes, std::string* text) {
  text->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::kUnreadable;
  Status result = Status::kOk;
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = Status::kUnreadable;
      break;
    }
    if (n == 0) break;
    // The text never exceeds maxBytes, so this subtraction cannot wrap. For example, with maxBytes
    // 100, 90 bytes held and a read of 20, 20 > 10 gives kTooLarge.
    if (static_cast<std::size_t>(n) > maxBytes - text->size()) {
      result = Status::kTooLarge;
      break;
    }
    text->append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (result != Status::kOk) text->clear();
  return result;
}

}  // namespace morvane::fileio
