// --params: a parameter file's values under the command line's own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Result of one run of the executable: status is its exit code, or -1 when it did not exit
// normally (for example, when killed by a signal), and out and err hold all it wrote to stdout and
// stderr.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Adding the process id keeps two test processes sharing one temp dir from writing the same files,
// and the leaf keeps the files of one run apart.
std::string Temp(const std::string& leaf) {
  return ::testing::TempDir() + "morvane_params_" + std::to_string(::getpid()) + "_" + leaf;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shell redirects stdout and stderr into temp files, which are read back and then removed, so
// nothing is left behind between runs.
CliRun Cli(const std::string& args) {
  const std::string out = Temp("out"), err = Temp("err");
  const int raw =
      std::system((std::string(MORVANE_CLI_PATH) + " " + args + " >" + out + " 2>" + err).c_str());
  CliRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

// Only lines starting with a digit count as data, so header lines such as "# a1=500" are skipped:
// "# a1=500\n0.25,3\n" gives 1.
int DataRows(const std::string& csv) {
  int rows = 0;
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') ++rows;
  }
  return rows;
}

TEST(ParamsOption, FileValuesUnlessTheCommandLineGivesItsOwn) {
  const std::string file = Temp("set.json");
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // executable reads it.
  std::ofstream(file)
      << R"({"bins": 16, "noise": 0, "regions": [{"amplitudes": [500, 0, 0, 0, 0]}]})";
  const CliRun fromFile = Cli("curve --params " + file);
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(DataRows(fromFile.out), 16);
  // The same file with --bins 8 typed: the command line's value wins over the file's 16.
  const CliRun overridden = Cli("curve --params " + file + " --bins 8");
  ASSERT_EQ(overridden.status, 0) << overridden.err;
  EXPECT_EQ(DataRows(overridden.out), 8);
  // The file's amplitude reaches the record.
  EXPECT_NE(fromFile.out.find("# a1=500\n"), std::string::npos) << fromFile.out;
  std::remove(file.c_str());
}

TEST(ParamsOption, BadFileIsOneLineAndStatusTwo) {
  const std::string file = Temp("bad.json");
  std::ofstream(file) << R"({"bins": 16, "binz": 3})";
  // The file's good key "bins" does not hide the bad one, and every command fails on the key
  // alone, with status 2 and exactly one error line.
  for (const char* command : {"curve", "excitation --output x.ics", "stack --output x.ics"}) {
    const CliRun r = Cli(std::string(command) + " --params " + file);
    EXPECT_EQ(r.status, 2) << command;
    EXPECT_EQ(r.err, "morvane-cli: error: --params " + file + ": unknown key \"binz\"\n")
        << command;
  }
  std::remove(file.c_str());
}

// A set whose pulse is a measured response gives --irf and its rules; the rules typed win, and
// --irf typed replaces the set's file and rules.
TEST(ParamsOption, MeasuredPulseFromTheFile) {
  const std::string irf = Temp("irf.txt"), other = Temp("other.txt"), set = Temp("pulse.json");
  std::ofstream(irf) << "0.5,5\n1,5\n1.5,400\n2,90\n2.5,20\n3,5\n";
  std::ofstream(other) << "0.5,5\n1,300\n1.5,100\n2,5\n";
  std::ofstream(set) << R"({"bins": 32, "noise": 0, "pulse": {"from": "file", "file": ")" + irf +
                            R"(", "background": 2.5, "align": "peak"}})";
  const auto curve = [](const std::string& args) {
    const CliRun r = Cli("curve --bins 32 --noise 0 " + args);
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    return r.out;
  };
  // The reference output comes from the same pulse file and rules given only as options.
  const std::string given = curve("--irf " + irf + " --irf-background 2.5 --irf-align peak");
  EXPECT_EQ(curve("--params " + set), given);
  EXPECT_NE(curve("--params " + set + " --irf-align time"), given);
  EXPECT_EQ(curve("--params " + set + " --irf-align time"),
            curve("--irf " + irf + " --irf-background 2.5 --irf-align time"));
  // The set's rules were for its own file: another file typed comes with the options' own.
  EXPECT_EQ(curve("--params " + set + " --irf " + other), curve("--irf " + other));
  for (const std::string& f : {irf, other, set}) std::remove(f.c_str());
}

}  // namespace
