// termination.h - the system asking the program to end while it runs: on
// POSIX the signals SIGTERM and SIGHUP (logout, shutdown, a closed
// terminal) and SIGINT when there is no terminal to ask the user on; on
// Windows the end of the user's session, which the progress window hears.
// A run then ends as a cancel the user confirmed: the operation stops and
// removes what it was writing, no message is shown, and the program exits.
#pragma once

namespace orb::platform {

// Installs the signal handlers (POSIX; Windows has nothing to install).
// Called once at start-up, before any other thread runs. The handlers only
// note the request; a second signal during the clean-up is noted again and
// otherwise ignored, so the clean-up always runs to its end.
void InstallTerminationHandlers();

// True once the end was asked for; it stays true.
bool TerminationRequested();

// Notes the request from inside the program (the session end on Windows).
// Safe to call from a signal handler.
void RequestTermination();

}  // namespace orb::platform
