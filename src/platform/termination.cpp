// termination.cpp - the portable half: the request flag.
#include "platform/termination.h"

#include <atomic>

namespace orb::platform {

namespace {

// Lock-free, so that a signal handler may set it.
std::atomic<int> g_requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is set from signal handlers");

}  // namespace

bool TerminationRequested() { return g_requested.load() != 0; }

void RequestTermination() { g_requested.store(1); }

}  // namespace orb::platform
