// scsi_command.cpp
#include "device/scsi_command.h"

#include "device/exec_scsi.h"

namespace orb::device {

// *accessRefused is cleared first, so it is true only after a command the drive received has
// failed. The drive index is the letter's distance from 'A', so 'C' opens drive 2.
bool ScsiDataIn(wchar_t letter, const std::uint8_t* cdb, std::uint32_t cdbLength, void* data,
                std::uint32_t dataLength, bool* accessRefused) {
  if (accessRefused != nullptr) *accessRefused = false;
  if (!IsUpperDriveLetter(letter)) return false;
  ExecScsi front(ExecScsi::SystemBackEndType());
  ExecScsiInterface* backEnd = front.GetBackEnd();
  if (backEnd == nullptr || !backEnd->OpenDrive(static_cast<int>(letter - L'A'))) return false;
  if (backEnd->ExecDataIn(cdb, cdbLength, data, dataLength)) return true;
  if (accessRefused != nullptr) *accessRefused = backEnd->WasAccessRefused();
  return false;
}

}  // namespace orb::device
