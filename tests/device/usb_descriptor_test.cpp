// The USB identity wrappers: what a caller sees for found, not found and
// unreadable devices; and which node above a disk is its USB device.
#include "device/usb_descriptor.h"

#include <gtest/gtest.h>

#include <vector>

#include "device/usb_device_chain.h"

#include "support/virtual_handheld_fixture.h"

namespace {

TEST(CUsbDescriptor, FoundNotFoundAndUnreadable) {
  orb::test::ScopedVirtualHandheld handheld(
      "[Drive K]\nUsbVendor = 7A11\nUsbProduct = 0380\nUsbSerial = KVX-42\n"
      "[Drive L]\nUsb = noserial\n"
      "[Drive M]\nUsb = unreadable\n");
  CUsbDescriptor usb;
  std::uint16_t vendor = 1;
  std::uint16_t product = 1;
  std::wstring serial = L"old";
  ASSERT_TRUE(usb.GetUsbIdentity(L'K', &vendor, &product, &serial));
  EXPECT_EQ(vendor, 0x7A11);
  EXPECT_EQ(product, 0x0380);
  EXPECT_EQ(serial, L"KVX-42");

  // Not found: true, and GetUsbIdentity writes nothing...
  vendor = product = 1;
  serial = L"old";
  EXPECT_TRUE(usb.GetUsbIdentity(L'L', &vendor, &product, &serial));
  EXPECT_EQ(vendor, 1);
  EXPECT_EQ(serial, L"old");
  // ...while the wrappers start from empty answers.
  EXPECT_TRUE(usb.GetUsbSerialNumber(L'L', &serial));
  EXPECT_EQ(serial, L"");
  EXPECT_TRUE(usb.GetUsbIds(L'L', &vendor, &product));
  EXPECT_EQ(vendor, 0);
  EXPECT_EQ(product, 0);

  EXPECT_FALSE(usb.GetUsbIdentity(L'M', &vendor, &product, &serial));
  EXPECT_FALSE(usb.GetUsbSerialNumber(L'N', &serial));
  EXPECT_FALSE(usb.GetUsbIds(L'#', &vendor, &product));
  EXPECT_TRUE(usb.GetUsbIds(L'k', &vendor, &product));
  EXPECT_EQ(product, 0x0380);
}

// The walk up from a disk, with the nodes a Windows device tree shows. The
// USB device is the node on the hub's port; a composite device puts its
// mass-storage interface between it and the disk, so the disk's
// grandparent is not always the hub.
TEST(UsbDeviceChain, TheUsbDeviceIsTheNodeBelowTheNearestHub) {
  using orb::device::DeviceNode;
  const DeviceNode disk{L"USBSTOR\\DISK&VEN_VORA&PROD_\"KVX\"_FK\\KVX42&0", false};
  const DeviceNode plainDevice{L"USB\\VID_7A11&PID_0380\\KVX42", false};
  const DeviceNode storageInterface{L"USB\\VID_7A11&PID_0380&MI_00\\7&1B2C3D4E&0&0000", false};
  const DeviceNode compositeDevice{L"USB\\VID_7A11&PID_0380\\KVX42", false};
  const DeviceNode rootHub{L"USB\\ROOT_HUB30\\4&2B7C8A9&0&0", true};
  const DeviceNode externalHub{L"USB\\VID_05E3&PID_0610\\5&3A4B5C6&0&2", true};
  const DeviceNode controller{L"PCI\\VEN_8086&DEV_A36D&SUBSYS_00000000&REV_10\\3&11583659&0&A0", false};
  const DeviceNode cardReader{L"SD\\VID_03&OID_5344&PID_SL32G&REV_8.0\\5&2F0A3B&0&0", false};
  const DeviceNode sdHost{L"PCI\\VEN_1217&DEV_8621\\4&1C3D2E&0&00E0", false};
  struct Case {
    const char* name;
    std::vector<DeviceNode> chain;
    bool found;
    std::size_t device, hub;
  } cases[] = {
      {"plain device: the disk's parent", {disk, plainDevice, rootHub, controller}, true, 1, 2},
      {"composite device: above its mass-storage interface",
       {disk, storageInterface, compositeDevice, rootHub, controller}, true, 2, 3},
      {"behind an external hub: the nearest hub", {disk, plainDevice, externalHub, rootHub}, true, 1, 2},
      {"no hub above the disk", {cardReader, sdHost}, false, 0, 0},
      {"the chain ends at the device", {disk, plainDevice}, false, 0, 0},
      {"a hub right above the disk is no port of a device", {disk, rootHub}, false, 0, 0},
      {"empty chain", {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t device = 99;
    std::size_t hub = 99;
    ASSERT_EQ(orb::device::FindUsbDeviceAndHub(c.chain, &device, &hub), c.found);
    if (!c.found) continue;
    EXPECT_EQ(device, c.device);
    EXPECT_EQ(hub, c.hub);
  }
}

}  // namespace
