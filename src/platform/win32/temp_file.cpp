// temp_file.cpp (Windows)
#include "platform/temp_file.h"

#include "platform/fault_injection.h"
#include "platform/win32/windows_api.h"

namespace orb::platform {

// GetTempPathW returns the characters written without the NUL, 0 on failure, or the size it would
// need when the path does not fit, so anything above MAX_PATH means nothing usable was written.
bool GetTempFolder(std::wstring* folder) {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH, buffer);
  if (length == 0 || length > MAX_PATH) return false;
  folder->assign(buffer, length);
  return true;
}

bool CreateTempFile(const wchar_t* prefix, std::wstring* path) {
  // The injected fault fails the call before anything touches the disk, so callers' failure paths
  // can be exercised.
  if (InjectedFault(FaultSite::kTempFile)) return false;
  std::wstring folder;
  if (!GetTempFolder(&folder)) return false;
  // GetTempFileNameW writes at most MAX_PATH characters including the NUL, so this buffer is the
  // size it expects.
  wchar_t name[MAX_PATH] = {};
  // Unique number 0: the system picks the name and creates the empty file.
  if (GetTempFileNameW(folder.c_str(), prefix, 0, name) == 0) return false;
  *path = name;
  return true;
}

bool DeleteTempFile(const std::wstring& path) {
  if (InjectedFault(FaultSite::kFileDelete)) return false;
  return DeleteFileW(path.c_str()) != FALSE;
}

}  // namespace orb::platform
