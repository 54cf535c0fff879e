// The virtual handheld's answers, byte for byte.
#include "device/virtual/virtual_handheld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/status.h"
#include "platform/drive_root.h"
#include "platform/file_system.h"

namespace {

using namespace orb::virtual_handheld;
using orb::platform::ScsiDirection;
using orb::platform::ScsiOutcome;

// Puts the keys under a "[Drive K]" section, so each test describes just one drive; a parse
// failure is reported with the parser's error text.
DriveDescription Describe(const std::string& keys) {
  HandheldDescription d;
  std::string error;
  EXPECT_TRUE(ParseHandheldDescription("[Drive K]\n" + keys, &d, &error)) << error;
  return d.drives.at(0);
}

struct Answer {
  ScsiOutcome outcome;
  std::vector<std::uint8_t> data;
};

// Fills the answer buffer with 0xEE first, so any byte still 0xEE after the call shows where the
// answer stopped writing.
Answer Ask(const DriveDescription& drive, std::vector<std::uint8_t> cdb, std::size_t room) {
  Answer a;
  a.data.assign(room, 0xEE);
  AnswerScsi(drive, cdb.data(), cdb.size(), ScsiDirection::kIn, a.data.data(), static_cast<std::uint32_t>(room),
             &a.outcome);
  return a;
}

// SCSI fixed-format sense for CHECK CONDITION: response code 0x70, sense key 5 (illegal request),
// with the additional sense code in byte 12 and its qualifier 0 in byte 13.
void ExpectIllegalRequest(const Answer& a, std::uint8_t asc) {
  EXPECT_EQ(a.outcome.status, 0x02);
  EXPECT_EQ(a.outcome.sense[0], 0x70);
  EXPECT_EQ(a.outcome.sense[2], 0x05);
  EXPECT_EQ(a.outcome.sense[12], asc);
  EXPECT_EQ(a.outcome.sense[13], 0x00);
}

TEST(VirtualHandheld, InquiryAnswer) {
  // INQUIRY with an allocation length of 0x24 = 36 bytes, the standard answer size.
  const Answer a = Ask(Describe("Identity = system\nRevision = 1.23"), {0x12, 0, 0, 0, 0x24, 0}, 36);
  EXPECT_EQ(a.outcome.status, 0);
  // Direct-access device, removable, version 2, response format 2, and additional length 31 = 36 -
  // 5.
  const std::uint8_t header[8] = {0x00, 0x80, 0x02, 0x02, 31, 0, 0, 0};
  EXPECT_EQ(std::memcmp(a.data.data(), header, 8), 0);
  // The 8-byte vendor field, 16-byte product field and 4-byte revision fill bytes 8 to 35; the
  // revision comes from the Revision key.
  EXPECT_EQ(std::string(a.data.begin() + 8, a.data.end()), "VORA    \"KVX\" SS        1.23");

  // The allocation length and the buffer both cut the answer.
  const Answer shortAlloc = Ask(Describe(""), {0x12, 0, 0, 0, 0x10, 0}, 36);
  // An allocation length of 16 stops the answer after byte 15 even though the buffer holds 36.
  EXPECT_EQ(shortAlloc.data[15], 0x20);  // last byte of "VORA    "
  EXPECT_EQ(shortAlloc.data[16], 0xEE);
  const Answer shortBuffer = Ask(Describe(""), {0x12, 0, 0, 0, 0x24, 0}, 5);
  EXPECT_EQ(shortBuffer.data.size(), 5u);

  // The EVPD bit with a page code is refused with 0x24; only the standard answer is given.
  ExpectIllegalRequest(Ask(Describe(""), {0x12, 0x01, 0x80, 0, 0xFF, 0}, 255), 0x24);  // vital product data
  // The Inquiry = fail key makes even a well-formed INQUIRY fail with the same sense.
  ExpectIllegalRequest(Ask(Describe("Inquiry = fail"), {0x12, 0, 0, 0, 0x24, 0}, 36), 0x24);
}

TEST(VirtualHandheld, VendorCommands) {
  const DriveDescription drive = Describe("SystemVersion = 6.60\nProductCode = 12 AB");
  Answer version = Ask(drive, {0xFC, 0, 0x90, 'K', 'V', 'X', 'i', 0, 0, 0, 0, 0}, 1024);
  EXPECT_EQ(version.outcome.status, 0);
  // The version text is followed by zeros, and the zero fill runs to the last byte of the
  // 1024-byte buffer.
  EXPECT_EQ(std::memcmp(version.data.data(), "6.60\0\0\0", 7), 0);
  EXPECT_EQ(version.data[1023], 0);
  // The ProductCode key's two hex bytes are returned as raw bytes, filling the 2-byte buffer
  // exactly.
  Answer code = Ask(drive, {0xFC, 0, 0xA5, 'K', 'V', 'X', 'i', 0, 2, 0, 0, 0}, 2);
  EXPECT_EQ(code.outcome.status, 0);
  EXPECT_EQ(code.data, (std::vector<std::uint8_t>{0x12, 0xAB}));

  // Without the signature, or with an unknown function, the device refuses.
  ExpectIllegalRequest(Ask(drive, {0xFC, 0, 0x90, 'K', 'V', 'X', 'I', 0, 0, 0, 0, 0}, 1024), 0x24);
  ExpectIllegalRequest(Ask(drive, {0xFC, 0, 0x91, 'K', 'V', 'X', 'i', 0, 0, 0, 0, 0}, 1024), 0x24);
  // A command shorter than its 12 bytes is refused.
  ExpectIllegalRequest(Ask(drive, {0xFC, 0, 0x90, 'K', 'V', 'X', 'i'}, 1024), 0x24);
  // A drive that is not a handheld does not know the operation at all.
  ExpectIllegalRequest(Ask(Describe("Identity = other"), {0xFC, 0, 0x90, 'K', 'V', 'X', 'i', 0, 0, 0, 0, 0}, 1024),
                       0x20);
  // An unparseable SystemVersion turns the version request into a refusal, not a garbled answer.
  ExpectIllegalRequest(Ask(Describe("SystemVersion = unreadable"), {0xFC, 0, 0x90, 'K', 'V', 'X', 'i', 0, 0, 0, 0, 0},
                           1024),
                       0x24);
}

TEST(VirtualHandheld, ModeSenseHeader) {
  // MODE SENSE(10) for page 0x20 with an allocation length of 0x006C = 108 in bytes 7 and 8.
  const std::vector<std::uint8_t> modeSense = {0x5A, 0, 0x20, 0, 0, 0, 0, 0, 0x6C, 0};
  Answer card = Ask(Describe("Locked = no"), modeSense, 108);
  EXPECT_EQ(card.outcome.status, 0);
  // Data length 14 (16 bytes in all, less the 2-byte length field), medium type 0x20, no block
  // descriptors; then page 0x20 with a length of 6 and six zero bytes.
  const std::uint8_t want[16] = {0, 14, 0x20, 0x00, 0, 0, 0, 0, 0x20, 6, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(card.data.data(), want, sizeof want), 0);
  EXPECT_EQ(card.data[16], 0xEE);
  Answer locked = Ask(Describe("Locked = yes\nMediumType = 0"), modeSense, 108);
  EXPECT_EQ(locked.data[2], 0x00);
  // The locked medium sets the write-protect bit 0x80 in byte 3; MediumType = 0 clears byte 2.
  EXPECT_EQ(locked.data[3], 0x80);
  // An allocation length of 4 cuts the answer after byte 3.
  Answer cut = Ask(Describe(""), {0x5A, 0, 0x20, 0, 0, 0, 0, 0, 0x04, 0}, 108);
  EXPECT_EQ(cut.data[3], 0x00);
  EXPECT_EQ(cut.data[4], 0xEE);
  // Page 0x08 is not offered: only page 0x20 is answered.
  ExpectIllegalRequest(Ask(Describe(""), {0x5A, 0, 0x08, 0, 0, 0, 0, 0, 0x6C, 0}, 108), 0x24);
  ExpectIllegalRequest(Ask(Describe("ModeSense = fail"), modeSense, 108), 0x24);
  ExpectIllegalRequest(Ask(Describe("Identity = other"), modeSense, 108), 0x24);
  // READ(10) is not a command the virtual drive knows, hence 0x20 rather than 0x24.
  ExpectIllegalRequest(Ask(Describe(""), {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512), 0x20);
}

TEST(VirtualHandheld, DriveTableOnlyWhenItOwnsIt) {
  HandheldDescription d;
  std::string error;
  ASSERT_TRUE(ParseHandheldDescription(
      "[Drive K]\nRoot = /tmp/k\nCapacity = 100\nFree = 40\n[Drive L]\nType = cdrom\n", &d, &error));
  // Both see the same description; only the one constructed with true answers the drive-table
  // questions.
  VirtualHandheld owner(d, true);
  VirtualHandheld guest(d, false);
  std::uint32_t mask = 0;
  ASSERT_TRUE(owner.DriveMask(&mask));
  // Bit n stands for the drive letter 'A' + n, so K and L are bits 10 and 11.
  EXPECT_EQ(mask, (1u << 10) | (1u << 11));
  EXPECT_FALSE(guest.DriveMask(&mask));
  orb::platform::DriveType type{};
  ASSERT_TRUE(owner.DriveTypeOf(L'L', &type));
  EXPECT_EQ(type, orb::platform::DriveType::kCdRom);
  ASSERT_TRUE(owner.DriveTypeOf(L'M', &type));
  // An undescribed letter answers kNoRootDir rather than failing.
  EXPECT_EQ(type, orb::platform::DriveType::kNoRootDir);
  EXPECT_FALSE(guest.DriveTypeOf(L'L', &type));
  // The described space is answered on every platform; otherwise the
  // volume under the drive's root answers.
  orb::platform::SysError spaceError = 1;
  orb::platform::DriveSpace space;
  ASSERT_TRUE(guest.DriveSpaceOf(L'K', &spaceError, &space));
  EXPECT_EQ(spaceError, 0u);
  EXPECT_EQ(space.totalBytes, 100u);
  EXPECT_EQ(space.freeBytesForCaller, 40u);
  // L has no Capacity or Free keys, so even the owner has no space answer for it.
  EXPECT_FALSE(owner.DriveSpaceOf(L'L', &spaceError, &space));
  EXPECT_FALSE(guest.DriveSpaceOf(L'M', &spaceError, &space));
  // SCSI and USB only for described drives.
  EXPECT_TRUE(guest.ScsiOpen(L'K'));
  EXPECT_FALSE(guest.ScsiOpen(L'M'));
  orb::platform::UsbIdentity usb;
  EXPECT_EQ(guest.UsbIdentityOf(L'M', &usb), orb::platform::UsbLookup::kFailed);
  EXPECT_EQ(guest.UsbIdentityOf(L'K', &usb), orb::platform::UsbLookup::kFound);
  EXPECT_EQ(usb.serialNumber, L"KVX-VIRTUAL-1");

  // Where it owns the drive table, the drives' files are on their roots.
  owner.MapDrives();
  std::wstring root;
  EXPECT_EQ(orb::platform::DriveRoot(L'K', &root), orb::win32_error::kSuccess);
  // The root comes back with a trailing path separator added.
  EXPECT_EQ(root, std::wstring(L"/tmp/k") + orb::platform::kPathSeparator);
  EXPECT_EQ(orb::platform::DriveRoot(L'L', &root), orb::win32_error::kNotReady);  // no Root: no medium
  owner.UnmapDrives();
}

}  // namespace
