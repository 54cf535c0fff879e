// mtp_device.cpp
#include "device/mtp_device.h"

#include <atomic>

namespace orb::device {

namespace {
// Null means the system's back end; atomic, so installing and reading on different threads
// race-free.
std::atomic<IMtpBackend*> g_installed{nullptr};
}  // namespace

IMtpBackend& ActiveMtpBackend() {
  // Loaded once, so the null check and the returned reference see one pointer.
  IMtpBackend* installed = g_installed.load();
  return installed != nullptr ? *installed : SystemMtpBackend();
}

void InstallMtpBackend(IMtpBackend* backend) { g_installed.store(backend); }

}  // namespace orb::device
