// fault_injection.cpp - the counter behind InjectedFault (test builds only).
#include "platform/fault_injection.h"

#if defined(ORB_FAULT_INJECTION)

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orb::platform {

namespace {

// Indexed by the FaultSite value, so the order follows the enum; these names are what ORBDL_FAULT
// accepts and what every report line prints.
constexpr int kSites = static_cast<int>(FaultSite::kCount);
const char* const kNames[kSites] = {
    "file-open",  "file-read",      "file-write",     "file-seek",       "file-set-end",  "file-size",
    "file-flush", "file-close",     "dir-create",     "dir-remove",      "dir-list",      "file-delete",
    "file-rename", "attributes",    "free-space",     "temp-file",       "socket-create", "socket-connect",
    "socket-send", "socket-receive", "http-request",  "tls-handshake",   "allocation",      "device-call",
};

// kOff neither counts nor fails; kCount and kTrace count every call and write the totals at exit,
// kTrace also each call; kFail counts and fails exactly one call.
enum class Mode { kOff, kCount, kTrace, kFail };

struct Plan {
  Mode mode = Mode::kOff;
  int site = -1;  // -1: every site counts together
  long long target = 0;
};

// Shared by all threads; an atomic increment gives each call its own number. Both have static
// storage and so start at zero.
std::atomic<long long> g_all{0};
std::atomic<long long> g_bySite[kSites];

void WriteCounts() {
  std::string line = "orbdl-fault-count all=" + std::to_string(g_all.load());
  for (int i = 0; i < kSites; ++i) {
    const long long n = g_bySite[i].load();
    if (n != 0) line += std::string(" ") + kNames[i] + "=" + std::to_string(n);
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// Example: "file-write:3" splits at the last colon into site "file-write" (index 2) and target 3,
// giving kFail. An unknown site, a missing colon, or a target of 0 or less leaves the plan at
// kOff, so nothing is counted.
Plan ReadPlan() {
  Plan plan;
  const char* value = std::getenv("ORBDL_FAULT");
  if (value == nullptr || *value == '\0') return plan;
  if (std::strcmp(value, "count") == 0 || std::strcmp(value, "trace") == 0) {
    plan.mode = value[0] == 'c' ? Mode::kCount : Mode::kTrace;
    // Registered only for count and trace, so the totals are written once at normal exit.
    std::atexit(&WriteCounts);
    return plan;
  }
  const char* colon = std::strrchr(value, ':');
  if (colon == nullptr) return plan;
  const std::string site(value, colon);
  if (site != "all") {
    for (int i = 0; i < kSites; ++i) {
      if (site == kNames[i]) plan.site = i;
    }
    if (plan.site < 0) return plan;
  }
  plan.target = std::atoll(colon + 1);
  if (plan.target > 0) plan.mode = Mode::kFail;
  return plan;
}

// The static local is initialised once, on the first call, so the environment is read once and
// later changes to it have no effect.
const Plan& ThePlan() {
  static const Plan plan = ReadPlan();
  return plan;
}

}  // namespace

const char* FaultSiteName(FaultSite site) {
  const int i = static_cast<int>(site);
  return i >= 0 && i < kSites ? kNames[i] : "?";
}

bool InjectedFault(FaultSite site) {
  const Plan& plan = ThePlan();
  if (plan.mode == Mode::kOff) return false;
  const int i = static_cast<int>(site);
  // Counting happens before the mode test, so count and trace report the same numbers that a
  // SITE:N plan would match.
  const long long all = ++g_all;
  const long long here = ++g_bySite[i];
  if (plan.mode == Mode::kTrace) std::fprintf(stderr, "orbdl-fault-call %lld %s\n", all, kNames[i]);
  if (plan.mode != Mode::kFail) return false;
  // For a plan of "all", the global number is compared; for a single site, only that site's own
  // number is, and other sites get 0, which never equals a positive target. Example: with
  // "file-read:2", the second read fails, and later reads (3, 4, ...) go through.
  const long long n = plan.site < 0 ? all : plan.site == i ? here : 0;
  if (n != plan.target) return false;
  std::fprintf(stderr, "orbdl-fault-injected %s %lld\n", kNames[i], n);
  std::fflush(stderr);
  return true;
}

}  // namespace orb::platform

#endif  // ORB_FAULT_INJECTION
