// virtual_portable_devices_win32.cpp - placeholder until the simulated
// portable-device classes beneath the Windows adapter exist: nothing is
// installed, so the system's portable devices stay in force.
#include "device/virtual/virtual_portable_devices.h"

namespace orb::virtual_handheld {

void InstallVirtualPortableDevices(orb::device::IMtpBackend*) {}

}  // namespace orb::virtual_handheld
