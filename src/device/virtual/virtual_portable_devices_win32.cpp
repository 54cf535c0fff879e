// virtual_portable_devices_win32.cpp (Windows) - the portable-device
// classes of Windows Portable Devices, simulated over a device seam
// (the virtual handheld's PortableStore) and put into the WPD class seam,
// so that the real WPD adapter runs unchanged on top of them: the manager,
// the device, its content, properties, resources, object enumerator and
// data streams, and the value and collection classes (Wine has no
// PortableDeviceTypes.dll either). Methods the adapter never calls answer
// E_NOTIMPL.
//
// The simulated classes answer as the system's do: a device held by
// another program refuses to open with ERROR_BUSY, a property that cannot
// be read comes back as an error value with S_FALSE (ordinary objects have
// no functional category: 0x80070490), a new object exists only once its
// stream is committed.
#include "device/virtual/virtual_portable_devices.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "device/mtp_device_api_win32.h"

namespace orb::virtual_handheld {

namespace {

namespace wpd = orb::device::wpd;
using orb::device::IMtpBackend;
using orb::device::IMtpDevice;
using orb::device::IMtpObjectList;
using orb::device::IMtpStream;
using orb::device::MtpAccess;
using orb::device::MtpContentType;
using orb::device::MtpFunctionalCategory;
using orb::device::MtpNumberProperty;
using orb::device::MtpTextProperty;

// The backend that CreateSimulated reads on every creation and InstallVirtualPortableDevices
// writes; not owned, and null while nothing is installed.
std::atomic<IMtpBackend*> g_devices{nullptr};

// Returned for property keys, resources and content types that these simulated classes do not
// handle.
const HRESULT kNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

// Strings handed to the caller are allocated with CoTaskMemAlloc, including the terminator,
// because the caller frees them with CoTaskMemFree; L"ab" needs 3 * sizeof(wchar_t) bytes. Returns
// nullptr when allocation fails, which every caller turns into E_OUTOFMEMORY.
LPWSTR TaskCopy(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

// A string handed to us by the caller's value set.
std::wstring TakeString(LPWSTR text) {
  // Takes ownership of a CoTaskMem string and frees it; a null pointer yields an empty string.
  std::wstring result = text != nullptr ? text : L"";
  CoTaskMemFree(text);
  return result;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Reference counting and QueryInterface for one interface (and its bases,
// which share the object's address).
template <typename Interface>
class ComObject : public Interface {
 public:
  // Every answered interface, IUnknown included, is returned as the same pointer, and a reference
  // is added for the caller as COM requires.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, wpd::IID_IUnknown) || Answers(iid)) {
      *object = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // The remaining count is read from the decrement itself, so nothing touches the object after
  // delete.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Objects are made only through subclasses, which name the interfaces they answer in Answers.
  ComObject() = default;
  virtual ~ComObject() = default;
  virtual bool Answers(REFIID iid) const = 0;

 private:
  // Starts at 1: the creator holds that reference until Hand or HandAs passes it on or drops it.
  std::atomic<ULONG> references_{1};
};

// Hands a new object's interface `iid` out through *object.
template <typename T>
HRESULT Hand(T* created, REFIID iid, void** object) {
  // new (std::nothrow) gives nullptr on failure. QueryInterface adds a reference for the caller
  // and Release drops the creator's, so on success the count goes 1, 2, 1 and the caller holds the
  // only reference; on E_NOINTERFACE the object is deleted.
  if (created == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = created->QueryInterface(iid, object);
  created->Release();
  return hr;
}

// Unlike Hand, passes the creator's reference straight to the caller without QueryInterface, so it
// is used only where the object's own interface is wanted; a null out pointer deletes the new
// object.
template <typename T, typename Interface>
HRESULT HandAs(T* created, Interface** object) {
  if (object == nullptr) {
    if (created != nullptr) created->Release();
    return E_POINTER;
  }
  *object = created;
  return created != nullptr ? S_OK : E_OUTOFMEMORY;
}

// ---------------------------------------------------------------------------
// Value sets and collections.

class Values : public ComObject<wpd::IPortableDeviceValues> {
 public:
  // Entries own their PROPVARIANTs, so they are cleared before the vector goes.
  ~Values() override { Clear(); }

  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<DWORD>(entries_.size());
    return S_OK;
  }
  // The key and value outputs are each optional; the value is a deep copy the caller must clear.
  HRESULT STDMETHODCALLTYPE GetAt(const DWORD index, PROPERTYKEY* key, PROPVARIANT* value) override {
    if (index >= entries_.size()) return E_INVALIDARG;
    if (key != nullptr) *key = entries_[index].key;
    if (value != nullptr) return PropVariantCopy(value, &entries_[index].value);
    return S_OK;
  }
  // The copy is made before anything changes, so a failed copy leaves the set as it was. A key
  // already present has its old value cleared and replaced in place, so each key appears once and
  // keeps its first position for GetAt.
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, const PROPVARIANT* value) override {
    if (value == nullptr) return E_POINTER;
    PROPVARIANT copy;
    PropVariantInit(&copy);
    const HRESULT hr = PropVariantCopy(&copy, value);
    if (FAILED(hr)) return hr;
    for (Entry& entry : entries_) {
      if (wpd::SameKey(entry.key, key)) {
        PropVariantClear(&entry.value);
        entry.value = copy;
        return S_OK;
      }
    }
    entries_.push_back(Entry{key, copy});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
    if (value == nullptr) return E_POINTER;
    const PROPVARIANT* stored = Find(key);
    if (stored == nullptr) return ORB_E_NOT_FOUND;
    return PropVariantCopy(value, stored);
  }
  // The caller's string is only borrowed; SetValue's PropVariantCopy duplicates it, so the set
  // never frees a pointer it does not own.
  HRESULT STDMETHODCALLTYPE SetStringValue(REFPROPERTYKEY key, LPCWSTR value) override {
    if (value == nullptr) return E_POINTER;
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_LPWSTR;
    v.pwszVal = const_cast<LPWSTR>(value);
    return SetValue(key, &v);
  }
  // Returns a fresh CoTaskMem copy for the caller to free; a stored null string comes back as an
  // empty one.
  HRESULT STDMETHODCALLTYPE GetStringValue(REFPROPERTYKEY key, LPWSTR* value) override {
    if (value == nullptr) return E_POINTER;
    const PROPVARIANT* stored = Typed(key, VT_LPWSTR);
    if (stored == nullptr) return Missing(key);
    *value = TaskCopy(stored->pwszVal != nullptr ? stored->pwszVal : L"");
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  // Each typed setter stores one exact VARTYPE, and its getter reads only that type: a value set
  // as VT_UI4 read through GetUnsignedLargeIntegerValue gives DISP_E_TYPEMISMATCH.
  HRESULT STDMETHODCALLTYPE SetUnsignedIntegerValue(REFPROPERTYKEY key, const ULONG value) override {
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_UI4;
    v.ulVal = value;
    return SetValue(key, &v);
  }
  HRESULT STDMETHODCALLTYPE GetUnsignedIntegerValue(REFPROPERTYKEY key, ULONG* value) override {
    if (value == nullptr) return E_POINTER;
    const PROPVARIANT* stored = Typed(key, VT_UI4);
    if (stored == nullptr) return Missing(key);
    *value = stored->ulVal;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSignedIntegerValue(REFPROPERTYKEY key, const LONG value) override {
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return SetValue(key, &v);
  }
  HRESULT STDMETHODCALLTYPE GetSignedIntegerValue(REFPROPERTYKEY key, LONG* value) override {
    if (value == nullptr) return E_POINTER;
    const PROPVARIANT* stored = Typed(key, VT_I4);
    if (stored == nullptr) return Missing(key);
    *value = stored->lVal;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetUnsignedLargeIntegerValue(REFPROPERTYKEY key, const ULONGLONG value) override {
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_UI8;
    v.uhVal.QuadPart = value;
    return SetValue(key, &v);
  }
  HRESULT STDMETHODCALLTYPE GetUnsignedLargeIntegerValue(REFPROPERTYKEY key, ULONGLONG* value) override {
    if (value == nullptr) return E_POINTER;
    const PROPVARIANT* stored = Typed(key, VT_UI8);
    if (stored == nullptr) return Missing(key);
    *value = stored->uhVal.QuadPart;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSignedLargeIntegerValue(REFPROPERTYKEY key, const LONGLONG value) override {
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_I8;
    v.hVal.QuadPart = value;
    return SetValue(key, &v);
  }
  HRESULT STDMETHODCALLTYPE GetSignedLargeIntegerValue(REFPROPERTYKEY key, LONGLONG* value) override {
    if (value == nullptr) return E_POINTER;
    const PROPVARIANT* stored = Typed(key, VT_I8);
    if (stored == nullptr) return Missing(key);
    *value = stored->hVal.QuadPart;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFloatValue(REFPROPERTYKEY, const FLOAT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFloatValue(REFPROPERTYKEY, FLOAT*) override { return E_NOTIMPL; }
  // Properties uses error values to carry the failure of a single key inside an otherwise good
  // answer.
  HRESULT STDMETHODCALLTYPE SetErrorValue(REFPROPERTYKEY key, const HRESULT value) override {
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = value;
    return SetValue(key, &v);
  }
  HRESULT STDMETHODCALLTYPE GetErrorValue(REFPROPERTYKEY key, HRESULT* value) override {
    if (value == nullptr) return E_POINTER;
    const PROPVARIANT* stored = Typed(key, VT_ERROR);
    if (stored == nullptr) return Missing(key);
    *value = stored->scode;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetKeyValue(REFPROPERTYKEY, REFPROPERTYKEY) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetKeyValue(REFPROPERTYKEY, PROPERTYKEY*) override { return E_NOTIMPL; }
  // Any nonzero input is stored as VARIANT_TRUE.
  HRESULT STDMETHODCALLTYPE SetBoolValue(REFPROPERTYKEY key, const WINBOOL value) override {
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return SetValue(key, &v);
  }
  // Any stored value other than VARIANT_FALSE reads back as TRUE.
  HRESULT STDMETHODCALLTYPE GetBoolValue(REFPROPERTYKEY key, WINBOOL* value) override {
    if (value == nullptr) return E_POINTER;
    const PROPVARIANT* stored = Typed(key, VT_BOOL);
    if (stored == nullptr) return Missing(key);
    *value = stored->boolVal != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetIUnknownValue(REFPROPERTYKEY, IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIUnknownValue(REFPROPERTYKEY, IUnknown**) override { return E_NOTIMPL; }
  // Points at the caller's GUID only for the duration of SetValue, whose copy allocates its own
  // GUID.
  HRESULT STDMETHODCALLTYPE SetGuidValue(REFPROPERTYKEY key, REFGUID value) override {
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_CLSID;
    v.puuid = const_cast<GUID*>(&value);
    return SetValue(key, &v);
  }
  // A VT_CLSID value without a GUID pointer is treated as missing.
  HRESULT STDMETHODCALLTYPE GetGuidValue(REFPROPERTYKEY key, GUID* value) override {
    if (value == nullptr) return E_POINTER;
    const PROPVARIANT* stored = Typed(key, VT_CLSID);
    if (stored == nullptr || stored->puuid == nullptr) return Missing(key);
    *value = *stored->puuid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetBufferValue(REFPROPERTYKEY, BYTE*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBufferValue(REFPROPERTYKEY, BYTE**, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetIPortableDeviceValuesValue(REFPROPERTYKEY, IPortableDeviceValues*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIPortableDeviceValuesValue(REFPROPERTYKEY, IPortableDeviceValues**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetIPortableDevicePropVariantCollectionValue(
      REFPROPERTYKEY, IPortableDevicePropVariantCollection*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIPortableDevicePropVariantCollectionValue(
      REFPROPERTYKEY, IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetIPortableDeviceKeyCollectionValue(REFPROPERTYKEY,
                                                                 IPortableDeviceKeyCollection*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIPortableDeviceKeyCollectionValue(REFPROPERTYKEY,
                                                                 IPortableDeviceKeyCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetIPortableDeviceValuesCollectionValue(REFPROPERTYKEY,
                                                                    IPortableDeviceValuesCollection*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIPortableDeviceValuesCollectionValue(REFPROPERTYKEY,
                                                                    IPortableDeviceValuesCollection**) override {
    return E_NOTIMPL;
  }
  // Keys are unique because SetValue replaces duplicates, so removing the first match removes the
  // key entirely.
  HRESULT STDMETHODCALLTYPE RemoveValue(REFPROPERTYKEY key) override {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (wpd::SameKey(it->key, key)) {
        PropVariantClear(&it->value);
        entries_.erase(it);
        return S_OK;
      }
    }
    return ORB_E_NOT_FOUND;
  }
  HRESULT STDMETHODCALLTYPE CopyValuesFromPropertyStore(IPropertyStore*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyValuesToPropertyStore(IPropertyStore*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clear() override {
    for (Entry& entry : entries_) PropVariantClear(&entry.value);
    entries_.clear();
    return S_OK;
  }

 private:
  struct Entry {
    PROPERTYKEY key;
    PROPVARIANT value;
  };

  bool Answers(REFIID iid) const override { return IsEqualIID(iid, wpd::IID_IPortableDeviceValues); }

  // Linear search; these sets hold only a few keys.
  const PROPVARIANT* Find(REFPROPERTYKEY key) const {
    for (const Entry& entry : entries_) {
      if (wpd::SameKey(entry.key, key)) return &entry.value;
    }
    return nullptr;
  }
  const PROPVARIANT* Typed(REFPROPERTYKEY key, VARTYPE type) const {
    const PROPVARIANT* stored = Find(key);
    return stored != nullptr && stored->vt == type ? stored : nullptr;
  }
  // Why a typed read found nothing: no such key, or another type.
  HRESULT Missing(REFPROPERTYKEY key) const { return Find(key) == nullptr ? ORB_E_NOT_FOUND : DISP_E_TYPEMISMATCH; }

  // Kept in insertion order, which is the order GetAt indexes.
  std::vector<Entry> entries_;
};

class KeyCollection : public ComObject<wpd::IPortableDeviceKeyCollection> {
 public:
  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<DWORD>(keys_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAt(const DWORD index, PROPERTYKEY* key) override {
    if (key == nullptr) return E_POINTER;
    if (index >= keys_.size()) return E_INVALIDARG;
    *key = keys_[index];
    return S_OK;
  }
  // Duplicates are kept; keys are plain structs, so nothing needs freeing on removal.
  HRESULT STDMETHODCALLTYPE Add(REFPROPERTYKEY key) override {
    keys_.push_back(key);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clear() override {
    keys_.clear();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveAt(const DWORD index) override {
    if (index >= keys_.size()) return E_INVALIDARG;
    keys_.erase(keys_.begin() + index);
    return S_OK;
  }

 private:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, wpd::IID_IPortableDeviceKeyCollection); }
  std::vector<PROPERTYKEY> keys_;
};

class PropVariantCollection : public ComObject<wpd::IPortableDevicePropVariantCollection> {
 public:
  ~PropVariantCollection() override { Clear(); }

  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<DWORD>(values_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAt(const DWORD index, PROPVARIANT* value) override {
    if (value == nullptr) return E_POINTER;
    if (index >= values_.size()) return E_INVALIDARG;
    // Deep copy; the caller clears its own.
    return PropVariantCopy(value, &values_[index]);
  }
  // Stores a deep copy, so the caller may clear its value right after.
  HRESULT STDMETHODCALLTYPE Add(const PROPVARIANT* value) override {
    if (value == nullptr) return E_POINTER;
    PROPVARIANT copy;
    PropVariantInit(&copy);
    const HRESULT hr = PropVariantCopy(&copy, value);
    if (FAILED(hr)) return hr;
    values_.push_back(copy);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetType(VARTYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ChangeType(const VARTYPE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clear() override {
    for (PROPVARIANT& value : values_) PropVariantClear(&value);
    values_.clear();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveAt(const DWORD index) override {
    if (index >= values_.size()) return E_INVALIDARG;
    // The value is cleared before it leaves the vector, or its owned memory would be lost.
    PropVariantClear(&values_[index]);
    values_.erase(values_.begin() + index);
    return S_OK;
  }

 private:
  bool Answers(REFIID iid) const override {
    return IsEqualIID(iid, wpd::IID_IPortableDevicePropVariantCollection);
  }
  std::vector<PROPVARIANT> values_;
};

// ---------------------------------------------------------------------------
// One opened device.

class DataStream : public ComObject<wpd::IPortableDeviceDataStream> {
 public:
  // Owns the device seam's stream; every call below is forwarded to it.
  explicit DataStream(std::unique_ptr<IMtpStream> stream) : stream_(std::move(stream)) {}

  // The count read is reported even when the seam returns a failure; the seam's result is returned
  // as it is.
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
    if (buffer == nullptr) return E_POINTER;
    std::uint32_t done = 0;
    const HRESULT hr = stream_->Read(buffer, count, &done);
    if (read != nullptr) *read = done;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* written) override {
    if (buffer == nullptr) return E_POINTER;
    std::uint32_t done = 0;
    const HRESULT hr = stream_->Write(buffer, count, &done);
    if (written != nullptr) *written = done;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    // Only absolute, non-negative positions are accepted; a relative or end-based seek, or a
    // negative move, gives STG_E_INVALIDFUNCTION.
    if (origin != STREAM_SEEK_SET || move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
    std::uint64_t now = 0;
    const HRESULT hr = stream_->Seek(static_cast<std::uint64_t>(move.QuadPart), &now);
    // The new position is reported only when the seek succeeded.
    if (SUCCEEDED(hr) && position != nullptr) position->QuadPart = now;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return stream_->Commit(); }
  HRESULT STDMETHODCALLTYPE Revert() override { return stream_->Revert(); }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
  // An empty object id from the seam means the object has not been created yet, so the caller gets
  // the not-committed error instead of an id.
  HRESULT STDMETHODCALLTYPE GetObjectID(LPWSTR* id) override {
    if (id == nullptr) return E_POINTER;
    const std::wstring objectId = stream_->ObjectId();
    if (objectId.empty()) return wpd::E_WPD_OBJECT_NOT_COMMITED;
    *id = TaskCopy(objectId);
    return *id != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }

 private:
  // The data stream interface derives from IStream, which derives from ISequentialStream, so all
  // three share this object's address.
  bool Answers(REFIID iid) const override {
    return IsEqualIID(iid, wpd::IID_ISequentialStream) || IsEqualIID(iid, wpd::IID_IStream) ||
           IsEqualIID(iid, wpd::IID_IPortableDeviceDataStream);
  }
  std::unique_ptr<IMtpStream> stream_;
};

class ObjectEnumerator : public ComObject<wpd::IEnumPortableDeviceObjectIDs> {
 public:
  // Holds its own share of the device, so it keeps working after the Device that made it is
  // closed, and keeps parentId for Reset.
  ObjectEnumerator(std::shared_ptr<IMtpDevice> device, std::wstring parentId, std::unique_ptr<IMtpObjectList> list)
      : device_(std::move(device)), parentId_(std::move(parentId)), list_(std::move(list)) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG count, LPWSTR* ids, ULONG* fetched) override {
    // As with COM enumerators, fetched may be null only when a single id is asked for.
    if (ids == nullptr || (fetched == nullptr && count != 1)) return E_POINTER;
    if (fetched != nullptr) *fetched = 0;
    std::vector<std::wstring> batch;
    const HRESULT hr = list_->Next(count, &batch);
    if (FAILED(hr)) return hr;
    started_ = true;
    ULONG given = 0;
    // The seam may hand back more ids than asked for; those past count are dropped. If a copy
    // fails, the ids already handed out are freed so the caller owns nothing on E_OUTOFMEMORY.
    for (const std::wstring& id : batch) {
      if (given == count) break;
      ids[given] = TaskCopy(id);
      if (ids[given] == nullptr) {
        for (ULONG i = 0; i < given; ++i) CoTaskMemFree(ids[i]);
        return E_OUTOFMEMORY;
      }
      ++given;
    }
    if (fetched != nullptr) *fetched = given;
    // Example: count 10 and a batch of 3 give fetched 3 and S_FALSE; an empty batch means the end.
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  // The seam's list only moves forward, so a reset after any Next asks the device for a fresh
  // child list; if that fails, the old list and its position stay.
  HRESULT STDMETHODCALLTYPE Reset() override {
    if (!started_) return S_OK;
    std::unique_ptr<IMtpObjectList> fresh;
    const HRESULT hr = device_->EnumChildren(parentId_, &fresh);
    if (FAILED(hr)) return hr;
    list_ = std::move(fresh);
    started_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(wpd::IEnumPortableDeviceObjectIDs**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }

 private:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, wpd::IID_IEnumPortableDeviceObjectIDs); }
  std::shared_ptr<IMtpDevice> device_;
  std::wstring parentId_;
  std::unique_ptr<IMtpObjectList> list_;
  bool started_ = false;
};

// kOther, and any value not listed, reports as a generic file.
GUID ContentTypeGuid(MtpContentType type) {
  switch (type) {
    case MtpContentType::kFolder:
      return wpd::WPD_CONTENT_TYPE_FOLDER;
    case MtpContentType::kFunctionalObject:
      return wpd::WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT;
    case MtpContentType::kOther:
      break;
  }
  return wpd::WPD_CONTENT_TYPE_GENERIC_FILE;
}

class Properties : public ComObject<wpd::IPortableDeviceProperties> {
 public:
  // Shares the opened device with the Content that made it.
  explicit Properties(std::shared_ptr<IMtpDevice> device) : device_(std::move(device)) {}

  HRESULT STDMETHODCALLTYPE GetSupportedProperties(LPCWSTR, IPortableDeviceKeyCollection**) override {
    return E_NOTIMPL;
  }

  // Only the file name's attributes are asked: whether it may be written.
  HRESULT STDMETHODCALLTYPE GetPropertyAttributes(LPCWSTR id, REFPROPERTYKEY key,
                                                  IPortableDeviceValues** attributes) override {
    if (id == nullptr || attributes == nullptr) return E_POINTER;
    // Any key other than the original file name is reported as not writable without asking the
    // device.
    bool canWrite = false;
    if (wpd::SameKey(key, wpd::WPD_OBJECT_ORIGINAL_FILE_NAME)) {
      const HRESULT hr = device_->CanRename(id, &canWrite);
      if (FAILED(hr)) return hr;
    }
    auto* values = new (std::nothrow) Values;
    if (values == nullptr) return E_OUTOFMEMORY;
    values->SetBoolValue(wpd::WPD_PROPERTY_ATTRIBUTE_CAN_WRITE, canWrite ? TRUE : FALSE);
    return HandAs(values, attributes);
  }

  // Every key is answered; one that cannot be read carries its error and
  // the whole answer is S_FALSE, as the system's drivers do.
  HRESULT STDMETHODCALLTYPE GetValues(LPCWSTR id, IPortableDeviceKeyCollection* keys,
                                      IPortableDeviceValues** values) override {
    // A failure to read the key collection, or to store an error value, drops the partial answer
    // and fails the whole call; a key that merely cannot be read does not.
    if (id == nullptr || keys == nullptr || values == nullptr) return E_POINTER;
    DWORD count = 0;
    HRESULT hr = keys->GetCount(&count);
    if (FAILED(hr)) return hr;
    auto* answer = new (std::nothrow) Values;
    if (answer == nullptr) return E_OUTOFMEMORY;
    bool complete = true;
    for (DWORD i = 0; i < count; ++i) {
      PROPERTYKEY key;
      hr = keys->GetAt(i, &key);
      if (FAILED(hr)) break;
      hr = ReadInto(id, key, answer);
      if (FAILED(hr)) {
        complete = false;
        // Example: three keys of which one is unsupported give three entries, one of them VT_ERROR
        // holding kNotSupported, and the call returns S_FALSE; no keys give an empty set and S_OK.
        hr = answer->SetErrorValue(key, hr);
        if (FAILED(hr)) break;
      }
    }
    if (FAILED(hr)) {
      answer->Release();
      return hr;
    }
    HandAs(answer, values);
    return complete ? S_OK : S_FALSE;
  }

  // Renaming: the file name (or, without one, the display name) is given
  // to the device; each key's result comes back.
  HRESULT STDMETHODCALLTYPE SetValues(LPCWSTR id, IPortableDeviceValues* values,
                                      IPortableDeviceValues** results) override {
    // Only renaming is supported: the name is the only value sent to the device, whatever other
    // keys the set holds.
    if (id == nullptr || values == nullptr) return E_POINTER;
    if (results != nullptr) *results = nullptr;
    LPWSTR text = nullptr;
    HRESULT hr = values->GetStringValue(wpd::WPD_OBJECT_ORIGINAL_FILE_NAME, &text);
    // If neither name key is present, the failure from the display-name lookup is returned.
    if (FAILED(hr)) hr = values->GetStringValue(wpd::WPD_OBJECT_NAME, &text);
    if (FAILED(hr)) return hr;
    const std::wstring name = TakeString(text);
    const HRESULT renamed = device_->Rename(id, name);
    if (FAILED(renamed)) return renamed;
    // A rename that succeeds with anything other than S_OK, such as S_FALSE, marks each name key
    // E_ACCESSDENIED; every other key is marked kNotSupported either way.
    const HRESULT each = renamed == S_OK ? S_OK : E_ACCESSDENIED;
    DWORD count = 0;
    hr = values->GetCount(&count);
    if (FAILED(hr)) return hr;
    auto* answer = new (std::nothrow) Values;
    if (answer == nullptr) return E_OUTOFMEMORY;
    for (DWORD i = 0; i < count; ++i) {
      PROPERTYKEY key;
      if (SUCCEEDED(values->GetAt(i, &key, nullptr))) {
        const bool named =
            wpd::SameKey(key, wpd::WPD_OBJECT_ORIGINAL_FILE_NAME) || wpd::SameKey(key, wpd::WPD_OBJECT_NAME);
        answer->SetErrorValue(key, named ? each : kNotSupported);
      }
    }
    // The per-key results are handed to the caller only when asked for; otherwise they are
    // released here.
    if (results != nullptr) {
      *results = answer;
    } else {
      answer->Release();
    }
    // The device's own rename result, so a partial success reaches the caller unchanged.
    return renamed;
  }

  HRESULT STDMETHODCALLTYPE Delete(LPCWSTR, IPortableDeviceKeyCollection*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }

 private:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, wpd::IID_IPortableDeviceProperties); }

  // Looks the key up in turn: the object id, the text table, the number table, content type, then
  // functional category. An unlisted key returns kNotSupported, which GetValues stores as that
  // key's error.
  HRESULT ReadInto(const std::wstring& id, const PROPERTYKEY& key, Values* answer) {
    struct TextKey {
      const PROPERTYKEY* key;
      MtpTextProperty property;
    };
    static const TextKey kTexts[] = {
        {&wpd::WPD_OBJECT_ORIGINAL_FILE_NAME, MtpTextProperty::kOriginalFileName},
        {&wpd::WPD_OBJECT_NAME, MtpTextProperty::kName},
        {&wpd::WPD_OBJECT_PARENT_ID, MtpTextProperty::kParentId},
        {&wpd::WPD_DEVICE_MODEL, MtpTextProperty::kModel},
    };
    struct NumberKey {
      const PROPERTYKEY* key;
      MtpNumberProperty property;
      bool wide;  // VT_UI8, else VT_UI4
    };
    static const NumberKey kNumbers[] = {
        {&wpd::WPD_OBJECT_SIZE, MtpNumberProperty::kSize, true},
        {&wpd::WPD_STORAGE_CAPACITY, MtpNumberProperty::kCapacity, true},
        {&wpd::WPD_STORAGE_FREE_SPACE_IN_BYTES, MtpNumberProperty::kFreeSpace, true},
        {&wpd::WPD_STORAGE_ACCESS_CAPABILITY, MtpNumberProperty::kAccessCapability, false},
    };
    // The object id is answered from the id asked for, with no device call.
    if (wpd::SameKey(key, wpd::WPD_OBJECT_ID)) return answer->SetStringValue(key, id.c_str());
    for (const TextKey& text : kTexts) {
      if (!wpd::SameKey(key, *text.key)) continue;
      std::wstring value;
      const HRESULT hr = device_->ReadText(id, text.property, &value);
      return FAILED(hr) ? hr : answer->SetStringValue(key, value.c_str());
    }
    for (const NumberKey& number : kNumbers) {
      if (!wpd::SameKey(key, *number.key)) continue;
      std::uint64_t value = 0;
      const HRESULT hr = device_->ReadNumber(id, number.property, &value);
      if (FAILED(hr)) return hr;
      // Sizes and space are VT_UI8; access capability is narrowed to VT_UI4.
      return number.wide ? answer->SetUnsignedLargeIntegerValue(key, value)
                         : answer->SetUnsignedIntegerValue(key, static_cast<ULONG>(value));
    }
    if (wpd::SameKey(key, wpd::WPD_OBJECT_CONTENT_TYPE)) {
      MtpContentType type = MtpContentType::kOther;
      const HRESULT hr = device_->ReadContentType(id, &type);
      return FAILED(hr) ? hr : answer->SetGuidValue(key, ContentTypeGuid(type));
    }
    // Any category other than storage is reported as the device category.
    if (wpd::SameKey(key, wpd::WPD_FUNCTIONAL_OBJECT_CATEGORY)) {
      MtpFunctionalCategory category = MtpFunctionalCategory::kOther;
      const HRESULT hr = device_->ReadFunctionalCategory(id, &category);
      if (FAILED(hr)) return hr;
      return answer->SetGuidValue(key, category == MtpFunctionalCategory::kStorage
                                           ? wpd::WPD_FUNCTIONAL_CATEGORY_STORAGE
                                           : wpd::WPD_FUNCTIONAL_CATEGORY_DEVICE);
    }
    return kNotSupported;
  }

  std::shared_ptr<IMtpDevice> device_;
};

class Resources : public ComObject<wpd::IPortableDeviceResources> {
 public:
  explicit Resources(std::shared_ptr<IMtpDevice> device) : device_(std::move(device)) {}

  HRESULT STDMETHODCALLTYPE GetSupportedResources(LPCWSTR, IPortableDeviceKeyCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetResourceAttributes(LPCWSTR, REFPROPERTYKEY, IPortableDeviceValues**) override {
    return E_NOTIMPL;
  }
  // The default resource, for reading: the only one these devices have.
  HRESULT STDMETHODCALLTYPE GetStream(LPCWSTR id, REFPROPERTYKEY key, DWORD mode, DWORD* optimalBufferSize,
                                      IStream** stream) override {
    // The out stream is cleared first, so every failure below leaves it null.
    if (id == nullptr || stream == nullptr) return E_POINTER;
    *stream = nullptr;
    // Only the default resource exists; any other key is kNotSupported.
    if (!wpd::SameKey(key, wpd::WPD_RESOURCE_DEFAULT)) return kNotSupported;
    // Only plain reading is supported here; new data is written through Content's
    // CreateObjectWithPropertiesAndData.
    if (mode != STGM_READ) return E_NOTIMPL;
    std::unique_ptr<IMtpStream> data;
    std::uint32_t bufferSize = 0;
    const HRESULT hr = device_->OpenObject(id, &data, &bufferSize);
    if (FAILED(hr)) return hr;
    if (optimalBufferSize != nullptr) *optimalBufferSize = bufferSize;
    // The stream is handed out as IStream, through Hand's QueryInterface, so the caller holds
    // exactly one reference.
    return Hand(new (std::nothrow) DataStream(std::move(data)), wpd::IID_IStream, reinterpret_cast<void**>(stream));
  }
  HRESULT STDMETHODCALLTYPE Delete(LPCWSTR, IPortableDeviceKeyCollection*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateResource(IPortableDeviceValues*, IStream**, DWORD*, LPWSTR*) override {
    return E_NOTIMPL;
  }

 private:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, wpd::IID_IPortableDeviceResources); }
  std::shared_ptr<IMtpDevice> device_;
};

class Content : public ComObject<wpd::IPortableDeviceContent> {
 public:
  explicit Content(std::shared_ptr<IMtpDevice> device) : device_(std::move(device)) {}

  // The flags and filter are ignored: every child of parentId is listed.
  HRESULT STDMETHODCALLTYPE EnumObjects(DWORD, LPCWSTR parentId, IPortableDeviceValues*,
                                        wpd::IEnumPortableDeviceObjectIDs** objects) override {
    if (parentId == nullptr || objects == nullptr) return E_POINTER;
    *objects = nullptr;
    std::unique_ptr<IMtpObjectList> list;
    const HRESULT hr = device_->EnumChildren(parentId, &list);
    if (FAILED(hr)) return hr;
    return HandAs(new (std::nothrow) ObjectEnumerator(device_, parentId, std::move(list)), objects);
  }
  // Properties and Transfer share this content's device; the class keyword picks the type over
  // this method of the same name.
  HRESULT STDMETHODCALLTYPE Properties(wpd::IPortableDeviceProperties** properties) override {
    return HandAs(new (std::nothrow) class Properties(device_), properties);
  }
  HRESULT STDMETHODCALLTYPE Transfer(wpd::IPortableDeviceResources** resources) override {
    return HandAs(new (std::nothrow) Resources(device_), resources);
  }
  // Folders only: a file is created with its data.
  HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesOnly(IPortableDeviceValues* values, LPWSTR* id) override {
    // The content type must be present and must be the folder GUID; anything else is
    // kNotSupported.
    if (values == nullptr) return E_POINTER;
    GUID type;
    HRESULT hr = values->GetGuidValue(wpd::WPD_OBJECT_CONTENT_TYPE, &type);
    if (FAILED(hr)) return hr;
    if (!IsEqualGUID(type, wpd::WPD_CONTENT_TYPE_FOLDER)) return kNotSupported;
    std::wstring parentId;
    std::wstring name;
    hr = ParentAndName(values, &parentId, &name);
    if (FAILED(hr)) return hr;
    std::wstring created;
    hr = device_->CreateFolder(parentId, name, &created);
    if (FAILED(hr)) return hr;
    if (id != nullptr) {
      *id = TaskCopy(created);
      if (*id == nullptr) return E_OUTOFMEMORY;
    }
    // The folder exists even if copying its id back fails with E_OUTOFMEMORY.
    return hr;
  }
  HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesAndData(IPortableDeviceValues* values, IStream** data,
                                                              DWORD* optimalWriteBufferSize,
                                                              LPWSTR* cookie) override {
    // The data out pointer is required; the cookie, if given, is set to null and never filled.
    if (values == nullptr || data == nullptr) return E_POINTER;
    *data = nullptr;
    if (cookie != nullptr) *cookie = nullptr;
    std::wstring parentId;
    std::wstring name;
    HRESULT hr = ParentAndName(values, &parentId, &name);
    if (FAILED(hr)) return hr;
    ULONGLONG size = 0;
    // The size must be stored as VT_UI8; a size stored as VT_UI4 in one of these value sets gives
    // DISP_E_TYPEMISMATCH.
    hr = values->GetUnsignedLargeIntegerValue(wpd::WPD_OBJECT_SIZE, &size);
    if (FAILED(hr)) return hr;
    std::unique_ptr<IMtpStream> stream;
    std::uint32_t bufferSize = 0;
    // The new object is created on the device only once the returned stream is committed.
    hr = device_->CreateObject(parentId, name, size, &stream, &bufferSize);
    if (FAILED(hr)) return hr;
    if (optimalWriteBufferSize != nullptr) *optimalWriteBufferSize = bufferSize;
    return Hand(new (std::nothrow) DataStream(std::move(stream)), wpd::IID_IStream, reinterpret_cast<void**>(data));
  }
  // Each object in turn; the first failure ends it, a partial deletion is
  // S_FALSE.
  HRESULT STDMETHODCALLTYPE Delete(DWORD options, IPortableDevicePropVariantCollection* ids,
                                   IPortableDevicePropVariantCollection** results) override {
    // Results, if asked for, are set to null and never filled.
    if (ids == nullptr) return E_POINTER;
    if (results != nullptr) *results = nullptr;
    DWORD count = 0;
    HRESULT hr = ids->GetCount(&count);
    if (FAILED(hr)) return hr;
    HRESULT overall = S_OK;
    for (DWORD i = 0; i < count; ++i) {
      PROPVARIANT id;
      PropVariantInit(&id);
      hr = ids->GetAt(i, &id);
      if (FAILED(hr)) return hr;
      // Every id must be a non-null VT_LPWSTR; anything else ends the call with E_INVALIDARG.
      if (id.vt != VT_LPWSTR || id.pwszVal == nullptr) {
        PropVariantClear(&id);
        return E_INVALIDARG;
      }
      // Recursive deletion happens only when options equals the recursion flag exactly.
      hr = device_->Delete(id.pwszVal, options == wpd::PORTABLE_DEVICE_DELETE_WITH_RECURSION);
      PropVariantClear(&id);
      // Objects deleted before a failure stay deleted.
      if (FAILED(hr)) return hr;
      if (hr == S_FALSE) overall = S_FALSE;
    }
    return overall;
  }
  HRESULT STDMETHODCALLTYPE GetObjectIDsFromPersistentUniqueIDs(IPortableDevicePropVariantCollection*,
                                                                IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Move(IPortableDevicePropVariantCollection*, LPCWSTR,
                                 IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Copy(IPortableDevicePropVariantCollection*, LPCWSTR,
                                 IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
  }

 private:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, wpd::IID_IPortableDeviceContent); }

  // The parent id is required; for the name the original file name is preferred, then the display
  // name.
  static HRESULT ParentAndName(IPortableDeviceValues* values, std::wstring* parentId, std::wstring* name) {
    LPWSTR text = nullptr;
    HRESULT hr = values->GetStringValue(wpd::WPD_OBJECT_PARENT_ID, &text);
    if (FAILED(hr)) return hr;
    *parentId = TakeString(text);
    text = nullptr;
    hr = values->GetStringValue(wpd::WPD_OBJECT_ORIGINAL_FILE_NAME, &text);
    if (FAILED(hr)) hr = values->GetStringValue(wpd::WPD_OBJECT_NAME, &text);
    if (FAILED(hr)) return hr;
    *name = TakeString(text);
    return S_OK;
  }

  std::shared_ptr<IMtpDevice> device_;
};

class Device : public ComObject<wpd::IPortableDevice> {
 public:
  // The backend pointer is not owned; it must outlive every device made from it.
  explicit Device(IMtpBackend* devices) : devices_(devices) {}

  HRESULT STDMETHODCALLTYPE Open(LPCWSTR deviceId, IPortableDeviceValues* clientInfo) override {
    // Client information is required, though only the desired access is read from it.
    if (deviceId == nullptr || clientInfo == nullptr) return E_POINTER;
    if (device_) return wpd::E_WPD_DEVICE_ALREADY_OPENED;
    // Without a wish the system opens for reading and writing.
    ULONG desired = GENERIC_READ | GENERIC_WRITE;
    ULONG asked = 0;
    if (SUCCEEDED(clientInfo->GetUnsignedIntegerValue(wpd::WPD_CLIENT_DESIRED_ACCESS, &asked))) desired = asked;
    // Only the write bit decides: GENERIC_READ alone opens read-only, any value with GENERIC_WRITE
    // opens for reading and writing.
    const MtpAccess access = (desired & GENERIC_WRITE) != 0 ? MtpAccess::kReadWrite : MtpAccess::kRead;
    std::unique_ptr<IMtpDevice> opened;
    const HRESULT hr = devices_->Open(deviceId, access, &opened);
    // A device held by another program: the system's own answer for it.
    if (hr == ORB_E_DEVICE_IN_USE) return HRESULT_FROM_WIN32(ERROR_BUSY);
    // A failed open leaves the device closed, so Open may be tried again.
    if (FAILED(hr)) return hr;
    // Made shared so that content, properties, resources and enumerators can outlive the Device's
    // own hold on it.
    device_ = std::shared_ptr<IMtpDevice>(std::move(opened));
    deviceId_ = deviceId;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SendCommand(DWORD, IPortableDeviceValues*, IPortableDeviceValues**) override {
    return E_NOTIMPL;
  }
  // The out pointer is cleared first, so it stays null when the device is not open.
  HRESULT STDMETHODCALLTYPE Content(wpd::IPortableDeviceContent** content) override {
    if (content == nullptr) return E_POINTER;
    *content = nullptr;
    if (!device_) return wpd::E_WPD_DEVICE_NOT_OPEN;
    return HandAs(new (std::nothrow) class Content(device_), content);
  }
  HRESULT STDMETHODCALLTYPE Capabilities(wpd::IPortableDeviceCapabilities**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
  // Drops only this object's share: children already handed out keep the device until they are
  // released. Open may be called again afterwards.
  HRESULT STDMETHODCALLTYPE Close() override {
    device_.reset();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(DWORD, wpd::IPortableDeviceEventCallback*, IPortableDeviceValues*,
                                   LPWSTR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(LPCWSTR) override { return E_NOTIMPL; }
  // Returns the id given to Open, as a CoTaskMem copy the caller frees.
  HRESULT STDMETHODCALLTYPE GetPnPDeviceID(LPWSTR* id) override {
    if (id == nullptr) return E_POINTER;
    if (!device_) return wpd::E_WPD_DEVICE_NOT_OPEN;
    *id = TaskCopy(deviceId_);
    return *id != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, wpd::IID_IPortableDevice); }
  IMtpBackend* devices_;
  std::shared_ptr<IMtpDevice> device_;
  std::wstring deviceId_;
};

class Manager : public ComObject<wpd::IPortableDeviceManager> {
 public:
  // Like Device, keeps the backend pointer without owning it.
  explicit Manager(IMtpBackend* devices) : devices_(devices) {}

  // The list is taken once per manager, as the system's is, so that the
  // counting call and the filling call see the same devices.
  HRESULT STDMETHODCALLTYPE GetDevices(LPWSTR* ids, DWORD* count) override {
    // The count is both input and output: when ids are given, it holds their capacity on entry.
    if (count == nullptr) return E_POINTER;
    if (!listed_) {
      HRESULT hr = RefreshDeviceList();
      if (FAILED(hr)) return hr;
    }
    // A null id array only asks for the count.
    if (ids == nullptr) {
      *count = static_cast<DWORD>(ids_.size());
      return S_OK;
    }
    // Fills at most *count entries: three devices and a capacity of two fill two, set *count to 2
    // and return S_FALSE. If a copy fails, the ids already filled are freed.
    DWORD given = 0;
    for (; given < *count && given < ids_.size(); ++given) {
      ids[given] = TaskCopy(ids_[given]);
      if (ids[given] == nullptr) {
        for (DWORD i = 0; i < given; ++i) CoTaskMemFree(ids[i]);
        return E_OUTOFMEMORY;
      }
    }
    *count = given;
    return given < ids_.size() ? S_FALSE : S_OK;
  }
  // The kept list is replaced only when the backend answers, so a failed refresh keeps the
  // previous list.
  HRESULT STDMETHODCALLTYPE RefreshDeviceList() override {
    std::vector<std::wstring> ids;
    const HRESULT hr = devices_->ListDevices(&ids);
    if (FAILED(hr)) return hr;
    ids_ = std::move(ids);
    listed_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeviceFriendlyName(LPCWSTR, WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeviceDescription(LPCWSTR, WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeviceManufacturer(LPCWSTR, WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeviceProperty(LPCWSTR, LPCWSTR, BYTE*, DWORD*, DWORD*) override {
    return E_NOTIMPL;
  }
  // There are never private devices.
  HRESULT STDMETHODCALLTYPE GetPrivateDevices(LPWSTR*, DWORD* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }

 private:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, wpd::IID_IPortableDeviceManager); }
  IMtpBackend* devices_;
  std::vector<std::wstring> ids_;
  bool listed_ = false;
};

#pragma GCC diagnostic pop

// The WPD class seam's factory while simulated devices are installed.
HRESULT CreateSimulated(REFCLSID clsid, REFIID iid, void** object) {
  // Read on every call, so an uninstall takes effect for the next creation: with no backend each
  // class acts as unregistered.
  IMtpBackend* devices = g_devices.load();
  if (devices == nullptr) return REGDB_E_CLASSNOTREG;
  if (IsEqualCLSID(clsid, wpd::CLSID_PortableDeviceManager)) {
    return Hand(new (std::nothrow) Manager(devices), iid, object);
  }
  // The free-threaded class gives the same simulated device.
  if (IsEqualCLSID(clsid, wpd::CLSID_PortableDevice) || IsEqualCLSID(clsid, wpd::CLSID_PortableDeviceFTM)) {
    return Hand(new (std::nothrow) Device(devices), iid, object);
  }
  // The value and collection classes need no backend but are simulated too, since the system's may
  // be missing.
  if (IsEqualCLSID(clsid, wpd::CLSID_PortableDeviceValues)) return Hand(new (std::nothrow) Values, iid, object);
  if (IsEqualCLSID(clsid, wpd::CLSID_PortableDeviceKeyCollection)) {
    return Hand(new (std::nothrow) KeyCollection, iid, object);
  }
  if (IsEqualCLSID(clsid, wpd::CLSID_PortableDevicePropVariantCollection)) {
    return Hand(new (std::nothrow) PropVariantCollection, iid, object);
  }
  return REGDB_E_CLASSNOTREG;
}

}  // namespace

// Passing nullptr clears the pointer and removes the factory, giving the system's classes back;
// managers and devices made earlier still hold the old backend pointer.
void InstallVirtualPortableDevices(orb::device::IMtpBackend* devices) {
  g_devices.store(devices);
  orb::device::SetWpdClassFactory(devices != nullptr ? &CreateSimulated : nullptr);
}

}  // namespace orb::virtual_handheld
