// The Windows Portable Devices back end: the hand-written interfaces' slots,
// the device list's limits, a system without the portable-device classes,
// the opening failures, and a round trip through the adapter and the
// virtual handheld's simulated WPD classes over a PortableStore.
#include "device/mtp_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/mtp_device_api_win32.h"
#include "device/virtual/portable_store.h"
#include "device/virtual/virtual_portable_devices.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace wpd = orb::device::wpd;
using namespace orb::device;
using orb::virtual_handheld::InstallVirtualPortableDevices;
using orb::virtual_handheld::PortableDeviceDescription;
using orb::virtual_handheld::PortableStorageDescription;
using orb::virtual_handheld::PortableStore;

// The vtable slot of a virtual method, from the member pointer's
// representation in the Itanium C++ ABI that GCC uses on Windows too: one
// more than the slot's byte offset in the vtable.
template <typename Member>
std::ptrdiff_t SlotOf(Member member) {
  // The member pointer's two words as that ABI lays them out: the function word and the
  // this-adjustment.
  struct Representation {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  };
  // Fails to build where a member pointer has another size, so the memcpy below cannot misread it.
  static_assert(sizeof(Member) == sizeof(Representation), "a member pointer is a pointer and an adjustment");
  Representation r;
  std::memcpy(&r, &member, sizeof r);
  // An even function word is a plain function address, not a slot.
  if ((r.pointer & 1) == 0) return -1;  // not virtual
  // On a 64-bit build, slot 3 is stored as 3*8+1 = 25, and (25-1)/8 gives 3 back.
  return static_cast<std::ptrdiff_t>((r.pointer - 1) / sizeof(void*));
}

// Slots 0 to 2 of every COM interface belong to IUnknown's QueryInterface, AddRef and Release, so
// an interface's own methods start at 3. A declaration out of order would make the adapter call
// another method through the vtable.
TEST(WpdDeclarations, EveryMethodSitsInItsSlot) {
  struct Case {
    const char* method;
    std::ptrdiff_t slot;
    std::ptrdiff_t want;
  };
  // For the data stream, IStream's own methods fill slots 3 to 13, so the data-stream methods
  // begin at 14.
  const Case cases[] = {
      {"Manager::GetDevices", SlotOf(&wpd::IPortableDeviceManager::GetDevices), 3},
      {"Manager::RefreshDeviceList", SlotOf(&wpd::IPortableDeviceManager::RefreshDeviceList), 4},
      {"Manager::GetDeviceFriendlyName", SlotOf(&wpd::IPortableDeviceManager::GetDeviceFriendlyName), 5},
      {"Manager::GetDeviceDescription", SlotOf(&wpd::IPortableDeviceManager::GetDeviceDescription), 6},
      {"Manager::GetDeviceManufacturer", SlotOf(&wpd::IPortableDeviceManager::GetDeviceManufacturer), 7},
      {"Manager::GetDeviceProperty", SlotOf(&wpd::IPortableDeviceManager::GetDeviceProperty), 8},
      {"Manager::GetPrivateDevices", SlotOf(&wpd::IPortableDeviceManager::GetPrivateDevices), 9},
      {"Device::Open", SlotOf(&wpd::IPortableDevice::Open), 3},
      {"Device::SendCommand", SlotOf(&wpd::IPortableDevice::SendCommand), 4},
      {"Device::Content", SlotOf(&wpd::IPortableDevice::Content), 5},
      {"Device::Capabilities", SlotOf(&wpd::IPortableDevice::Capabilities), 6},
      {"Device::Cancel", SlotOf(&wpd::IPortableDevice::Cancel), 7},
      {"Device::Close", SlotOf(&wpd::IPortableDevice::Close), 8},
      {"Device::Advise", SlotOf(&wpd::IPortableDevice::Advise), 9},
      {"Device::Unadvise", SlotOf(&wpd::IPortableDevice::Unadvise), 10},
      {"Device::GetPnPDeviceID", SlotOf(&wpd::IPortableDevice::GetPnPDeviceID), 11},
      {"Content::EnumObjects", SlotOf(&wpd::IPortableDeviceContent::EnumObjects), 3},
      {"Content::Properties", SlotOf(&wpd::IPortableDeviceContent::Properties), 4},
      {"Content::Transfer", SlotOf(&wpd::IPortableDeviceContent::Transfer), 5},
      {"Content::CreateObjectWithPropertiesOnly",
       SlotOf(&wpd::IPortableDeviceContent::CreateObjectWithPropertiesOnly), 6},
      {"Content::CreateObjectWithPropertiesAndData",
       SlotOf(&wpd::IPortableDeviceContent::CreateObjectWithPropertiesAndData), 7},
      {"Content::Delete", SlotOf(&wpd::IPortableDeviceContent::Delete), 8},
      {"Content::GetObjectIDsFromPersistentUniqueIDs",
       SlotOf(&wpd::IPortableDeviceContent::GetObjectIDsFromPersistentUniqueIDs), 9},
      {"Content::Cancel", SlotOf(&wpd::IPortableDeviceContent::Cancel), 10},
      {"Content::Move", SlotOf(&wpd::IPortableDeviceContent::Move), 11},
      {"Content::Copy", SlotOf(&wpd::IPortableDeviceContent::Copy), 12},
      {"Enum::Next", SlotOf(&wpd::IEnumPortableDeviceObjectIDs::Next), 3},
      {"Enum::Skip", SlotOf(&wpd::IEnumPortableDeviceObjectIDs::Skip), 4},
      {"Enum::Reset", SlotOf(&wpd::IEnumPortableDeviceObjectIDs::Reset), 5},
      {"Enum::Clone", SlotOf(&wpd::IEnumPortableDeviceObjectIDs::Clone), 6},
      {"Enum::Cancel", SlotOf(&wpd::IEnumPortableDeviceObjectIDs::Cancel), 7},
      {"Properties::GetSupportedProperties", SlotOf(&wpd::IPortableDeviceProperties::GetSupportedProperties), 3},
      {"Properties::GetPropertyAttributes", SlotOf(&wpd::IPortableDeviceProperties::GetPropertyAttributes), 4},
      {"Properties::GetValues", SlotOf(&wpd::IPortableDeviceProperties::GetValues), 5},
      {"Properties::SetValues", SlotOf(&wpd::IPortableDeviceProperties::SetValues), 6},
      {"Properties::Delete", SlotOf(&wpd::IPortableDeviceProperties::Delete), 7},
      {"Properties::Cancel", SlotOf(&wpd::IPortableDeviceProperties::Cancel), 8},
      {"Resources::GetSupportedResources", SlotOf(&wpd::IPortableDeviceResources::GetSupportedResources), 3},
      {"Resources::GetResourceAttributes", SlotOf(&wpd::IPortableDeviceResources::GetResourceAttributes), 4},
      {"Resources::GetStream", SlotOf(&wpd::IPortableDeviceResources::GetStream), 5},
      {"Resources::Delete", SlotOf(&wpd::IPortableDeviceResources::Delete), 6},
      {"Resources::Cancel", SlotOf(&wpd::IPortableDeviceResources::Cancel), 7},
      {"Resources::CreateResource", SlotOf(&wpd::IPortableDeviceResources::CreateResource), 8},
      {"DataStream::Read", SlotOf(&IStream::Read), 3},
      {"DataStream::Write", SlotOf(&IStream::Write), 4},
      {"DataStream::Seek", SlotOf(&IStream::Seek), 5},
      {"DataStream::Commit", SlotOf(&IStream::Commit), 8},
      {"DataStream::Revert", SlotOf(&IStream::Revert), 9},
      {"DataStream::GetObjectID", SlotOf(&wpd::IPortableDeviceDataStream::GetObjectID), 14},
      {"DataStream::Cancel", SlotOf(&wpd::IPortableDeviceDataStream::Cancel), 15},
      // The system's value interfaces, as far as the adapter calls them.
      {"Values::GetCount", SlotOf(&wpd::IPortableDeviceValues::GetCount), 3},
      {"Values::GetAt", SlotOf(&wpd::IPortableDeviceValues::GetAt), 4},
      {"Values::GetValue", SlotOf(&wpd::IPortableDeviceValues::GetValue), 6},
      {"Values::SetStringValue", SlotOf(&wpd::IPortableDeviceValues::SetStringValue), 7},
      {"Values::SetUnsignedIntegerValue", SlotOf(&wpd::IPortableDeviceValues::SetUnsignedIntegerValue), 9},
      {"Values::SetUnsignedLargeIntegerValue", SlotOf(&wpd::IPortableDeviceValues::SetUnsignedLargeIntegerValue),
       13},
      {"Values::SetGuidValue", SlotOf(&wpd::IPortableDeviceValues::SetGuidValue), 27},
      {"Values::Clear", SlotOf(&wpd::IPortableDeviceValues::Clear), 42},
      {"KeyCollection::Add", SlotOf(&wpd::IPortableDeviceKeyCollection::Add), 5},
      {"PropVariantCollection::Add", SlotOf(&wpd::IPortableDevicePropVariantCollection::Add), 5},
  };
  // Each mismatch names its method.
  for (const Case& c : cases) EXPECT_EQ(c.slot, c.want) << c.method;
}

// ---------------------------------------------------------------------------
// Scripted WPD objects: they live in the test's fixture, answer one
// interface and count their references, so a test can see that the adapter
// released them.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename Interface>
class Scripted : public Interface {
 public:
  // Keeps a reference to the IID, which must outlive the object. The subclasses pass global IID
  // constants.
  explicit Scripted(const IID& iid) : iid_(iid) {}
  // Hands out this object only for its own IID and IUnknown. For any other IID it clears the out
  // pointer, as COM requires.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!IsEqualIID(iid, iid_) && !IsEqualIID(iid, wpd::IID_IUnknown)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<Interface*>(this);
    // Every interface handed out carries a reference, which the caller returns with Release.
    this->AddRef();
    return S_OK;
  }
  // The count only moves up and down: Release never deletes, since the object belongs to a
  // fixture. A count back at 1 means every reference the adapter took was released.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }

  // Starts at 1 for the fixture's own reference.
  std::atomic<ULONG> references{1};

 private:
  const IID& iid_;
};

// A manager whose GetDevices answers are chosen by the test.
class ScriptedManager : public Scripted<wpd::IPortableDeviceManager> {
 public:
  ScriptedManager() : Scripted(wpd::IID_IPortableDeviceManager) {}

  // Result of the counting call, which is made with a null array.
  HRESULT countResult = S_OK;
  // The count reported to the counting call. It may differ from ids.size().
  DWORD count = 0;
  // Result of the filling call.
  HRESULT fillResult = S_OK;
  std::vector<std::wstring> ids;
  // Counts both kinds of call.
  int calls = 0;

  // Two calls, like the system's: with a null array it reports count, and with an array it fills
  // at most min(*n, ids.size()) entries and reports how many. With count 1, two ids and fillResult
  // S_FALSE, the adapter gets one string and S_FALSE.
  HRESULT STDMETHODCALLTYPE GetDevices(LPWSTR* out, DWORD* n) override {
    ++calls;
    if (out == nullptr) {
      *n = count;
      return countResult;
    }
    DWORD given = 0;
    for (; given < *n && given < ids.size(); ++given) {
      const std::size_t bytes = (ids[given].size() + 1) * sizeof(wchar_t);
      // Each string is allocated with CoTaskMemAlloc, so under the interface's convention the
      // caller owns it.
      out[given] = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
      std::memcpy(out[given], ids[given].c_str(), bytes);
    }
    *n = given;
    return fillResult;
  }
  // Succeeds without doing anything. The other queries are not implemented.
  HRESULT STDMETHODCALLTYPE RefreshDeviceList() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetDeviceFriendlyName(LPCWSTR, WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeviceDescription(LPCWSTR, WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeviceManufacturer(LPCWSTR, WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeviceProperty(LPCWSTR, LPCWSTR, BYTE*, DWORD*, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetPrivateDevices(LPWSTR*, DWORD*) override { return E_NOTIMPL; }
};

// What a scripted call answers: its result, and the values it hands out
// (none when `fill` is empty).
struct Answer {
  // Returned even when values are handed out, so a partial success such as S_FALSE can carry
  // per-key results.
  HRESULT result = S_OK;
  // Fills a fresh value set. When empty, no set is handed out and *out stays null.
  std::function<void(wpd::IPortableDeviceValues*)> fill;
};

// Clears *out first, so a failing answer never leaves a stale pointer.
HRESULT HandValues(const Answer& answer, wpd::IPortableDeviceValues** out) {
  *out = nullptr;
  if (answer.fill) {
    HRESULT hr = CreateWpdInstance(wpd::CLSID_PortableDeviceValues, wpd::IID_IPortableDeviceValues,
                                   reinterpret_cast<void**>(out));
    // A failed creation of the value set is returned instead of the answer's result.
    if (FAILED(hr)) return hr;
    answer.fill(*out);
  }
  return answer.result;
}

// The properties of every object of a device, answered by the test.
class ScriptedProperties : public Scripted<wpd::IPortableDeviceProperties> {
 public:
  ScriptedProperties() : Scripted(wpd::IID_IPortableDeviceProperties) {}

  // The three answers serve every object id and key alike: attributes for GetPropertyAttributes,
  // values for GetValues and set for SetValues.
  Answer attributes;
  Answer values;
  Answer set;

  HRESULT STDMETHODCALLTYPE GetSupportedProperties(LPCWSTR, IPortableDeviceKeyCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyAttributes(LPCWSTR, REFPROPERTYKEY,
                                                  IPortableDeviceValues** out) override {
    return HandValues(attributes, out);
  }
  HRESULT STDMETHODCALLTYPE GetValues(LPCWSTR, IPortableDeviceKeyCollection*, IPortableDeviceValues** out) override {
    return HandValues(values, out);
  }
  HRESULT STDMETHODCALLTYPE SetValues(LPCWSTR, IPortableDeviceValues*, IPortableDeviceValues** out) override {
    return HandValues(set, out);
  }
  HRESULT STDMETHODCALLTYPE Delete(LPCWSTR, IPortableDeviceKeyCollection*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
};

class ScriptedContent : public Scripted<wpd::IPortableDeviceContent> {
 public:
  explicit ScriptedContent(ScriptedProperties* properties)
      : Scripted(wpd::IID_IPortableDeviceContent), properties_(properties) {}

  HRESULT STDMETHODCALLTYPE EnumObjects(DWORD, LPCWSTR, IPortableDeviceValues*,
                                        wpd::IEnumPortableDeviceObjectIDs**) override {
    return E_NOTIMPL;
  }
  // Adds a reference before handing the properties out, so the adapter's Release brings the count
  // back to the fixture's 1.
  HRESULT STDMETHODCALLTYPE Properties(wpd::IPortableDeviceProperties** out) override {
    properties_->AddRef();
    *out = properties_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Transfer(wpd::IPortableDeviceResources**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesOnly(IPortableDeviceValues*, LPWSTR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesAndData(IPortableDeviceValues*, IStream**, DWORD*,
                                                              LPWSTR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Delete(DWORD, IPortableDevicePropVariantCollection*,
                                   IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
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
  ScriptedProperties* properties_;
};

class ScriptedDevice : public Scripted<wpd::IPortableDevice> {
 public:
  explicit ScriptedDevice(ScriptedContent* content) : Scripted(wpd::IID_IPortableDevice), content_(content) {}

  // Opening never fails here. Creation failures come from g_creationResult before the device is
  // created.
  HRESULT STDMETHODCALLTYPE Open(LPCWSTR, IPortableDeviceValues*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SendCommand(DWORD, IPortableDeviceValues*, IPortableDeviceValues**) override {
    return E_NOTIMPL;
  }
  // Hands out the fixture's content with an added reference, as Properties does.
  HRESULT STDMETHODCALLTYPE Content(wpd::IPortableDeviceContent** out) override {
    content_->AddRef();
    *out = content_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Capabilities(wpd::IPortableDeviceCapabilities**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Close() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Advise(DWORD, wpd::IPortableDeviceEventCallback*, IPortableDeviceValues*,
                                   LPWSTR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPnPDeviceID(LPWSTR*) override { return E_NOTIMPL; }

 private:
  ScriptedContent* content_;
};
#pragma GCC diagnostic pop

// The class factory is a plain function, so CreateScripted reaches the fixtures' objects through
// these globals. Each fixture sets and clears the ones it uses.
ScriptedManager* g_manager = nullptr;
ScriptedDevice* g_device = nullptr;
// A failure here answers every creation, for any class.
HRESULT g_creationResult = S_OK;
// The value sets and collections come from the simulated classes.
WpdClassFactory g_valueClasses = nullptr;

// A set failure comes first. Then the scripted manager and device answer when present, then the
// value classes. REGDB_E_CLASSNOTREG is returned when none applies.
HRESULT CreateScripted(REFCLSID clsid, REFIID iid, void** object) {
  if (FAILED(g_creationResult)) return g_creationResult;
  if (IsEqualCLSID(clsid, wpd::CLSID_PortableDeviceManager) && g_manager != nullptr) {
    return g_manager->QueryInterface(iid, object);
  }
  if (IsEqualCLSID(clsid, wpd::CLSID_PortableDevice) && g_device != nullptr) {
    return g_device->QueryInterface(iid, object);
  }
  if (g_valueClasses != nullptr) return g_valueClasses(clsid, iid, object);
  return REGDB_E_CLASSNOTREG;
}

class WpdDeviceList : public ::testing::Test {
 protected:
  // Routes every creation to CreateScripted, with no creation failure set.
  WpdDeviceList() {
    g_manager = &manager_;
    g_creationResult = S_OK;
    SetWpdClassFactory(&CreateScripted);
  }
  // Removes the factory, then checks that the manager's count is back at 1.
  ~WpdDeviceList() override {
    SetWpdClassFactory(nullptr);
    g_manager = nullptr;
    EXPECT_EQ(manager_.references.load(), 1u) << "the adapter released the manager";
  }
  ScriptedManager manager_;
};

// The stale entry must be gone: the list holds exactly the manager's ids, got by a counting call
// and a filling call.
TEST_F(WpdDeviceList, TwoDevicesInTheManagersOrder) {
  manager_.count = 2;
  manager_.ids = {L"\\\\?\\usb#vid_7a11&pid_0382#b", L"\\\\?\\usb#vid_7a11&pid_0382#a"};
  std::vector<std::wstring> ids{L"stale"};
  EXPECT_EQ(SystemMtpBackend().ListDevices(&ids), S_OK);
  EXPECT_EQ(ids, manager_.ids);
  EXPECT_EQ(manager_.calls, 2);
}

// With a count of 0, the filling call is skipped.
TEST_F(WpdDeviceList, NoDeviceAsksOnce) {
  std::vector<std::wstring> ids;
  EXPECT_EQ(SystemMtpBackend().ListDevices(&ids), S_OK);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(manager_.calls, 1);
}

TEST_F(WpdDeviceList, OddAnswersOfTheManager) {
  struct Case {
    const char* what;
    HRESULT countResult;
    DWORD count;
    HRESULT fillResult;
    HRESULT want;
    int calls;
  };
  const Case cases[] = {
      {"too many to hold", S_OK, 0x40000000, S_OK, E_OUTOFMEMORY, 1},
      {"far too many", S_OK, 0xFFFFFFFF, S_OK, E_OUTOFMEMORY, 1},
      {"a device arrived between the calls", S_OK, 1, S_FALSE, E_FAIL, 2},
      {"counting fails", E_ACCESSDENIED, 1, S_OK, E_ACCESSDENIED, 1},
      {"filling fails", S_OK, 1, E_UNEXPECTED, E_UNEXPECTED, 2},
  };
  // Each case resets the manager's answers and its call count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager_.countResult = c.countResult;
    manager_.count = c.count;
    manager_.fillResult = c.fillResult;
    manager_.ids = {L"first", L"second"};
    manager_.calls = 0;
    std::vector<std::wstring> ids;
    // Huge counts fail with E_OUTOFMEMORY before any filling call. A fill that gives fewer ids
    // than counted, with S_FALSE, becomes E_FAIL. Failures of either call pass unchanged.
    EXPECT_EQ(SystemMtpBackend().ListDevices(&ids), c.want);
    // No partial list is left behind.
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(manager_.calls, c.calls);
  }
}

// Wine, and a Windows without the portable-device classes: no portable
// devices, and the drives are still listed.
TEST_F(WpdDeviceList, ClassNotRegisteredIsNoDevice) {
  // Every creation, the manager's included, answers class-not-registered. Listing still succeeds
  // and clears the stale entry.
  g_creationResult = REGDB_E_CLASSNOTREG;
  std::vector<std::wstring> ids{L"stale"};
  EXPECT_EQ(SystemMtpBackend().ListDevices(&ids), S_OK);
  EXPECT_TRUE(ids.empty());
}

TEST_F(WpdDeviceList, OtherCreationFailuresAreReported) {
  // Any other creation failure is returned as it is.
  g_creationResult = E_OUTOFMEMORY;
  std::vector<std::wstring> ids;
  EXPECT_EQ(SystemMtpBackend().ListDevices(&ids), E_OUTOFMEMORY);
}

// Without a factory the system's class is asked for: under Wine there is
// none, which must not fail the listing.
TEST(WpdSystemClasses, MissingClassesListNoDevice) {
  // COM must be initialized before the system's classes can be created. This thread joins a
  // single-threaded apartment.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  // Drops any installed factory, so the system's own class is asked for.
  SetWpdClassFactory(nullptr);
  std::vector<std::wstring> ids;
  EXPECT_EQ(SystemMtpBackend().ListDevices(&ids), S_OK);
  CoUninitialize();
}

// ---------------------------------------------------------------------------
// The adapter's reading of what a device answers, over one scripted device.

void SetText(wpd::IPortableDeviceValues* values, const PROPERTYKEY& key, const wchar_t* text) {
  values->SetStringValue(key, text);
}

class WpdAnswers : public ::testing::Test {
 protected:
  // GetWpdClassFactory is read after the install, so the value classes are the simulated ones. The
  // factory is then replaced, so the device, content and properties are the scripted objects.
  WpdAnswers() {
    InstallVirtualPortableDevices(&store_);
    g_valueClasses = GetWpdClassFactory();
    g_device = &device_;
    g_creationResult = S_OK;
    SetWpdClassFactory(&CreateScripted);
    // ScriptedDevice::Open ignores the identifier, so any string opens it.
    EXPECT_EQ(SystemMtpBackend().Open(L"scripted", MtpAccess::kReadWrite, &opened_), S_OK);
  }
  ~WpdAnswers() override {
    // Released first, so the adapter returns its references before the counts are checked.
    opened_.reset();
    InstallVirtualPortableDevices(nullptr);
    g_device = nullptr;
    g_valueClasses = nullptr;
    EXPECT_EQ(device_.references.load(), 1u);
    EXPECT_EQ(content_.references.load(), 1u);
    EXPECT_EQ(properties_.references.load(), 1u);
  }

  // Here store_ only backs the simulated value classes.
  PortableStore store_;
  // Declared in this order because each object takes a pointer to the one before it, and members
  // are destroyed in reverse.
  ScriptedProperties properties_;
  ScriptedContent content_{&properties_};
  ScriptedDevice device_{&content_};
  std::unique_ptr<IMtpDevice> opened_;
};

// Only the file name counts: paths are matched against it.
TEST_F(WpdAnswers, RenameIsJudgedByTheFileName) {
  struct Case {
    const char* what;
    Answer set;
    HRESULT want;
  };
  // Builds a SetValues answer carrying per-key results for the file name and the display name.
  auto results = [](HRESULT fileName, HRESULT name) {
    return [=](wpd::IPortableDeviceValues* v) {
      v->SetErrorValue(wpd::WPD_OBJECT_ORIGINAL_FILE_NAME, fileName);
      v->SetErrorValue(wpd::WPD_OBJECT_NAME, name);
    };
  };
  // A refused display name alone still succeeds. A refused file name, or S_FALSE with no per-key
  // results, gives S_FALSE. A failed call passes through.
  const Case cases[] = {
      {"both names set", {S_OK, results(S_OK, S_OK)}, S_OK},
      {"only the display name refused", {S_FALSE, results(S_OK, E_ACCESSDENIED)}, S_OK},
      {"the file name refused", {S_FALSE, results(E_ACCESSDENIED, S_OK)}, S_FALSE},
      {"no results", {S_FALSE, {}}, S_FALSE},
      {"the call fails", {E_ACCESSDENIED, {}}, E_ACCESSDENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    properties_.set = c.set;
    EXPECT_EQ(opened_->Rename(L"o1", L"new.mp4"), c.want);
  }
}

TEST_F(WpdAnswers, CanRenameReadsTheFileNamesWriteAttribute) {
  struct Case {
    const char* what;
    Answer attributes;
    HRESULT want;
    bool canRename;
  };
  // A GetPropertyAttributes answer with the write attribute set to yes.
  auto canWrite = [](BOOL yes) {
    return [=](wpd::IPortableDeviceValues* v) { v->SetBoolValue(wpd::WPD_PROPERTY_ATTRIBUTE_CAN_WRITE, yes); };
  };
  const Case cases[] = {
      {"writable", {S_OK, canWrite(TRUE)}, S_OK, true},
      {"read-only", {S_OK, canWrite(FALSE)}, S_OK, false},
      {"not said", {S_OK, [](wpd::IPortableDeviceValues*) {}}, S_OK, false},
      {"the call fails", {ORB_E_BUSY, {}}, ORB_E_BUSY, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    properties_.attributes = c.attributes;
    // Starts opposite to the expected answer, so each case shows that CanRename wrote false, also
    // when the call failed.
    bool canRename = !c.canRename;
    EXPECT_EQ(opened_->CanRename(L"o1", &canRename), c.want);
    EXPECT_EQ(canRename, c.canRename);
  }
}

TEST_F(WpdAnswers, NumbersOfEveryWidthAndFailedReads) {
  struct Case {
    const char* what;
    Answer values;
    HRESULT want;
    std::uint64_t number;
  };
  // Builds a GetValues answer holding the size as a PROPVARIANT of the given type.
  auto with = [](VARTYPE type, LONGLONG n) {
    return [=](wpd::IPortableDeviceValues* v) {
      PROPVARIANT value;
      PropVariantInit(&value);
      value.vt = type;
      if (type == VT_UI4) value.ulVal = static_cast<ULONG>(n);
      if (type == VT_I4) value.lVal = static_cast<LONG>(n);
      // VT_I8 and VT_UI8 share the same 64 bits, so -1 as VT_I8 is stored with all bits set.
      if (type == VT_I8 || type == VT_UI8) value.hVal.QuadPart = n;
      v->SetValue(wpd::WPD_OBJECT_SIZE, &value);
    };
  };
  // Unsigned and 32-bit signed values are widened, and 0x123456789 needs more than 32 bits. A
  // negative 64-bit value and text are type mismatches. An error value for the key, or a missing
  // key, becomes the read's failure.
  const Case cases[] = {
      {"VT_UI8", {S_OK, with(VT_UI8, 0x123456789)}, S_OK, 0x123456789},
      {"VT_UI4", {S_OK, with(VT_UI4, 7)}, S_OK, 7},
      {"VT_I4", {S_OK, with(VT_I4, 8)}, S_OK, 8},
      {"VT_I8 below zero", {S_OK, with(VT_I8, -1)}, DISP_E_TYPEMISMATCH, 0},
      {"text", {S_OK, [](wpd::IPortableDeviceValues* v) { SetText(v, wpd::WPD_OBJECT_SIZE, L"5"); }},
       DISP_E_TYPEMISMATCH, 0},
      {"an error value", {S_FALSE, [](wpd::IPortableDeviceValues* v) {
                            v->SetErrorValue(wpd::WPD_OBJECT_SIZE, ORB_E_NOT_FOUND);
                          }},
       ORB_E_NOT_FOUND, 0},
      {"missing from the answer", {S_FALSE, [](wpd::IPortableDeviceValues*) {}}, ORB_E_NOT_FOUND, 0},
      {"the call fails", {E_UNEXPECTED, {}}, E_UNEXPECTED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    properties_.values = c.values;
    // Starts at 0 and must stay 0 whenever the read fails.
    std::uint64_t number = 0;
    EXPECT_EQ(opened_->ReadNumber(L"o1", MtpNumberProperty::kSize, &number), c.want);
    EXPECT_EQ(number, c.number);
  }
  // The functional category of an ordinary object, refused outright.
  properties_.values = {ORB_E_NOT_FOUND, {}};
  MtpFunctionalCategory category = MtpFunctionalCategory::kStorage;
  EXPECT_EQ(opened_->ReadFunctionalCategory(L"o1", &category), ORB_E_NOT_FOUND);
}

// ---------------------------------------------------------------------------
// The adapter over the simulated classes over a PortableStore.

constexpr wchar_t kDevice[] = L"\\\\?\\usb#vid_7a11&pid_0382#kvx#{6ac27878-a6fa-4155-ba85-f98f491d4f33}";

class WpdOverVirtualDevices : public ::testing::Test {
 protected:
  // One device with two entries: a storage rooted at a real directory, with its space given, and a
  // functional object of category other without a root. The buffer size set here is the one
  // CreateObject reports.
  WpdOverVirtualDevices() {
    fs::create_directories(dir_.path() / "card");
    PortableDeviceDescription device;
    device.deviceId = kDevice;
    device.model = L"ZELK-2000";
    PortableStorageDescription storage;
    storage.objectId = L"s10001";
    storage.root = (dir_.path() / "card").u8string();
    storage.spaceGiven = true;
    storage.capacity = 1000;
    storage.freeBytes = 400;
    device.storages.push_back(storage);
    PortableStorageDescription service;
    service.objectId = L"f1";
    service.category = MtpFunctionalCategory::kOther;
    device.storages.push_back(service);
    store_.AddDevice(device);
    store_.SetBufferSize(4096);
    InstallVirtualPortableDevices(&store_);
  }
  // Uninstalled again, so later tests use the system's classes.
  ~WpdOverVirtualDevices() override { InstallVirtualPortableDevices(nullptr); }

  // Opens the virtual device, read-write unless told otherwise. A failure is reported and the
  // result is null.
  std::unique_ptr<IMtpDevice> Open(MtpAccess access = MtpAccess::kReadWrite) {
    std::unique_ptr<IMtpDevice> device;
    EXPECT_EQ(SystemMtpBackend().Open(kDevice, access, &device), S_OK);
    return device;
  }

  // Same paging as the POSIX fixture: up to 10 ids per Next, until it stops answering S_OK.
  static std::vector<std::wstring> Children(IMtpDevice* device, const std::wstring& parent) {
    std::unique_ptr<IMtpObjectList> list;
    EXPECT_EQ(device->EnumChildren(parent, &list), S_OK);
    std::vector<std::wstring> ids;
    if (!list) return ids;
    while (list->Next(10, &ids) == S_OK) {
    }
    return ids;
  }

  // Reads one text property and expects success. On failure the result is empty.
  std::wstring Text(IMtpDevice* device, const std::wstring& id, MtpTextProperty key) {
    std::wstring value;
    EXPECT_EQ(device->ReadText(id, key, &value), S_OK);
    return value;
  }

  orb::test::TempDir dir_;
  PortableStore store_;
};

TEST_F(WpdOverVirtualDevices, DeviceListAndFunctionalObjects) {
  std::vector<std::wstring> ids;
  ASSERT_EQ(SystemMtpBackend().ListDevices(&ids), S_OK);
  EXPECT_EQ(ids, std::vector<std::wstring>{kDevice});
  EXPECT_EQ(store_.counters().listDevices, 1) << "one snapshot per manager";

  std::unique_ptr<IMtpDevice> device = Open(MtpAccess::kRead);
  ASSERT_TRUE(device);
  // The device object's children are the storage and the functional object, in the description's
  // order.
  EXPECT_EQ(Children(device.get(), kMtpDeviceObject), (std::vector<std::wstring>{L"s10001", L"f1"}));
  EXPECT_EQ(Text(device.get(), kMtpDeviceObject, MtpTextProperty::kModel), L"ZELK-2000");

  MtpContentType type = MtpContentType::kOther;
  EXPECT_EQ(device->ReadContentType(L"s10001", &type), S_OK);
  EXPECT_EQ(type, MtpContentType::kFunctionalObject);
  MtpFunctionalCategory category = MtpFunctionalCategory::kOther;
  EXPECT_EQ(device->ReadFunctionalCategory(L"s10001", &category), S_OK);
  EXPECT_EQ(category, MtpFunctionalCategory::kStorage);
  EXPECT_EQ(device->ReadFunctionalCategory(L"f1", &category), S_OK);
  EXPECT_EQ(category, MtpFunctionalCategory::kOther);

  struct Number {
    MtpNumberProperty key;
    std::uint64_t want;
  };
  // Capacity and free space come from the storage description. Access capability, not set there,
  // reads 0.
  for (const Number& n : {Number{MtpNumberProperty::kCapacity, 1000}, Number{MtpNumberProperty::kFreeSpace, 400},
                          Number{MtpNumberProperty::kAccessCapability, 0}}) {
    std::uint64_t value = 0;
    EXPECT_EQ(device->ReadNumber(L"s10001", n.key, &value), S_OK);
    EXPECT_EQ(value, n.want);
  }
}

TEST_F(WpdOverVirtualDevices, FoldersFilesStreamsRenamesAndDeletes) {
  std::unique_ptr<IMtpDevice> device = Open();
  ASSERT_TRUE(device);
  std::wstring folder;
  ASSERT_EQ(device->CreateFolder(L"s10001", L"VIDEO", &folder), S_OK);
  // Creating a folder makes a real directory under the storage root.
  EXPECT_TRUE(fs::is_directory(dir_.path() / "card" / "VIDEO"));
  MtpContentType type = MtpContentType::kOther;
  EXPECT_EQ(device->ReadContentType(folder, &type), S_OK);
  EXPECT_EQ(type, MtpContentType::kFolder);
  MtpFunctionalCategory category = MtpFunctionalCategory::kOther;
  EXPECT_EQ(device->ReadFunctionalCategory(folder, &category), ORB_E_NOT_FOUND) << "an ordinary object";
  EXPECT_EQ(Text(device.get(), folder, MtpTextProperty::kParentId), L"s10001");

  std::unique_ptr<IMtpStream> stream;
  std::uint32_t bufferSize = 0;
  ASSERT_EQ(device->CreateObject(folder, L"clip.mp4", 5, &stream, &bufferSize), S_OK);
  // The store's buffer size, 4096, is what CreateObject reports.
  EXPECT_EQ(bufferSize, 4096u);
  std::uint32_t written = 0;
  EXPECT_EQ(stream->Write("hello", 5, &written), S_OK);
  EXPECT_EQ(written, 5u);
  EXPECT_TRUE(stream->ObjectId().empty()) << "not before the commit";
  ASSERT_EQ(stream->Commit(), S_OK);
  const std::wstring file = stream->ObjectId();
  stream.reset();
  EXPECT_FALSE(file.empty());
  EXPECT_EQ(Children(device.get(), folder), std::vector<std::wstring>{file});
  // Commit writes the bytes to a file inside the folder's directory.
  EXPECT_EQ(orb::test::ReadFileBytes(dir_.path() / "card" / "VIDEO" / "clip.mp4"), "hello");
  std::uint64_t size = 0;
  EXPECT_EQ(device->ReadNumber(file, MtpNumberProperty::kSize, &size), S_OK);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(device->ReadContentType(file, &type), S_OK);
  EXPECT_EQ(type, MtpContentType::kOther);

  ASSERT_EQ(device->OpenObject(file, &stream, &bufferSize), S_OK);
  char read[8] = {};
  std::uint32_t got = 0;
  // An 8-byte buffer receives the 5 stored bytes.
  EXPECT_EQ(stream->Read(read, sizeof read, &got), S_OK);
  EXPECT_EQ(std::string(read, got), "hello");
  // Starts at 9, so the check shows that Seek wrote the new position.
  std::uint64_t position = 9;
  EXPECT_EQ(stream->Seek(1, &position), S_OK);
  EXPECT_EQ(position, 1u);
  stream.reset();

  // A new object that is reverted leaves nothing.
  ASSERT_EQ(device->CreateObject(folder, L"half.mp4", 5, &stream, &bufferSize), S_OK);
  EXPECT_EQ(stream->Write("he", 2, &written), S_OK);
  // Reverted after 2 of 5 bytes: the folder still holds only the committed file.
  EXPECT_EQ(stream->Revert(), S_OK);
  stream.reset();
  EXPECT_EQ(Children(device.get(), folder), std::vector<std::wstring>{file});

  bool canRename = false;
  EXPECT_EQ(device->CanRename(file, &canRename), S_OK);
  EXPECT_TRUE(canRename);
  EXPECT_EQ(device->Rename(file, L"movie.mp4"), S_OK);
  EXPECT_EQ(Text(device.get(), file, MtpTextProperty::kOriginalFileName), L"movie.mp4");
  // In this mode the rename answers S_FALSE and the old name stays.
  store_.SetRenameMode(PortableStore::RenameMode::kNotTaken);
  EXPECT_EQ(device->Rename(file, L"other.mp4"), S_FALSE);
  EXPECT_EQ(Text(device.get(), file, MtpTextProperty::kOriginalFileName), L"movie.mp4");
  // In this mode CanRename turns false.
  store_.SetRenameMode(PortableStore::RenameMode::kCannotRename);
  EXPECT_EQ(device->CanRename(file, &canRename), S_OK);
  EXPECT_FALSE(canRename);

  // A recursive delete removes the directory. The store records one delete, for the folder alone.
  EXPECT_EQ(device->Delete(folder, true), S_OK);
  EXPECT_FALSE(fs::exists(dir_.path() / "card" / "VIDEO"));
  EXPECT_EQ(store_.counters().deletes, std::vector<std::wstring>{folder});
}

TEST_F(WpdOverVirtualDevices, BusyWritesAndFailuresKeepTheirCodes) {
  std::unique_ptr<IMtpDevice> device = Open();
  ASSERT_TRUE(device);
  std::unique_ptr<IMtpStream> stream;
  std::uint32_t bufferSize = 0;
  ASSERT_EQ(device->CreateObject(L"s10001", L"a.bin", 2, &stream, &bufferSize), S_OK);
  // The next write is answered busy, once.
  store_.SetBusyWrites(1);
  // Starts at 7, so the check shows that a busy write reports 0 written.
  std::uint32_t written = 7;
  EXPECT_EQ(stream->Write("ab", 2, &written), ORB_E_BUSY);
  EXPECT_EQ(written, 0u);
  // The same bytes go through on the retry, so the busy write consumed nothing of the announced
  // two.
  EXPECT_EQ(stream->Write("ab", 2, &written), S_OK);
  EXPECT_EQ(stream->Commit(), S_OK);

  // Injected failures reach the caller with their own codes.
  store_.FailOperation(PortableStore::Operation::kReadNumber, E_UNEXPECTED);
  std::uint64_t value = 0;
  EXPECT_EQ(device->ReadNumber(L"s10001", MtpNumberProperty::kCapacity, &value), E_UNEXPECTED);
  store_.FailOperation(PortableStore::Operation::kEnumChildren, E_ACCESSDENIED);
  std::unique_ptr<IMtpObjectList> list;
  EXPECT_EQ(device->EnumChildren(L"s10001", &list), E_ACCESSDENIED);
}

// How a refused opening is named: a device held by another program, or
// one this user may not write to; other codes pass unchanged.
TEST_F(WpdOverVirtualDevices, RefusedOpenings) {
  const HRESULT kSharingViolation = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
  struct Case {
    const char* what;
    HRESULT code;  // of the device's Open
    int times;     // -1: every Open
    MtpAccess access;
    HRESULT want;
  };
  // Busy, a sharing violation, or a refusal on every Open mean another program holds the device. A
  // refusal only on the first, read-write Open means this user may read but not write. Other codes
  // pass unchanged.
  const Case cases[] = {
      {"busy", HRESULT_FROM_WIN32(ERROR_BUSY), -1, MtpAccess::kRead, ORB_E_DEVICE_IN_USE},
      {"sharing violation", kSharingViolation, -1, MtpAccess::kReadWrite, ORB_E_DEVICE_IN_USE},
      {"held exclusively", E_ACCESSDENIED, -1, MtpAccess::kReadWrite, ORB_E_DEVICE_IN_USE},
      {"held exclusively, reading", E_ACCESSDENIED, -1, MtpAccess::kRead, ORB_E_DEVICE_IN_USE},
      {"writing refused, reading allowed", E_ACCESSDENIED, 1, MtpAccess::kReadWrite, ORB_E_DEVICE_NO_ACCESS},
      {"another failure", wpd::E_WPD_DEVICE_NOT_OPEN, -1, MtpAccess::kReadWrite, wpd::E_WPD_DEVICE_NOT_OPEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case replaces the failure injected into the device's Open.
    store_.FailOperation(PortableStore::Operation::kOpen, c.code, 0, c.times);
    std::unique_ptr<IMtpDevice> device;
    EXPECT_EQ(SystemMtpBackend().Open(kDevice, c.access, &device), c.want);
    // A refused opening hands out no device.
    EXPECT_FALSE(device);
  }
  store_.ClearFailures();

  // A device marked busy in the store is also reported in use. It opens again once unmarked.
  store_.SetBusy(kDevice, true);
  std::unique_ptr<IMtpDevice> device;
  EXPECT_EQ(SystemMtpBackend().Open(kDevice, MtpAccess::kReadWrite, &device), ORB_E_DEVICE_IN_USE);
  store_.SetBusy(kDevice, false);
  EXPECT_EQ(SystemMtpBackend().Open(kDevice, MtpAccess::kReadWrite, &device), S_OK);
}

TEST_F(WpdOverVirtualDevices, UninstalledMeansTheSystemsClassesAgain) {
  // Uninstalled before COM is set up, so listing goes to the system's classes.
  InstallVirtualPortableDevices(nullptr);
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  std::vector<std::wstring> ids;
  EXPECT_EQ(SystemMtpBackend().ListDevices(&ids), S_OK);
  CoUninitialize();
  // The store was never asked.
  EXPECT_EQ(store_.counters().listDevices, 0);
  // Whatever the system lists, the virtual device is not among it.
  for (const std::wstring& id : ids) EXPECT_NE(id, kDevice);
}

}  // namespace
