// mtp_device_win32.cpp (Windows) - the portable devices through Windows
// Portable Devices (COM): the manager's device list, one opened device, its
// objects' properties, streams, folders, deletions and renames.
//
// The caller has COM initialised on its thread (the registry and the
// storage do). Every WPD class is created through CreateWpdInstance, so the
// virtual handheld can stand in for the system's classes.
#include "device/mtp_device.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "device/mtp_device_api_win32.h"

namespace orb::device {

namespace {

using wpd::ComRef;

// When set, every WPD object this file creates comes from this factory instead of
// CoCreateInstance. It is atomic, so one thread can store it while another loads it without a data
// race.
std::atomic<WpdClassFactory> g_factory{nullptr};

// More identifiers than this cannot be held in one array (as the system's
// own callers of GetDevices assume).
constexpr DWORD kMaxDeviceIds = 0x40000000;

// A string the system allocated for us.
class TaskString {
 public:
  TaskString() = default;
  TaskString(const TaskString&) = delete;
  TaskString& operator=(const TaskString&) = delete;
  // Frees the string the system allocated. CoTaskMemFree accepts null, so a string that was never
  // filled is harmless. Copying is deleted so the pointer is freed exactly once.
  ~TaskString() { CoTaskMemFree(p_); }
  LPWSTR* Out() { return &p_; }
  // Copies the text out. A null pointer, such as a call that failed before filling it, gives an
  // empty string.
  std::wstring Text() const { return p_ != nullptr ? std::wstring(p_) : std::wstring(); }

 private:
  LPWSTR p_ = nullptr;
};

// Owns one PROPVARIANT. It is initialised empty and cleared on destruction, so any string, GUID or
// other buffer that GetValue put inside it is released with it.
class PropValue {
 public:
  PropValue() { PropVariantInit(&v_); }
  PropValue(const PropValue&) = delete;
  PropValue& operator=(const PropValue&) = delete;
  ~PropValue() { PropVariantClear(&v_); }
  PROPVARIANT* get() { return &v_; }
  const PROPVARIANT& operator*() const { return v_; }

 private:
  PROPVARIANT v_;
};

// Every typed creation goes through CreateWpdInstance, so an installed factory also replaces the
// value sets, key collections and managers made here, not only the device.
template <typename T>
HRESULT Create(REFCLSID clsid, REFIID iid, ComRef<T>* object) {
  return CreateWpdInstance(clsid, iid, object->OutVoid());
}

// kModel falls out of the switch, and so does any value outside the enum. Both get
// WPD_DEVICE_MODEL.
const PROPERTYKEY& KeyOf(MtpTextProperty key) {
  switch (key) {
    case MtpTextProperty::kOriginalFileName:
      return wpd::WPD_OBJECT_ORIGINAL_FILE_NAME;
    case MtpTextProperty::kName:
      return wpd::WPD_OBJECT_NAME;
    case MtpTextProperty::kParentId:
      return wpd::WPD_OBJECT_PARENT_ID;
    case MtpTextProperty::kModel:
      break;
  }
  return wpd::WPD_DEVICE_MODEL;
}

// As with the text keys, kAccessCapability and any value outside the enum fall through to
// WPD_STORAGE_ACCESS_CAPABILITY.
const PROPERTYKEY& KeyOf(MtpNumberProperty key) {
  switch (key) {
    case MtpNumberProperty::kSize:
      return wpd::WPD_OBJECT_SIZE;
    case MtpNumberProperty::kCapacity:
      return wpd::WPD_STORAGE_CAPACITY;
    case MtpNumberProperty::kFreeSpace:
      return wpd::WPD_STORAGE_FREE_SPACE_IN_BYTES;
    case MtpNumberProperty::kAccessCapability:
      break;
  }
  return wpd::WPD_STORAGE_ACCESS_CAPABILITY;
}

// A value of a set that came back from the device. A key the device could
// not read is either missing (ERROR_NOT_FOUND) or carried as an error value
// (VT_ERROR, with GetValues answering S_FALSE): both end in that code.
HRESULT ValueOf(wpd::IPortableDeviceValues* values, const PROPERTYKEY& key, PropValue* value) {
  HRESULT hr = values->GetValue(key, value->get());
  if (FAILED(hr)) return hr;
  // An error value whose scode is itself a success code is still answered with E_FAIL, so a
  // carried error never reads as a successful value.
  if ((**value).vt == VT_ERROR) return FAILED((**value).scode) ? (**value).scode : E_FAIL;
  return S_OK;
}

class WpdStream : public IMtpStream {
 public:
  explicit WpdStream(ComRef<IStream> stream) : stream_(std::move(stream)) {}

  // The count actually read is reported even when the call fails. The stream's own result,
  // including S_FALSE at the end, is passed through unchanged.
  HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override {
    ULONG done = 0;
    HRESULT hr = stream_->Read(buffer, count, &done);
    if (read != nullptr) *read = done;
    return hr;
  }

  HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override {
    ULONG done = 0;
    HRESULT hr = stream_->Write(buffer, count, &done);
    if (written != nullptr) *written = done;
    return hr;
  }

  // Seeks only from the start of the stream. The unsigned offset is reinterpreted as a signed
  // 64-bit move, and the new position is written only on success.
  HRESULT Seek(std::uint64_t offset, std::uint64_t* position) override {
    LARGE_INTEGER move;
    move.QuadPart = static_cast<LONGLONG>(offset);
    ULARGE_INTEGER now;
    now.QuadPart = 0;
    HRESULT hr = stream_->Seek(move, STREAM_SEEK_SET, &now);
    if (SUCCEEDED(hr) && position != nullptr) *position = now.QuadPart;
    return hr;
  }

  HRESULT Commit() override {
    HRESULT hr = stream_->Commit(STGC_DEFAULT);
    if (FAILED(hr)) return hr;
    // Only the stream of a new object names one; a read stream has none.
    ComRef<wpd::IPortableDeviceDataStream> data;
    // A failed QueryInterface is not an error. It only means this is a read stream, and objectId_
    // stays empty.
    if (SUCCEEDED(stream_->QueryInterface(wpd::IID_IPortableDeviceDataStream, data.OutVoid()))) {
      TaskString id;
      if (SUCCEEDED(data->GetObjectID(id.Out()))) objectId_ = id.Text();
    }
    return hr;
  }

  HRESULT Revert() override { return stream_->Revert(); }

  // Empty until a successful Commit on the stream of a newly created object.
  std::wstring ObjectId() override { return objectId_; }

 private:
  ComRef<IStream> stream_;
  std::wstring objectId_;
};

class WpdObjectList : public IMtpObjectList {
 public:
  explicit WpdObjectList(ComRef<wpd::IEnumPortableDeviceObjectIDs> objects) : objects_(std::move(objects)) {}

  // Appends up to `count` identifiers to `ids` without clearing it. For example, asking for 10
  // with 3 left appends 3 and answers S_FALSE, which marks the end of the list.
  HRESULT Next(std::uint32_t count, std::vector<std::wstring>* ids) override {
    if (count == 0) return S_OK;
    std::vector<LPWSTR> batch(count, nullptr);
    ULONG fetched = 0;
    HRESULT hr = objects_->Next(count, batch.data(), &fetched);
    // Clamping guards the loop below against an enumerator that reports more than it was given
    // room for.
    if (fetched > count) fetched = count;
    // Every slot is freed, including unfetched ones, which are still null. Identifiers are kept
    // only when the whole call succeeded.
    for (ULONG i = 0; i < count; ++i) {
      if (i < fetched && SUCCEEDED(hr) && batch[i] != nullptr) ids->push_back(batch[i]);
      CoTaskMemFree(batch[i]);
    }
    if (FAILED(hr)) return hr;
    return fetched == count ? S_OK : S_FALSE;
  }

 private:
  ComRef<wpd::IEnumPortableDeviceObjectIDs> objects_;
};

class WpdDevice : public IMtpDevice {
 public:
  WpdDevice(ComRef<wpd::IPortableDevice> device, ComRef<wpd::IPortableDeviceContent> content)
      : device_(std::move(device)), content_(std::move(content)) {}

  // Flags 0 and no filter list every direct child of parentId. Reset makes sure the new list
  // starts at its first object.
  HRESULT EnumChildren(const std::wstring& parentId, std::unique_ptr<IMtpObjectList>* children) override {
    ComRef<wpd::IEnumPortableDeviceObjectIDs> objects;
    HRESULT hr = content_->EnumObjects(0, parentId.c_str(), nullptr, objects.Out());
    if (FAILED(hr)) return hr;
    hr = objects->Reset();
    if (FAILED(hr)) return hr;
    *children = std::make_unique<WpdObjectList>(std::move(objects));
    return S_OK;
  }

  // Anything but a wide string, such as a number, is a type mismatch. A string value with a null
  // pointer reads as empty.
  HRESULT ReadText(const std::wstring& id, MtpTextProperty key, std::wstring* value) override {
    PropValue v;
    HRESULT hr = Read(id, KeyOf(key), &v);
    if (FAILED(hr)) return hr;
    if ((*v).vt != VT_LPWSTR) return DISP_E_TYPEMISMATCH;
    *value = (*v).pwszVal != nullptr ? (*v).pwszVal : L"";
    return S_OK;
  }

  // Negative signed values are refused rather than wrapped. For example, a VT_I4 of -1 gives
  // DISP_E_TYPEMISMATCH instead of 4294967295.
  HRESULT ReadNumber(const std::wstring& id, MtpNumberProperty key, std::uint64_t* value) override {
    PropValue v;
    HRESULT hr = Read(id, KeyOf(key), &v);
    if (FAILED(hr)) return hr;
    // Devices differ in the width they give a number.
    switch ((*v).vt) {
      case VT_UI8:
        *value = (*v).uhVal.QuadPart;
        return S_OK;
      case VT_UI4:
      case VT_UINT:
        *value = (*v).ulVal;
        return S_OK;
      case VT_I8:
        if ((*v).hVal.QuadPart < 0) return DISP_E_TYPEMISMATCH;
        *value = static_cast<std::uint64_t>((*v).hVal.QuadPart);
        return S_OK;
      case VT_I4:
      case VT_INT:
        if ((*v).lVal < 0) return DISP_E_TYPEMISMATCH;
        *value = static_cast<std::uint64_t>((*v).lVal);
        return S_OK;
      default:
        return DISP_E_TYPEMISMATCH;
    }
  }

  // Only the folder and functional-object GUIDs are told apart. Every other content type, such as
  // an image or an audio file, is kOther.
  HRESULT ReadContentType(const std::wstring& id, MtpContentType* type) override {
    GUID guid;
    HRESULT hr = ReadGuid(id, wpd::WPD_OBJECT_CONTENT_TYPE, &guid);
    if (FAILED(hr)) return hr;
    if (IsEqualGUID(guid, wpd::WPD_CONTENT_TYPE_FOLDER)) {
      *type = MtpContentType::kFolder;
    } else if (IsEqualGUID(guid, wpd::WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT)) {
      *type = MtpContentType::kFunctionalObject;
    } else {
      *type = MtpContentType::kOther;
    }
    return S_OK;
  }

  // Only the storage category is recognised; every other functional object is kOther.
  HRESULT ReadFunctionalCategory(const std::wstring& id, MtpFunctionalCategory* category) override {
    GUID guid;
    HRESULT hr = ReadGuid(id, wpd::WPD_FUNCTIONAL_OBJECT_CATEGORY, &guid);
    if (FAILED(hr)) return hr;
    *category = IsEqualGUID(guid, wpd::WPD_FUNCTIONAL_CATEGORY_STORAGE) ? MtpFunctionalCategory::kStorage
                                                                          : MtpFunctionalCategory::kOther;
    return S_OK;
  }

  // The name is set as both the display name and the file name. The folder is created from
  // properties alone, with no data stream, and `id` may be null when the caller does not need it.
  HRESULT CreateFolder(const std::wstring& parentId, const std::wstring& name, std::wstring* id) override {
    ComRef<wpd::IPortableDeviceValues> values;
    HRESULT hr = Create(wpd::CLSID_PortableDeviceValues, wpd::IID_IPortableDeviceValues, &values);
    if (SUCCEEDED(hr)) hr = values->SetStringValue(wpd::WPD_OBJECT_PARENT_ID, parentId.c_str());
    if (SUCCEEDED(hr)) hr = values->SetStringValue(wpd::WPD_OBJECT_NAME, name.c_str());
    if (SUCCEEDED(hr)) hr = values->SetStringValue(wpd::WPD_OBJECT_ORIGINAL_FILE_NAME, name.c_str());
    if (SUCCEEDED(hr)) hr = values->SetGuidValue(wpd::WPD_OBJECT_CONTENT_TYPE, wpd::WPD_CONTENT_TYPE_FOLDER);
    if (FAILED(hr)) return hr;
    TaskString created;
    hr = content_->CreateObjectWithPropertiesOnly(values.get(), created.Out());
    if (SUCCEEDED(hr) && id != nullptr) *id = created.Text();
    return hr;
  }

  // The size is declared in the properties before any byte is written. The object's identifier is
  // known only after the returned stream commits, through WpdStream::ObjectId.
  HRESULT CreateObject(const std::wstring& parentId, const std::wstring& name, std::uint64_t size,
                       std::unique_ptr<IMtpStream>* stream, std::uint32_t* bufferSize) override {
    ComRef<wpd::IPortableDeviceValues> values;
    HRESULT hr = Create(wpd::CLSID_PortableDeviceValues, wpd::IID_IPortableDeviceValues, &values);
    if (SUCCEEDED(hr)) hr = values->SetStringValue(wpd::WPD_OBJECT_PARENT_ID, parentId.c_str());
    if (SUCCEEDED(hr)) hr = values->SetUnsignedLargeIntegerValue(wpd::WPD_OBJECT_SIZE, size);
    if (SUCCEEDED(hr)) hr = values->SetStringValue(wpd::WPD_OBJECT_ORIGINAL_FILE_NAME, name.c_str());
    if (SUCCEEDED(hr)) hr = values->SetStringValue(wpd::WPD_OBJECT_NAME, name.c_str());
    if (FAILED(hr)) return hr;
    ComRef<IStream> data;
    DWORD optimal = 0;
    // `optimal` is the device's preferred chunk size. It is passed to the caller as bufferSize
    // when one is asked for.
    hr = content_->CreateObjectWithPropertiesAndData(values.get(), data.Out(), &optimal, nullptr);
    if (FAILED(hr)) return hr;
    // A success that hands back no stream is turned into E_FAIL, so the caller never gets a null
    // stream with S_OK.
    if (!data) return E_FAIL;
    *stream = std::make_unique<WpdStream>(std::move(data));
    if (bufferSize != nullptr) *bufferSize = optimal;
    return hr;
  }

  // Opens the object's default resource read-only through the content's transfer interface.
  // `optimal` is passed back as the preferred read size.
  HRESULT OpenObject(const std::wstring& id, std::unique_ptr<IMtpStream>* stream,
                     std::uint32_t* bufferSize) override {
    ComRef<wpd::IPortableDeviceResources> resources;
    HRESULT hr = content_->Transfer(resources.Out());
    if (FAILED(hr)) return hr;
    ComRef<IStream> data;
    DWORD optimal = 0;
    hr = resources->GetStream(id.c_str(), wpd::WPD_RESOURCE_DEFAULT, STGM_READ, &optimal, data.Out());
    if (FAILED(hr)) return hr;
    if (!data) return E_FAIL;
    *stream = std::make_unique<WpdStream>(std::move(data));
    if (bufferSize != nullptr) *bufferSize = optimal;
    return hr;
  }

  // Builds a one-element collection holding the identifier. `recursive` chooses whether the device
  // may also remove a folder's contents.
  HRESULT Delete(const std::wstring& id, bool recursive) override {
    ComRef<wpd::IPortableDevicePropVariantCollection> ids;
    HRESULT hr = Create(wpd::CLSID_PortableDevicePropVariantCollection,
                        wpd::IID_IPortableDevicePropVariantCollection, &ids);
    if (FAILED(hr)) return hr;
    PROPVARIANT text;
    PropVariantInit(&text);
    text.vt = VT_LPWSTR;
    // `text` does not own the buffer, which belongs to `id`, so it must not be passed to
    // PropVariantClear.
    text.pwszVal = const_cast<LPWSTR>(id.c_str());  // Add copies it
    hr = ids->Add(&text);
    if (FAILED(hr)) return hr;
    return content_->Delete(
        recursive ? wpd::PORTABLE_DEVICE_DELETE_WITH_RECURSION : wpd::PORTABLE_DEVICE_DELETE_NO_RECURSION,
        ids.get(), nullptr);
  }

  // The answer starts as false, so every early return, whether failure or a missing attribute,
  // leaves "cannot rename".
  HRESULT CanRename(const std::wstring& id, bool* canRename) override {
    *canRename = false;
    ComRef<wpd::IPortableDeviceProperties> properties;
    HRESULT hr = Properties(&properties);
    if (FAILED(hr)) return hr;
    ComRef<wpd::IPortableDeviceValues> attributes;
    hr = properties->GetPropertyAttributes(id.c_str(), wpd::WPD_OBJECT_ORIGINAL_FILE_NAME, attributes.Out());
    if (FAILED(hr)) return hr;
    PropValue v;
    hr = ValueOf(attributes.get(), wpd::WPD_PROPERTY_ATTRIBUTE_CAN_WRITE, &v);
    // A device that does not say that the name may be written cannot be
    // relied on to rename.
    if (hr == ORB_E_NOT_FOUND) return S_OK;
    if (FAILED(hr)) return hr;
    *canRename = (*v).vt == VT_BOOL && (*v).boolVal != VARIANT_FALSE;
    return S_OK;
  }

  // Both names are written in a single SetValues call. S_OK and outright failures are returned as
  // they come.
  HRESULT Rename(const std::wstring& id, const std::wstring& name) override {
    ComRef<wpd::IPortableDeviceProperties> properties;
    HRESULT hr = Properties(&properties);
    if (FAILED(hr)) return hr;
    ComRef<wpd::IPortableDeviceValues> values;
    hr = Create(wpd::CLSID_PortableDeviceValues, wpd::IID_IPortableDeviceValues, &values);
    if (SUCCEEDED(hr)) hr = values->SetStringValue(wpd::WPD_OBJECT_ORIGINAL_FILE_NAME, name.c_str());
    if (SUCCEEDED(hr)) hr = values->SetStringValue(wpd::WPD_OBJECT_NAME, name.c_str());
    if (FAILED(hr)) return hr;
    ComRef<wpd::IPortableDeviceValues> results;
    hr = properties->SetValues(id.c_str(), values.get(), results.Out());
    if (hr != S_FALSE) return hr;
    // Some value was not set. What counts is the file name, which paths are
    // matched against; a device that kept only its display name renamed.
    if (!results) return S_FALSE;
    PropValue fileName;
    HRESULT nameResult = results->GetValue(wpd::WPD_OBJECT_ORIGINAL_FILE_NAME, fileName.get());
    // In the results set, a VT_ERROR entry with a success scode marks a value that was set. When
    // that holds for the file name, the rename counts as done; otherwise S_FALSE warns that the
    // name paths match on may be unchanged.
    if (SUCCEEDED(nameResult) && (*fileName).vt == VT_ERROR && SUCCEEDED((*fileName).scode)) return S_OK;
    return S_FALSE;
  }

 private:
  // A fresh properties interface is asked of the content on each use; none is kept in the object.
  HRESULT Properties(ComRef<wpd::IPortableDeviceProperties>* properties) {
    return content_->Properties(properties->Out());
  }

  // Requests exactly one key. When GetValues answers S_FALSE for an unreadable key, ValueOf turns
  // the missing or error value into a failure.
  HRESULT Read(const std::wstring& id, const PROPERTYKEY& key, PropValue* value) {
    ComRef<wpd::IPortableDeviceProperties> properties;
    HRESULT hr = Properties(&properties);
    if (FAILED(hr)) return hr;
    ComRef<wpd::IPortableDeviceKeyCollection> keys;
    hr = Create(wpd::CLSID_PortableDeviceKeyCollection, wpd::IID_IPortableDeviceKeyCollection, &keys);
    if (SUCCEEDED(hr)) hr = keys->Add(key);
    if (FAILED(hr)) return hr;
    ComRef<wpd::IPortableDeviceValues> values;
    hr = properties->GetValues(id.c_str(), keys.get(), values.Out());
    if (FAILED(hr)) return hr;
    if (!values) return E_FAIL;
    return ValueOf(values.get(), key, value);
  }

  // Accepts only VT_CLSID with a non-null pointer, and copies the GUID out before the value is
  // cleared.
  HRESULT ReadGuid(const std::wstring& id, const PROPERTYKEY& key, GUID* guid) {
    PropValue v;
    HRESULT hr = Read(id, key, &v);
    if (FAILED(hr)) return hr;
    if ((*v).vt != VT_CLSID || (*v).puuid == nullptr) return DISP_E_TYPEMISMATCH;
    *guid = *(*v).puuid;
    return S_OK;
  }

  // Held for the content's life; released, not closed, when done.
  ComRef<wpd::IPortableDevice> device_;
  // content_ is declared after device_, so it is released first when the WpdDevice is destroyed,
  // while the device it came from is still held.
  ComRef<wpd::IPortableDeviceContent> content_;
};

// An opening refused because another program holds the device.
bool IsHeld(HRESULT hr) {
  // E_ACCESSDENIED is also Windows' answer to a refused write access. Open tells the two cases
  // apart before calling this.
  return hr == HRESULT_FROM_WIN32(ERROR_BUSY) || hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) ||
         hr == E_ACCESSDENIED;
}

class WpdBackend : public IMtpBackend {
 public:
  // The list is cleared first, and cleared again on any failure, so a caller never sees a partial
  // list.
  HRESULT ListDevices(std::vector<std::wstring>* deviceIds) override {
    deviceIds->clear();
    ComRef<wpd::IPortableDeviceManager> manager;
    HRESULT hr = Create(wpd::CLSID_PortableDeviceManager, wpd::IID_IPortableDeviceManager, &manager);
    // A system without the portable-device classes (Wine, a stripped
    // Windows) has no portable devices; its drives are still listed.
    if (hr == REGDB_E_CLASSNOTREG) return S_OK;
    if (FAILED(hr)) return hr;
    DWORD count = 0;
    // The first call, with no array, only asks how many identifiers there are.
    hr = manager->GetDevices(nullptr, &count);
    if (FAILED(hr)) return hr;
    // Refuses counts from kMaxDeviceIds upward before the array is sized for them.
    if (count >= kMaxDeviceIds) return E_OUTOFMEMORY;
    if (count == 0) return S_OK;
    std::vector<LPWSTR> ids;
    try {
      // An allocation failure here becomes E_OUTOFMEMORY instead of an exception crossing the
      // interface.
      ids.assign(count, nullptr);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    DWORD fetched = count;
    hr = manager->GetDevices(ids.data(), &fetched);
    // S_FALSE: more devices than a moment ago; the list would be incomplete.
    if (hr == S_FALSE) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
      // Bounded by both counts, so a `fetched` above `count` cannot index past the array.
      for (DWORD i = 0; i < fetched && i < count; ++i) {
        if (ids[i] != nullptr) deviceIds->push_back(ids[i]);
      }
    }
    // Every slot is freed on success and on failure alike; unfilled slots are null.
    for (LPWSTR id : ids) CoTaskMemFree(id);
    if (FAILED(hr)) deviceIds->clear();
    return hr;
  }

  // A failed opening maps onto two codes of ours: ORB_E_DEVICE_NO_ACCESS when only writing is
  // refused, and ORB_E_DEVICE_IN_USE when another program holds the device. Other failures are
  // returned unchanged.
  HRESULT Open(const std::wstring& deviceId, MtpAccess access, std::unique_ptr<IMtpDevice>* device) override {
    ComRef<wpd::IPortableDevice> opened;
    HRESULT hr = OpenWith(deviceId, access, &opened);
    if (hr == E_ACCESSDENIED && access == MtpAccess::kReadWrite) {
      // Windows answers a refused write access (a policy on portable
      // devices) the same way as a device held exclusively by another
      // program. If reading is allowed, it is the former.
      ComRef<wpd::IPortableDevice> reader;
      // The read-only probe is released as soon as this block ends. It serves only to classify the
      // refusal.
      if (SUCCEEDED(OpenWith(deviceId, MtpAccess::kRead, &reader))) return ORB_E_DEVICE_NO_ACCESS;
    }
    if (IsHeld(hr)) return ORB_E_DEVICE_IN_USE;
    if (FAILED(hr)) return hr;
    ComRef<wpd::IPortableDeviceContent> content;
    hr = opened->Content(content.Out());
    if (FAILED(hr)) return hr;
    // A device that opens but gives no content is treated as a failure, so WpdDevice always holds
    // a usable content_.
    if (!content) return E_FAIL;
    *device = std::make_unique<WpdDevice>(std::move(opened), std::move(content));
    return S_OK;
  }

 private:
  // The client information carries only the desired access: read alone, or read and write.
  static HRESULT OpenWith(const std::wstring& deviceId, MtpAccess access, ComRef<wpd::IPortableDevice>* device) {
    ComRef<wpd::IPortableDeviceValues> clientInfo;
    HRESULT hr = Create(wpd::CLSID_PortableDeviceValues, wpd::IID_IPortableDeviceValues, &clientInfo);
    if (FAILED(hr)) return hr;
    const ULONG desired = access == MtpAccess::kRead ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
    hr = clientInfo->SetUnsignedIntegerValue(wpd::WPD_CLIENT_DESIRED_ACCESS, desired);
    if (FAILED(hr)) return hr;
    ComRef<wpd::IPortableDevice> candidate;
    hr = Create(wpd::CLSID_PortableDevice, wpd::IID_IPortableDevice, &candidate);
    if (FAILED(hr)) return hr;
    // `*device` is assigned only after a successful Open, so it is left untouched on every
    // failure.
    hr = candidate->Open(deviceId.c_str(), clientInfo.get());
    if (FAILED(hr)) return hr;
    *device = std::move(candidate);
    return S_OK;
  }
};

}  // namespace

void SetWpdClassFactory(WpdClassFactory factory) { g_factory.store(factory); }

WpdClassFactory GetWpdClassFactory() { return g_factory.load(); }

// The output is nulled before anything else, so a failing factory or CoCreateInstance never leaves
// a stale pointer. The factory is loaded anew on each call, so a change takes effect for the next
// object created.
HRESULT CreateWpdInstance(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  WpdClassFactory factory = g_factory.load();
  if (factory != nullptr) return factory(clsid, iid, object);
  // Without a factory, the system's in-process WPD classes are used.
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

// One backend serves every caller. The function-local static is built on first use, and C++ makes
// that initialisation thread-safe.
IMtpBackend& SystemMtpBackend() {
  static WpdBackend backend;
  return backend;
}

}  // namespace orb::device
