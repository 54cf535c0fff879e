// exec_scsi_interface.cpp - what every SCSI back end shares.
#include "device/exec_scsi_interface.h"

#include "platform/drive_table.h"

namespace orb::device {

// The fixed format (0x70/0x71) takes key, asc and ascq from bytes 2, 12 and 13. The descriptor
// format (0x72/0x73) takes the low nibble of byte 1 and bytes 2 and 3. Bytes past length read as
// 0, and other codes leave all fields 0. Example: 72 05 24 00 gives key 5, asc 0x24, ascq 0.
SenseFields ReadSenseFields(const std::uint8_t* sense, std::size_t length) {
  SenseFields fields;
  if (sense == nullptr || length == 0) return fields;
  const auto at = [&](std::size_t i) -> std::uint8_t { return i < length ? sense[i] : 0; };
  switch (sense[0] & 0x7F) {  // bit 7 only says the information field is valid
    case 0x70:
    case 0x71:
      fields.key = at(2);
      fields.asc = at(12);
      fields.ascq = at(13);
      break;
    case 0x72:
    case 0x73:
      fields.key = at(1) & 0x0F;
      fields.asc = at(2);
      fields.ascq = at(3);
      break;
    default:
      break;
  }
  return fields;
}

}  // namespace orb::device

ExecScsiInterface::~ExecScsiInterface() = default;

// Index 0–25 maps to A–Z, and only removable, fixed and CD-ROM drives are accepted. A rejected
// type resets selectedDrive_ to -1, but an out-of-range index leaves it unchanged.
bool ExecScsiInterface::OpenDrive(int driveIndex) {
  if (driveIndex < 0 || driveIndex > 25) return false;
  using orb::platform::DriveType;
  const DriveType type = orb::platform::GetDriveType(static_cast<wchar_t>(L'A' + driveIndex));
  if (type != DriveType::kRemovable && type != DriveType::kFixed && type != DriveType::kCdRom) {
    selectedDrive_ = -1;
    return false;
  }
  selectedDrive_ = driveIndex;
  return true;
}

// Packs key<<16 | asc<<8 | ascq, so key 5, asc 0x24, ascq 0 gives 0x052400. A nonzero status or
// sense key also sets kCommandFailed, even when the other one is zero.
bool ExecScsiInterface::CompleteCommand(const orb::platform::ScsiOutcome& outcome) {
  const std::size_t length =
      outcome.senseLength < sizeof outcome.sense ? outcome.senseLength : sizeof outcome.sense;
  const orb::device::SenseFields sense = orb::device::ReadSenseFields(outcome.sense, length);
  lastError_ = (static_cast<std::uint32_t>(sense.key) << 16) | (static_cast<std::uint32_t>(sense.asc) << 8) |
               sense.ascq;
  if (outcome.status != 0 || sense.key != 0) {
    lastError_ |= kCommandFailed;
    return false;
  }
  return true;
}

bool ExecScsiTransport::OpenDrive(int driveIndex) {
  // The same drive reuses the open device. Otherwise deviceOpen_ is cleared first, so a failed
  // reopen leaves it false.
  if (deviceOpen_ && driveIndex == selectedDrive_) return true;
  deviceOpen_ = false;
  if (!ExecScsiInterface::OpenDrive(driveIndex)) return false;
  if (!OpenDevice(driveIndex)) {
    selectedDrive_ = -1;
    return false;
  }
  deviceOpen_ = true;
  return true;
}

bool ExecScsiTransport::Run(const std::uint8_t* cdb, std::uint32_t cdbLength, orb::platform::ScsiDirection direction,
                            void* data, std::uint32_t dataLength) {
  // Runs before any argument check, so rejected calls pass through it too.
  BeginCommand();
  if (!deviceOpen_ || cdb == nullptr || cdbLength == 0 || cdbLength > kMaxCdbLength) return false;
  if (dataLength != 0 && data == nullptr) return false;
  orb::platform::ScsiOutcome outcome;
  // A failed transfer records only accessRefused_; no sense is parsed and lastError_ is not set
  // here.
  if (!Transfer(cdb, cdbLength, direction, data, dataLength, &outcome)) {
    accessRefused_ = outcome.accessRefused;
    return false;
  }
  return CompleteCommand(outcome);
}

bool ExecScsiTransport::ExecNoData(const std::uint8_t* cdb, std::uint32_t cdbLength) {
  return Run(cdb, cdbLength, orb::platform::ScsiDirection::kNone, nullptr, 0);
}

bool ExecScsiTransport::ExecDataIn(const std::uint8_t* cdb, std::uint32_t cdbLength, void* data,
                                   std::uint32_t dataLength) {
  return Run(cdb, cdbLength, orb::platform::ScsiDirection::kIn, data, dataLength);
}

bool ExecScsiTransport::ExecDataOut(const std::uint8_t* cdb, std::uint32_t cdbLength, const void* data,
                                    std::uint32_t dataLength) {
  // The device only reads an outgoing buffer.
  return Run(cdb, cdbLength, orb::platform::ScsiDirection::kOut, const_cast<void*>(data), dataLength);
}
