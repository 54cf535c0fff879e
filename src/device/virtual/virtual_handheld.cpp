// virtual_handheld.cpp
#include "device/virtual/virtual_handheld.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/wide_text.h"
#include "device/handheld_protocol.h"
#include "platform/drive_root.h"

namespace orb::virtual_handheld {

namespace hh = orb::device::handheld;
using orb::platform::DriveSpace;
using orb::platform::DriveType;
using orb::platform::ScsiDirection;
using orb::platform::ScsiOutcome;

namespace {

// Status byte values and fixed-format sense fields from the SCSI standard; every refusal is
// ILLEGAL REQUEST, told apart only by its additional sense code.
constexpr std::uint8_t kGood = 0x00;
constexpr std::uint8_t kCheckCondition = 0x02;
constexpr std::uint8_t kIllegalRequest = 0x05;
constexpr std::uint8_t kInvalidOperationCode = 0x20;
constexpr std::uint8_t kInvalidFieldInCdb = 0x24;
// Operation codes answered directly by AnswerScsi; the vendor operation comes from hh.
constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kInquiryOperation = 0x12;
constexpr std::uint8_t kModeSense10Operation = 0x5A;
constexpr std::uint8_t kAllPages = 0x3F;

// The whole outcome is reset first, so no data, status or sense from an earlier command survives;
// the sense key goes in byte 2, the additional sense code in byte 12, and its qualifier in byte 13
// stays zero.
void Reject(ScsiOutcome* outcome, std::uint8_t asc) {
  *outcome = ScsiOutcome();
  outcome->status = kCheckCondition;
  outcome->sense[0] = 0x70;  // current error, fixed format
  outcome->sense[2] = kIllegalRequest;
  outcome->sense[7] = 10;  // additional sense length
  outcome->sense[12] = asc;
}

// Returns `answer` through the data buffer, cut to the command's
// allocation length and to the buffer.
void Return(const std::vector<std::uint8_t>& answer, std::size_t allocation, ScsiDirection direction, void* data,
            std::uint32_t dataLength, ScsiOutcome* outcome) {
  *outcome = ScsiOutcome();
  outcome->status = kGood;
  // A command that sends data, or has no buffer, still succeeds with status only.
  if (direction != ScsiDirection::kIn || data == nullptr) return;
  // Example: a 16-byte mode answer, allocation 12 and a 255-byte buffer copy 12 bytes; buffer
  // bytes past n are not touched.
  const std::size_t n = std::min({answer.size(), allocation, static_cast<std::size_t>(dataLength)});
  std::memcpy(data, answer.data(), n);
}

// Any identity but kOther counts as a handheld; only handhelds answer MODE SENSE and the vendor
// command.
bool IsHandheld(const DriveDescription& drive) { return drive.identity != Identity::kOther; }

// Vendor, product and revision are copied at their fixed hh lengths, one straight after another,
// so each described string must hold at least that many bytes.
std::vector<std::uint8_t> InquiryData(const DriveDescription& drive) {
  std::vector<std::uint8_t> answer(hh::kInquiryLength, 0);
  answer[0] = 0x00;  // direct-access block device
  answer[1] = 0x80;  // removable medium
  answer[2] = 0x02;  // SCSI-2
  answer[3] = 0x02;  // response data format
  // The additional length counts only the bytes after byte 4, hence the minus 5.
  answer[4] = static_cast<std::uint8_t>(hh::kInquiryLength - 5);
  std::memcpy(&answer[hh::kIdentityOffset], drive.vendor.data(), hh::kVendorLength);
  std::memcpy(&answer[hh::kIdentityOffset + hh::kVendorLength], drive.product.data(), hh::kProductLength);
  std::memcpy(&answer[hh::kIdentityOffset + hh::kVendorLength + hh::kProductLength], drive.revision.data(),
              hh::kRevisionLength);
  return answer;
}

// Mode parameter header (8 bytes, no block descriptor) and page 0x20.
std::vector<std::uint8_t> ModePageData(const DriveDescription& drive) {
  // An 8-byte header followed by an 8-byte page: page code and page length, then six parameter
  // bytes left zero.
  std::vector<std::uint8_t> answer(16, 0);
  // The mode data length leaves out its own two bytes: 16 - 2 = 14.
  answer[1] = static_cast<std::uint8_t>(answer.size() - 2);  // mode data length
  answer[2] = drive.mediumType;
  // Device-specific parameter byte; a locked drive reports write protection here.
  answer[3] = drive.locked ? hh::kWriteProtectBit : 0;
  answer[8] = hh::kModePage;
  answer[9] = 6;  // page length
  return answer;
}

void AnswerVendor(const DriveDescription& drive, const std::uint8_t* cdb, std::size_t cdbLength,
                  ScsiDirection direction, void* data, std::uint32_t dataLength, ScsiOutcome* outcome) {
  // A drive that is not a handheld answers as if the vendor operation code were unknown.
  if (!IsHandheld(drive)) return Reject(outcome, kInvalidOperationCode);
  // At least 12 command bytes are required and hh::kSignature must start at byte 3; byte 2 then
  // selects the function.
  if (cdbLength < 12 || std::memcmp(cdb + 3, hh::kSignature, sizeof hh::kSignature) != 0) {
    return Reject(outcome, kInvalidFieldInCdb);
  }
  if (cdb[2] == hh::kSystemVersionFunction) {
    if (!drive.systemVersionReadable) return Reject(outcome, kInvalidFieldInCdb);
    // The answer has a fixed length; the described version fills its front and the rest stays
    // zero.
    std::vector<std::uint8_t> answer(hh::kSystemVersionLength, 0);
    std::memcpy(answer.data(), drive.systemVersion.data(), drive.systemVersion.size());
    return Return(answer, answer.size(), direction, data, dataLength, outcome);
  }
  if (cdb[2] == hh::kProductCodeFunction) {
    if (!drive.productCodeReadable) return Reject(outcome, kInvalidFieldInCdb);
    const std::vector<std::uint8_t> answer = {drive.productCode[0], drive.productCode[1]};
    // Byte 8 is the allocation length, and 0 means the full answer: 0 returns both bytes, 1
    // returns only the first.
    return Return(answer, cdb[8] == 0 ? answer.size() : cdb[8], direction, data, dataLength, outcome);
  }
  // An unknown function byte is refused the same way as a bad signature.
  Reject(outcome, kInvalidFieldInCdb);
}

}  // namespace

void AnswerScsi(const DriveDescription& drive, const std::uint8_t* cdb, std::size_t cdbLength,
                ScsiDirection direction, void* data, std::uint32_t dataLength, ScsiOutcome* outcome) {
  // Checked before cdb[0] is read.
  if (cdb == nullptr || cdbLength == 0) return Reject(outcome, kInvalidOperationCode);
  switch (cdb[0]) {
    // Always ready: default outcome, no data.
    case kTestUnitReady:
      *outcome = ScsiOutcome();
      return;
    case kInquiryOperation:
      // A request for a vital product data page (bit 0 of byte 1), a short command, or a drive
      // described as failing INQUIRY is refused; byte 4 is the allocation length.
      if (cdbLength < 6 || drive.inquiryFails || (cdb[1] & 0x01) != 0) return Reject(outcome, kInvalidFieldInCdb);
      return Return(InquiryData(drive), cdb[4], direction, data, dataLength, outcome);
    case kModeSense10Operation: {
      // The top two bits of byte 2 select current, changeable, default or saved values; they are
      // masked off, so every kind gets the same page.
      const std::uint8_t page = cdb[2] & 0x3F;
      // Page hh::kModePage and the all-pages code return the same single page.
      if (cdbLength < 10 || !IsHandheld(drive) || drive.modeSenseFails || (page != hh::kModePage && page != kAllPages)) {
        return Reject(outcome, kInvalidFieldInCdb);
      }
      // Two-byte big-endian allocation in bytes 7 and 8: 0x00, 0x0C gives 12, which cuts the
      // 16-byte answer to 12.
      const std::size_t allocation = static_cast<std::size_t>(cdb[7]) << 8 | cdb[8];
      return Return(ModePageData(drive), allocation, direction, data, dataLength, outcome);
    }
    case hh::kVendorOperation:
      return AnswerVendor(drive, cdb, cdbLength, direction, data, dataLength, outcome);
    default:
      return Reject(outcome, kInvalidOperationCode);
  }
}

VirtualHandheld::VirtualHandheld(HandheldDescription description, bool ownsDriveTable)
    : description_(std::move(description)), ownsDriveTable_(ownsDriveTable) {}

// One bit per letter, counted from A: drives C and E give bits 2 and 4, a mask of 0x14. Returning
// false leaves the system's own drive table in force.
bool VirtualHandheld::DriveMask(std::uint32_t* mask) {
  if (!ownsDriveTable_) return false;
  std::uint32_t bits = 0;
  for (const DriveDescription& drive : description_.drives) bits |= 1u << (drive.letter - L'A');
  *mask = bits;
  return true;
}

// A letter missing from the description is answered as having no root directory instead of being
// passed to the system.
bool VirtualHandheld::DriveTypeOf(wchar_t letter, DriveType* type) {
  if (!ownsDriveTable_) return false;
  const DriveDescription* drive = description_.Find(letter);
  *type = drive != nullptr ? drive->type : DriveType::kNoRootDir;
  return true;
}

// Consulted whether or not the drive table is owned. kGiven fills both sizes, kUnreadable reports
// not-ready and leaves space untouched, and kHost or an undescribed letter returns false.
bool VirtualHandheld::DriveSpaceOf(wchar_t letter, orb::platform::SysError* error, DriveSpace* space) {
  const DriveDescription* drive = description_.Find(letter);
  if (drive == nullptr) return false;
  switch (drive->space) {
    case SpaceSource::kGiven:
      space->totalBytes = drive->capacity;
      space->freeBytesForCaller = drive->freeBytes;
      *error = win32_error::kSuccess;
      return true;
    case SpaceSource::kUnreadable:
      *error = win32_error::kNotReady;
      return true;
    case SpaceSource::kHost:
      break;
  }
  return false;  // the volume under the drive's root answers
}

void VirtualHandheld::MapDrives() const {
  if (!ownsDriveTable_) return;
  // Roots are held as UTF-8 in the description and converted to wide text for the platform call.
  for (const DriveDescription& drive : description_.drives) {
    orb::platform::MapDrive(drive.letter, Utf8ToWide(drive.root));
  }
}

void VirtualHandheld::UnmapDrives() const {
  if (!ownsDriveTable_) return;
  for (const DriveDescription& drive : description_.drives) orb::platform::UnmapDrive(drive.letter);
}

// Any described letter opens, whatever ownsDriveTable_ says.
bool VirtualHandheld::ScsiOpen(wchar_t letter) { return description_.Find(letter) != nullptr; }

bool VirtualHandheld::ScsiCommand(wchar_t letter, const std::uint8_t* cdb, std::size_t cdbLength,
                                  ScsiDirection direction, void* data, std::uint32_t dataLength,
                                  ScsiOutcome* outcome) {
  const DriveDescription* drive = description_.Find(letter);
  // False only for an undescribed letter; a refused command still returns true, with its failure
  // carried in the outcome's status and sense.
  if (drive == nullptr) return false;
  AnswerScsi(*drive, cdb, cdbLength, direction, data, dataLength, outcome);
  return true;
}

orb::platform::UsbLookup VirtualHandheld::UsbIdentityOf(wchar_t letter, orb::platform::UsbIdentity* identity) {
  using orb::platform::UsbLookup;
  const DriveDescription* drive = description_.Find(letter);
  // kNoSerial gives kNotFound and leaves identity untouched; kUnreadable and an undescribed letter
  // give kFailed.
  if (drive == nullptr || drive->usb == UsbPresence::kUnreadable) return UsbLookup::kFailed;
  if (drive->usb == UsbPresence::kNoSerial) return UsbLookup::kNotFound;
  identity->vendorId = drive->usbVendor;
  identity->productId = drive->usbProduct;
  identity->serialNumber = Utf8ToWide(drive->usbSerial);
  return UsbLookup::kFound;
}

}  // namespace orb::virtual_handheld
