// portable_device_source.h - the registry's portable devices as the device
// seam (orb::device::ActiveMtpBackend) shows them: every storage object
// among the functional objects of every device present.
#pragma once

#include <memory>
#include <vector>

#include "device/storage_registry.h"

class PortableDeviceSource : public IPortableDeviceSource {
 public:
  // The registry's default source.
  static PortableDeviceSource& Instance();

  // Devices in the back end's order, skipping the system's devices for
  // mass-storage volumes (the drives cover them); within a device the
  // children of its root object in order, one by one, each asked for its
  // functional category. Opening a device, listing or reading it failing
  // ends the whole list with that code.
  HRESULT ListStorages(std::vector<PortableStorageRef>* storages) override;
  // A CMTPStorage.
  HRESULT MakeStorage(const PortableStorageRef& ref, std::unique_ptr<IDeviceStorage>* storage) override;
};
