/*
 * Creates a file under a fresh random name with O_EXCL, and replaces a file by writing text into
 * such a file beside it, flushing it and renaming it over the target. ReplaceWithText gets its
 * temporary name from CreateExclusive, and on any failure it removes the temporary so the target
 * stays as it was.
 */
#include "fileio/exclusive_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace morvane::fileio {

int CreateExclusive(const std::string& folder, const std::string& prefix, mode_t mode,
                    std::string& path) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Up to 100 names are tried; only a collision (EEXIST) leads to another try, and any other error
  // ends at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    std::string name = folder + "/" + prefix;
    // Each random byte picks one of the 62 letters, giving a six-letter suffix.
    for (const unsigned char r : random) name += kLetters[r % 62];
    const int fd =
        open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      path = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  // After 100 collisions the caller sees EEXIST.
  errno = EEXIST;
  return -1;
}

Status ReplaceWithText(const std::string& path, const std::string& text, int* keep) {
  const std::size_t slash = path.rfind('/');
  // Example: "out.txt" gives folder ".", "/out.txt" gives "/", "a/b" gives "a".
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp;
  const int fd = CreateExclusive(folder, "." + base + ".part-", 0644, temp);
  if (fd < 0) return Status::kCannotCreate;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes also stops the loop, and the size check below then fails.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bool ok = done == text.size() && fsync(fd) == 0;
  // Later writes go to the end whatever else holds the descriptor.
  if (ok && keep != nullptr) ok = fcntl(fd, F_SETFL, O_APPEND) == 0;
  // Without keep, the descriptor is closed before the rename, and a failing close counts as a
  // failed write.
  if (keep == nullptr && close(fd) != 0) ok = false;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    // errno is saved because close and unlink may change it.
    const int error = errno;
    if (keep != nullptr) close(fd);
    unlink(temp.c_str());
    errno = error;
    return Status::kWriteFailed;
  }
  if (keep != nullptr) *keep = fd;
  return Status::kOk;
}

}  // namespace morvane::fileio
