// install.cpp
#include "device/virtual/install.h"

#include <filesystem>
#include <memory>

#include "device/virtual/load.h"
#include "device/virtual/portable_store.h"
#include "device/virtual/virtual_handheld.h"
#include "device/virtual/virtual_portable_devices.h"
#include "platform/drive_table.h"
#include "platform/process.h"

namespace orb::virtual_handheld {

InstallResult InstallFromEnvironment(std::string* error) {
  std::wstring path;
  // An unset or empty variable leaves the real devices in place and touches nothing.
  if (!orb::platform::ReadEnvironmentVariable(kEnvironmentVariable, &path) || path.empty()) {
    return InstallResult::kNotRequested;
  }
  HandheldDescription description;
  if (!LoadDescriptionFile(std::filesystem::path(path), &description, error)) return InstallResult::kFailed;
  // The static owners keep the handheld and the store alive for the rest of the process. Assigning
  // on a later call destroys the previous object.
  static std::unique_ptr<VirtualHandheld> installed;
  installed = std::make_unique<VirtualHandheld>(std::move(description), !orb::platform::SystemHasDriveLetters());
  installed->MapDrives();
  // Only raw pointers are handed over, so the static owners are what keep these objects alive.
  orb::platform::InstallDeviceSimulation(installed.get());
  // The described portable devices are the only ones, also when there are
  // none: a virtual handheld never mixes with real devices.
  static std::unique_ptr<PortableStore> portable;
  portable = std::make_unique<PortableStore>(installed->description().portableDevices);
  InstallVirtualPortableDevices(portable.get());
  return InstallResult::kInstalled;
}

}  // namespace orb::virtual_handheld
