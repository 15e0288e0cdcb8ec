// Runs the real morvane-cli executable for tests, and reads the history of the files it wrote.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ics_read_back.h"

namespace morvane::cli {

using Args = std::vector<std::string>;

struct CliRun {
  int status = -1;  // exit status, or 1000 + signal when killed by one
  std::string out, err;
};

// Starts the executable with `args`, its output in files of `dir`; `whileRunning` gets its
// process id. With `limitSeconds` > 0 the process has that long to end once whileRunning
// returns: then it is killed, and the status is -1 (a test waiting on it fails, not hangs).
template <typename F>
inline CliRun Start(const test::TempFolder& dir, const Args& args, F whileRunning,
                    double limitSeconds = 0.0) {
  const std::string outPath = dir.file("stdout.txt"), errPath = dir.file("stderr.txt");
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(MORVANE_CLI_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(MORVANE_CLI_PATH, argv.data());
    _exit(127);
  }
  whileRunning(pid);
  int raw = 0;
  bool ended = false;
  if (limitSeconds > 0.0) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!(ended = waitpid(pid, &raw, WNOHANG) == pid) &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  } else {
    ended = waitpid(pid, &raw, 0) == pid;
  }
  CliRun r;
  r.status = !ended ? -1 : WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
  r.out = test::ReadWholeFile(outPath);
  r.err = test::ReadWholeFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return r;
}

inline CliRun RunCli(const test::TempFolder& dir, const Args& args) {
  return Start(dir, args, [](pid_t) {});
}

inline std::vector<std::string> HistoryKeys(const test::IcsContents& c, std::size_t from = 0) {
  std::vector<std::string> keys;
  for (std::size_t i = from; i < c.history.size(); ++i) keys.push_back(c.history[i].first);
  return keys;
}

inline std::string HistoryValue(const test::IcsContents& c, const std::string& key) {
  for (const auto& [k, v] : c.history) {
    if (k == key) return v;
  }
  return "<none>";
}

}  // namespace morvane::cli
