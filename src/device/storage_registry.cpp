// storage_registry.cpp
#include "device/storage_registry.h"

#include <algorithm>
#include <cwctype>
#include <new>

#include "device/msc_storage.h"
#include "device/portable_device_source.h"
#include "platform/drive_table.h"

// The identifier is lowered character by character with towlower before searching, so an
// upper-case or mixed-case form of the mark still matches the lower-case
// kVolumePortableDeviceMark.
bool IsVolumePortableDevice(const std::wstring& id) {
  std::wstring lower = id;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return lower.find(kVolumePortableDeviceMark) != std::wstring::npos;
}

// The registry is made with new and reached through a function-local static pointer, so it is
// built on first call (thread-safe in C++11) and no destructor runs at exit; the storages it owns
// therefore outlive any static teardown.
StorageRegistry& StorageRegistry::Instance() {
  static StorageRegistry* const registry = new StorageRegistry();
  return *registry;
}

StorageRegistry::StorageRegistry() : source_(&PortableDeviceSource::Instance()) {}

// Clearing portable_ only forgets which identifier maps to which object; owned_ still holds every
// object, so pointers in list_ or already handed out stay valid. Setting the same source again
// keeps the map.
void StorageRegistry::SetPortableDeviceSource(IPortableDeviceSource* source) {
  // Another source's storages may answer differently for the same
  // identifier; they stay alive for whoever holds one, but are not reused.
  if (source != source_) portable_.clear();
  source_ = source;
}

// The storages of the portable devices present, reusing the one made for an
// identifier before. A failure leaves the registry as it was: only the
// storages made for this list are destroyed.
HRESULT StorageRegistry::PortableStorages(std::vector<IDeviceStorage*>* list) {
  // Without a source there are no portable storages, and S_OK lets Enumerate go on to list the
  // drives only.
  if (source_ == nullptr) return S_OK;
  std::vector<PortableStorageRef> refs;
  HRESULT hr = source_->ListStorages(&refs);
  if (FAILED(hr)) return hr;
  // Storages created during this call are kept here until the end. An early return destroys them
  // with this map and leaves owned_ and portable_ as they were. Keying by identifier means a
  // duplicate reference in one listing gets a single object: the second made[id] finds it already
  // filled.
  std::map<std::wstring, std::unique_ptr<IDeviceStorage>> made;
  for (const PortableStorageRef& ref : refs) {
    // For example, device "D" and object "s10001" give the key "D_s10001".
    const std::wstring id = ref.deviceId + L"_" + ref.objectId;
    const auto known = portable_.find(id);
    if (known != portable_.end()) {
      list->push_back(known->second);
      continue;
    }
    std::unique_ptr<IDeviceStorage>& fresh = made[id];
    if (fresh == nullptr) {
      hr = source_->MakeStorage(ref, &fresh);
      // A success that yields no object is counted as out of memory, so the list never receives a
      // null pointer.
      if (SUCCEEDED(hr) && fresh == nullptr) hr = E_OUTOFMEMORY;
      if (FAILED(hr)) return hr;
    }
    list->push_back(fresh.get());
  }
  // With room reserved, each push_back below cannot reallocate, so no storage is lost between
  // leaving made and landing in owned_.
  owned_.reserve(owned_.size() + made.size());
  for (auto& entry : made) {
    owned_.push_back(std::move(entry.second));  // cannot throw after the reserve
    portable_[entry.first] = owned_.back().get();
  }
  return S_OK;
}

HRESULT StorageRegistry::Enumerate(std::vector<std::wstring>* ids) {
  if (ids == nullptr) return E_POINTER;
  try {
    std::vector<IDeviceStorage*> list;
    const HRESULT hr = PortableStorages(&list);
    if (FAILED(hr)) return hr;
    // Bit i of the mask stands for letter 'A' + i. The loop starts at 2, so A and B are never
    // listed. For example, bit 4 set on a removable drive adds E.
    const std::uint32_t mask = orb::platform::GetLogicalDriveMask();
    for (int i = 2; i < 26; ++i) {
      const wchar_t letter = static_cast<wchar_t>(L'A' + i);
      if ((mask & (1u << i)) == 0 || orb::platform::GetDriveType(letter) != orb::platform::DriveType::kRemovable) {
        continue;
      }
      // operator[] inserts a null entry for a new letter; the storage is created once and then
      // reused on every later enumeration.
      IDeviceStorage*& drive = drives_[letter];
      if (drive == nullptr) {
        owned_.push_back(std::make_unique<CMSCStorage>(letter));
        drive = owned_.back().get();
      }
      list.push_back(drive);
    }
    // The new list replaces list_ only after the portable part has succeeded, which is what leaves
    // list_ unchanged on that failure.
    list_ = std::move(list);
    for (IDeviceStorage* storage : list_) ids->push_back(storage->GetStorageId());
  } catch (const std::bad_alloc&) {
    // The storages already handed out stay alive; only the list goes.
    list_.clear();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The search covers only list_ from the last Enumerate and never enumerates again. It compares
// identifiers exactly, so case matters. The volume-mark test comes first, so such an identifier
// gets E_NOTIMPL even when it is listed.
HRESULT StorageRegistry::FindById(const std::wstring& id, IDeviceStorage** storage) {
  if (storage == nullptr) return E_POINTER;
  if (id.empty()) return E_INVALIDARG;
  if (IsVolumePortableDevice(id)) return E_NOTIMPL;
  for (IDeviceStorage* candidate : list_) {
    if (candidate->GetStorageId() == id) {
      *storage = candidate;
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT StorageRegistry::FindByDriveLetter(wchar_t letter, IDeviceStorage** storage) {
  // Enumerate both refreshes list_ and supplies the identifiers checked below.
  if (storage == nullptr || letter == 0) return E_POINTER;
  std::vector<std::wstring> ids;
  HRESULT hr = Enumerate(&ids);
  if (FAILED(hr)) return hr;
  for (const std::wstring& id : ids) {
    IDeviceStorage* candidate = nullptr;
    hr = FindById(id, &candidate);
    // Any failure from FindById, E_NOTIMPL for a volume-mark identifier included, ends the whole
    // search instead of skipping that identifier.
    if (FAILED(hr)) return hr;
    if (hr != S_OK) continue;
    bool isDrive = false;
    // A match needs the storage to report itself as a drive and the identifier's first character
    // to equal the letter exactly; a lower-case letter does not match an upper-case identifier.
    if (SUCCEEDED(candidate->IsDriveStorage(&isDrive)) && isDrive && id[0] == letter) {
      *storage = candidate;
      return S_OK;
    }
  }
  return S_FALSE;
}
