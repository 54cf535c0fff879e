// usb_descriptor_posix.h (Linux) - the USB identity that sysfs shows.
#pragma once

#include <string>

#include "platform/device_simulation.h"

namespace orb::device {

// The identity of the USB device whose sysfs directory is usbDevice: kFound
// with idVendor, idProduct and serial; kNotFound when there is no USB
// device (empty directory name) or it has no serial number, as the Windows
// hub walk skips such a device.
orb::platform::UsbLookup ReadUsbIdentity(const std::string& usbDevice, orb::platform::UsbIdentity* identity);

}  // namespace orb::device
