// removable_volumes.h - the removable volumes that the POSIX drive table
// gives drive letters: mounted file systems of removable or USB-attached
// block devices, and such disks with no medium mounted (the rule: platform/posix/removable_volumes.h).
//
// Only the POSIX build defines these functions: Windows has drive letters of
// its own, and the device layer asks the system by letter there. The device
// layer's POSIX halves use them to reach a letter's disk and USB device.
#pragma once

#include <cstdint>
#include <string>

#include "platform/drive_table.h"

namespace orb::platform {

struct RemovableVolume {
  std::string mountPoint;  // as mounted, UTF-8 bytes; empty: no medium mounted (not ready)
  std::string deviceId;    // "major:minor" of the mounted block device
  std::string diskNode;    // whole-disk device node (/dev/sdb), for SCSI commands
  std::string usbDevice;   // sysfs directory of the USB device; empty when none
  DriveType type = DriveType::kRemovable;
};

// The running system's volumes, looked up anew on every call: the letters
// present now, and one letter's volume (false when the letter names no
// volume now).
std::uint32_t RemovableVolumeMask();
bool FindRemovableVolume(wchar_t letter, RemovableVolume* volume);

}  // namespace orb::platform
