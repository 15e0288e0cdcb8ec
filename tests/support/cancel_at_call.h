// A progress sink that shows nothing and reports a cancel (as Ctrl-C does) from its n-th
// question on; it counts the questions, which may come from any thread.
#pragma once

#include <atomic>

#include "report/reporter.h"

namespace morvane::test {

class CancelAtCall final : public ProgressSink {
 public:
  explicit CancelAtCall(int call) : call_(call) {}
  void Start(const ProgressRequest&) override {}
  bool Update(int) override { return false; }
  bool CancelRequested() override { return ++calls_ >= call_; }
  void Finish() override {}
  int calls() const { return calls_.load(); }

 private:
  const int call_;
  std::atomic<int> calls_{0};
};

}  // namespace morvane::test
