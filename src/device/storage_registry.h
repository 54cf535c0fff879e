// storage_registry.h - the process-wide list of target storages present
// now: the portable devices' storages first, then the removable drives in
// letter order.
//
// The registry owns every storage it makes and never destroys one while the
// process runs: rebuilding the list only drops pointers from it, so a
// storage handed out earlier (an operation keeps its storage for its whole
// run) stays valid. A drive keeps one storage object per letter, a
// portable-device storage one per identifier, so enumerating again and
// again (a Retry loop) makes no new objects.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "device/device_storage.h"

// One storage object of a portable device.
struct PortableStorageRef {
  std::wstring deviceId;
  std::wstring objectId;
};

// The portable devices' part of the registry.
class IPortableDeviceSource {
 public:
  virtual ~IPortableDeviceSource() = default;
  // Every storage object of every portable device present, in the devices'
  // order and, within a device, in its objects' order. On failure nothing
  // is handed over and the code is returned.
  virtual HRESULT ListStorages(std::vector<PortableStorageRef>* storages) = 0;
  // A new storage object for one of them. The registry asks only for one
  // it does not hold yet, and keeps it for the life of the process.
  virtual HRESULT MakeStorage(const PortableStorageRef& ref, std::unique_ptr<IDeviceStorage>* storage) = 0;
};

class StorageRegistry {
 public:
  // Created on first use, never destroyed.
  static StorageRegistry& Instance();

  // Rebuilds the list and appends every storage's identifier, in list
  // order. A failure of the portable devices ends it with their code and
  // the list unchanged.
  HRESULT Enumerate(std::vector<std::wstring>* ids);
  // S_OK found; S_FALSE not found (out untouched); E_POINTER, E_INVALIDARG
  // for an empty identifier, E_NOTIMPL for a mass-storage volume's portable
  // device identifier.
  HRESULT FindById(const std::wstring& id, IDeviceStorage** storage);
  // Enumerates, then finds the drive storage of the letter: S_OK or
  // S_FALSE; E_POINTER for a null out pointer or letter 0.
  HRESULT FindByDriveLetter(wchar_t letter, IDeviceStorage** storage);

  // Where the portable devices come from: the system's (through
  // orb::device::ActiveMtpBackend) unless another is set; nullptr lists
  // drives only. Not owned. Storages made by an earlier source stay alive
  // but are not reused.
  void SetPortableDeviceSource(IPortableDeviceSource* source);
  IPortableDeviceSource* GetPortableDeviceSource() const { return source_; }

  // How many storage objects the registry holds (alive or listed).
  std::size_t OwnedStorageCount() const { return owned_.size(); }

 private:
  StorageRegistry();
  HRESULT PortableStorages(std::vector<IDeviceStorage*>* list);

  std::vector<IDeviceStorage*> list_;
  std::vector<std::unique_ptr<IDeviceStorage>> owned_;
  std::map<wchar_t, IDeviceStorage*> drives_;
  std::map<std::wstring, IDeviceStorage*> portable_;  // by storage identifier
  IPortableDeviceSource* source_ = nullptr;
};

// The text inside the identifiers of the portable devices that the system
// makes for mass-storage volumes (which the drives already cover).
constexpr wchar_t kVolumePortableDeviceMark[] = L"\\\\?\\wpdbusenumroot";
// Whether an identifier contains kVolumePortableDeviceMark, in any case.
bool IsVolumePortableDevice(const std::wstring& id);
