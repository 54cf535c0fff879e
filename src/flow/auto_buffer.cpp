// auto_buffer.cpp - the allocation-failure hook of AutoBuffer.
#include "flow/auto_buffer.h"

#include <atomic>

#include "platform/fault_injection.h"

namespace orb {
namespace {
// Null until a test installs a hook, so by default only injected faults fail allocations.
std::atomic<AllocationFailureHook> g_failureHook{nullptr};
}  // namespace

void SetAllocationFailureHookForTesting(AllocationFailureHook hook) { g_failureHook.store(hook); }

bool ShouldFailAllocation(std::size_t bytes) {
  // An injected allocation fault decides first; the hook is asked only when none fires, and it
  // gets the requested byte count.
  if (platform::InjectedFault(platform::FaultSite::kAllocation)) return true;
  const AllocationFailureHook hook = g_failureHook.load(std::memory_order_relaxed);
  return hook != nullptr && hook(bytes);
}

}  // namespace orb
