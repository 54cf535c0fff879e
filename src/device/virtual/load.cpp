// load.cpp
#include "device/virtual/load.h"

#include <fstream>
#include <iterator>

namespace orb::virtual_handheld {

bool LoadDescriptionFile(const std::filesystem::path& file, HandheldDescription* description, std::string* error) {
  const std::string name = file.u8string();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = name + ": cannot be read";
    return false;
  }
  std::string text;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxDescriptionBytes) break;
  }
  // bad() separates a real read error from reaching the end of the file.
  if (in.bad()) {
    *error = name + ": cannot be read";
    return false;
  }
  std::string message;
  if (!ParseHandheldDescription(text, description, &message)) {
    *error = name + ": " + message;
    return false;
  }
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::absolute(file, ec).parent_path();
  // Relative roots are joined to the file's absolute directory and normalized. With the file in
  // /x, "card" becomes /x/card and "../a" becomes /a. Empty roots and roots with a root directory
  // are left as they are.
  const auto absolute = [&base](std::string* root) {
    if (root->empty()) return;
    const std::filesystem::path path = std::filesystem::u8path(*root);
    if (!path.has_root_directory()) *root = (base / path).lexically_normal().u8string();
  };
  for (DriveDescription& drive : description->drives) absolute(&drive.root);
  for (PortableDeviceDescription& device : description->portableDevices) {
    for (PortableStorageDescription& storage : device.storages) absolute(&storage.root);
  }
  return true;
}

}  // namespace orb::virtual_handheld
