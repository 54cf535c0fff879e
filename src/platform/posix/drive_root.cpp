// drive_root.cpp (POSIX) - a letter's root is the mount directory of the
// removable volume that the drive table gave it.
#include "platform/system_parts.h"

#include "base/status.h"
#include "base/wide_text.h"
#include "platform/removable_volumes.h"

namespace orb::platform {

SysError SystemDriveRoot(wchar_t letter, std::wstring* root) {
  RemovableVolume volume;
  if (!FindRemovableVolume(letter, &volume)) return win32_error::kPathNotFound;
  if (volume.mountPoint.empty()) return win32_error::kNotReady;  // an empty slot, a card not mounted
  *root = Utf8ToWide(volume.mountPoint);
  if (root->empty() || root->back() != L'/') root->push_back(L'/');
  return win32_error::kSuccess;
}

}  // namespace orb::platform
