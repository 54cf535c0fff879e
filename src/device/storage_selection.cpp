// storage_selection.cpp
#include "device/storage_selection.h"

#include <new>
#include <string>
#include <vector>

#include "device/drive_selection.h"
#include "device/storage_registry.h"

namespace dev = orb::device;

namespace {

// The identifier is looked up again with FindById after the policy runs, so it must equal some
// listed storage's identifier.
struct Choice {
  std::wstring id;
  std::uint32_t flags = 0;
  std::int32_t kind = dev::kStorageKindNotSet;
};

// The identifier is the single letter of the target drive. For example, target E with companion 0
// gives id "E" and the memory-card kind; any nonzero companion gives the system-storage kind.
Choice ConsoleDriveChoice(wchar_t target, wchar_t companion) {
  Choice c;
  c.id.assign(1, target);
  c.flags = dev::kSelectedConsoleDrive;
  c.kind = companion != 0 ? dev::kStorageKindSystemStorage : dev::kStorageKindMemoryCard;
  return c;
}

HRESULT PlainMediaPolicy(StorageRegistry& registry, const std::vector<std::wstring>& ids, Choice* choice) {
  // An identifier from this same enumeration that FindById cannot find is treated as an error
  // (E_FAIL), not skipped. The post-increment test records only the first portable storage's
  // identifier.
  int portable = 0;
  std::wstring firstPortable;
  for (const std::wstring& id : ids) {
    IDeviceStorage* storage = nullptr;
    HRESULT hr = registry.FindById(id, &storage);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) return E_FAIL;
    bool isPortable = false;
    hr = storage->IsPortableDeviceStorage(&isPortable);
    if (FAILED(hr)) return hr;
    if (isPortable && portable++ == 0) firstPortable = id;
  }
  wchar_t target = 0;
  wchar_t companion = 0;
  const HRESULT r = SelectConsoleDrive(&target, &companion);
  // Only S_OK counts as a console drive here. Any other success code is treated like
  // ORB_E_NO_DEVICE.
  if (FAILED(r) && r != ORB_E_NO_DEVICE) return r;
  // A console drive together with any portable storage, or two or more portable storages, is
  // ambiguous. With neither, there is no device. Exactly one portable storage and no drive selects
  // that storage.
  if (r == S_OK && portable == 0) {
    *choice = ConsoleDriveChoice(target, companion);
    return S_OK;
  }
  if (r == S_OK || portable > 1) return ORB_E_SEVERAL_DEVICES;
  if (portable == 0) return ORB_E_NO_DEVICE;
  choice->id = firstPortable;
  choice->flags = dev::kSelectedPortableStorage;
  choice->kind = dev::kStorageKindNotSet;
  return S_OK;
}

HRESULT ComicVideoPolicy(StorageRegistry& registry, const std::vector<std::wstring>& ids, Choice* choice) {
  // One candidate per portable device, however many storages it has.
  std::vector<std::wstring> devices;
  Choice device;
  for (const std::wstring& id : ids) {
    // Unlike the plain-media policy, storages that cannot be found are skipped. A failing query
    // counts as false, so such a storage is skipped unless the other query says yes.
    IDeviceStorage* storage = nullptr;
    if (registry.FindById(id, &storage) != S_OK) continue;
    bool zelk = false;
    bool portable = false;
    if (FAILED(storage->IsZelkDevice(&zelk))) zelk = false;
    if (FAILED(storage->IsPortableDeviceStorage(&portable))) portable = false;
    if (!zelk && !portable) continue;
    const std::wstring deviceId = storage->GetDeviceId();
    bool known = false;
    for (const std::wstring& d : devices) known = known || d == deviceId;
    if (known) continue;
    devices.push_back(deviceId);
    // A second distinct device ends the search at once. Otherwise the choice names the device's
    // content storage, e.g. device id "D" gives "D_s10001".
    if (devices.size() > 1) return ORB_E_SEVERAL_DEVICES;
    device.id = deviceId + dev::kPortableContentStorage;
    device.flags = zelk ? dev::kSelectedZelkDevice : dev::kSelectedPortableDevice;
    device.kind = zelk ? dev::kStorageKindSystemStorage : dev::kStorageKindSdCard;
  }
  // A ZELK device takes its content through its own channel, not here.
  const bool candidate = devices.size() == 1 && device.flags != dev::kSelectedZelkDevice;
  wchar_t target = 0;
  wchar_t companion = 0;
  HRESULT r = SelectConsoleDrive(&target, &companion);
  if (FAILED(r) && r != ORB_E_NO_DEVICE) return r;
  // For comics and video a single-drive model offers no console drive.
  if (r == ORB_S_SINGLE_DRIVE_MODEL) r = ORB_E_NO_DEVICE;
  // A console drive together with a usable portable device is ambiguous. A ZELK device alone
  // leaves no candidate and yields ORB_E_NO_DEVICE.
  if (r == S_OK) {
    if (candidate) return ORB_E_SEVERAL_DEVICES;
    *choice = ConsoleDriveChoice(target, companion);
    return S_OK;
  }
  if (!candidate) return ORB_E_NO_DEVICE;
  *choice = device;
  return S_OK;
}

}  // namespace

HRESULT SelectStorage(int policy, IDeviceStorage** storage, std::uint32_t* flags, std::int32_t* kind) {
  if (storage == nullptr || flags == nullptr) return E_POINTER;
  // Only policies 0 to 3 are accepted. Every policy other than plain media goes through
  // ComicVideoPolicy, the default included.
  if (policy < dev::kPolicyDefault || policy > dev::kPolicyPlainMedia) return E_INVALIDARG;
  try {
    StorageRegistry& registry = StorageRegistry::Instance();
    std::vector<std::wstring> ids;
    // A registry that cannot be listed has no storage to offer, unless the
    // reason is one the person can mend: a portable device held by another
    // program or closed to this user is named, not taken for "no device".
    const HRESULT listed = registry.Enumerate(&ids);
    if (listed == ORB_E_DEVICE_IN_USE || listed == ORB_E_DEVICE_NO_ACCESS) return listed;
    if (FAILED(listed) || ids.empty()) return ORB_E_NO_DEVICE;
    Choice choice;
    HRESULT hr = policy == dev::kPolicyPlainMedia ? PlainMediaPolicy(registry, ids, &choice)
                                                  : ComicVideoPolicy(registry, ids, &choice);
    if (FAILED(hr)) return hr;
    IDeviceStorage* chosen = nullptr;
    // The built identifier, e.g. "D_s10001", must be among the listed storages; if that device
    // exposes no such storage the result is ORB_E_NO_DEVICE.
    hr = registry.FindById(choice.id, &chosen);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) return ORB_E_NO_DEVICE;
    *storage = chosen;
    *flags = choice.flags;
    if (kind != nullptr) *kind = choice.kind;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}
