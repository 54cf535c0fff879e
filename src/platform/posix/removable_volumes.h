// removable_volumes.h (POSIX) - the Linux drive table: mounted volumes of
// removable or USB-attached block devices, each given a drive letter. The
// rest of the program sees them through platform/removable_volumes.h.
//
// A volume is a mounted file system (from /proc/self/mountinfo, the mount of
// the file system's own root; the first such mount when there are several)
// whose block device, or the disk it is a partition of, has sysfs
// "removable" = 1 or sits below a USB device. Its drive type is CD-ROM when
// the disk's SCSI peripheral type is 5, removable otherwise.
//
// A removable disk none of whose block devices is mounted (an empty card
// slot, a card not mounted yet) is a volume too, without a mount point: its
// drive answers "not ready". A disk with several mounted partitions is one
// volume, its lowest-numbered mounted partition.
//
// Letters: the volumes, ordered by mount point (byte order), take the
// letters D to Z in turn (A and B are never used, C stands for the system
// disk), so the same set of mounted volumes always gets the same letters.
// Within one process a volume keeps its letter while it stays mounted, and
// a letter is not handed to another volume while unused letters remain, so
// a storage chosen earlier never silently points at a different device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/removable_volumes.h"

namespace orb::platform::posix {

using orb::platform::RemovableVolume;

// The volumes of a mountinfo text, judged against the sysfs tree at sysRoot
// ("/sys" on a running system): the mounted ones in mountinfo order, then
// those without a medium mounted, by disk node.
std::vector<RemovableVolume> FindRemovableVolumes(std::string_view mountinfo,
                                                  const std::string& sysRoot);

// Tests: the process's table reads this mountinfo file and sysfs tree in
// place of the system's, and starts over.
void UseSystemTree(const std::string& mountinfoFile, const std::string& sysRoot);

// Letters for volumes by the rule above, remembered across updates.
class DriveLetterTable {
 public:
  void Update(const std::vector<RemovableVolume>& volumes);
  std::uint32_t Mask() const;
  // Null when the letter names no volume now.
  const RemovableVolume* Find(wchar_t letter) const;

 private:
  struct Slot {
    bool everUsed = false;
    bool present = false;
    std::string key;  // deviceId + mount point of the volume holding it
    RemovableVolume volume;
  };
  Slot slots_[26];
};

}  // namespace orb::platform::posix
