// A whole morvane-cli argument vector, read and checked up to (not including) generation.
// The input's bytes split at NUL into the arguments. The run takes place in a folder of its
// own holding a parameter set ("p.json") and a small stack ("s.ics") for --params and --like
// to find; arguments with a '/' are left out, so no other file (and no device that never
// ends) is read. Properties: the status is 0 or bad input, bad input is one line, and
// checking writes nothing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_app.h"
#include "settings/parameter_set.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;

fs::path g_folder;

void RemoveFolder() {
  std::error_code ec;
  fs::remove_all(g_folder, ec);
}

std::size_t EntryCount() {
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(g_folder); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

// Makes the folder with its two files once per process.
std::size_t PrepareFolder() {
  std::string pattern = (fs::temp_directory_path() / "morvane-fuzz-cli-XXXXXX").string();
  FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
  g_folder = pattern;
  std::atexit(RemoveFolder);
  const fs::path start = fs::current_path();
  fs::current_path(g_folder);
  morvane::settings::ParameterSet set;
  set.form = 6;
  set.stripes = 2;
  FUZZ_CHECK(morvane::settings::WriteParameterSetFile("p.json", set) == 0);
  const char* const make[] = {"morvane-cli", "stack",    "--image-size", "2",      "--bins",
                              "8",           "--output", "s.ics",        "--quiet"};
  std::ostringstream out, err;
  FUZZ_CHECK(morvane::cli::RunCli(9, make, out, err) == 0);
  fs::current_path(start);
  return EntryCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::size_t kEntries = PrepareFolder();
  std::vector<std::string> args{"morvane-cli"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '/') return 0;
    if (c == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  args.push_back(current);
  if (args.size() > 64) return 0;
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  // Into the folder for the call only: libFuzzer reads and writes its corpus by the paths
  // it was given, relative to where it started.
  const fs::path start = fs::current_path();
  fs::current_path(g_folder);
  std::ostringstream out, err;
  const int status =
      morvane::cli::CheckCliArguments(static_cast<int>(args.size()), argv.data(), out, err);
  fs::current_path(start);
  FUZZ_CHECK(status == 0 || status == 2);
  if (status == 2) {
    const std::string e = err.str();
    FUZZ_CHECK(e.rfind("morvane-cli: error: ", 0) == 0);
    FUZZ_CHECK(e.find('\n') == e.size() - 1);
  }
  FUZZ_CHECK(EntryCount() == kEntries);
  return 0;
}
