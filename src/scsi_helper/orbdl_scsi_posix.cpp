// orbdl_scsi_posix.cpp - orbdl-scsi, the helper that sends the handheld's
// vendor commands on Linux (device/scsi_helper_protocol.h).
//
// The package gives this program, and only it, CAP_SYS_RAWIO. So it trusts
// nothing it is given: it takes exactly a whole-disk node and the name of
// one of its fixed commands, opens the node without following links and
// only when it is a block device the caller may read, and sends the command
// only after the disk answered INQUIRY as the handheld. It reads no
// configuration and no environment. The right lets it send a command
// outside the kernel's safe list; opening the node still needs the caller's
// own access (the package's udev rule gives it to the person at the seat).
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "device/handheld_protocol.h"
#include "device/scsi_helper_protocol.h"

namespace {

namespace helper = orb::device::scsi_helper;
namespace hh = orb::device::handheld;

constexpr unsigned kTimeoutMs = 5000;
constexpr unsigned short kDriverSense = 0x08;

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "orbdl-scsi: %s\n", message.c_str());
  return status;
}

// One data-in command. Returns kExitAnswered with the outcome, or the exit
// status of the failure.
int DataIn(int disk, const std::uint8_t* cdb, std::uint32_t cdbLength, std::uint8_t* data, std::uint32_t length,
           orb::platform::ScsiOutcome* outcome) {
  unsigned char command[16] = {};
  std::memcpy(command, cdb, cdbLength);
  unsigned char sense[orb::platform::kScsiSenseLength] = {};
  sg_io_hdr_t request;
  std::memset(&request, 0, sizeof request);
  request.interface_id = 'S';
  request.dxfer_direction = SG_DXFER_FROM_DEV;
  request.cmd_len = static_cast<unsigned char>(cdbLength);
  request.mx_sb_len = sizeof sense;
  request.dxfer_len = length;
  request.dxferp = data;
  request.cmdp = command;
  request.sbp = sense;
  request.timeout = kTimeoutMs;
  if (ioctl(disk, SG_IO, &request) != 0) {
    if (errno == EPERM || errno == EACCES) return helper::kExitNoAccess;
    return helper::kExitFailed;
  }
  if (request.host_status != 0 || (request.driver_status & ~kDriverSense) != 0) return helper::kExitFailed;
  outcome->status = request.status;
  std::memcpy(outcome->sense, sense, sizeof sense);
  outcome->senseLength = request.sb_len_wr < sizeof sense ? request.sb_len_wr : sizeof sense;
  return helper::kExitAnswered;
}

int Run(const helper::Request& request) {
  const int disk = open(request.device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (disk < 0) {
    const int error = errno;
    return Fail(error == EACCES || error == EPERM ? helper::kExitNoAccess : helper::kExitFailed,
                "cannot open " + request.device + ": " + std::strerror(error));
  }
  struct stat st;
  if (fstat(disk, &st) != 0 || !S_ISBLK(st.st_mode)) {
    close(disk);
    return Fail(helper::kExitRefused, request.device + " is not a block device");
  }
  orb::platform::ScsiOutcome outcome;
  std::uint8_t inquiry[hh::kInquiryLength] = {};
  int status = DataIn(disk, hh::kInquiry, sizeof hh::kInquiry, inquiry, sizeof inquiry, &outcome);
  if (status != helper::kExitAnswered || outcome.status != 0 || !helper::IsHandheldInquiry(inquiry, sizeof inquiry)) {
    close(disk);
    return Fail(helper::kExitNotHandheld, request.device + " is not the handheld");
  }
  std::vector<std::uint8_t> data(request.command->dataLength, 0);
  outcome = orb::platform::ScsiOutcome();
  status = DataIn(disk, request.command->cdb, request.command->cdbLength, data.data(),
                  request.command->dataLength, &outcome);
  close(disk);
  if (status == helper::kExitNoAccess) {
    return Fail(status, "the system refused the command: this program lacks the CAP_SYS_RAWIO capability");
  }
  if (status != helper::kExitAnswered) return Fail(status, "the command did not reach " + request.device);
  const std::string answer = helper::FormatAnswer(outcome, data.data(), data.size());
  if (std::fwrite(answer.data(), 1, answer.size(), stdout) != answer.size() || std::fflush(stdout) != 0) {
    return helper::kExitFailed;
  }
  return helper::kExitAnswered;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  helper::Request request;
  if (!helper::ParseArguments(arguments, &request)) {
    return Fail(helper::kExitRefused, "usage: orbdl-scsi /dev/sdX system-version|product-code|mode-sense");
  }
  return Run(request);
}
