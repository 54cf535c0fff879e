// The description file: what it accepts, and that every mistake is named
// with its line.
#include "device/virtual/handheld_description.h"

#include <gtest/gtest.h>

#include "device/virtual/load.h"
#include "support/temp_dir.h"

namespace {

using namespace orb::virtual_handheld;

TEST(HandheldDescription, FullDriveAndDefaults) {
  // This input mixes CRLF and LF line ends and uses both ; and # comments. It writes one key in
  // lower case and one value in capitals, and its last header is lower case with a colon. All of
  // it is accepted.
  const char* text =
      "\xEF\xBB\xBF; a handheld with its card and its system storage\r\n"
      "[Drive F]\r\n"
      "Root = /tmp/kvx/card\r\n"
      "# comment\r\n"
      "identity=CARD\r\n"
      "SystemVersion = 6.61\n"
      "ProductCode = 01 0a\n"
      "MediumType = 0x21\n"
      "Locked = yes\n"
      "UsbVendor = 0x7a11\n"
      "UsbProduct = 381\n"
      "UsbSerial = \"  KVX 1  \"\n"
      "Capacity = 2G\n"
      "Free = 1536M\n"
      "\n"
      "[drive g:]\n"
      "Identity = other\n"
      "Vendor = SANDISK\n"
      "Product = Cruzer Blade\n";
  HandheldDescription d;
  std::string error;
  // The error text is printed only when parsing fails.
  ASSERT_TRUE(ParseHandheldDescription(text, &d, &error)) << error;
  ASSERT_EQ(d.drives.size(), 2u);
  const DriveDescription& f = d.drives[0];
  EXPECT_EQ(f.letter, L'F');
  EXPECT_EQ(f.root, "/tmp/kvx/card");
  EXPECT_EQ(f.identity, Identity::kCard);
  // Vendor, product and revision are not given for F, so the card identity fills them in: vendor
  // padded with spaces to 8 characters, product to 16, revision 1.00.
  EXPECT_EQ(f.vendor, "VORA    ");
  EXPECT_EQ(f.product, "\"KVX\" FK        ");
  EXPECT_EQ(f.revision, "1.00");
  EXPECT_EQ(f.systemVersion, "6.61");
  EXPECT_EQ(f.productCode[0], 0x01);
  EXPECT_EQ(f.productCode[1], 0x0A);
  EXPECT_EQ(f.mediumType, 0x21);
  EXPECT_TRUE(f.locked);
  EXPECT_EQ(f.usbVendor, 0x7A11);
  // UsbProduct = 381 is read as hexadecimal and yields 0x0381.
  EXPECT_EQ(f.usbProduct, 0x0381);
  // The quotes are stripped and the spaces inside them kept.
  EXPECT_EQ(f.usbSerial, "  KVX 1  ");
  EXPECT_EQ(f.space, SpaceSource::kGiven);
  // Size suffixes are binary: 2G is 2 << 30, that is 2147483648 bytes, and 1536M is 1536 << 20.
  EXPECT_EQ(f.capacity, 2ull << 30);
  EXPECT_EQ(f.freeBytes, 1536ull << 20);
  const DriveDescription& g = d.drives[1];
  EXPECT_EQ(g.letter, L'G');
  // Given values are padded the same way: SANDISK to 8 characters, and Cruzer Blade, 12
  // characters, to 16.
  EXPECT_EQ(g.vendor, "SANDISK ");
  EXPECT_EQ(g.product, "Cruzer Blade    ");
  // Defaults for a drive without those keys: removable, space taken from the host, USB attached.
  EXPECT_EQ(g.type, orb::platform::DriveType::kRemovable);
  EXPECT_EQ(g.space, SpaceSource::kHost);
  EXPECT_EQ(g.usb, UsbPresence::kAttached);
  // Find gives the address of the stored drive, or nullptr for a letter with no section.
  EXPECT_EQ(d.Find(L'G'), &g);
  EXPECT_EQ(d.Find(L'H'), nullptr);

  // Portable devices: each storage belongs to the device before it.
  ASSERT_TRUE(ParseHandheldDescription("[PortableDevice 1]\n"
                                       "Model = ZELK-2000\n"
                                       "Busy = yes\n"
                                       "[PortableStorage s10001]\n"
                                       "Root = system\n"
                                       "Name = Internal Storage\n"
                                       "AccessCapability = 1\n"
                                       "Capacity = 8G\n"
                                       "Free = 2G\n"
                                       "[PortableStorage f1]\n"
                                       "Function = other\n"
                                       "[Drive K]\n"
                                       "[PortableDevice usb2]\n"
                                       "DeviceId = \\\\?\\wpdbusenumroot#umb#2&37c186b&0&storage#volume\n"
                                       "NoAccess = on\n"
                                       "[PortableStorage s20001]\n"
                                       "Root = /abs/card\n",
                                       &d, &error))
      << error;
  // Parsing into the same d replaces its content: the two drives from the first parse are gone and
  // only K remains.
  ASSERT_EQ(d.portableDevices.size(), 2u);
  ASSERT_EQ(d.drives.size(), 1u);
  const PortableDeviceDescription& one = d.portableDevices[0];
  EXPECT_EQ(one.deviceId, L"\\\\?\\usb#vid_7a11&pid_0382#kvx-virtual-1#{6ac27878-a6fa-4155-ba85-f98f491d4f33}");
  // With no DeviceId key, a device's id is the one DefaultPortableDeviceId builds from its section
  // name.
  EXPECT_EQ(one.deviceId, DefaultPortableDeviceId("1"));
  EXPECT_EQ(one.model, L"ZELK-2000");
  EXPECT_TRUE(one.busy);
  EXPECT_FALSE(one.noAccess);
  // f1 belongs to device 1 because it follows that device's header. Function = other gives it
  // category kOther and no root.
  ASSERT_EQ(one.storages.size(), 2u);
  EXPECT_EQ(one.storages[0].objectId, L"s10001");
  EXPECT_EQ(one.storages[0].category, orb::device::MtpFunctionalCategory::kStorage);
  EXPECT_EQ(one.storages[0].root, "system");
  EXPECT_EQ(one.storages[0].name, L"Internal Storage");
  EXPECT_EQ(one.storages[0].accessCapability, 1u);
  EXPECT_TRUE(one.storages[0].spaceGiven);
  EXPECT_EQ(one.storages[0].capacity, 8ull << 30);
  EXPECT_EQ(one.storages[0].freeBytes, 2ull << 30);
  EXPECT_EQ(one.storages[1].objectId, L"f1");
  EXPECT_EQ(one.storages[1].category, orb::device::MtpFunctionalCategory::kOther);
  EXPECT_EQ(one.storages[1].root, "");
  const PortableDeviceDescription& two = d.portableDevices[1];
  EXPECT_EQ(two.deviceId, L"\\\\?\\wpdbusenumroot#umb#2&37c186b&0&storage#volume");
  // Device two has no Model key, so ZELK-1000 is the default model; busy likewise defaults to
  // false.
  EXPECT_EQ(two.model, L"ZELK-1000");
  EXPECT_FALSE(two.busy);
  EXPECT_TRUE(two.noAccess);
  ASSERT_EQ(two.storages.size(), 1u);
  // Without Capacity and Free, spaceGiven stays false and accessCapability defaults to 0.
  EXPECT_FALSE(two.storages[0].spaceGiven);
  EXPECT_EQ(two.storages[0].accessCapability, 0u);

  // An empty description is a handheld with no drives.
  ASSERT_TRUE(ParseHandheldDescription("", &d, &error));
  EXPECT_TRUE(d.drives.empty());
  EXPECT_TRUE(d.portableDevices.empty());
  ASSERT_TRUE(ParseHandheldDescription("; nothing\n\n", &d, &error));
  EXPECT_TRUE(d.drives.empty());
}

TEST(HandheldDescription, MistakesAreNamedWithTheirLine) {
  // 18446744073709551616 is 2 to the 64th, one past the largest 64-bit count. 17179869184G is 2 to
  // the 34th times 2 to the 30th, the same overflow reached through the suffix. Both are refused
  // like -1. The UsbSerial row has 128 characters against the limit of 126.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"Root = /x\n", "line 1: a key before the first section"},
      {"[Drive K]\nColour = red\n", "line 2: unknown key 'colour'"},
      {"[Drive K]\nRoot = /a\nroot = /b\n", "line 3: key 'root' given twice in this section"},
      {"[Drive K]\n[Drive k]\n", "line 2: drive K described twice"},
      {"[Drive B]\n", "line 1: drive letters run from C to Z"},
      {"[Drive KK]\n", "line 1: unknown section [Drive KK]; expected [Drive X], [PortableDevice NAME] or "
       "[PortableStorage ID]"},
      {"[Device 1]\n", "line 1: unknown section [Device 1]; expected [Drive X], [PortableDevice NAME] or "
       "[PortableStorage ID]"},
      {"[Drive K\n", "line 1: a section header must end with ']'"},
      {"[Drive K]\nno equals sign\n", "line 2: expected 'Key = value'"},
      {"[Drive K]\n = 1\n", "line 2: a key without a name"},
      {"[Drive K]\nIdentity = phone\n", "line 2: identity must be one of: card, system, titlecase, other"},
      {"[Drive K]\nVendor = ACME\n", "line 2: Vendor is only for Identity = other"},
      {"[Drive K]\nProductCode = 010\n", "line 2: ProductCode must be two hexadecimal bytes, such as 01 0A"},
      {"[Drive K]\nProductCode = 01 0G\n", "line 2: ProductCode must be two hexadecimal bytes, such as 01 0A"},
      {"[Drive K]\nMediumType = 0x120\n", "line 2: MediumType must be one hexadecimal byte, such as 0x20"},
      {"[Drive K]\nUsbVendor = 7A110\n", "line 2: UsbVendor must be four hexadecimal digits, such as 7A11"},
      {"[Drive K]\nLocked = maybe\n", "line 2: locked must be one of: no, yes, false, true, 0, 1, off, on"},
      {"[Drive K]\nCapacity = 1G\n", "line 2: give Capacity and Free together"},
      {"[Drive K]\nCapacity = 1G\nFree = 2G\n", "line 3: Free is larger than Capacity"},
      {"[Drive K]\nCapacity = 18446744073709551616\nFree = 0\n", "line 2: Capacity: a number of bytes"},
      {"[Drive K]\nCapacity = 17179869184G\nFree = 0\n", "line 2: Capacity: a number of bytes"},
      {"[Drive K]\nCapacity = -1\nFree = 0\n", "line 2: Capacity: a number of bytes"},
      {"[Drive K]\nCapacity = unreadable\nFree = 0\n", "line 3: Free makes no sense with Capacity = unreadable"},
      {"[Drive K]\nType = network\n", "line 2: type must be one of: removable, fixed, cdrom, remote, ramdisk"},
      {"[Drive K]\nUsbSerial = 0123456789012345678901234567890123456789012345678901234567890123456789"
       "0123456789012345678901234567890123456789012345678901234567\n",
       "line 2: UsbSerial is longer than a USB string holds (126)"},
      // Portable devices and their storages.
      {"[PortableStorage s10001]\nRoot = /x\n", "line 1: [PortableStorage s10001] before any [PortableDevice] section"},
      {"[PortableDevice]\n", "line 1: unknown section [PortableDevice]; expected [Drive X], [PortableDevice NAME] "
       "or [PortableStorage ID]"},
      {"[PortableDevice a b]\n", "line 1: a portable device's name is one word: [PortableDevice 1]"},
      {"[PortableDevice 1]\n[portabledevice 1]\n", "line 2: portable device 1 described twice"},
      {"[PortableDevice 1]\nDeviceId = X\n[PortableDevice 2]\nDeviceId = X\n",
       "line 4: two portable devices with one DeviceId"},
      {"[PortableDevice 1]\nDeviceId =\n", "line 2: DeviceId is empty"},
      {"[PortableDevice 1]\nBusy = sometimes\n", "line 2: busy must be one of: no, yes, false, true, 0, 1, off, on"},
      {"[PortableDevice 1]\nRoot = /x\n", "line 2: unknown key 'root'"},
      {"[PortableDevice 1]\n[PortableStorage s1]\n", "line 2: a storage needs a Root"},
      {"[PortableDevice 1]\n[PortableStorage s1]\nRoot = /a\n[PortableStorage s1]\nRoot = /b\n",
       "line 4: storage s1 described twice on its device"},
      {"[PortableDevice 1]\n[PortableStorage DEVICE]\n", "line 2: DEVICE is the device's own object, not a storage"},
      {"[PortableDevice 1]\n[PortableStorage f1]\nFunction = other\nRoot = /x\n",
       "line 4: Root is only for Function = storage"},
      {"[PortableDevice 1]\n[PortableStorage f1]\nFunction = printer\n",
       "line 3: function must be one of: storage, other"},
      {"[PortableDevice 1]\n[PortableStorage s1]\nRoot = /x\nAccessCapability = 3\n",
       "line 4: AccessCapability must be 0 (read-write), 1 or 2 (read-only)"},
      {"[PortableDevice 1]\n[PortableStorage s1]\nRoot = /x\nFree = 1\n", "line 4: give Capacity and Free together"},
      {"[PortableDevice 1]\n[PortableStorage s1]\nRoot = /x\nCapacity = 1\nFree = 2\n",
       "line 5: Free is larger than Capacity"},
      {"[PortableDevice 1]\n[PortableStorage s1]\nRoot = /x\nBusy = yes\n", "line 4: unknown key 'busy'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HandheldDescription d;
    // One placeholder drive, so the check below can show that a failed parse leaves d as it was.
    d.drives.resize(1);
    std::string error;
    EXPECT_FALSE(ParseHandheldDescription(c.text, &d, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(d.drives.size(), 1u);  // untouched on failure
  }
  HandheldDescription d;
  std::string error;
  // The explicit length keeps the embedded NUL inside the string, where a plain char literal would
  // end at it.
  EXPECT_FALSE(ParseHandheldDescription(std::string("[Drive K]\nRoot = a\0b\n", 22), &d, &error));
  EXPECT_EQ(error, "line 2: NUL byte in the line");
  // One byte past kMaxDescriptionBytes. The message for this size check names no line.
  EXPECT_FALSE(ParseHandheldDescription(std::string(kMaxDescriptionBytes + 1, '\n'), &d, &error));
  EXPECT_EQ(error, "the file is larger than 1 MiB");
}

// Relative roots are joined to the file's folder and normalized, absolute roots stay as written,
// and a missing Root stays empty. This holds for drives and for portable storages.
TEST(HandheldDescription, LoadedFileTakesRelativeRootsFromItsFolder) {
  orb::test::TempDir dir;
  const auto file = dir.Write("handheld.ini",
                              "[Drive K]\nRoot = card\n[Drive L]\nRoot = /abs/system\n[Drive M]\n"
                              "[PortableDevice 1]\n[PortableStorage s10001]\nRoot = portable/system\n");
  HandheldDescription d;
  std::string error;
  ASSERT_TRUE(LoadDescriptionFile(file, &d, &error)) << error;
  ASSERT_EQ(d.drives.size(), 3u);
  EXPECT_EQ(std::filesystem::u8path(d.drives[0].root), (dir.path() / "card").lexically_normal());
  EXPECT_EQ(d.drives[1].root, "/abs/system");
  EXPECT_EQ(d.drives[2].root, "");
  ASSERT_EQ(d.portableDevices.size(), 1u);
  EXPECT_EQ(std::filesystem::u8path(d.portableDevices[0].storages.at(0).root),
            (dir.path() / "portable" / "system").lexically_normal());

  // Read and parse errors both carry the file name; a parse error keeps its line number after it.
  EXPECT_FALSE(LoadDescriptionFile(dir.path() / "missing.ini", &d, &error));
  EXPECT_NE(error.find("missing.ini: cannot be read"), std::string::npos) << error;
  const auto bad = dir.Write("bad.ini", "[Drive K]\nIdentity = watch\n");
  EXPECT_FALSE(LoadDescriptionFile(bad, &d, &error));
  EXPECT_NE(error.find("bad.ini: line 2: identity must be one of"), std::string::npos) << error;
}

}  // namespace
