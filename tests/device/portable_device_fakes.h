// portable_device_fakes.h - portable-device storages in memory for the
// registry and the selection policies (the virtual handheld's portable
// store serves the tests that need real portable-device storages).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "device/storage_registry.h"
#include "support/fake_storage.h"

namespace orb::test {

struct PortableStorageSpec {
  std::wstring deviceId;
  std::wstring objectId;
  bool zelk = false;
};

class FakePortableStorage : public FakeStorage {
 public:
  explicit FakePortableStorage(PortableStorageSpec spec) : spec_(std::move(spec)) {}
  HRESULT IsZelkDevice(bool* result) override {
    if (result == nullptr) return E_POINTER;
    *result = spec_.zelk;
    return S_OK;
  }
  std::wstring GetDeviceId() override { return spec_.deviceId; }
  std::wstring GetStorageObjectId() override { return spec_.objectId; }
  std::wstring GetStorageId() override { return spec_.deviceId + L"_" + spec_.objectId; }

 private:
  PortableStorageSpec spec_;
};

// Installed as the registry's portable devices for one test, in place of
// the source in force, which comes back afterwards.
class ScopedPortableDevices : public IPortableDeviceSource {
 public:
  ScopedPortableDevices() : ScopedPortableDevices(std::vector<PortableStorageSpec>()) {}
  ScopedPortableDevices(std::initializer_list<PortableStorageSpec> list)
      : ScopedPortableDevices(std::vector<PortableStorageSpec>(list)) {}
  explicit ScopedPortableDevices(std::vector<PortableStorageSpec> list)
      : storages(std::move(list)), previous_(StorageRegistry::Instance().GetPortableDeviceSource()) {
    StorageRegistry::Instance().SetPortableDeviceSource(this);
  }
  ScopedPortableDevices(const ScopedPortableDevices&) = delete;
  ScopedPortableDevices& operator=(const ScopedPortableDevices&) = delete;
  ~ScopedPortableDevices() override { StorageRegistry::Instance().SetPortableDeviceSource(previous_); }

  HRESULT ListStorages(std::vector<PortableStorageRef>* out) override {
    if (failure != S_OK) return failure;
    for (const PortableStorageSpec& spec : storages) out->push_back({spec.deviceId, spec.objectId});
    return S_OK;
  }
  HRESULT MakeStorage(const PortableStorageRef& ref, std::unique_ptr<IDeviceStorage>* storage) override {
    if (makeFailure != S_OK && made >= makeSucceeds) return makeFailure;
    for (const PortableStorageSpec& spec : storages) {
      if (spec.deviceId == ref.deviceId && spec.objectId == ref.objectId) {
        *storage = std::make_unique<FakePortableStorage>(spec);
        ++made;
        return S_OK;
      }
    }
    return E_UNEXPECTED;
  }

  std::vector<PortableStorageSpec> storages;
  HRESULT failure = S_OK;      // of the listing
  HRESULT makeFailure = S_OK;  // of the new storage objects after the first makeSucceeds
  int makeSucceeds = 0;
  int made = 0;  // storage objects made

 private:
  IPortableDeviceSource* previous_;
};

}  // namespace orb::test
