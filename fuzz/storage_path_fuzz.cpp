// storage_path_fuzz.cpp - a storage path of any text, as a control file or
// a package may make one, is either refused as an invalid name or resolves
// to a place below the drive's root made only of plain file and folder
// names: never above it, never with a "." or ".." left in it.
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/file_name.h"
#include "base/wide_text.h"
#include "device/msc_storage.h"
#include "platform/drive_root.h"
#include "platform/file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static const std::wstring root = [] {
    orb::platform::MapDrive(L'F', L"/media/orbdl-fuzz/card");
    std::wstring r;
    orb::platform::DriveRoot(L'F', &r);
    return r;
  }();
  const std::wstring path = orb::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  CMSCStorage storage(L'F');
  for (bool trailing : {false, true}) {
    std::wstring host;
    const HRESULT hr = storage.ResolvePath(path, trailing, &host);
    if (hr == orb::StatusFromWin32(orb::win32_error::kInvalidName)) continue;
    if (FAILED(hr)) std::abort();
    if (host.compare(0, root.size(), root) != 0) std::abort();
    for (std::size_t start = root.size(); start < host.size();) {
      std::size_t end = host.find(orb::platform::kPathSeparator, start);
      if (end == std::wstring::npos) end = host.size();
      if (!orb::IsSafeFileName(std::wstring_view(host).substr(start, end - start))) std::abort();
      start = end + 1;
    }
    const std::wstring sep(1, orb::platform::kPathSeparator);
    const std::wstring rest = sep + host.substr(root.size()) + sep;
    if (rest.find(sep + L".." + sep) != std::wstring::npos || rest.find(sep + L"." + sep) != std::wstring::npos) {
      std::abort();
    }
  }
  return 0;
}
