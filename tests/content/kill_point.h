// kill_point.h - for tests that kill a process in the middle of writing:
// the test's side starts a child and kills it outright (SIGKILL,
// TerminateProcess), nothing of the child running after; the child's side
// holds a worker thread still at the point the test asked for, so that the
// kill finds the write exactly there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orb::test {

class KillableChild {
 public:
  KillableChild() = default;
  ~KillableChild();  // kills a child that still runs
  KillableChild(const KillableChild&) = delete;
  KillableChild& operator=(const KillableChild&) = delete;

  // `program` is a path of the build tree; its output goes where ours goes.
  bool Start(const std::string& program, const std::vector<std::string>& arguments);
  // Whether the child has ended by itself, and then its exit code.
  bool HasEnded(int* exitCode);
  // Kills the child and waits until it is gone; false when it had ended
  // already or never started.
  bool Kill();

 private:
  std::intptr_t process_ = -1;  // a POSIX process id or a Windows process handle
  bool running_ = false;
};

// In the child: the thread that calls MarkThisThread is the one that
// HoldMarkedThread, called from another thread, stops where it is for good.
// HoldMarkedThread returns once the marked thread no longer runs.
void MarkThisThread();
void HoldMarkedThread();

}  // namespace orb::test
