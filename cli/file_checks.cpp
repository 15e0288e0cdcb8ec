/*
 * Checks that an output path can be created and an input path can be opened, turning system error
 * numbers into words with strerror. OutputTargetProblem checks, in order, the name, its folder,
 * the folder's name-length limit and the ICS path limit, and last it stages a trial file.
 * CheckOutputTarget prints that result as one error line.
 */
#include "cli/file_checks.h"

#include <fcntl.h>
#include <libics.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileio/staged_file.h"

namespace morvane::cli {

std::string OutputTargetProblem(const std::string& path, bool ics) {
  const std::string at = "cannot write '" + path + "': ";
  const auto reason = [&at](int error) { return at + std::strerror(error); };
  // A trailing slash or an empty path has no file name, so either one reports EISDIR without
  // touching the disk.
  if (path.empty() || path.back() == '/') return reason(EISDIR);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return reason(EISDIR);
  const std::size_t slash = path.rfind('/');
  // For "out.ics" the folder is "."; for "/out.ics" it is "/"; for "a/b/out.ics" it is "a/b" and
  // the name is "out.ics".
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (stat(folder.c_str(), &st) != 0) return reason(errno);
  if (!S_ISDIR(st.st_mode)) return reason(ENOTDIR);
  // pathconf gives -1 when the limit is unknown, and the length check is then skipped.
  const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longest > 0 && name.size() > static_cast<std::size_t>(longest)) return reason(ENAMETOOLONG);
  // The ICS library keeps a path in a fixed buffer, with room for its staged name.
  if (ics && path.size() + 40 >= ICS_MAXPATHLEN) {
    return at + "the path is longer than an ICS file's can be (" +
           std::to_string(ICS_MAXPATHLEN - 41) + " characters)";
  }
  fileio::StagedFile probe;
  errno = 0;
  // errno is cleared first, so a failure that sets no error reports EACCES rather than a stale
  // value.
  if (!probe.Prepare(path)) return reason(errno != 0 ? errno : EACCES);
  return "";
}

int CheckOutputTarget(const std::string& path, bool ics, const Streams& s) {
  const std::string problem = OutputTargetProblem(path, ics);
  if (problem.empty()) return kExitOk;
  s.err << "morvane-cli: error: " << problem << '\n';
  return kExitFailure;
}

std::string InputFileProblem(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  int error = fd < 0 ? errno : 0;
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
  if (fd >= 0) close(fd);
  if (error == 0) return "";
  return "cannot read '" + path + "': " + std::strerror(error);
}

}  // namespace morvane::cli
