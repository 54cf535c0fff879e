// portable_device_fakes.h - portable-device storages in memory for the
// registry and the selection policies (the virtual handheld's portable
// store serves the tests that need real portable-device storages).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "device/storage_registry.h"
#include "device/virtual/portable_store.h"
#include "device/virtual/virtual_portable_devices.h"
#include "support/fake_storage.h"
#include "support/temp_dir.h"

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

// The virtual handheld's portable devices installed for one test, each
// storage on a fresh host directory, so that real portable-device storages
// (CMTPStorage) run over them: on Windows through the system's adapter.
class ScopedVirtualPortableDevices {
 public:
  ScopedVirtualPortableDevices() { orb::virtual_handheld::InstallVirtualPortableDevices(&store); }
  ~ScopedVirtualPortableDevices() { orb::virtual_handheld::InstallVirtualPortableDevices(nullptr); }
  ScopedVirtualPortableDevices(const ScopedVirtualPortableDevices&) = delete;
  ScopedVirtualPortableDevices& operator=(const ScopedVirtualPortableDevices&) = delete;

  // Plugs in a device whose functional objects are these, in order ("f..."
  // names one that is not a storage); each storage on a new directory.
  void Add(const std::wstring& deviceId, const std::wstring& model, std::initializer_list<const wchar_t*> objectIds) {
    orb::virtual_handheld::PortableDeviceDescription device;
    device.deviceId = deviceId;
    device.model = model;
    for (const wchar_t* objectId : objectIds) {
      orb::virtual_handheld::PortableStorageDescription storage;
      storage.objectId = objectId;
      if (objectId[0] == L'f') {
        storage.category = orb::device::MtpFunctionalCategory::kOther;
      } else {
        storage.root = NewRoot();
      }
      device.storages.push_back(storage);
    }
    store.AddDevice(device);
  }
  // A new empty host directory for a storage (UTF-8).
  std::string NewRoot() {
    const std::filesystem::path root = dir.path() / std::to_string(++roots_);
    std::filesystem::create_directories(root);
    return root.u8string();
  }

  TempDir dir;
  orb::virtual_handheld::PortableStore store;

 private:
  int roots_ = 0;
};

}  // namespace orb::test
