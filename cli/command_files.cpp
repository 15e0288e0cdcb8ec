#include "cli/command_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <utility>

#include "fileio/staged_file.h"
#include "fileio/staging_folder.h"

namespace morvane::cli {
namespace {

namespace fs = std::filesystem;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".")
         : slash == 0               ? std::string("/")
                                    : path.substr(0, slash);
}

// Every way the file may be reached: its folder (by device and inode, else by its absolute
// name) with its own name, and, when it exists, its device and inode behind any link.
std::set<std::string> Identities(const std::string& path) {
  std::set<std::string> ids;
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat st {};
  const std::string folder = FolderOf(path);
  if (stat(folder.c_str(), &st) == 0) {
    ids.insert("entry " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + name);
  } else {
    std::error_code ec;
    ids.insert("path " + fs::absolute(path, ec).lexically_normal().string());
  }
  if (stat(path.c_str(), &st) == 0) {
    ids.insert("file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
  }
  return ids;
}

}  // namespace

int CheckCommandFiles(const std::vector<CommandFile>& files, const Streams& streams,
                      bool reportEveryRefusal, int refusal) {
  std::vector<std::pair<const CommandFile*, std::set<std::string>>> seen;
  for (const CommandFile& f : files) {
    if (f.path.empty()) continue;
    std::set<std::string> ids = Identities(f.path);
    for (const auto& [other, otherIds] : seen) {
      for (const std::string& id : ids) {
        if (otherIds.contains(id)) {
          return ReportBadInput(streams, other->option + " " + other->path + " and " + f.option +
                                             " " + f.path +
                                             " are the same file; give each its own");
        }
      }
    }
    seen.emplace_back(&f, std::move(ids));
  }
  for (const CommandFile& f : files) {
    if (f.path.empty() || !f.written) continue;
    fileio::CleanAbandonedStaging(FolderOf(f.path));
    fileio::StagedFile probe;
    if (probe.Prepare(f.path)) continue;
    // A file that cannot be made at all is the writer's to report, when there is one.
    struct stat st {};
    if (!reportEveryRefusal && lstat(f.path.c_str(), &st) != 0) continue;
    streams.err << "morvane-cli: error: " << f.option << " " << f.path << " " << probe.problem()
                << '\n';
    return refusal;
  }
  return kExitOk;
}

}  // namespace morvane::cli
