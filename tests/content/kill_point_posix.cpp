// kill_point_posix.cpp
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "kill_point.h"

namespace orb::test {

// A child still running when the object goes away is killed and reaped, so none outlives the test.
KillableChild::~KillableChild() { Kill(); }

bool KillableChild::Start(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> strings{program};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // execv returns only on failure.
    execv(program.c_str(), argv.data());
    // _exit skips the parent's atexit handlers and does not flush stdio buffers copied from the
    // parent by fork, so that output is not written twice.
    _exit(127);
  }
  process_ = pid;
  running_ = true;
  return true;
}

bool KillableChild::HasEnded(int* exitCode) {
  if (!running_) return true;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs.
  if (waitpid(static_cast<pid_t>(process_), &status, WNOHANG) == 0) return false;
  running_ = false;
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

bool KillableChild::Kill() {
  if (!running_) return false;
  kill(static_cast<pid_t>(process_), SIGKILL);
  int status = 0;
  // Waiting reaps the killed child, so no zombie remains and the process id is released.
  waitpid(static_cast<pid_t>(process_), &status, 0);
  running_ = false;
  return true;
}

namespace {

pthread_t marked;
std::atomic<bool> held{false};

// Runs on the marked thread and never returns: the thread stays where the
// signal found it until the process is killed.
void Hold(int) {
  // Set inside the handler, so HoldMarkedThread returns only once the marked thread is running
  // this handler and has left the code it was in.
  held.store(true);
  for (;;) pause();
}

}  // namespace

void MarkThisThread() {
  marked = pthread_self();
  struct sigaction action {};
  action.sa_handler = Hold;
  sigemptyset(&action.sa_mask);
  // The handler is process-wide; HoldMarkedThread sends SIGUSR1 with pthread_kill so that it runs
  // on the marked thread.
  sigaction(SIGUSR1, &action, nullptr);
}

void HoldMarkedThread() {
  pthread_kill(marked, SIGUSR1);
  while (!held.load()) sched_yield();
}

}  // namespace orb::test
