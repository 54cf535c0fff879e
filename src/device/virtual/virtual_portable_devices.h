// virtual_portable_devices.h - puts simulated portable devices in place of
// the system's, at the lowest level each platform allows: on Linux the
// device seam itself, on Windows the portable-device classes beneath the
// real adapter, so that all of the adapter's own code runs in tests too.
#pragma once

#include "device/mtp_device.h"

namespace orb::virtual_handheld {

// Installs `devices` (not owned; kept alive while installed) for the rest
// of the process or until replaced; nullptr puts the system's back.
void InstallVirtualPortableDevices(orb::device::IMtpBackend* devices);

}  // namespace orb::virtual_handheld
