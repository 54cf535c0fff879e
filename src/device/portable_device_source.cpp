// portable_device_source.cpp
#include "device/portable_device_source.h"

#include <new>

#include "device/mtp_device.h"
#include "device/mtp_storage.h"
#include "platform/com_apartment.h"

namespace dev = orb::device;

// Made on the first call and never destroyed, so the reference stays valid until the process ends.
PortableDeviceSource& PortableDeviceSource::Instance() {
  static PortableDeviceSource* const source = new PortableDeviceSource();
  return *source;
}

// Results are appended to *storages only after every device has been listed, so a failure leaves
// *storages as it was.
HRESULT PortableDeviceSource::ListStorages(std::vector<PortableStorageRef>* storages) {
  if (storages == nullptr) return E_POINTER;
  // The system's devices are COM objects, made and released on this thread.
  orb::platform::ComApartment com;
  dev::IMtpBackend& backend = dev::ActiveMtpBackend();
  std::vector<std::wstring> devices;
  HRESULT hr = backend.ListDevices(&devices);
  if (FAILED(hr)) return hr;

  std::vector<PortableStorageRef> found;
  for (const std::wstring& deviceId : devices) {
    // Skipped devices are never opened.
    if (IsVolumePortableDevice(deviceId)) continue;
    std::unique_ptr<dev::IMtpDevice> device;
    hr = backend.Open(deviceId, dev::MtpAccess::kRead, &device);
    // A success code without a device counts as a failure.
    if (SUCCEEDED(hr) && device == nullptr) hr = E_FAIL;
    if (FAILED(hr)) return hr;
    std::unique_ptr<dev::IMtpObjectList> children;
    hr = device->EnumChildren(dev::kMtpDeviceObject, &children);
    if (SUCCEEDED(hr) && children == nullptr) hr = E_FAIL;
    if (FAILED(hr)) return hr;
    for (;;) {
      std::vector<std::wstring> next;
      const HRESULT more = children->Next(1, &next);
      if (FAILED(more)) return more;
      for (const std::wstring& objectId : next) {
        dev::MtpFunctionalCategory category = dev::MtpFunctionalCategory::kOther;
        hr = device->ReadFunctionalCategory(objectId, &category);
        // An ordinary object has no category: it is no storage.
        if (hr == ORB_E_NOT_FOUND) continue;
        if (FAILED(hr)) return hr;
        // Objects of other categories are passed over without any error.
        if (category == dev::MtpFunctionalCategory::kStorage) found.push_back({deviceId, objectId});
      }
      // Any success other than S_OK means that batch was the last child.
      if (more != S_OK) break;
    }
  }
  storages->insert(storages->end(), found.begin(), found.end());
  return S_OK;
}

// The allocation does not throw; its failure leaves *storage null and gives E_OUTOFMEMORY. The
// CMTPStorage constructor joins COM on the calling thread.
HRESULT PortableDeviceSource::MakeStorage(const PortableStorageRef& ref, std::unique_ptr<IDeviceStorage>* storage) {
  if (storage == nullptr) return E_POINTER;
  storage->reset(new (std::nothrow) CMTPStorage(ref.deviceId, ref.objectId));
  return *storage ? S_OK : E_OUTOFMEMORY;
}
