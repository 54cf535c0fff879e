// exec_scsi_interface.h - one SCSI back end: a selected drive and the
// commands sent to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/device_simulation.h"

namespace orb::device {

// What a command's sense data says. Zero fields when there is none.
struct SenseFields {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
};

// Reads sense data in either format the device may choose, from its
// response code: fixed (0x70, 0x71; the whole byte 2 as the key, so its
// flags are kept, ASC and ASCQ at 12 and 13) or descriptor (0x72, 0x73; the
// key in the low half of byte 1, ASC and ASCQ at 2 and 3). Only the first
// `length` bytes are read; a field beyond them, and sense data of any other
// response code, reads as 0.
SenseFields ReadSenseFields(const std::uint8_t* sense, std::size_t length);

}  // namespace orb::device

class ExecScsiInterface {
 public:
  // The last error before any command completed, and the mark added to it
  // when a command failed.
  static constexpr std::uint32_t kCommandFailed = 0xFF000000u;
  // Longest command block a back end accepts.
  static constexpr std::uint32_t kMaxCdbLength = 16;

  ExecScsiInterface() = default;
  virtual ~ExecScsiInterface();
  ExecScsiInterface(const ExecScsiInterface&) = delete;
  ExecScsiInterface& operator=(const ExecScsiInterface&) = delete;

  virtual bool ExecNoData(const std::uint8_t* cdb, std::uint32_t cdbLength) = 0;
  virtual bool ExecDataIn(const std::uint8_t* cdb, std::uint32_t cdbLength, void* data,
                          std::uint32_t dataLength) = 0;
  virtual bool ExecDataOut(const std::uint8_t* cdb, std::uint32_t cdbLength, const void* data,
                           std::uint32_t dataLength) = 0;
  // Selects drive 'A' + index when the system knows it as a removable,
  // fixed or CD-ROM drive.
  virtual bool OpenDrive(int driveIndex);

  // After a command: (sense key << 16) | (ASC << 8) | ASCQ as
  // ReadSenseFields gives them, with kCommandFailed added when the command
  // failed.
  std::uint32_t GetLastScsiError() const { return lastError_; }
  // The last command failed because this process may not send it (see
  // ScsiOutcome::accessRefused), not because of the device.
  bool WasAccessRefused() const { return accessRefused_; }
  int GetSelectedDrive() const { return selectedDrive_; }

 protected:
  void BeginCommand() {
    lastError_ = kCommandFailed;
    accessRefused_ = false;
  }
  // Sets the last error from a command that reached the device and says
  // whether it succeeded: status good and sense key 0.
  bool CompleteCommand(const orb::platform::ScsiOutcome& outcome);

  int selectedDrive_ = -1;
  std::uint32_t lastError_ = kCommandFailed;
  bool accessRefused_ = false;
};

// A back end that carries a command the same way in every direction: the
// three commands share their checks and the last-error rule, and the back
// end only moves one request to its device.
class ExecScsiTransport : public ExecScsiInterface {
 public:
  // The drive check, then the back end's own open; the drive already open
  // answers at once, so several commands share one open device.
  bool OpenDrive(int driveIndex) override;
  bool ExecNoData(const std::uint8_t* cdb, std::uint32_t cdbLength) final;
  bool ExecDataIn(const std::uint8_t* cdb, std::uint32_t cdbLength, void* data, std::uint32_t dataLength) final;
  bool ExecDataOut(const std::uint8_t* cdb, std::uint32_t cdbLength, const void* data,
                   std::uint32_t dataLength) final;

 protected:
  // Opens the device of a drive that passed the drive check, closing any
  // other first; false when it cannot be opened.
  virtual bool OpenDevice(int driveIndex) = 0;
  // Sends one well-formed command (1 to 16 bytes, a buffer for any data)
  // to the open device. False when the request never reached the device
  // (the system call failed).
  virtual bool Transfer(const std::uint8_t* cdb, std::uint32_t cdbLength, orb::platform::ScsiDirection direction,
                        void* data, std::uint32_t dataLength, orb::platform::ScsiOutcome* outcome) = 0;

 private:
  bool Run(const std::uint8_t* cdb, std::uint32_t cdbLength, orb::platform::ScsiDirection direction, void* data,
           std::uint32_t dataLength);

  bool deviceOpen_ = false;
};
