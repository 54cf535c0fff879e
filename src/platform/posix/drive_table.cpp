// drive_table.cpp (POSIX) - drive letters of the mounted removable volumes.
#include "platform/system_parts.h"

#include "platform/removable_volumes.h"

namespace orb::platform {

bool SystemHasDriveLetters() { return false; }

std::uint32_t SystemLogicalDriveMask() { return RemovableVolumeMask(); }

DriveType SystemDriveType(wchar_t letter) {
  RemovableVolume volume;
  if (!FindRemovableVolume(letter, &volume)) return DriveType::kNoRootDir;
  return volume.type;
}

}  // namespace orb::platform
