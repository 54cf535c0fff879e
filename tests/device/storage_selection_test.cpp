// The selection policies: console drives on a virtual handheld, portable
// devices from fakes and from the virtual handheld's portable devices.
#include "device/storage_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/portable_device_fakes.h"
#include "support/virtual_handheld_fixture.h"

namespace {

using orb::test::PortableStorageSpec;
using orb::test::ScopedPortableDevices;
using orb::test::ScopedVirtualHandheld;
using orb::test::ScopedVirtualPortableDevices;
namespace dev = orb::device;

// Drive descriptions in the handheld description format. In the table below, kCard yields console
// drive K with kind 1. kCardAndSystem also yields K, here marked system, but with kind 3.
// kForeignStick's drive E is chosen in no case.
const char kCard[] = "[Drive K]\nIdentity = card\n";
const char kCardAndSystem[] = "[Drive K]\nIdentity = system\n[Drive L]\nIdentity = card\n";
// This drive does not count as a console drive. Alone it gives ORB_E_NO_DEVICE, and beside kPhone
// the phone's storage is chosen instead, under policy 3 and under policy 2.
const char kSingleDriveModel[] = "[Drive K]\nUsbProduct = 0381\n";
// ORB_E_DEVICE_TOO_OLD from this drive wins even when a lone portable storage would otherwise be
// chosen, as the row beside kPhone shows.
const char kTooOld[] = "[Drive K]\nSystemVersion = 6.49\n";
const char kForeignStick[] = "[Drive E]\nIdentity = other\n";

// Fake storages given as device name and storage id; a chosen one reports both joined by an
// underscore, such as phone_s10001. kPhone and kTablet share storage id s10001 on different
// devices, while kPhoneSecond and kPhoneOtherStorage are further storages of the phone.
const PortableStorageSpec kPhone = {L"phone", L"s10001"};
const PortableStorageSpec kPhoneSecond = {L"phone", L"s20002"};
const PortableStorageSpec kTablet = {L"tablet", L"s10001"};
// The only spec with its third field set. Under policies 1 and 2 such a device is never selected:
// alone it gives ORB_E_NO_DEVICE and beside K it leaves K chosen. Yet beside kPhone it still makes
// the result ORB_E_SEVERAL_DEVICES.
const PortableStorageSpec kZelk = {L"zelk", L"s10001", true};
const PortableStorageSpec kPhoneOtherStorage = {L"phone", L"s30003"};

// One row: the policy, the fake drives and portable storages, and SelectStorage's expected result;
// id, flags and kind are checked only when want is S_OK.
struct Case {
  const char* name;
  int policy;
  const char* drives;
  std::vector<PortableStorageSpec> portable;
  HRESULT want;
  const wchar_t* id;
  std::uint32_t flags;
  std::int32_t kind;
};

TEST(SelectStorage, Policies) {
  // Policy 3 counts console drives and portable storages alike, so more than one, even two
  // storages of one phone, gives ORB_E_SEVERAL_DEVICES. Policies 1 and 2 take a portable device
  // only through its s10001 storage, wherever it is listed. Policy 0 behaves as 2.
  const Case cases[] = {
      // Plain media.
      {"3: nothing at all", 3, "", {}, ORB_E_NO_DEVICE, nullptr, 0, 0},
      {"3: only a foreign stick", 3, kForeignStick, {}, ORB_E_NO_DEVICE, nullptr, 0, 0},
      {"3: a card drive", 3, kCard, {}, S_OK, L"K", 1, 1},
      {"3: card and system storage", 3, kCardAndSystem, {}, S_OK, L"K", 1, 3},
      {"3: console drive and a portable storage", 3, kCard, {kPhone}, ORB_E_SEVERAL_DEVICES, nullptr, 0, 0},
      {"3: two portable storages", 3, "", {kPhone, kTablet}, ORB_E_SEVERAL_DEVICES, nullptr, 0, 0},
      {"3: two storages of one portable device", 3, "", {kPhone, kPhoneSecond}, ORB_E_SEVERAL_DEVICES, nullptr, 0,
       0},
      {"3: one portable storage only", 3, kForeignStick, {kPhone}, S_OK, L"phone_s10001", 0, 0},
      {"3: handheld too old", 3, kTooOld, {}, ORB_E_DEVICE_TOO_OLD, nullptr, 0, 0},
      {"3: too old even beside a portable storage", 3, kTooOld, {kPhone}, ORB_E_DEVICE_TOO_OLD, nullptr, 0, 0},
      {"3: single-drive model alone", 3, kSingleDriveModel, {}, ORB_E_NO_DEVICE, nullptr, 0, 0},
      {"3: single-drive model and a portable storage", 3, kSingleDriveModel, {kPhone}, S_OK, L"phone_s10001", 0, 0},
      // Video and comic.
      {"1: a card drive", 1, kCard, {}, S_OK, L"K", 1, 1},
      {"2: card and system storage", 2, kCardAndSystem, {}, S_OK, L"K", 1, 3},
      {"1: one ZELK device and no console drive", 1, "", {kZelk}, ORB_E_NO_DEVICE, nullptr, 0, 0},
      {"2: a ZELK device does not compete with a console drive", 2, kCard, {kZelk}, S_OK, L"K", 1, 1},
      {"1: a portable device alone", 1, "", {kPhone}, S_OK, L"phone_s10001", 272, 2},
      {"1: its storage for content, whatever is listed first", 1, "", {kPhoneSecond, kPhone}, S_OK,
       L"phone_s10001", 272, 2},
      {"2: a portable device without that storage", 2, "", {kPhoneOtherStorage}, ORB_E_NO_DEVICE, nullptr, 0, 0},
      {"2: a portable device and a console drive", 2, kCard, {kPhone}, ORB_E_SEVERAL_DEVICES, nullptr, 0, 0},
      {"1: two portable devices", 1, kCard, {kPhone, kTablet}, ORB_E_SEVERAL_DEVICES, nullptr, 0, 0},
      {"1: a ZELK device and another device", 1, "", {kZelk, kPhone}, ORB_E_SEVERAL_DEVICES, nullptr, 0, 0},
      {"2: single-drive model alone", 2, kSingleDriveModel, {}, ORB_E_NO_DEVICE, nullptr, 0, 0},
      {"2: single-drive model and a portable device", 2, kSingleDriveModel, {kPhone}, S_OK, L"phone_s10001", 272,
       2},
      {"1: handheld too old", 1, kTooOld, {}, ORB_E_DEVICE_TOO_OLD, nullptr, 0, 0},
      {"0 selects like 2", 0, "", {kPhone}, S_OK, L"phone_s10001", 272, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built inside the loop, so each row gets its own handheld from c.drives, and the previous
    // row's one is destroyed at the end of its iteration.
    ScopedVirtualHandheld handheld(c.drives);
    ScopedPortableDevices devices(c.portable);
    IDeviceStorage* storage = nullptr;
    // Sentinels a successful call must overwrite: rows such as "one portable storage only" expect
    // flags 0 and kind 0, which a call that left the outputs alone would pass if they started at
    // 0.
    std::uint32_t flags = 0xDEAD;
    std::int32_t kind = 0xDEAD;
    ASSERT_EQ(SelectStorage(c.policy, &storage, &flags, &kind), c.want);
    // Failed selections are judged by the HRESULT alone; storage, flags and kind are not compared.
    if (c.want != S_OK) continue;
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->GetStorageId(), c.id);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(kind, c.kind);
  }
}

// The same rules over real portable-device storages: the device's model
// and its storages come from the device itself.
TEST(SelectStorage, PoliciesWithVirtualPortableDevices) {
  // A device path as the platform lists it; the selected storage's id is this path followed by
  // _s10001.
  const wchar_t kPhoneId[] = L"\\\\?\\usb#vid_0bb4&pid_0c02#phone#{6ac27878-a6fa-4155-ba85-f98f491d4f33}";
  struct VirtualCase {
    const char* name;
    int policy;
    const char* drives;
    const wchar_t* model;
    bool secondStorage;  // the device has s20002 before s10001
    HRESULT want;
    std::uint32_t flags;
    std::int32_t kind;
  };
  const VirtualCase cases[] = {
      {"3: console drive and a portable storage", 3, kCard, L"SD-PHONE", false, ORB_E_SEVERAL_DEVICES, 0, 0},
      {"3: only a portable storage", 3, "", L"SD-PHONE", false, S_OK, 0, 0},
      {"3: two storages of one device", 3, "", L"SD-PHONE", true, ORB_E_SEVERAL_DEVICES, 0, 0},
      {"1: a device that is not a ZELK and no drive", 1, "", L"SD-PHONE", true, S_OK, 272, 2},
      {"2: a device that is not a ZELK and no drive", 2, "", L"SD-PHONE", false, S_OK, 272, 2},
      {"1: a ZELK device and no drive", 1, "", L"ZELK-1000", false, ORB_E_NO_DEVICE, 0, 0},
      {"2: a ZELK device and no drive", 2, "", L"ZELK-1000", true, ORB_E_NO_DEVICE, 0, 0},
  };
  for (const VirtualCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedVirtualHandheld handheld(c.drives);
    // Unlike the fakes, these devices report their own model. ZELK-1000 makes policies 1 and 2
    // give ORB_E_NO_DEVICE when no drive is present.
    ScopedVirtualPortableDevices devices;
    if (c.secondStorage) {
      // s20002 comes first. Policy 1 still selects s10001, while policy 3 counts the two storages
      // as several devices.
      devices.Add(kPhoneId, c.model, {L"s20002", L"s10001"});
    } else {
      devices.Add(kPhoneId, c.model, {L"s10001"});
    }
    IDeviceStorage* storage = nullptr;
    std::uint32_t flags = 0xDEAD;
    std::int32_t kind = 0xDEAD;
    ASSERT_EQ(SelectStorage(c.policy, &storage, &flags, &kind), c.want);
    if (c.want != S_OK) continue;
    EXPECT_EQ(storage->GetStorageId(), std::wstring(kPhoneId) + L"_s10001");
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(kind, c.kind);
  }
}

TEST(SelectStorage, ArgumentsAndFailures) {
  ScopedVirtualHandheld handheld(kCard);
  ScopedPortableDevices devices;
  IDeviceStorage* storage = nullptr;
  std::uint32_t flags = 0;
  // The storage and flags outputs are both required, and a missing one gives E_POINTER. Only
  // policies 0 to 3 are accepted, so 4 and -1 give E_INVALIDARG.
  EXPECT_EQ(SelectStorage(3, nullptr, &flags, nullptr), E_POINTER);
  EXPECT_EQ(SelectStorage(3, &storage, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(SelectStorage(4, &storage, &flags, nullptr), E_INVALIDARG);
  EXPECT_EQ(SelectStorage(-1, &storage, &flags, nullptr), E_INVALIDARG);
  // The kind is optional.
  ASSERT_EQ(SelectStorage(3, &storage, &flags, nullptr), S_OK);
  EXPECT_EQ(storage->GetStorageId(), L"K");
  // Portable devices that cannot be listed leave no storage at all.
  devices.failure = E_ACCESSDENIED;
  EXPECT_EQ(SelectStorage(3, &storage, &flags, nullptr), ORB_E_NO_DEVICE);
  // ...unless the reason is one the person can mend: it is passed on.
  for (const HRESULT reason : {ORB_E_DEVICE_IN_USE, ORB_E_DEVICE_NO_ACCESS}) {
    devices.failure = reason;
    EXPECT_EQ(SelectStorage(3, &storage, &flags, nullptr), reason);
    EXPECT_EQ(SelectStorage(1, &storage, &flags, nullptr), reason);
  }
}

TEST(SelectStorage, AHandheldPluggedInBeforeARetryIsFound) {
  ScopedPortableDevices devices;
  IDeviceStorage* storage = nullptr;
  std::uint32_t flags = 0;
  {
    // Scoped to this block, so the empty handheld is gone before the one with drive K is set up.
    // The second call then finds K, so the earlier ORB_E_NO_DEVICE is not remembered between
    // calls.
    ScopedVirtualHandheld none("");
    EXPECT_EQ(SelectStorage(3, &storage, &flags, nullptr), ORB_E_NO_DEVICE);
  }
  ScopedVirtualHandheld plugged(kCard);
  EXPECT_EQ(SelectStorage(3, &storage, &flags, nullptr), S_OK);
}

}  // namespace
