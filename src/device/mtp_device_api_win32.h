// mtp_device_api_win32.h (Windows) - the Windows Portable Devices
// interfaces, class identifiers, property keys and constants that the WPD
// back end calls, and the one seam through which it creates WPD classes.
//
// MinGW-w64 10 declares only the value and collection interfaces
// (portabledevicetypes.h); everything else is declared here, in a namespace
// of ours, so that a newer MinGW's portabledeviceapi.h / portabledevice.h
// in the same translation unit cannot clash with it. The order of the
// methods is the binary interface: never reorder, insert or drop one.
// tests/device/mtp_device_test_win32.cpp checks every slot number.
#pragma once

#include "platform/win32/windows_api.h"
#include <objidl.h>
#include <portabledevicetypes.h>

namespace orb::device {

namespace wpd {

// COM objects end through Release, never through a pointer to their
// interface; a virtual destructor would even add a slot to the vtable.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Interfaces that appear only as parameter types of methods we never call.
struct IPortableDeviceCapabilities;
struct IPortableDeviceEventCallback;

using ::IPortableDeviceKeyCollection;
using ::IPortableDevicePropVariantCollection;
using ::IPortableDeviceValues;

struct IEnumPortableDeviceObjectIDs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cObjects, LPWSTR* pObjIDs, ULONG* pcFetched) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cObjects) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPortableDeviceObjectIDs** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;  // 7
};

struct IPortableDeviceProperties : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSupportedProperties(LPCWSTR pszObjectID,
                                                           IPortableDeviceKeyCollection** ppKeys) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE GetPropertyAttributes(LPCWSTR pszObjectID, REFPROPERTYKEY Key,
                                                          IPortableDeviceValues** ppAttributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValues(LPCWSTR pszObjectID, IPortableDeviceKeyCollection* pKeys,
                                              IPortableDeviceValues** ppValues) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValues(LPCWSTR pszObjectID, IPortableDeviceValues* pValues,
                                              IPortableDeviceValues** ppResults) = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LPCWSTR pszObjectID, IPortableDeviceKeyCollection* pKeys) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;  // 8
};

struct IPortableDeviceResources : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSupportedResources(LPCWSTR pszObjectID,
                                                          IPortableDeviceKeyCollection** ppKeys) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE GetResourceAttributes(LPCWSTR pszObjectID, REFPROPERTYKEY Key,
                                                          IPortableDeviceValues** ppResourceAttributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStream(LPCWSTR pszObjectID, REFPROPERTYKEY Key, DWORD dwMode,
                                              DWORD* pdwOptimalBufferSize, IStream** ppStream) = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LPCWSTR pszObjectID, IPortableDeviceKeyCollection* pKeys) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateResource(IPortableDeviceValues* pResourceAttributes, IStream** ppData,
                                                   DWORD* pdwOptimalWriteBufferSize, LPWSTR* ppszCookie) = 0;  // 8
};

struct IPortableDeviceContent : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumObjects(DWORD dwFlags, LPCWSTR pszParentObjectID,
                                                IPortableDeviceValues* pFilter,
                                                IEnumPortableDeviceObjectIDs** ppEnum) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE Properties(IPortableDeviceProperties** ppProperties) = 0;
  virtual HRESULT STDMETHODCALLTYPE Transfer(IPortableDeviceResources** ppResources) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesOnly(IPortableDeviceValues* pValues,
                                                                   LPWSTR* ppszObjectID) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesAndData(IPortableDeviceValues* pValues,
                                                                      IStream** ppData,
                                                                      DWORD* pdwOptimalWriteBufferSize,
                                                                      LPWSTR* ppszCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(DWORD dwOptions, IPortableDevicePropVariantCollection* pObjectIDs,
                                           IPortableDevicePropVariantCollection** ppResults) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObjectIDsFromPersistentUniqueIDs(
      IPortableDevicePropVariantCollection* pPersistentUniqueIDs,
      IPortableDevicePropVariantCollection** ppObjectIDs) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE Move(IPortableDevicePropVariantCollection* pObjectIDs,
                                         LPCWSTR pszDestinationFolderObjectID,
                                         IPortableDevicePropVariantCollection** ppResults) = 0;
  virtual HRESULT STDMETHODCALLTYPE Copy(IPortableDevicePropVariantCollection* pObjectIDs,
                                         LPCWSTR pszDestinationFolderObjectID,
                                         IPortableDevicePropVariantCollection** ppResults) = 0;  // 12
};

struct IPortableDevice : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Open(LPCWSTR pszPnPDeviceID, IPortableDeviceValues* pClientInfo) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE SendCommand(DWORD dwFlags, IPortableDeviceValues* pParameters,
                                                IPortableDeviceValues** ppResults) = 0;
  virtual HRESULT STDMETHODCALLTYPE Content(IPortableDeviceContent** ppContent) = 0;
  virtual HRESULT STDMETHODCALLTYPE Capabilities(IPortableDeviceCapabilities** ppCapabilities) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE Advise(DWORD dwFlags, IPortableDeviceEventCallback* pCallback,
                                           IPortableDeviceValues* pParameters, LPWSTR* ppszCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(LPCWSTR pszCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPnPDeviceID(LPWSTR* ppszPnPDeviceID) = 0;  // 11
};

struct IPortableDeviceManager : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetDevices(LPWSTR* pPnPDeviceIDs, DWORD* pcPnPDeviceIDs) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE RefreshDeviceList() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceFriendlyName(LPCWSTR pszPnPDeviceID, WCHAR* pDeviceFriendlyName,
                                                          DWORD* pcchDeviceFriendlyName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceDescription(LPCWSTR pszPnPDeviceID, WCHAR* pDeviceDescription,
                                                         DWORD* pcchDeviceDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceManufacturer(LPCWSTR pszPnPDeviceID, WCHAR* pDeviceManufacturer,
                                                          DWORD* pcchDeviceManufacturer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceProperty(LPCWSTR pszPnPDeviceID, LPCWSTR pszDevicePropertyName,
                                                      BYTE* pData, DWORD* pcbData, DWORD* pdwType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPrivateDevices(LPWSTR* pPnPDeviceIDs, DWORD* pcPnPDeviceIDs) = 0;  // 9
};

// The stream of a new object also answers this interface (QueryInterface).
struct IPortableDeviceDataStream : public IStream {
  virtual HRESULT STDMETHODCALLTYPE GetObjectID(LPWSTR* ppszObjectID) = 0;  // 14
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;                           // 15
};

#pragma GCC diagnostic pop

// Interface identifiers.
inline constexpr IID IID_IPortableDeviceManager = {
    0xa1567595, 0x4c2f, 0x4574, {0xa6, 0xfa, 0xec, 0xef, 0x91, 0x7b, 0x9a, 0x40}};
inline constexpr IID IID_IPortableDevice = {
    0x625e2df8, 0x6392, 0x4cf0, {0x9a, 0xd1, 0x3c, 0xfa, 0x5f, 0x17, 0x77, 0x5c}};
inline constexpr IID IID_IPortableDeviceContent = {
    0x6a96ed84, 0x7c73, 0x4480, {0x99, 0x38, 0xbf, 0x5a, 0xf4, 0x77, 0xd4, 0x26}};
inline constexpr IID IID_IEnumPortableDeviceObjectIDs = {
    0x10ece955, 0xcf41, 0x4728, {0xbf, 0xa0, 0x41, 0xee, 0xdf, 0x1b, 0xbf, 0x19}};
inline constexpr IID IID_IPortableDeviceProperties = {
    0x7f6d695c, 0x03df, 0x4439, {0xa8, 0x09, 0x59, 0x26, 0x6b, 0xee, 0xe3, 0xa6}};
inline constexpr IID IID_IPortableDeviceResources = {
    0xfd8878ac, 0xd841, 0x4d17, {0x89, 0x1c, 0xe6, 0x82, 0x9c, 0xdb, 0x69, 0x34}};
inline constexpr IID IID_IPortableDeviceValues = {
    0x6848f6f2, 0x3155, 0x4f86, {0xb6, 0xf5, 0x26, 0x3e, 0xee, 0xab, 0x31, 0x43}};
inline constexpr IID IID_IPortableDeviceKeyCollection = {
    0xdada2357, 0xe0ad, 0x492e, {0x98, 0xdb, 0xdd, 0x61, 0xc5, 0x3b, 0xa3, 0x53}};
inline constexpr IID IID_IPortableDevicePropVariantCollection = {
    0x89b2e422, 0x4f1b, 0x4316, {0xbc, 0xef, 0xa4, 0x4a, 0xfe, 0xa8, 0x3e, 0xb3}};
inline constexpr IID IID_IPortableDeviceDataStream = {
    0x88e04db3, 0x1012, 0x4d64, {0x99, 0x96, 0xf7, 0x03, 0xa9, 0x50, 0xd3, 0xf4}};
// The system's stream interfaces, spelled out so that no import library
// of identifiers is needed.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ISequentialStream = {
    0x0c733a30, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
inline constexpr IID IID_IStream = {0x0000000c, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Class identifiers (in-process servers).
inline constexpr CLSID CLSID_PortableDeviceManager = {
    0x0af10cec, 0x2ecd, 0x4b92, {0x95, 0x81, 0x34, 0xf6, 0xae, 0x06, 0x37, 0xf3}};
inline constexpr CLSID CLSID_PortableDevice = {
    0x728a21c5, 0x3d9e, 0x48d7, {0x98, 0x10, 0x86, 0x48, 0x48, 0xf0, 0xf4, 0x04}};
inline constexpr CLSID CLSID_PortableDeviceFTM = {
    0xf7c0039a, 0x4762, 0x488a, {0xb4, 0xb3, 0x76, 0x0e, 0xf9, 0xa1, 0xba, 0x9b}};
inline constexpr CLSID CLSID_PortableDeviceValues = {
    0x0c15d503, 0xd017, 0x47ce, {0x90, 0x16, 0x7b, 0x3f, 0x97, 0x87, 0x21, 0xcc}};
inline constexpr CLSID CLSID_PortableDeviceKeyCollection = {
    0xde2d022d, 0x2480, 0x43be, {0x97, 0xf0, 0xd1, 0xfa, 0x2c, 0xf9, 0x8f, 0x4f}};
inline constexpr CLSID CLSID_PortableDevicePropVariantCollection = {
    0x08a99e2f, 0x6d6d, 0x4b80, {0xaf, 0x5a, 0xba, 0xf2, 0xbc, 0xbe, 0x4c, 0xb9}};

// Property sets.
inline constexpr GUID kObjectProperties = {
    0xef6b490d, 0x5cd8, 0x437a, {0xaf, 0xfc, 0xda, 0x8b, 0x60, 0xee, 0x4a, 0x3c}};
inline constexpr GUID kFunctionalObjectProperties = {
    0x8f052d93, 0xabca, 0x4fc5, {0xa5, 0xac, 0xb0, 0x1d, 0xf4, 0xdb, 0xe5, 0x98}};
inline constexpr GUID kStorageObjectProperties = {
    0x01a3057a, 0x74d6, 0x4e80, {0xbe, 0xa7, 0xdc, 0x4c, 0x21, 0x2c, 0xe5, 0x0a}};
inline constexpr GUID kDeviceProperties = {
    0x26d4979a, 0xe643, 0x4626, {0x9e, 0x2b, 0x73, 0x6d, 0xc0, 0xc9, 0x2f, 0xdc}};
inline constexpr GUID kClientInformationProperties = {
    0x204d9f0c, 0x2292, 0x4080, {0x9f, 0x42, 0x40, 0x66, 0x4e, 0x70, 0xf8, 0x59}};
inline constexpr GUID kPropertyAttributes = {
    0xab7943d8, 0x6332, 0x445f, {0xa0, 0x0d, 0x8d, 0x5e, 0xf1, 0xe9, 0x6f, 0x37}};
inline constexpr GUID kResourceKeys = {0xe81e79be, 0x34f0, 0x41bf, {0xb5, 0x3f, 0xf1, 0xa0, 0x6a, 0xe8, 0x78, 0x42}};

// Property keys (the value type in the comment).
inline constexpr PROPERTYKEY WPD_OBJECT_ID = {kObjectProperties, 2};                  // VT_LPWSTR
inline constexpr PROPERTYKEY WPD_OBJECT_PARENT_ID = {kObjectProperties, 3};           // VT_LPWSTR
inline constexpr PROPERTYKEY WPD_OBJECT_NAME = {kObjectProperties, 4};                // VT_LPWSTR
inline constexpr PROPERTYKEY WPD_OBJECT_CONTENT_TYPE = {kObjectProperties, 7};        // VT_CLSID
inline constexpr PROPERTYKEY WPD_OBJECT_SIZE = {kObjectProperties, 11};               // VT_UI8
inline constexpr PROPERTYKEY WPD_OBJECT_ORIGINAL_FILE_NAME = {kObjectProperties, 12};  // VT_LPWSTR
inline constexpr PROPERTYKEY WPD_FUNCTIONAL_OBJECT_CATEGORY = {kFunctionalObjectProperties, 2};  // VT_CLSID
inline constexpr PROPERTYKEY WPD_STORAGE_CAPACITY = {kStorageObjectProperties, 4};              // VT_UI8
inline constexpr PROPERTYKEY WPD_STORAGE_FREE_SPACE_IN_BYTES = {kStorageObjectProperties, 5};   // VT_UI8
inline constexpr PROPERTYKEY WPD_STORAGE_ACCESS_CAPABILITY = {kStorageObjectProperties, 11};    // VT_UI4
inline constexpr PROPERTYKEY WPD_DEVICE_MODEL = {kDeviceProperties, 8};                         // VT_LPWSTR
inline constexpr PROPERTYKEY WPD_CLIENT_NAME = {kClientInformationProperties, 2};               // VT_LPWSTR
inline constexpr PROPERTYKEY WPD_CLIENT_DESIRED_ACCESS = {kClientInformationProperties, 9};     // VT_UI4
// An attribute of a property (GetPropertyAttributes): whether it may be set.
inline constexpr PROPERTYKEY WPD_PROPERTY_ATTRIBUTE_CAN_WRITE = {kPropertyAttributes, 4};  // VT_BOOL
// The resource of an object's data (GetStream).
inline constexpr PROPERTYKEY WPD_RESOURCE_DEFAULT = {kResourceKeys, 0};

// Content types and functional categories (values of the VT_CLSID keys).
inline constexpr GUID WPD_CONTENT_TYPE_FOLDER = {
    0x27e2e392, 0xa111, 0x48e0, {0xab, 0x0c, 0xe1, 0x77, 0x05, 0xa0, 0x5f, 0x85}};
inline constexpr GUID WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT = {
    0x99ed0160, 0x17ff, 0x4c44, {0x9d, 0x98, 0x1d, 0x7a, 0x6f, 0x94, 0x19, 0x21}};
inline constexpr GUID WPD_CONTENT_TYPE_GENERIC_FILE = {
    0x0085e0a6, 0x8d34, 0x45d7, {0xbc, 0x5c, 0x44, 0x7e, 0x59, 0xc7, 0x3d, 0x48}};
inline constexpr GUID WPD_FUNCTIONAL_CATEGORY_STORAGE = {
    0x23f05bbc, 0x15de, 0x4c2a, {0xa5, 0x5b, 0xa9, 0xaf, 0x5c, 0xe4, 0x12, 0xef}};
inline constexpr GUID WPD_FUNCTIONAL_CATEGORY_DEVICE = {
    0x08ea466b, 0xe3a4, 0x4336, {0xa1, 0xf3, 0xa4, 0x4d, 0x2b, 0x5c, 0x43, 0x8c}};

// IPortableDeviceContent::Delete options.
inline constexpr DWORD PORTABLE_DEVICE_DELETE_NO_RECURSION = 0;
inline constexpr DWORD PORTABLE_DEVICE_DELETE_WITH_RECURSION = 1;

// WPD's own failures (facility 42).
inline constexpr HRESULT E_WPD_DEVICE_ALREADY_OPENED = static_cast<HRESULT>(0x802A0001);
inline constexpr HRESULT E_WPD_DEVICE_NOT_OPEN = static_cast<HRESULT>(0x802A0002);
inline constexpr HRESULT E_WPD_OBJECT_NOT_COMMITED = static_cast<HRESULT>(0x802A0005);

// The identifier of a device's root object.
inline constexpr wchar_t WPD_DEVICE_OBJECT_ID[] = L"DEVICE";

// The layouts the hand-written declarations rely on: a key is a GUID and a
// number, and an interface is nothing but its vtable pointer (no data, one
// base). The slot of every method is checked by the Windows tests, from
// the member pointers (C++ cannot read a slot number at compile time).
static_assert(sizeof(GUID) == 16, "GUID");
static_assert(sizeof(PROPERTYKEY) == 20, "PROPERTYKEY is a GUID and a DWORD");
static_assert(sizeof(IPortableDeviceManager) == sizeof(void*), "IPortableDeviceManager");
static_assert(sizeof(IPortableDevice) == sizeof(void*), "IPortableDevice");
static_assert(sizeof(IPortableDeviceContent) == sizeof(void*), "IPortableDeviceContent");
static_assert(sizeof(IEnumPortableDeviceObjectIDs) == sizeof(void*), "IEnumPortableDeviceObjectIDs");
static_assert(sizeof(IPortableDeviceProperties) == sizeof(void*), "IPortableDeviceProperties");
static_assert(sizeof(IPortableDeviceResources) == sizeof(void*), "IPortableDeviceResources");
static_assert(sizeof(IPortableDeviceDataStream) == sizeof(void*), "IPortableDeviceDataStream");

inline bool SameKey(const PROPERTYKEY& a, const PROPERTYKEY& b) {
  return a.pid == b.pid && IsEqualGUID(a.fmtid, b.fmtid);
}

// One counted reference to a COM object; released when it goes.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already holds.
  explicit ComRef(T* adopted) : p_(adopted) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  ~ComRef() { Reset(); }

  void Reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For an out parameter: drops what is held first.
  T** Out() {
    Reset();
    return &p_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  // Hands the reference to the caller.
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace wpd

// The one way the WPD back end creates WPD classes (manager, device, value
// sets and collections): CoCreateInstance in-process, unless a factory is
// installed. The virtual handheld installs one with fake classes, because
// Wine has neither PortableDeviceApi.dll nor PortableDeviceTypes.dll.
using WpdClassFactory = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
// nullptr puts CoCreateInstance back. Installed before any device question.
void SetWpdClassFactory(WpdClassFactory factory);
// The factory in force (nullptr: CoCreateInstance), so that a test can put
// some classes of its own in front of it.
WpdClassFactory GetWpdClassFactory();
HRESULT CreateWpdInstance(REFCLSID clsid, REFIID iid, void** object);

}  // namespace orb::device
