// morvane-cli dataset: many stacks with known, varied truth, each item a pure function of
// (seed, item number), made in shards that any scheduler can run, resumable, with a manifest.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "cli/commands.h"
#include "cli/dataset_item.h"
#include "cli/engine_options.h"
#include "cli/file_checks.h"
#include "cli/file_options.h"
#include "cli/ics_output.h"
#include "cli/ptu_options.h"
#include "dataset/config.h"
#include "dataset/manifest.h"
#include "dataset/shard.h"
#include "dataset/space.h"
#include "fileio/staging_folder.h"
#include "fileio/text_file.h"
#include "image/fast_stack.h"
#include "image/pixel_rules.h"
#include "image/stack_samples.h"

namespace morvane::cli {
namespace {

using nlohmann::json;

struct DatasetOptions {
  std::string config, outputDir, count, seed = "1", shard, shardCount, threads, merge;
  std::string jobs = "1";
  std::string compression = "none";
  FileOptionText file;
  bool noTruth = false;
  bool quiet = false;
  const CLI::App* command = nullptr;  // to tell which options were given
  IrfOptionText irf;
  PtuOptionText ptu;
};

struct Plan {
  dataset::DatasetConfig config;
  std::string configHash;
  std::int64_t count = 0;
  std::uint64_t seed = 1;
  dataset::Shard shard;
  OutputOptions out;
  int threads = 0;
  int jobs = 1;
  bool truth = true;
  std::optional<IrfRequest> irf;
};

std::string Digits(std::int64_t item, std::int64_t count) {
  std::string s = std::to_string(item);
  const std::size_t width = std::max<std::size_t>(6, std::to_string(count - 1).size());
  return std::string(width > s.size() ? width - s.size() : 0, '0') + s;
}

// The files' creation time: fixed, so an item is the same bytes wherever it is made;
// SOURCE_DATE_EPOCH (the reproducible-builds convention) sets it, else the Unix epoch.
void CreationTime(std::string& createdOn, std::string& iso) {
  std::time_t t = 0;
  if (const char* e = std::getenv("SOURCE_DATE_EPOCH")) t = std::strtoll(e, nullptr, 10);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char a[32], b[32];
  std::strftime(a, sizeof a, "%H:%M:%S %d-%m-%Y", &utc);
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &utc);
  createdOn = a, iso = b;
}

Problem Validate(const DatasetOptions& o, Plan& plan) {
  std::int64_t count = 0, seed = 0;
  if (Problem p = ParseInteger(o.count, "--count", 1, dataset::kMaxItemCount, count)) return p;
  if (Problem p = ParseInteger(o.seed, "--seed", 0, std::int64_t{1} << 53, seed)) return p;
  plan.count = count;
  plan.seed = static_cast<std::uint64_t>(seed);
  int level = 0;
  if (Problem p = ParseCompression(o.compression, level)) return p;
  if (Problem p = ParseFileOptions(o.file, level, plan.out)) return p;
  if (Problem p = ParsePtuOptions(o.ptu, o.command, plan.out)) return p;
  if (!o.threads.empty()) {
    std::int64_t t = 0;
    if (Problem p = ParseInteger(o.threads, "--threads", 1, 1024, t)) return p;
    plan.threads = static_cast<int>(t);
  }
  std::int64_t jobs = 1;
  if (Problem p = ParseInteger(o.jobs, "--jobs", 1, 256, jobs)) return p;
  plan.jobs = static_cast<int>(jobs);
  if (!o.shardCount.empty() && o.shard != "auto") {
    return std::string("--shard-count is the N of --shard auto under JOB_COMPLETION_INDEX; ") +
           (o.shard.empty() ? "without --shard auto" : "with --shard K/N") + " it would be unused";
  }
  if (std::string p = dataset::ParseShard(o.shard, o.shardCount, &std::getenv, plan.shard);
      !p.empty()) {
    return p;
  }
  if (std::string p = InputFileProblem(o.config); !p.empty()) return "--config: " + p;
  std::string text;
  if (const Status read = fileio::ReadTextFile(o.config, fileio::kMaxTextFileBytes, &text);
      read == Status::kTooLarge) {
    return "--config: " + o.config + " is larger than a config can be (16 MiB)";
  } else if (read != Status::kOk) {
    return "--config: cannot read " + o.config;
  }
  if (Problem p = LoadIrfOption(o.irf, plan.irf)) return p;
  const OutputOptions out = plan.out;
  const IrfRequest* irf = plan.irf ? &*plan.irf : nullptr;
  const dataset::ItemCheck check = [out, irf](const dataset::Item& item) {
    ItemRequest r;
    Problem p = ItemToRequest(item, out, r);
    // The response must fit every item's repetition period and time axis.
    if (!p && irf != nullptr) {
      auto g = std::make_unique<Generator>();
      p = ApplyIrf(*irf, MakeRecord(r.common, r.common.regions.front()), *g);
    }
    return p ? *p : std::string();
  };
  std::string problem;
  if (dataset::ParseDatasetConfig(text, check, plan.config, &problem) != 0) {
    return "--config " + o.config + ": " + problem;
  }
  if (plan.irf) {
    // A drawn pulse width would vary nothing once the response replaces the Gaussian pulse.
    for (const dataset::DrawnKey& key : plan.config.drawn) {
      if (key.path == "fwhm") {
        return "--config " + o.config +
               ": \"fwhm\" draws the Gaussian pulse's width, which --irf replaces";
      }
    }
  }
  // Items made with a response, or scanned into PTU records otherwise, are other items: the
  // request's hash covers the response and its rules, and the scan.
  plan.configHash = dataset::Sha256Text(
      plan.config.body.dump() +
      (plan.irf ? "\nirf " + plan.irf->sha256 + " " + plan.irf->backgroundText + " " +
                      plan.irf->alignText
                : std::string()) +
      (plan.out.format == FileFormat::kPtu ? "\nptu " + PtuScanText(plan.out.ptu) : std::string()));
  plan.truth = !o.noTruth;
  return std::nullopt;
}

// Draws item i and writes its files into `dir`, with their hashes when asked. Returns
// WriteItemFiles's status.
Status WriteItem(const Plan& plan, std::int64_t i, const std::string& dir,
                 const std::string& createdOn, const std::string& createdIso, dataset::Item& item,
                 ItemFiles& files, std::vector<std::string>* sha256 = nullptr) {
  std::string problem;
  dataset::MakeItem(plan.config, plan.seed, static_cast<std::uint64_t>(i), item, &problem);
  ItemRequest r;
  ItemToRequest(item, plan.out, r);
  const std::string base = "item-" + Digits(i, plan.count);
  files.stack = WithFormatExtension(base, plan.out.format);
  files.truth =
      plan.truth ? WithFormatExtension(base + "-truth", TruthFormat(plan.out.format)) : "";
  files.excitation = WithFormatExtension(base + "-excitation", ExcitationFormat(plan.out.format));
  const std::string identity = "seed " + std::to_string(plan.seed) + " item " + std::to_string(i);
  return WriteItemFiles(r, item, plan.out, plan.threads, dir, files, identity, createdOn,
                        createdIso, sha256, plan.irf ? &*plan.irf : nullptr);
}

// What compressed items really take: the sample items made in a scratch folder inside `dir`
// (so on the same disk, and removed after), each beside its upper bound. An item that
// cannot be made there counts at its bound.
std::vector<dataset::SpaceSample> MeasureSamples(const Plan& plan, const std::string& dir,
                                                 const std::vector<std::int64_t>& todo,
                                                 const std::vector<double>& bounds) {
  namespace fs = std::filesystem;
  // With --jobs the workers fork after this: a thread pool started here would be missing in
  // them, so the samples are made on this thread alone (their files are the same either way).
  Plan sampling = plan;
  if (plan.jobs > 1) sampling.threads = 1;
  std::vector<dataset::SpaceSample> samples;
  // A staging folder: removed with what it holds however the run ends.
  fileio::StagingFolder folder;
  if (!folder.Make(dir)) return samples;
  const std::string& scratch = folder.path();
  for (std::size_t k : dataset::SampleIndices(todo.size())) {
    dataset::Item item;
    ItemFiles files;
    dataset::SpaceSample s;
    s.bound = bounds[k];
    if (WriteItem(sampling, todo[k], scratch, "", "", item, files) == Status::kOk) {
      for (const std::string* f : {&files.stack, &files.truth, &files.excitation}) {
        if (f->empty()) continue;
        std::error_code ec;
        const auto bytes = fs::file_size(scratch + "/" + *f, ec);
        if (!ec) s.written += static_cast<double>(bytes);
        fs::remove(scratch + "/" + *f, ec);
      }
    }
    samples.push_back(s);
    if (InterruptGuard::Interrupted()) break;
  }
  return samples;
}

// Shows "items done of total, rate, time left" on one refreshed line.
class Progress {
 public:
  Progress(bool show, std::int64_t total) : show_(show), total_(total) {}
  void Done(std::int64_t done) {
    if (!show_) return;
    const double s = std::chrono::duration<double>(Clock::now() - start_).count();
    const double rate = s > 0 ? static_cast<double>(done) / s : 0.0;
    const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0.0;
    std::fprintf(stderr, "\rdataset: %lld of %lld items, %.1f items/s, %.0f s left   ",
                 static_cast<long long>(done), static_cast<long long>(total_), rate, left);
    if (done == total_) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool show_;
  std::int64_t total_;
  Clock::time_point start_ = Clock::now();
};

std::string LockName(std::int64_t k, std::int64_t n) {
  std::string name = dataset::ShardManifestName(k, n);
  return name.substr(0, name.size() - std::string(".jsonl").size()) + ".lock";
}

// Opens (making it when missing, never through a link) and locks the shard's lock file without
// waiting. Returns its descriptor, or -1 with errno (EWOULDBLOCK: another run holds it). The
// descriptor is inherited by the workers, so the lock lasts as long as any of them. The run
// that holds it removes the file when done (ReleaseShardLock), so a lock taken on a file that
// has since left its name is taken again on the file that has it now.
int TakeShardLock(const std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      errno = EINVAL;
      return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      return fd;
    }
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// Removes the lock file while still holding it, then lets it go: the folder keeps nothing
// but the data set.
void ReleaseShardLock(const std::string& path, int fd) {
  ::unlink(path.c_str());
  ::close(fd);
}

// The complete rows in the open manifest.
std::int64_t RowsIn(int manifest) {
  std::int64_t rows = 0;
  char buffer[65536];
  off_t at = 0;
  for (ssize_t n; (n = ::pread(manifest, buffer, sizeof buffer, at)) > 0; at += n) {
    rows += std::count(buffer, buffer + n, '\n');
  }
  return rows;
}

// The items were written without a flush each: one sync of the folder's file system puts
// them all on disk before the run reports success.
int SyncFolder(const std::string& dir, const Streams& streams) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool ok = fd >= 0 && ::syncfs(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (ok) return kExitOk;
  streams.err << "morvane-cli: error: cannot flush the items in " << dir << " to disk\n";
  return kExitFailure;
}

int RunMerge(const std::string& dir, const Streams& streams) {
  const std::string problem = dataset::MergeManifests(dir);
  if (problem.empty()) return kExitOk;
  streams.err << "morvane-cli: error: " << problem << '\n';
  return kExitFailure;
}

// A merge makes nothing: an option for making items would be silently unused.
int RunMergeOnly(const DatasetOptions& options, const Streams& streams) {
  for (const CLI::Option* option : options.command->get_options()) {
    const std::string name = option->get_name();
    if (name != "--merge" && name != "--help" && option->count() > 0) {
      return ReportBadInput(streams,
                            "--merge only checks and joins the shard manifests of "
                            "its folder; " +
                                name + " cannot be given with it");
    }
  }
  if (streams.checkOnly) return kExitOk;
  return RunMerge(options.merge, streams);
}

// Every item of the plan's shard, in order.
std::vector<std::int64_t> ShardItems(const Plan& plan) {
  const auto k = static_cast<std::int64_t>(plan.shard.index);
  const auto n = static_cast<std::int64_t>(plan.shard.count);
  std::vector<std::int64_t> items;
  for (std::int64_t i = k; i < plan.count; i += n) items.push_back(i);
  return items;
}

// What each item needs on disk at most. It follows from the item's image side and bins alone,
// drawn without the rest of the item: a set too large for its disk is refused at once, however
// many items it has.
Problem ItemSizes(const Plan& plan, const std::string& config,
                  const std::vector<std::int64_t>& items, std::vector<double>& bytes) {
  bytes.clear();
  if (items.empty()) return std::nullopt;
  bytes.reserve(items.size());
  dataset::Item first;
  std::string problem;
  if (dataset::MakeItem(plan.config, plan.seed, static_cast<std::uint64_t>(items.front()), first,
                        &problem) != 0) {
    return "--config " + config + ": " + problem;
  }
  for (std::int64_t i : items) {
    const dataset::ItemShape shape =
        dataset::DrawItemShape(plan.config, first, plan.seed, static_cast<std::uint64_t>(i));
    ItemRequest r;
    r.image.imageSize = shape.imageSize;
    r.common.bins = shape.bins;
    // An item whose detector may be on may have its planes in the truth file.
    if (plan.config.body.contains("detector")) r.detector = DetectorSpec{};
    bytes.push_back(ItemBytes(r, plan.out, plan.truth));
  }
  return std::nullopt;
}

// The shard's folder, made when missing, and its lock, held while this object lives (and by
// the workers, who inherit it). One run per shard at a time.
class ShardFolder {
 public:
  ShardFolder(std::string dir, std::int64_t k, std::int64_t n)
      : dir_(std::move(dir)), lockPath_(dir_ + "/" + LockName(k, n)), k_(k), n_(n) {}
  ShardFolder(const ShardFolder&) = delete;
  ShardFolder& operator=(const ShardFolder&) = delete;
  ~ShardFolder() { ReleaseLock(); }

  // Makes the folder and takes the lock. Returns 0, or the exit status (said).
  int Open(const Streams& streams) {
    namespace fs = std::filesystem;
    // The folders this run makes, deepest first: a set refused for its items leaves none.
    fs::path deepest = fs::path(dir_).lexically_normal();
    if (!deepest.has_filename()) deepest = deepest.parent_path();  // "set/" names "set"
    for (fs::path p = deepest; !p.empty() && !fs::exists(p); p = p.parent_path()) {
      made_.push_back(p);
      if (p == p.parent_path() || !p.has_relative_path()) break;
    }
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (!fs::is_directory(dir_)) {
      streams.err << "morvane-cli: error: cannot make the folder " << dir_ << '\n';
      return kExitFailure;
    }
    lock_ = TakeShardLock(lockPath_);
    if (lock_ < 0) {
      const bool held = errno == EWOULDBLOCK;
      streams.err << "morvane-cli: error: shard " << k_ << " of " << n_ << " in " << dir_;
      if (held) {
        streams.err << " is being made by another run (it holds " << lockPath_ << ")\n";
      } else {
        streams.err << " cannot be locked (" << lockPath_ << ": " << std::strerror(errno) << ")\n";
      }
      return kExitFailure;
    }
    return kExitOk;
  }

  // Ends a run that wrote nothing: the lock goes, then the folders it made if they are empty.
  void LeaveNothing() {
    namespace fs = std::filesystem;
    ReleaseLock();
    std::error_code ignored;
    for (const fs::path& p : made_) {
      if (!fs::is_empty(p, ignored) || !fs::remove(p, ignored)) break;
    }
  }

 private:
  void ReleaseLock() {
    if (lock_ >= 0) ReleaseShardLock(lockPath_, lock_);
    lock_ = -1;
  }

  std::string dir_, lockPath_;
  std::int64_t k_, n_;
  int lock_ = -1;
  std::vector<std::filesystem::path> made_;
};

// One shard's run, once its folder is locked: what every step after that shares.
struct ShardRun {
  ShardRun(const Plan& p, const DatasetOptions& o, const Streams& s)
      : plan(p), options(o), streams(s) {}

  const Plan& plan;
  const DatasetOptions& options;
  const Streams& streams;
  std::int64_t k = 0, n = 1;
  std::string dir, manifestPath;
  dataset::RowRequest request;
  std::string createdOn, createdIso;
  int manifest = -1;  // the open manifest, once written
  std::chrono::steady_clock::time_point lastSync = std::chrono::steady_clock::now();
};

// Done: rows of this very request whose files are all there, byte for byte. Returns 0, or the
// exit status (said).
int ReadDoneRows(const ShardRun& run, std::map<std::int64_t, json>& done) {
  std::map<std::int64_t, json> rows;
  if (dataset::ReadManifest(run.manifestPath, rows) != Status::kOk) {
    run.streams.err << "morvane-cli: error: " << run.manifestPath << " is not a manifest\n";
    return kExitFailure;
  }
  for (const auto& [item, row] : rows) {
    if (dataset::RowIsFor(row, run.request) && dataset::RowFilesMatch(run.dir, row)) {
      done[item] = row;
    }
  }
  return kExitOk;
}

// The disk space the items still to make need, against what their folder has free.
class SpaceCheck {
 public:
  SpaceCheck(const ShardRun& run, std::vector<double> bounds)
      : run_(run), bounds_(std::move(bounds)) {
    struct statvfs info {};
    known_ = statvfs(run.dir.c_str(), &info) == 0;
    free_ = known_ ? static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize) : 0.0;
    bound_ = dataset::EstimateSpace(bounds_, {});
  }

  // Uncompressed files take their bound: a set that does not fit is refused before its items
  // are drawn. Returns 0 or the exit status (said).
  int RefuseByBound() const {
    if (known_ && bound_ > free_ && run_.plan.out.compressionLevel == 0 && !Photons()) {
      return Refuse(bound_, 0);
    }
    return kExitOk;
  }

  // The bounds are of uncompressed files: compressed ones that they say do not fit are
  // measured on a few items before the set is refused. A PTU item's size follows its photons,
  // which its shape does not bound: such items are always measured.
  int RefuseByMeasure(const std::vector<std::int64_t>& todo) const {
    if (!known_ || (bound_ <= free_ && !Photons()) || todo.empty()) return kExitOk;
    const std::vector<dataset::SpaceSample> samples =
        MeasureSamples(run_.plan, run_.dir, todo, bounds_);
    if (InterruptGuard::Interrupted()) return kExitInterrupted;
    const double needed = dataset::EstimateSpace(bounds_, samples, !Photons());
    return needed > free_ ? Refuse(needed, samples.size()) : kExitOk;
  }

 private:
  bool Photons() const { return run_.plan.out.format == FileFormat::kPtu; }

  int Refuse(double needed, std::size_t measured) const {
    const auto mib = [](double bytes) { return static_cast<long long>(bytes / 1048576.0); };
    std::ostream& err = run_.streams.err;
    err << "morvane-cli: error: shard " << run_.k << " of " << run_.n << " needs about "
        << mib(needed) << " MiB in " << run_.dir;
    if (measured > 0 && Photons()) {
      err << " (with the photons of " << measured << " sample items)";
    } else if (measured > 0) {
      err << " (compressed as " << measured << " sample items were; " << mib(bound_)
          << " MiB uncompressed)";
    }
    err << ", but " << mib(free_) << " MiB are free\n";
    return kExitFailure;
  }

  const ShardRun& run_;
  std::vector<double> bounds_;
  bool known_ = false;
  double free_ = 0.0, bound_ = 0.0;
};

// Every item still to make, drawn and checked before anything is written. Returns 0, or the
// exit status (said).
int CheckItems(const ShardRun& run, const std::vector<std::int64_t>& todo) {
  for (std::int64_t i : todo) {
    if (InterruptGuard::Interrupted()) return kExitInterrupted;
    dataset::Item item;
    std::string problem;
    if (dataset::MakeItem(run.plan.config, run.plan.seed, static_cast<std::uint64_t>(i), item,
                          &problem) != 0) {
      return ReportBadInput(run.streams, "--config " + run.options.config + ": " + problem);
    }
    ItemRequest r;
    if (Problem p = ItemToRequest(item, run.plan.out, r)) return ReportBadInput(run.streams, *p);
  }
  return kExitOk;
}

// The manifest keeps the rows that still hold; a rerun appends the items it makes. The new
// manifest stays open in run.manifest: rows are appended to this very file, never to whatever
// its name may lead to later. Returns 0, or the exit status (said).
int StartManifest(ShardRun& run, const std::map<std::int64_t, json>& done) {
  std::string kept;
  for (const auto& [item, row] : done) kept += row.dump() + "\n";
  if (dataset::WriteFileSafely(run.manifestPath, kept, &run.manifest) != Status::kOk) {
    run.streams.err << "morvane-cli: error: cannot write " << run.manifestPath << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

// Makes item i and appends its row. Returns the exit status (said).
int MakeOne(ShardRun& run, std::int64_t i) {
  dataset::Item item;
  ItemFiles files;
  std::vector<std::string> sha256;
  const Status result =
      WriteItem(run.plan, i, run.dir, run.createdOn, run.createdIso, item, files, &sha256);
  if (InterruptGuard::Interrupted()) return kExitInterrupted;
  if (result == Status::kSampleDoesNotFit) {
    run.streams.err << "morvane-cli: error: item " << i
                    << " has a count that does not fit --sample-type "
                    << SampleTypeName(run.plan.out.sampleType) << " (choose uint32 or real64)\n";
    return kExitFailure;
  }
  if (result != Status::kOk) {
    run.streams.err << "morvane-cli: error: item " << i << " could not be written\n";
    return kExitFailure;
  }
  std::vector<dataset::RowFile> rowFiles;
  for (const std::string* f : {&files.stack, &files.truth, &files.excitation}) {
    if (f->empty()) continue;
    // The hashes come in the files' order; one that could not be taken leaves "".
    const std::size_t hashed = rowFiles.size();
    rowFiles.push_back({*f, hashed < sha256.size() ? sha256[hashed] : ""});
  }
  const json row =
      dataset::MakeRow(i, run.request, item.seed, FindForm(item.form)->name, rowFiles, item.values);
  // One appending write of a whole line, so workers never interleave within a row and a
  // crash leaves at most a cut last line, never taken as a row. A row only saves redoing its
  // item (a rerun takes it only with its files' hashes), so it is synced at most once a
  // second, not per item; the run ends with everything synced.
  const std::string line = row.dump() + "\n";
  bool ok = ::write(run.manifest, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (ok && std::chrono::steady_clock::now() - run.lastSync >= std::chrono::seconds(1)) {
    ok = ::fsync(run.manifest) == 0;
    run.lastSync = std::chrono::steady_clock::now();
  }
  if (!ok) {
    run.streams.err << "morvane-cli: error: cannot write " << run.manifestPath << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

// The items one after the other on this process. Returns the exit status.
int MakeInOrder(ShardRun& run, const std::vector<std::int64_t>& todo, Progress& progress,
                std::int64_t finished) {
  for (std::int64_t i : todo) {
    if (InterruptGuard::Interrupted()) return kExitInterrupted;
    if (const int status = MakeOne(run, i)) return status;
    progress.Done(++finished);
  }
  return SyncFolder(run.dir, run.streams);
}

// Items at once in worker processes (the file writers are not thread-safe: they switch the
// process's locale); worker w makes every jobs-th item of the list from w. Started before
// any parallel region, so each worker's thread pool is its own. Returns the first failure of a
// worker, in the order they were started, or the exit status of the final sync.
int MakeInWorkers(ShardRun& run, const std::vector<std::int64_t>& todo, Progress& progress) {
  const int jobs = run.plan.jobs;
  std::vector<pid_t> workers;
  const pid_t parent = getpid();
  for (int w = 0; w < jobs; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      // A worker ends with its parent, however the parent ends: a rerun must never meet
      // workers of the run it replaces. Asked after the fork, the parent may already be gone.
      if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) std::_Exit(kExitFailure);
      int status = kExitOk;
      for (std::size_t j = static_cast<std::size_t>(w); j < todo.size() && status == kExitOk;
           j += static_cast<std::size_t>(jobs)) {
        status = InterruptGuard::Interrupted() ? kExitInterrupted : MakeOne(run, todo[j]);
      }
      run.streams.err.flush();
      std::_Exit(status);
    }
    if (pid < 0) break;
    workers.push_back(pid);
  }
  int result = workers.empty() ? kExitFailure : kExitOk;
  std::size_t running = workers.size();
  bool passedOn = false;
  while (running > 0) {
    // Ctrl-C reaches the workers from the terminal; one sent to this process alone is passed
    // on, and each worker stops after the item it is making.
    if (InterruptGuard::Interrupted() && !passedOn) {
      for (pid_t pid : workers) {
        if (pid > 0) kill(pid, SIGINT);
      }
      passedOn = true;
    }
    for (pid_t& pid : workers) {
      if (pid <= 0) continue;
      int raw = 0;
      const pid_t ended = waitpid(pid, &raw, WNOHANG);
      if (ended == 0) continue;
      --running;
      pid = 0;
      const int status = ended < 0        ? kExitFailure
                         : WIFEXITED(raw) ? WEXITSTATUS(raw)
                                          : kExitInterrupted;
      if (result == kExitOk) result = status;
    }
    // The rows written so far are the items done.
    progress.Done(RowsIn(run.manifest));
    if (running > 0) usleep(200000);
  }
  if (InterruptGuard::Interrupted()) return kExitInterrupted;
  return result == kExitOk ? SyncFolder(run.dir, run.streams) : result;
}

int RunDataset(const DatasetOptions& options, const Streams& streams) {
  if (!options.merge.empty()) return RunMergeOnly(options, streams);
  if (options.config.empty() || options.outputDir.empty() || options.count.empty()) {
    return ReportBadInput(streams, "dataset needs --config, --output-dir and --count (or --merge)");
  }
  Plan plan;
  if (Problem p = Validate(options, plan)) return ReportBadInput(streams, *p);
  if (streams.checkOnly) return kExitOk;

  const std::vector<std::int64_t> items = ShardItems(plan);
  // The items themselves are drawn and checked after their sizes, before any is written.
  std::vector<double> itemBytes;
  if (Problem p = ItemSizes(plan, options.config, items, itemBytes)) {
    return ReportBadInput(streams, *p);
  }
  ShardRun run(plan, options, streams);
  run.k = static_cast<std::int64_t>(plan.shard.index);
  run.n = static_cast<std::int64_t>(plan.shard.count);
  run.dir = options.outputDir;
  run.manifestPath = run.dir + "/" + dataset::ShardManifestName(run.k, run.n);
  run.request = dataset::RowRequest{plan.count,
                                    plan.seed,
                                    plan.configHash,
                                    FormatName(plan.out.format),
                                    LayoutName(plan.out.layout),
                                    SampleTypeName(plan.out.sampleType)};
  ShardFolder folder(run.dir, run.k, run.n);
  if (const int status = folder.Open(streams)) return status;
  fileio::CleanAbandonedStaging(run.dir);
  std::map<std::int64_t, json> done;
  if (const int status = ReadDoneRows(run, done)) return status;
  std::vector<double> bounds;
  std::vector<std::int64_t> todo;
  for (std::size_t j = 0; j < items.size(); ++j) {
    if (done.contains(items[j])) continue;
    bounds.push_back(itemBytes[j]);
    todo.push_back(items[j]);
  }
  InterruptGuard interrupt;
  CreationTime(run.createdOn, run.createdIso);
  const SpaceCheck space(run, std::move(bounds));
  if (const int status = space.RefuseByBound()) return status;
  if (const int status = CheckItems(run, todo)) {
    folder.LeaveNothing();
    return status;
  }
  if (const int status = space.RefuseByMeasure(todo)) return status;
  if (const int status = StartManifest(run, done)) return status;
  struct ManifestClose {
    int fd;
    ~ManifestClose() { ::close(fd); }
  } manifestClose{run.manifest};

  Progress progress(!options.quiet && isatty(STDERR_FILENO) != 0,
                    static_cast<std::int64_t>(items.size()));
  const auto finished = static_cast<std::int64_t>(done.size());
  progress.Done(finished);
  if (plan.jobs <= 1 || todo.size() < 2) return MakeInOrder(run, todo, progress, finished);
  return MakeInWorkers(run, todo, progress);
}

}  // namespace

void RegisterDatasetCommand(CLI::App& app, CommandTable& table) {
  auto o = std::make_shared<DatasetOptions>();
  CLI::App* sub = app.add_subcommand(
      "dataset",
      "Make a data set of many stacks with their truth maps and excitation files, each item's "
      "parameters drawn from a config's distributions by (seed, item) alone, in shards");
  sub->add_option("--config", o->config,
                  "data-set config (JSON): parameter-set keys, each a "
                  "value or a distribution")
      ->type_name("FILE");
  sub->add_option("--output-dir", o->outputDir, "folder of the items and manifests")
      ->type_name("DIR");
  sub->add_option("--count", o->count, "number of items in the whole set (1 to 10000000)")
      ->type_name("N");
  sub->add_option("--seed", o->seed, "seed of the whole set")->type_name("S")->default_str("1");
  sub->add_option("--shard", o->shard,
                  "make the items i with i mod N = K; auto: from SLURM_ARRAY_TASK_ID and "
                  "SLURM_ARRAY_TASK_COUNT, or JOB_COMPLETION_INDEX with --shard-count")
      ->type_name("K/N|auto");
  sub->add_option("--shard-count", o->shardCount, "N for --shard auto under JOB_COMPLETION_INDEX")
      ->type_name("N");
  sub->add_option("--threads", o->threads, "workers per stack (default: every hardware thread)")
      ->type_name("T");
  sub->add_option("--jobs", o->jobs,
                  "items made at once, each in its own process (1); on few cores, small stacks "
                  "go faster as --jobs J --threads 1 than as one item on every thread")
      ->type_name("J")
      ->default_str("1");
  sub->add_option("--compression", o->compression, "none, fast or best")->default_str("none");
  AddFileOptions(*sub, o->file, true);
  sub->add_flag("--no-truth", o->noTruth, "leave out the truth maps");
  AddIrfOptions(*sub, o->irf);
  AddPtuOptions(*sub, o->ptu);
  sub->add_flag("--quiet", o->quiet, "no progress line");
  sub->add_option("--merge", o->merge,
                  "check that every shard in DIR is complete and write DIR/manifest.jsonl "
                  "sorted by item")
      ->type_name("DIR");
  o->command = sub;
  table.Add(sub, [o](const Streams& s) { return RunDataset(*o, s); });
}

}  // namespace morvane::cli
