// virtual_portable_devices_posix.cpp - on Linux the simulated devices answer
// the device seam directly, in libmtp's place.
#include "device/virtual/virtual_portable_devices.h"

namespace orb::virtual_handheld {

void InstallVirtualPortableDevices(orb::device::IMtpBackend* devices) { orb::device::InstallMtpBackend(devices); }

}  // namespace orb::virtual_handheld
