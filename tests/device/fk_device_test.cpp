// Handheld recognition and the handheld's own questions, against a virtual
// handheld that answers as the device does.
#include "device/fk_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "device/drive_selection.h"
#include "device/fk_media.h"
#include "device/scsi_command.h"
#include "platform/drive_table.h"
#include "support/virtual_handheld_fixture.h"

namespace {

using orb::test::ScopedVirtualHandheld;

// Maps a drive letter to its bit in a drive mask, with 'A' as bit 0. For example, 'F' gives 1u <<
// 5, which is 32. Only 'A' to 'Z' give a bit that fits the 32-bit mask.
std::uint32_t Bit(wchar_t letter) { return 1u << (letter - L'A'); }

// Each case builds a handheld with only drive K and asks the three questions. A "card" or
// "titlecase" identity is a console and card drive, and "system" is a console and storage drive. A
// failed inquiry makes all three false. A fixed drive still answers true to the card question
// while the console question is false, so the card test does not depend on removability.
TEST(CFKDevice, IdentityDecidesConsoleCardAndSystemStorage) {
  struct Case {
    const char* section;  // the drive's keys
    bool console, card, system;
  } cases[] = {
      {"Identity = card", true, true, false},
      {"Identity = system", true, false, true},
      {"Identity = titlecase", true, true, false},
      // Any "VORA" product that begins with the quoted model name is a
      // console drive, but only the two known ones are card or storage.
      {"Identity = other\nVendor = VORA\nProduct = \"KVX\" ZZ", true, false, false},
      {"Identity = other\nVendor = VORA\nProduct = KVX", false, false, false},
      {"Identity = other\nVendor = Vora\nProduct = \"KVX FK\"", false, false, false},
      {"Identity = other\nVendor = vora\nProduct = KVX", false, false, false},
      {"Identity = other\nVendor = SANDISK\nProduct = Cruzer", false, false, false},
      {"Identity = card\nInquiry = fail", false, false, false},
      {"Identity = card\nType = fixed", false, true, false},  // not removable: never scanned
  };
  // Each case builds its own handheld and device, so no answer can leak from one case into the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    ScopedVirtualHandheld handheld(std::string("[Drive K]\n") + c.section + "\n");
    CFKDevice device;
    EXPECT_EQ(device.IsConsoleDrive(L'K'), c.console);
    EXPECT_EQ(device.IsCardDrive(L'K'), c.card);
    EXPECT_EQ(device.IsSystemStorageDrive(L'K'), c.system);
  }
}

// In standard SCSI INQUIRY data, the vendor (8 bytes), product (16 bytes) and revision (4 bytes)
// follow an 8-byte header: 8 + 16 + 4 = 28 bytes, each field padded with spaces. The command log
// shows exactly one INQUIRY (opcode 0x12) sent to K. An undescribed drive fails the inquiry, while
// a lower-case letter or '@' is refused as an argument.
TEST(CFKDevice, InquiryIdentityIsTheTwentyEightBytesAfterTheHeader) {
  ScopedVirtualHandheld handheld("[Drive K]\nIdentity = system\nRevision = 2.10\n");
  std::uint8_t identity[28];
  ASSERT_EQ(CFKDevice().ReadInquiryIdentity(L'K', identity, sizeof identity), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(identity), 28), "VORA    \"KVX\" SS        2.10");
  EXPECT_EQ(handheld.commands(), std::vector<std::string>{"K:12"});
  EXPECT_EQ(CFKDevice().ReadInquiryIdentity(L'L', identity, sizeof identity), ORB_E_INQUIRY_FAILED);
  EXPECT_EQ(CFKDevice().ReadInquiryIdentity(L'k', identity, sizeof identity), E_INVALIDARG);
  EXPECT_EQ(CFKDevice().ReadInquiryIdentity(L'@', identity, sizeof identity), E_INVALIDARG);
}

// The removable scan keeps D, F, H and Z. E is fixed and G is a CD-ROM drive. H stays in even
// though its inquiry fails, because only removability counts here.
TEST(CFKDevice, ScansKeepRemovableDrivesAndThenConsoleDrives) {
  ScopedVirtualHandheld handheld(
      "[Drive D]\nIdentity = other\n"
      "[Drive E]\nIdentity = card\nType = fixed\n"
      "[Drive F]\nIdentity = card\n"
      "[Drive G]\nIdentity = system\nType = cdrom\n"
      "[Drive H]\nIdentity = system\nInquiry = fail\n"
      "[Drive Z]\nIdentity = titlecase\n");
  CFKDevice device;
  std::uint32_t mask = 0;
  ASSERT_EQ(device.ScanRemovableDrives(&mask), S_OK);
  EXPECT_EQ(mask, Bit(L'D') | Bit(L'F') | Bit(L'H') | Bit(L'Z'));
  // The console scan overwrites the mask rather than adding to it, so the D and H bits from the
  // first scan are gone. Of the removable drives, only F and Z answer as console drives.
  ASSERT_EQ(device.ScanConsoleDrives(&mask), S_OK);
  EXPECT_EQ(mask, Bit(L'F') | Bit(L'Z'));
  EXPECT_EQ(device.ScanConsoleDrives(nullptr), E_POINTER);
}

// The version comes back as five bytes: the four characters of SystemVersion and a terminating
// zero. The product code comes back as the two bytes listed in ProductCode.
TEST(CFKDevice, VendorCommandsReadVersionAndProductCode) {
  ScopedVirtualHandheld handheld(
      "[Drive K]\nSystemVersion = 6.60\nProductCode = 01 0A\n"
      "[Drive L]\nSystemVersion = unreadable\nProductCode = unreadable\n"
      "[Drive M]\nIdentity = other\n");
  CFKDevice device;
  std::uint8_t version[5];
  std::uint8_t code[2];
  ASSERT_EQ(device.ReadSystemVersion(L'K', version, sizeof version), S_OK);
  EXPECT_EQ(std::memcmp(version, "6.60\0", 5), 0);
  ASSERT_EQ(device.ReadProductCode(L'K', code, sizeof code), S_OK);
  EXPECT_EQ(code[0], 0x01);
  EXPECT_EQ(code[1], 0x0A);
  // Each read sends one vendor command, logged in call order.
  EXPECT_EQ(handheld.commands(), (std::vector<std::string>{"K:FC90", "K:FCA5"}));
  // An unreadable value, a non-console drive (M) and an undescribed drive (N) all give the same
  // "unreadable" code. A bad letter, or a product-code buffer shorter than two bytes, gives
  // E_INVALIDARG.
  EXPECT_EQ(device.ReadSystemVersion(L'L', version, sizeof version), ORB_E_SYSTEM_VERSION_UNREADABLE);
  EXPECT_EQ(device.ReadProductCode(L'L', code, sizeof code), ORB_E_PRODUCT_CODE_UNREADABLE);
  EXPECT_EQ(device.ReadSystemVersion(L'M', version, sizeof version), ORB_E_SYSTEM_VERSION_UNREADABLE);
  EXPECT_EQ(device.ReadProductCode(L'N', code, sizeof code), ORB_E_PRODUCT_CODE_UNREADABLE);
  EXPECT_EQ(device.ReadSystemVersion(L'1', version, sizeof version), E_INVALIDARG);
  EXPECT_EQ(device.ReadProductCode(L'[', code, sizeof code), E_INVALIDARG);
  EXPECT_EQ(device.ReadProductCode(L'K', code, 1), E_INVALIDARG);
}

// Both versions must be exactly four characters in the form digit, '.', digit, digit, and are
// compared as numbers: 6.49 is older than 6.50, and equal is not older. When the handheld's
// version cannot be read, the answer is S_OK and "older" without the required text being checked,
// so "6.5" then passes.
TEST(CFKDevice, SystemVersionComparison) {
  struct Case {
    const char* version;  // the handheld's SystemVersion
    const char* required;
    HRESULT want;
    bool older;
  } cases[] = {
      {"6.49", "6.50", S_OK, true},  // one hundredth below
      {"6.50", "6.50", S_OK, false},
      {"6.60", "6.50", S_OK, false},
      {"5.99", "6.50", S_OK, true},
      {"9.00", "6.50", S_OK, false},
      {"6.60", "6.5", E_INVALIDARG, false},     // three characters
      {"6.60", "6.500", E_INVALIDARG, false},   // five characters
      {"6.60", "6,50", E_INVALIDARG, false},
      {"6.5", "6.50", E_INVALIDARG, false},     // the device's text is checked too
      {"6.60x", "6.50", E_INVALIDARG, false},
      {"", "6.50", E_INVALIDARG, false},
      {"unreadable", "6.50", S_OK, true},        // an unreadable version counts as older
      {"unreadable", "6.5", S_OK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " vs " + c.required);
    ScopedVirtualHandheld handheld(std::string("[Drive K]\nSystemVersion = ") + c.version + "\n");
    // The output starts as the opposite of the expected answer, so a method that never writes it
    // fails the check.
    bool older = !c.older;
    EXPECT_EQ(CFKDevice().IsSystemVersionOlder(L'K', c.required, &older), c.want);
    // On failure the output's value is not part of the contract, so it is checked only on success.
    if (c.want == S_OK) {
      EXPECT_EQ(older, c.older);
    }
  }
}

// A drive that is not a console, or is not described at all, is refused with E_INVALIDARG. A null
// output gives E_POINTER even on the card drive L.
TEST(CFKDevice, SystemVersionOfANonConsoleDriveIsRefused) {
  ScopedVirtualHandheld handheld("[Drive K]\nIdentity = other\n[Drive L]\nIdentity = card\n");
  bool older = false;
  EXPECT_EQ(CFKDevice().IsSystemVersionOlder(L'K', "6.50", &older), E_INVALIDARG);
  EXPECT_EQ(CFKDevice().IsSystemVersionOlder(L'M', "6.50", &older), E_INVALIDARG);
  EXPECT_EQ(CFKDevice().IsSystemVersionOlder(L'L', "6.50", nullptr), E_POINTER);
  // The wrapper passes E_INVALIDARG through and folds every other failure.
  EXPECT_EQ(IsSystemVersionOlder(L'K', "6.50", &older), E_INVALIDARG);
  // A null required version is folded by the wrapper into the "unreadable" code.
  EXPECT_EQ(IsSystemVersionOlder(L'L', nullptr, &older), ORB_E_SYSTEM_VERSION_UNREADABLE);
  // The output is set to true first so that the wrapper must write false. L has no SystemVersion
  // key, and the handheld's default version is not older than 6.50.
  older = true;
  EXPECT_EQ(IsSystemVersionOlder(L'L', "6.50", &older), S_OK);
  EXPECT_FALSE(older);
}

// Where the system has drive letters (Windows, and Wine with the set-up
// tool's letters), the virtual handheld answers only what no drive can
// there: the system's drive table stays in force.
TEST(CFKDevice, AGuestHandheldKeepsTheSystemsDriveTable) {
  // The system's view is captured before the guest is installed, so the comparisons below show
  // that the guest changed nothing.
  const std::uint32_t systemMask = orb::platform::GetLogicalDriveMask();
  const orb::platform::DriveType systemType = orb::platform::GetDriveType(L'C');
  orb::virtual_handheld::HandheldDescription description;
  std::string error;
  ASSERT_TRUE(orb::virtual_handheld::ParseHandheldDescription("[Drive C]\nIdentity = card\n", &description, &error));
  // The guest does not own the drive table, so the system's mask and drive types stay in force.
  orb::virtual_handheld::VirtualHandheld guest(description, /*ownsDriveTable=*/false);
  orb::platform::InstallDeviceSimulation(&guest);
  EXPECT_EQ(orb::platform::GetLogicalDriveMask(), systemMask);
  EXPECT_EQ(orb::platform::GetDriveType(L'C'), systemType);
  // The card answers where the system has a drive that can take commands.
  const bool drive = systemType == orb::platform::DriveType::kRemovable ||
                     systemType == orb::platform::DriveType::kFixed || systemType == orb::platform::DriveType::kCdRom;
  // The card answers on C only where the system's drive there is removable, fixed or CD-ROM.
  EXPECT_EQ(CFKDevice().IsCardDrive(L'C'), drive);
  EXPECT_EQ(CFKDevice().IsCardDrive(L'D'), false);  // not described
  // Removes the simulation before the local guest is destroyed at the end of the scope, so later
  // tests see the system as it was.
  orb::platform::InstallDeviceSimulation(nullptr);
}

// "2G" is 2 << 30 = 2147483648 bytes. An unreadable capacity and an undescribed drive give the
// same code. The medium check passes for 0x20 and gives E_FAIL for 0x00. A missing "Locked" key
// gives S_FALSE rather than an error. A failed mode sense fails both questions with one code, so
// both read the mode page.
TEST(CFKMedia, ModePageAndCapacity) {
  ScopedVirtualHandheld handheld(
      "[Drive K]\nMediumType = 0x20\nLocked = yes\nCapacity = 2G\nFree = 1G\n"
      "[Drive L]\nMediumType = 0x00\nCapacity = unreadable\n"
      "[Drive M]\nModeSense = fail\n");
  CFKMedia media;
  std::uint64_t bytes = 0;
  EXPECT_EQ(media.GetDriveCapacity(L'K', &bytes), S_OK);
  EXPECT_EQ(bytes, 2ull << 30);
  EXPECT_EQ(media.GetDriveCapacity(L'L', &bytes), ORB_E_STORAGE_NOT_ACCESSIBLE);
  EXPECT_EQ(media.GetDriveCapacity(L'N', &bytes), ORB_E_STORAGE_NOT_ACCESSIBLE);
  EXPECT_EQ(media.CheckMediumType(L'K'), S_OK);
  EXPECT_EQ(media.IsMediumLocked(L'K'), S_OK);
  EXPECT_EQ(media.CheckMediumType(L'L'), E_FAIL);
  EXPECT_EQ(media.IsMediumLocked(L'L'), S_FALSE);
  EXPECT_EQ(media.CheckMediumType(L'M'), ORB_E_MODE_SENSE_FAILED);
  EXPECT_EQ(media.IsMediumLocked(L'M'), ORB_E_MODE_SENSE_FAILED);
  EXPECT_EQ(media.IsMediumLocked(L'0'), E_INVALIDARG);
  EXPECT_EQ(media.CheckMediumType(L'z'), E_INVALIDARG);
}

// A handheld that notes the address of every data buffer a command carries.
class BufferRecordingHandheld : public ScopedVirtualHandheld {
 public:
  using ScopedVirtualHandheld::ScopedVirtualHandheld;
  // Records the buffer's address only when the command carries data, then forwards the command
  // unchanged to the virtual handheld.
  bool ScsiCommand(wchar_t letter, const std::uint8_t* cdb, std::size_t cdbLength,
                   orb::platform::ScsiDirection direction, void* data, std::uint32_t dataLength,
                   orb::platform::ScsiOutcome* outcome) override {
    if (dataLength != 0) buffers.push_back(reinterpret_cast<std::uintptr_t>(data));
    return ScopedVirtualHandheld::ScsiCommand(letter, cdb, cdbLength, direction, data, dataLength, outcome);
  }
  // Addresses in the order the commands were sent.
  std::vector<std::uintptr_t> buffers;
};

// Some adapters refuse a data buffer that is not aligned; every question's
// buffer is.
TEST(CFKDevice, CommandDataBuffersAreAligned) {
  BufferRecordingHandheld handheld(
      "[Drive K]\nIdentity = system\nSystemVersion = 6.60\nProductCode = 01 0A\nMediumType = 0x20\n");
  std::uint8_t identity[28];
  std::uint8_t version[5];
  std::uint8_t code[2];
  EXPECT_EQ(CFKDevice().ReadInquiryIdentity(L'K', identity, sizeof identity), S_OK);
  EXPECT_EQ(CFKDevice().ReadSystemVersion(L'K', version, sizeof version), S_OK);
  EXPECT_EQ(CFKDevice().ReadProductCode(L'K', code, sizeof code), S_OK);
  EXPECT_EQ(CFKMedia().CheckMediumType(L'K'), S_OK);
  // Each of the four questions carries exactly one data buffer. The count rules out a question
  // that skipped its buffer or sent more than one.
  ASSERT_EQ(handheld.buffers.size(), 4u);
  for (std::uintptr_t address : handheld.buffers) {
    // On failure the address is printed in hexadecimal.
    EXPECT_EQ(address % orb::device::kScsiBufferAlignment, 0u) << std::hex << address;
  }
}

// The buffer finds its aligned start wherever it lies, as on a 32-bit
// Windows stack that is aligned to 4 bytes only.
TEST(ScsiBuffer, AlignedAndZeroedAtEveryOffset) {
  using Buffer = orb::device::ScsiBuffer<36>;
  // The storage is 16 bytes longer than a Buffer and 16-aligned, so a Buffer placed at any offset
  // from 0 to 15 still fits inside it.
  alignas(16) unsigned char storage[sizeof(Buffer) + 16];
  for (std::size_t offset = 0; offset < 16; ++offset) {
    SCOPED_TRACE(offset);
    // Filling with 0xAB makes it visible whether the constructor zeroes the data.
    std::memset(storage, 0xAB, sizeof storage);
    // Placement new puts the Buffer at a deliberately misaligned address.
    Buffer* buffer = new (storage + offset) Buffer();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->data()) % orb::device::kScsiBufferAlignment, 0u);
    // The aligned data lies wholly inside the Buffer object, so the Buffer must carry its own
    // slack for alignment.
    EXPECT_GE(buffer->data(), storage + offset);
    EXPECT_LE(buffer->data() + Buffer::size(), storage + offset + sizeof(Buffer));
    EXPECT_EQ(buffer->data()[0], 0);
    EXPECT_EQ(buffer->data()[Buffer::size() - 1], 0);
    // An object made with placement new is destroyed by an explicit destructor call, never by
    // delete.
    buffer->~Buffer();
  }
}

}  // namespace
