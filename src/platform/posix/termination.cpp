// termination.cpp (POSIX) - the signals that end a run cleanly.
#include "platform/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace orb::platform {

namespace {

void OnTerminationSignal(int) { RequestTermination(); }

// With a controlling terminal, Ctrl+C is the user's own and asks the cancel
// question (the terminal interface's business); without one nobody could
// answer, so SIGINT ends the run like SIGTERM.
bool HasControllingTerminal() {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  close(tty);
  return true;
}

}  // namespace

void InstallTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: the run looks at the flag when it polls,
  // and no transfer fails merely because a signal arrived.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  if (!HasControllingTerminal()) sigaction(SIGINT, &action, nullptr);
}

}  // namespace orb::platform
