// temp_file.cpp (POSIX)
#include "platform/temp_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/wide_text.h"
#include "platform/fault_injection.h"
#include "platform/process.h"

namespace orb::platform {

bool GetTempFolder(std::wstring* folder) {
  // Any value ReadEnvironmentVariable left in folder is replaced when it fails or gives an empty
  // string.
  if (!ReadEnvironmentVariable(L"TMPDIR", folder) || folder->empty()) *folder = L"/tmp";
  // With the trailing slash, the prefix in CreateTempFile becomes a file name inside the folder.
  if (folder->back() != L'/') *folder += L'/';
  return true;
}

bool CreateTempFile(const wchar_t* prefix, std::wstring* path) {
  if (InjectedFault(FaultSite::kTempFile)) return false;
  std::wstring folder;
  if (!GetTempFolder(&folder)) return false;
  const std::string pattern = WideToUtf8(folder + prefix) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp replaces the six X's and creates the file exclusively. The descriptor is closed, so
  // the caller gets the name of an existing empty file.
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  close(fd);
  *path = Utf8ToWide(name.data());
  return true;
}

bool DeleteTempFile(const std::wstring& path) {
  if (InjectedFault(FaultSite::kFileDelete)) return false;
  return unlink(WideToUtf8(path).c_str()) == 0;
}

}  // namespace orb::platform
