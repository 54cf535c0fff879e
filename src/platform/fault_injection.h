// fault_injection.h - makes the N-th fallible call of a run fail, so that a
// driver (tools/run-torture) can prove that every failure ends with one true
// message and leaves nothing half-written. Compiled in only for test builds
// (ORB_FAULT_INJECTION); in the shipped program InjectedFault is a constant
// false and every hook folds away.
//
// Switched on by the environment of the process:
//   ORBDL_FAULT=SITE:N   the N-th call (from 1) at SITE fails; SITE "all"
//                        counts every site together
//   ORBDL_FAULT=count    nothing fails; at exit the counts are written to
//                        standard error as "orbdl-fault-count all=N file-write=M ..."
//   ORBDL_FAULT=trace    the same, and each call as "orbdl-fault-call N SITE"
// Each injected failure writes "orbdl-fault-injected SITE N" to standard error.
#pragma once

namespace orb::platform {

// One name per kind of call that can fail; the names in FaultSiteName.
enum class FaultSite {
  kFileOpen,
  kFileRead,
  kFileWrite,
  kFileSeek,
  kFileSetEnd,
  kFileSize,
  kFileFlush,
  kFileClose,
  kDirectoryCreate,
  kDirectoryRemove,
  kDirectoryList,
  kFileDelete,
  kFileRename,
  kAttributes,
  kFreeSpace,
  kTempFile,
  kSocketCreate,
  kSocketConnect,
  kSocketSend,
  kSocketReceive,
  kHttpRequest,
  kTlsHandshake,
  kAllocation,
  kDeviceCall,  // a call to the virtual handheld's portable device
  kCount,
};

#if defined(ORB_FAULT_INJECTION)
// True when this call is the one to fail. Thread-safe.
bool InjectedFault(FaultSite site);
const char* FaultSiteName(FaultSite site);
#else
inline constexpr bool InjectedFault(FaultSite) { return false; }
#endif

}  // namespace orb::platform
