// exec_scsi_spti_win32.cpp (Windows) - SCSI pass-through on the volume.
#include "device/exec_scsi_spti.h"

#include <cstddef>
#include <cstring>

#include "platform/win32/windows_api.h"
#include <winioctl.h>
#include <ntddscsi.h>


namespace {

// The request of IOCTL_SCSI_PASS_THROUGH_DIRECT, declared here at the layout
// the system defines for this build's pointer size, followed by room for
// the sense data. One buffer serves as input and output.
struct PassThroughDirect {
  // Mirrors the system's SCSI_PASS_THROUGH_DIRECT field for field, and the asserts below hold it
  // to that declaration, so a changed field type or order stops the build instead of sending a
  // misread request.
  USHORT Length;
  UCHAR ScsiStatus;
  UCHAR PathId;
  UCHAR TargetId;
  UCHAR Lun;
  UCHAR CdbLength;
  UCHAR SenseInfoLength;
  UCHAR DataIn;
  ULONG DataTransferLength;
  ULONG TimeOutValue;
  PVOID DataBuffer;
  ULONG SenseInfoOffset;
  UCHAR Cdb[16];
};

// One buffer of this type is both input and output of a single call: the system reads the header,
// writes the status and sense length back into it, and writes the sense bytes at SenseInfoOffset.
// Sizes from the asserts: on 64-bit the header takes 56 bytes and the filler 4, so sense starts at
// 60, and the 92 used bytes pad to 96 for the pointer's alignment; on 32-bit, 44 plus 4 gives 48,
// and 80 in all.
struct PassThroughRequest {
  PassThroughDirect header;
  ULONG filler;  // keeps the sense data where the system expects it
  UCHAR sense[32];
};

// Layout checks: the fixed layout of each pointer size, and agreement with
// the toolchain's own declaration.
#if defined(_WIN64)
static_assert(sizeof(void*) == 8);
static_assert(sizeof(PassThroughDirect) == 56);
static_assert(offsetof(PassThroughDirect, DataBuffer) == 24);
static_assert(offsetof(PassThroughDirect, SenseInfoOffset) == 32);
static_assert(offsetof(PassThroughDirect, Cdb) == 36);
static_assert(offsetof(PassThroughRequest, sense) == 60);
static_assert(sizeof(PassThroughRequest) == 96);
#else
static_assert(sizeof(void*) == 4);
static_assert(sizeof(PassThroughDirect) == 44);
static_assert(offsetof(PassThroughDirect, DataBuffer) == 20);
static_assert(offsetof(PassThroughDirect, SenseInfoOffset) == 24);
static_assert(offsetof(PassThroughDirect, Cdb) == 28);
static_assert(offsetof(PassThroughRequest, sense) == 48);
static_assert(sizeof(PassThroughRequest) == 80);
#endif
static_assert(offsetof(PassThroughDirect, ScsiStatus) == 2);
static_assert(offsetof(PassThroughDirect, TargetId) == 4);
static_assert(offsetof(PassThroughDirect, CdbLength) == 6);
static_assert(offsetof(PassThroughDirect, SenseInfoLength) == 7);
static_assert(offsetof(PassThroughDirect, DataIn) == 8);
static_assert(offsetof(PassThroughDirect, DataTransferLength) == 12);
static_assert(offsetof(PassThroughDirect, TimeOutValue) == 16);
static_assert(sizeof(PassThroughDirect) == sizeof(SCSI_PASS_THROUGH_DIRECT));
static_assert(offsetof(PassThroughDirect, DataBuffer) == offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer));
static_assert(offsetof(PassThroughDirect, SenseInfoOffset) ==
              offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset));
static_assert(offsetof(PassThroughDirect, Cdb) == offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb));
static_assert(IOCTL_SCSI_PASS_THROUGH_DIRECT == 0x4D014);

// Values for DataIn. Transfer picks one from the direction and uses kNoData for any direction that
// is neither in nor out.
constexpr UCHAR kDataOut = 0;  // SCSI_IOCTL_DATA_OUT
constexpr UCHAR kDataIn = 1;   // SCSI_IOCTL_DATA_IN
constexpr UCHAR kNoData = 2;   // SCSI_IOCTL_DATA_UNSPECIFIED
constexpr ULONG kTimeoutSeconds = 5;

}  // namespace

ExecScsiSpti::~ExecScsiSpti() { CloseVolume(); }

// volume_ is null whenever no handle is held, because OpenDevice stores only a handle that opened;
// a second close does nothing.
void ExecScsiSpti::CloseVolume() {
  if (volume_ != nullptr) CloseHandle(volume_);
  volume_ = nullptr;
}

// Builds the volume path from the index (index 4 gives E:) after closing any handle already held,
// so a failed open leaves the back end with none. Sharing read and write lets other users of the
// volume keep opening it.
bool ExecScsiSpti::OpenDevice(int driveIndex) {
  CloseVolume();
  const wchar_t path[] = {L'\\', L'\\', L'.', L'\\', static_cast<wchar_t>(L'A' + driveIndex), L':', L'\0'};
  HANDLE volume = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) return false;
  volume_ = volume;
  return true;
}

// The call is synchronous, with no overlapped structure, and DataBuffer points straight at the
// caller's data, so that buffer must stay valid for dataLength bytes until the call returns. The
// result is false only when no handle is open or the call itself fails; a device error returns
// true, with its status and sense in outcome.
bool ExecScsiSpti::Transfer(const std::uint8_t* cdb, std::uint32_t cdbLength,
                            orb::platform::ScsiDirection direction, void* data, std::uint32_t dataLength,
                            orb::platform::ScsiOutcome* outcome) {
  if (volume_ == nullptr) return false;
  PassThroughRequest request;
  std::memset(&request, 0, sizeof request);
  request.header.Length = sizeof(PassThroughDirect);
  request.header.PathId = 0;
  request.header.TargetId = 1;
  request.header.Lun = 0;
  request.header.CdbLength = static_cast<UCHAR>(cdbLength);
  request.header.SenseInfoLength = orb::platform::kScsiSenseLength;
  request.header.DataIn = direction == orb::platform::ScsiDirection::kIn    ? kDataIn
                          : direction == orb::platform::ScsiDirection::kOut ? kDataOut
                                                                            : kNoData;
  request.header.DataTransferLength = dataLength;
  request.header.TimeOutValue = kTimeoutSeconds;
  request.header.DataBuffer = data;
  // Counted from the start of the whole request, so the system finds the sense area inside the
  // same buffer it was given.
  request.header.SenseInfoOffset = offsetof(PassThroughRequest, sense);
  std::memcpy(request.header.Cdb, cdb, cdbLength);
  DWORD returned = 0;
  if (!DeviceIoControl(volume_, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof request, &request,
                       sizeof request, &returned, nullptr)) {
    return false;
  }
  outcome->status = request.header.ScsiStatus;
  std::memcpy(outcome->sense, request.sense, sizeof outcome->sense);
  // On return the sense length is what the device sent, 0 without sense.
  const std::size_t senseLength = request.header.SenseInfoLength;
  // Clamped to the size of outcome->sense, so a reader that takes senseLength bytes stays inside
  // the copied array.
  outcome->senseLength = senseLength < sizeof outcome->sense ? senseLength : sizeof outcome->sense;
  return true;
}
