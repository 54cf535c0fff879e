// fk_media.cpp
#include "device/fk_media.h"

#include "device/handheld_protocol.h"
#include "device/scsi_command.h"
#include "platform/drive_table.h"

namespace hh = orb::device::handheld;

CFKMedia::~CFKMedia() = default;

HRESULT CFKMedia::GetDriveCapacity(wchar_t letter, std::uint64_t* bytes) {
  if (bytes == nullptr) return E_POINTER;
  orb::platform::DriveSpace space;
  // Short-circuit means an invalid letter never reaches GetDriveSpace; both failures give the same
  // storage error.
  if (!orb::device::IsUpperDriveLetter(letter) || orb::platform::GetDriveSpace(letter, &space) != orb::win32_error::kSuccess) {
    return ORB_E_STORAGE_NOT_ACCESSIBLE;
  }
  *bytes = space.totalBytes;
  return S_OK;
}

HRESULT CFKMedia::ReadModeHeader(wchar_t letter, std::uint8_t* mediumType, std::uint8_t* deviceSpecific) {
  if (!orb::device::IsUpperDriveLetter(letter)) return E_INVALIDARG;
  orb::device::ScsiBuffer<hh::kModeSenseLength> answer;
  // Bytes 2 and 3 of the answer are taken as the medium type and the device-specific byte. A
  // failed command of any kind gives ORB_E_MODE_SENSE_FAILED and leaves both outputs untouched.
  if (!orb::device::ScsiDataIn(letter, hh::kModeSense, sizeof hh::kModeSense, answer.data(), answer.size())) {
    return ORB_E_MODE_SENSE_FAILED;
  }
  *mediumType = answer.data()[2];
  *deviceSpecific = answer.data()[3];
  return S_OK;
}

HRESULT CFKMedia::IsMediumLocked(wchar_t letter) {
  std::uint8_t mediumType = 0;
  std::uint8_t deviceSpecific = 0;
  const HRESULT hr = ReadModeHeader(letter, &mediumType, &deviceSpecific);
  if (FAILED(hr)) return hr;
  // S_FALSE also counts as success under SUCCEEDED, so a caller must compare with S_OK to learn
  // that the medium is locked.
  return (deviceSpecific & hh::kWriteProtectBit) != 0 ? S_OK : S_FALSE;
}

HRESULT CFKMedia::CheckMediumType(wchar_t letter) {
  std::uint8_t mediumType = 0;
  std::uint8_t deviceSpecific = 0;
  const HRESULT hr = ReadModeHeader(letter, &mediumType, &deviceSpecific);
  if (FAILED(hr)) return hr;
  return mediumType == hh::kCardMediumType ? S_OK : E_FAIL;
}
