// handheld_description.h - the description file of a virtual handheld: the
// drives it shows, how each identifies itself on SCSI and USB, and what its
// medium reports.
//
// INI form, one section per drive, per portable device and per storage of
// a portable device (a storage belongs to the device section before it):
//
//   [Drive K]
//   Root = /tmp/kvx/card      ; host directory that is the drive's root
//   Identity = card           ; card | system | titlecase | other
//   SystemVersion = 6.60
//   ProductCode = 01 0A
//   UsbSerial = KVX0000001
//
//   [PortableDevice 1]
//   Model = ZELK-1000
//   [PortableStorage s10001]  ; the storage's object identifier
//   Root = /tmp/kvx/system
//
// Every key and its default is listed in tools/virtual_handheld/README.md.
// The parser is strict: an unknown section or key, a repeated key or drive,
// or a value out of range is an error that names its line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/mtp_device.h"
#include "platform/drive_table.h"

namespace orb::virtual_handheld {

enum class Identity { kCard, kSystemStorage, kTitleCase, kOther };
enum class UsbPresence { kAttached, kNoSerial, kUnreadable };
enum class SpaceSource { kHost, kGiven, kUnreadable };

struct DriveDescription {
  wchar_t letter = 0;  // 'C'..'Z'
  std::string root;    // host directory, UTF-8
  orb::platform::DriveType type = orb::platform::DriveType::kRemovable;

  Identity identity = Identity::kCard;
  std::string vendor;    // 8 bytes, space-padded
  std::string product;   // 16 bytes, space-padded
  std::string revision;  // 4 bytes, space-padded
  bool inquiryFails = false;

  bool systemVersionReadable = true;
  std::string systemVersion = "6.60";
  bool productCodeReadable = true;
  std::uint8_t productCode[2] = {0x01, 0x0A};

  bool modeSenseFails = false;
  std::uint8_t mediumType = 0x20;
  bool locked = false;

  UsbPresence usb = UsbPresence::kAttached;
  std::uint16_t usbVendor = 0x7A11;
  std::uint16_t usbProduct = 0x0380;
  std::string usbSerial = "KVX-VIRTUAL-1";

  SpaceSource space = SpaceSource::kHost;
  std::uint64_t capacity = 0;
  std::uint64_t freeBytes = 0;
};

// One functional object of a portable device: a storage on a host
// directory, or (category kOther) a functional object that is not a
// storage.
struct PortableStorageDescription {
  std::wstring objectId;  // "s10001"
  orb::device::MtpFunctionalCategory category = orb::device::MtpFunctionalCategory::kStorage;
  std::string root;                    // host directory, UTF-8; every storage has one
  std::wstring name = L"Storage";      // display name
  std::uint64_t accessCapability = 0;  // 0 read-write, 1 and 2 read-only
  bool spaceGiven = false;             // else the host volume's figures
  std::uint64_t capacity = 0;
  std::uint64_t freeBytes = 0;
};

struct PortableDeviceDescription {
  std::wstring deviceId;
  std::wstring model = L"ZELK-1000";
  bool busy = false;      // held by another program: opening it gives ORB_E_DEVICE_IN_USE
  bool noAccess = false;  // the user may not open it: ORB_E_DEVICE_NO_ACCESS
  std::vector<PortableStorageDescription> storages;  // its functional objects, in order
};

// The identifier a described portable device gets when its DeviceId is
// not given: a USB device's interface path, as Windows names one.
std::wstring DefaultPortableDeviceId(const std::string& label);

struct HandheldDescription {
  std::vector<DriveDescription> drives;  // in file order, letters distinct
  std::vector<PortableDeviceDescription> portableDevices;  // in file order, identifiers distinct
  const DriveDescription* Find(wchar_t letter) const;
};

// Longest description file read.
constexpr std::size_t kMaxDescriptionBytes = 1 << 20;

// False with a message ("line 3: unknown key 'Colour'") on any error; the
// description is complete only on success.
bool ParseHandheldDescription(std::string_view text, HandheldDescription* description, std::string* error);

}  // namespace orb::virtual_handheld
