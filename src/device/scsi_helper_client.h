// scsi_helper_client.h (Linux) - runs orbdl-scsi (scsi_helper_protocol.h)
// for a command the system refused to send for lack of CAP_SYS_RAWIO.
#pragma once

#include <cstdint>
#include <string>

#include "device/scsi_helper_protocol.h"
#include "platform/device_simulation.h"

namespace orb::device {

enum class HelperResult {
  kAnswered,  // *outcome and the data hold the device's answer
  kNoAccess,  // no helper, or the helper may not open the disk or send the command
  kFailed,    // anything else: not the handheld, the command did not reach it
};

// The helper's path: ORBDL_SCSI_HELPER when set, else where the package
// puts it.
std::string ScsiHelperPath();

// Sends the command to the disk through the helper; the data it read go to
// data (dataLength bytes, the command's own length).
HelperResult RunScsiHelper(const std::string& diskNode, const scsi_helper::Command& command, void* data,
                           std::uint32_t dataLength, orb::platform::ScsiOutcome* outcome);

}  // namespace orb::device
