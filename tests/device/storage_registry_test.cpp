// The storage registry: what it lists, in which order, and that storages
// handed out stay valid. Portable devices come from fakes, or from the
// virtual handheld's portable devices through the registry's own source.
#include "device/storage_registry.h"

#include <gtest/gtest.h>

#include "device/portable_device_fakes.h"
#include "support/virtual_handheld_fixture.h"

namespace {

using orb::test::ScopedPortableDevices;
using orb::test::ScopedVirtualHandheld;
using orb::test::ScopedVirtualPortableDevices;
using Operation = orb::virtual_handheld::PortableStore::Operation;

// A portable device that the system makes for a mass-storage volume, and a
// phone.
constexpr wchar_t kVolume[] = L"\\\\?\\WPDBUSENUMROOT#UMB#2&37C186B&0&STORAGE#VOLUME#_??_USBSTOR#DISK";
constexpr wchar_t kPhone[] = L"\\\\?\\usb#vid_0bb4&pid_0c02#phone#{6ac27878-a6fa-4155-ba85-f98f491d4f33}";
const std::wstring kPhoneFirst = std::wstring(kPhone) + L"_s10001";
const std::wstring kPhoneSecond = std::wstring(kPhone) + L"_s20002";

// Seeding the list with a placeholder checks that Enumerate appends: if it cleared the list, the
// erase would drop the first real identifier and the comparison would fail.
std::vector<std::wstring> Ids() {
  std::vector<std::wstring> ids = {L"kept"};
  EXPECT_EQ(StorageRegistry::Instance().Enumerate(&ids), S_OK);
  ids.erase(ids.begin());  // appended to what the caller had
  return ids;
}

// K is removable by default, E has another identity, F is fixed and G is a CD drive. Portable
// storages come first as deviceId_objectId in the source's order, then the removable drives E and
// K in letter order, although K is declared first. F and G are left out.
TEST(StorageRegistry, PortableStoragesFirstThenRemovableDrivesInLetterOrder) {
  ScopedVirtualHandheld handheld(
      "[Drive K]\n[Drive E]\nIdentity = other\n[Drive F]\nType = fixed\n[Drive G]\nType = cdrom\n");
  ScopedPortableDevices devices({{L"dev1", L"s10001"}, {L"dev1", L"s20002"}, {L"dev2", L"s10001"}});
  EXPECT_EQ(Ids(), (std::vector<std::wstring>{L"dev1_s10001", L"dev1_s20002", L"dev2_s10001", L"E", L"K"}));

  // Once the fake lists nothing, the removed storage's identifier is an ordinary miss (S_FALSE),
  // not an error.
  devices.storages.clear();  // unplugged
  EXPECT_EQ(Ids(), (std::vector<std::wstring>{L"E", L"K"}));
  IDeviceStorage* storage = nullptr;
  EXPECT_EQ(StorageRegistry::Instance().FindById(L"dev1_s10001", &storage), S_FALSE);
}

// Pointers from FindById must stay usable after later enumerations, even ones in which their
// device is gone, because the registry keeps owning the objects.
TEST(StorageRegistry, StoragesStayValidAcrossEnumerations) {
  ScopedVirtualHandheld handheld("[Drive K]\n");
  ScopedPortableDevices devices({{L"dev1", L"s10001"}});
  Ids();
  IDeviceStorage* drive = nullptr;
  IDeviceStorage* portable = nullptr;
  ASSERT_EQ(StorageRegistry::Instance().FindById(L"K", &drive), S_OK);
  ASSERT_EQ(StorageRegistry::Instance().FindById(L"dev1_s10001", &portable), S_OK);
  devices.storages.clear();
  Ids();
  Ids();
  // Still answering, and the drive keeps its one storage object.
  EXPECT_EQ(portable->GetStorageId(), L"dev1_s10001");
  bool isDrive = false;
  EXPECT_EQ(drive->IsDriveStorage(&isDrive), S_OK);
  EXPECT_TRUE(isDrive);
  IDeviceStorage* again = nullptr;
  ASSERT_EQ(StorageRegistry::Instance().FindById(L"K", &again), S_OK);
  EXPECT_EQ(again, drive);
}

// A failing portable listing makes Enumerate return that code and append nothing, while the
// storages of the last good listing stay findable.
TEST(StorageRegistry, PortableDeviceFailureKeepsThePreviousList) {
  ScopedVirtualHandheld handheld("[Drive K]\n");
  ScopedPortableDevices devices({{L"dev1", L"s10001"}});
  Ids();
  devices.failure = ORB_E_NOT_FOUND;
  std::vector<std::wstring> ids;
  EXPECT_EQ(StorageRegistry::Instance().Enumerate(&ids), ORB_E_NOT_FOUND);
  EXPECT_TRUE(ids.empty());
  IDeviceStorage* storage = nullptr;
  EXPECT_EQ(StorageRegistry::Instance().FindById(L"dev1_s10001", &storage), S_OK);
}

// A null output gives E_POINTER and an empty identifier gives E_INVALIDARG. Identifiers of
// mass-storage volume portable devices give E_NOTIMPL whatever their case, even a short one ending
// at UMB. An unknown identifier gives S_FALSE and leaves the output alone, which the 0x1 sentinel
// detects.
TEST(StorageRegistry, FindByIdArguments) {
  ScopedVirtualHandheld handheld("[Drive K]\n");
  ScopedPortableDevices devices;
  Ids();
  StorageRegistry& registry = StorageRegistry::Instance();
  IDeviceStorage* storage = reinterpret_cast<IDeviceStorage*>(0x1);
  EXPECT_EQ(registry.FindById(L"K", nullptr), E_POINTER);
  EXPECT_EQ(registry.FindById(L"", &storage), E_INVALIDARG);
  EXPECT_EQ(registry.FindById(L"\\\\?\\wpdbusenumroot#umb#2&37c186b&0&storage#volume_s1", &storage), E_NOTIMPL);
  EXPECT_EQ(registry.FindById(L"\\\\?\\WPDBUSENUMROOT#UMB_s1", &storage), E_NOTIMPL);
  EXPECT_EQ(registry.FindById(L"k", &storage), S_FALSE);  // identifiers compare exactly
  EXPECT_EQ(storage, reinterpret_cast<IDeviceStorage*>(0x1));
  EXPECT_EQ(registry.FindById(L"K", &storage), S_OK);
  EXPECT_EQ(storage->GetStorageId(), L"K");
}

// Only removable drives count, so the fixed F and the absent Q are misses, and the portable
// identifier starting with K is never taken for drive K. A zero letter is E_POINTER. A failing
// portable source makes even a letter lookup return that failure.
TEST(StorageRegistry, FindByDriveLetterFindsOnlyRemovableDrives) {
  ScopedVirtualHandheld handheld("[Drive K]\n[Drive F]\nType = fixed\n");
  // A portable device whose identifier begins with the letter is no drive.
  ScopedPortableDevices devices({{L"K-device", L"s1"}});
  StorageRegistry& registry = StorageRegistry::Instance();
  IDeviceStorage* storage = nullptr;
  ASSERT_EQ(registry.FindByDriveLetter(L'K', &storage), S_OK);
  EXPECT_EQ(storage->GetStorageId(), L"K");
  storage = nullptr;
  EXPECT_EQ(registry.FindByDriveLetter(L'F', &storage), S_FALSE);
  EXPECT_EQ(registry.FindByDriveLetter(L'Q', &storage), S_FALSE);
  EXPECT_EQ(storage, nullptr);
  EXPECT_EQ(registry.FindByDriveLetter(L'K', nullptr), E_POINTER);
  EXPECT_EQ(registry.FindByDriveLetter(0, &storage), E_POINTER);
  devices.failure = E_ACCESSDENIED;
  EXPECT_EQ(registry.FindByDriveLetter(L'K', &storage), E_ACCESSDENIED);
}

// Runs the registry's own source over the virtual store: the volume device is left out, and the
// phone's non-storage object f1 is skipped, leaving its two storages in object order before K.
TEST(StorageRegistry, PortableDevicesThroughTheDeviceSeam) {
  ScopedVirtualHandheld handheld("[Drive K]\n");
  ScopedVirtualPortableDevices devices;
  devices.Add(kVolume, L"Volume", {L"s1"});
  // Its functional objects in order; one that is not a storage is skipped.
  devices.Add(kPhone, L"SD-PHONE", {L"s10001", L"f1", L"s20002"});
  EXPECT_EQ(Ids(), (std::vector<std::wstring>{kPhoneFirst, kPhoneSecond, L"K"}));
  EXPECT_EQ(devices.store.counters().opens, 1);  // the volume's device is not even opened

  IDeviceStorage* storage = nullptr;
  // The volume's storage identifier is refused like the string forms above. The phone's second
  // storage works, and its root exists because Add gave it a host directory.
  EXPECT_EQ(StorageRegistry::Instance().FindById(std::wstring(kVolume) + L"_s1", &storage), E_NOTIMPL);
  ASSERT_EQ(StorageRegistry::Instance().FindById(kPhoneSecond, &storage), S_OK);
  bool exists = false;
  EXPECT_EQ(storage->DirectoryExists(L"\\", &exists), S_OK);
  EXPECT_TRUE(exists);
}

// Twenty enumerations must leave the owned count unchanged and return the same object, and
// CreateDirectory through the old pointer shows it still works on the virtual store.
TEST(StorageRegistry, PortableStoragesAreReusedAcrossEnumerations) {
  ScopedVirtualHandheld handheld("[Drive K]\n");
  ScopedVirtualPortableDevices devices;
  devices.Add(kPhone, L"SD-PHONE", {L"s10001"});
  StorageRegistry& registry = StorageRegistry::Instance();
  Ids();
  IDeviceStorage* before = nullptr;
  ASSERT_EQ(registry.FindById(kPhoneFirst, &before), S_OK);
  const std::size_t owned = registry.OwnedStorageCount();
  // A Retry loop makes no new objects, and the storage handed out before
  // is the one listed and still answers.
  for (int round = 0; round < 20; ++round) Ids();
  EXPECT_EQ(registry.OwnedStorageCount(), owned);
  IDeviceStorage* after = nullptr;
  ASSERT_EQ(registry.FindById(kPhoneFirst, &after), S_OK);
  EXPECT_EQ(after, before);
  EXPECT_EQ(before->CreateDirectory(L"\\VIDEO"), S_OK);
}

// Each case fails one step of the store's walk. That code becomes Enumerate's result, nothing is
// appended, and the phone storage from the earlier listing stays findable, with no objects made or
// freed. Every case builds its own handheld and store, so no failure carries over.
TEST(StorageRegistry, AFailingPortableDeviceFailsTheWholeListAndKeepsThePreviousOne) {
  struct Case {
    const char* name;
    Operation operation;
    HRESULT code;
  };
  const Case cases[] = {
      {"listing the devices", Operation::kListDevices, E_ACCESSDENIED},
      {"opening a device", Operation::kOpen, E_FAIL},
      {"listing its objects", Operation::kEnumChildren, E_FAIL},
      {"stepping through them", Operation::kNext, E_FAIL},
      {"reading a category", Operation::kReadFunctionalCategory, E_ACCESSDENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedVirtualHandheld handheld("[Drive K]\n");
    ScopedVirtualPortableDevices devices;
    devices.Add(kPhone, L"SD-PHONE", {L"s10001"});
    Ids();
    const std::size_t owned = StorageRegistry::Instance().OwnedStorageCount();
    devices.store.FailOperation(c.operation, c.code);
    std::vector<std::wstring> ids;
    EXPECT_EQ(StorageRegistry::Instance().Enumerate(&ids), c.code);
    EXPECT_TRUE(ids.empty());
    IDeviceStorage* storage = nullptr;
    EXPECT_EQ(StorageRegistry::Instance().FindById(kPhoneFirst, &storage), S_OK);
    EXPECT_EQ(StorageRegistry::Instance().OwnedStorageCount(), owned);
  }
  ScopedVirtualHandheld handheld("[Drive K]\n");
  ScopedVirtualPortableDevices devices;
  devices.Add(kPhone, L"SD-PHONE", {L"s10001"});
  // A device held by another program says so.
  devices.store.SetBusy(kPhone, true);
  std::vector<std::wstring> ids;
  // A busy device fails the whole listing with ORB_E_DEVICE_IN_USE.
  EXPECT_EQ(StorageRegistry::Instance().Enumerate(&ids), ORB_E_DEVICE_IN_USE);
  // Objects without a functional category are no storages, not failures.
  devices.store.SetBusy(kPhone, false);
  devices.store.FailOperation(Operation::kReadFunctionalCategory, ORB_E_NOT_FOUND);
  // With its only object not counted as a storage, the phone adds nothing and the listing succeeds
  // with just K.
  EXPECT_EQ(Ids(), (std::vector<std::wstring>{L"K"}));
}

// The first listing makes dev1's storage, so made is 1; with makeSucceeds at 2, dev2's storage
// raises made to 2 and dev3's hits the limit and fails. The new dev2 object is destroyed, dev1's
// is kept, and once makeFailure is cleared all three are listed, with dev1 reused and two objects
// added.
TEST(StorageRegistry, AStorageThatCannotBeMadeDestroysOnlyTheNewOnes) {
  ScopedVirtualHandheld handheld("[Drive K]\n");
  ScopedPortableDevices devices({{L"dev1", L"s10001"}});
  StorageRegistry& registry = StorageRegistry::Instance();
  Ids();
  IDeviceStorage* kept = nullptr;
  ASSERT_EQ(registry.FindById(L"dev1_s10001", &kept), S_OK);
  const std::size_t owned = registry.OwnedStorageCount();
  devices.storages = {{L"dev1", L"s10001"}, {L"dev2", L"s1"}, {L"dev3", L"s1"}};
  devices.makeFailure = E_OUTOFMEMORY;
  devices.makeSucceeds = 2;  // dev2's storage is made, dev3's is not
  std::vector<std::wstring> ids;
  EXPECT_EQ(registry.Enumerate(&ids), E_OUTOFMEMORY);
  EXPECT_EQ(registry.OwnedStorageCount(), owned);
  IDeviceStorage* storage = nullptr;
  EXPECT_EQ(registry.FindById(L"dev2_s1", &storage), S_FALSE);
  ASSERT_EQ(registry.FindById(L"dev1_s10001", &storage), S_OK);
  EXPECT_EQ(storage, kept);
  devices.makeFailure = S_OK;
  EXPECT_EQ(Ids(), (std::vector<std::wstring>{L"dev1_s10001", L"dev2_s1", L"dev3_s1", L"K"}));
  EXPECT_EQ(registry.OwnedStorageCount(), owned + 2);
}

// The registry starts with a non-null source. A ScopedPortableDevices installs itself for its
// lifetime and puts back exactly the earlier pointer when destroyed.
TEST(StorageRegistry, AFakeSourceGivesTheSystemsBackAfterwards) {
  IPortableDeviceSource* const before = StorageRegistry::Instance().GetPortableDeviceSource();
  EXPECT_NE(before, nullptr);  // the system's portable devices by default
  {
    ScopedPortableDevices devices;
    EXPECT_EQ(StorageRegistry::Instance().GetPortableDeviceSource(), &devices);
  }
  EXPECT_EQ(StorageRegistry::Instance().GetPortableDeviceSource(), before);
}

}  // namespace
