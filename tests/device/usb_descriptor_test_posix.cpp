// The USB identity that sysfs shows: a device with a serial number is
// found, one without is not, an unreadable one fails.
#include "device/usb_descriptor_posix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using orb::device::ReadUsbIdentity;
using orb::platform::UsbLookup;

// Lays out a sysfs-like device folder at sysRoot/devices/devicePath holding idVendor and
// idProduct, plus serial when serial is not null, and returns that folder for ReadUsbIdentity.
fs::path UsbDevice(const fs::path& sysRoot, const std::string& devicePath, const char* vendor, const char* product,
                   const char* serial) {
  const fs::path dir = sysRoot / "devices" / devicePath;
  fs::create_directories(dir);
  std::ofstream(dir / "idVendor") << vendor;
  std::ofstream(dir / "idProduct") << product;
  if (serial != nullptr) std::ofstream(dir / "serial") << serial;
  return dir;
}

TEST(UsbDescriptorPosix, SysfsIdentity) {
  orb::test::TempDir dir;
  const fs::path sys = dir.path() / "sys";
  orb::platform::UsbIdentity identity;
  // Values end in a newline as sysfs files do; "7a11\n" is read as hexadecimal 0x7A11.
  const fs::path kvx = UsbDevice(sys, "pci0000:00/0000:00:14.0/usb1/1-2", "7a11\n", "0380\n", "KVX-1\n");
  ASSERT_EQ(ReadUsbIdentity(kvx.string(), &identity), UsbLookup::kFound);
  EXPECT_EQ(identity.vendorId, 0x7A11);
  EXPECT_EQ(identity.productId, 0x0380);
  EXPECT_EQ(identity.serialNumber, L"KVX-1");
  // An empty path is not found rather than failed.
  EXPECT_EQ(ReadUsbIdentity("", &identity), UsbLookup::kNotFound);
  const fs::path noSerial = UsbDevice(sys, "pci0000:00/usb2/2-1", "0781\n", "5567\n", nullptr);
  // A missing serial file makes the device not found, while a vendor that is not hexadecimal, as
  // in broken, fails the lookup.
  EXPECT_EQ(ReadUsbIdentity(noSerial.string(), &identity), UsbLookup::kNotFound);
  const fs::path broken = UsbDevice(sys, "pci0000:00/usb2/2-2", "zz\n", "5567\n", "S\n");
  EXPECT_EQ(ReadUsbIdentity(broken.string(), &identity), UsbLookup::kFailed);
}

}  // namespace
