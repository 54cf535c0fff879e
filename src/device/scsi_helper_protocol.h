// scsi_helper_protocol.h - what orbdl and its SCSI helper (orbdl-scsi) say
// to each other.
//
// On Linux the handheld's vendor commands need CAP_SYS_RAWIO. Rather than
// give the program that right, a small helper holds it and sends nothing
// but the handheld's fixed commands, to a disk that first answers INQUIRY
// as the handheld:
//
//   orbdl-scsi DEVICE COMMAND
//     DEVICE   a whole SCSI disk, /dev/sd followed by one to three letters
//     COMMAND  system-version, product-code or mode-sense
//
// On success (exit status 0) it prints three lines: "status XX", "sense"
// and "data", the latter two followed by a blank and their bytes in hex
// (upper case, two digits a byte; nothing when empty). Any other status is
// one of the kExit values below, with a message on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_simulation.h"

namespace orb::device::scsi_helper {

// The helper's exit statuses.
constexpr int kExitAnswered = 0;
constexpr int kExitRefused = 2;      // unknown arguments, another device, not a device node
constexpr int kExitNotHandheld = 3;  // the disk did not answer INQUIRY as the handheld
constexpr int kExitNoAccess = 4;     // opening the disk or sending the command was not permitted
constexpr int kExitFailed = 5;       // the command did not reach the device

// Where the package installs the helper; ORBDL_SCSI_HELPER names another.
constexpr char kInstalledPath[] = "/usr/libexec/orbdl/orbdl-scsi";

// One of the commands the helper sends, with its fixed command block and
// data length.
struct Command {
  const char* name;
  const std::uint8_t* cdb;
  std::uint32_t cdbLength;
  std::uint32_t dataLength;
};

// Null when no command has the name.
const Command* FindCommandByName(std::string_view name);
// The command whose block and data length are exactly these; null for any
// other command.
const Command* FindCommandByBlock(const std::uint8_t* cdb, std::uint32_t cdbLength, std::uint32_t dataLength);

// /dev/sd followed by one to three lower-case letters: a whole SCSI disk.
bool IsDiskNodeName(std::string_view path);

struct Request {
  std::string device;
  const Command* command = nullptr;
};

// The helper's arguments after the program name: exactly a disk node and a
// command name. False for anything else.
bool ParseArguments(const std::vector<std::string_view>& arguments, Request* request);

// Standard INQUIRY data (at least 36 bytes) of one of the handheld's drives.
bool IsHandheldInquiry(const std::uint8_t* inquiry, std::size_t length);

std::string FormatAnswer(const orb::platform::ScsiOutcome& outcome, const std::uint8_t* data,
                         std::size_t dataLength);
// Reads what FormatAnswer wrote: the status and sense into *outcome, the
// data (at most maxData bytes, else false) into *data. False for any other
// text.
bool ParseAnswer(std::string_view text, orb::platform::ScsiOutcome* outcome, std::vector<std::uint8_t>* data,
                 std::size_t maxData);

}  // namespace orb::device::scsi_helper
