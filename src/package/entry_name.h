// entry_name.h - which entry names may be written below an install folder.
// The reader refuses other names, and the installer checks again before it
// appends a name to its folder.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/file_name.h"

namespace orb::package {

// The name must stay below the folder it is appended to, on every system:
// relative, "/" between elements, and each element one safe file or folder
// name (base/file_name.h). An empty name is the folder itself, which only a
// directory entry may name; one trailing "/" may close a directory name.
inline bool IsSafeEntryName(std::string_view name, bool directory) {
  if (name.empty()) return directory;
  if (name.back() == '/') name.remove_suffix(1);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find('/', start);
    const std::string_view element = name.substr(start, end == std::string_view::npos ? end : end - start);
    if (!orb::IsSafeFileName(element)) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace orb::package
