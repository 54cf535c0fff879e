// termination.cpp (Windows) - the session end reaches the program as a
// window message of the progress window (ui/win32), which stops the
// operation before it answers; there are no signals to catch.
#include "platform/termination.h"

namespace orb::platform {

void InstallTerminationHandlers() {}

}  // namespace orb::platform
