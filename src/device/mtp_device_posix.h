// mtp_device_posix.h (Linux) - the calls beneath the libmtp back end, in
// our own types: the USB devices that sysfs shows, a short claim of a
// device's MTP interface (the only way to learn that another program holds
// it, or that this user may not open it), and libmtp itself. The back end's
// own logic (identifiers, held and no-access answers, streaming through a
// worker, clean-up of half-sent objects, names read back) runs over any
// implementation of these calls, so tests put a fake device in their place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "device/mtp_device.h"

namespace orb::device {

// One USB device as sysfs shows it.
struct UsbDeviceNode {
  std::uint32_t bus = 0;
  std::uint32_t address = 0;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string serial;     // empty when the device has none
  std::string port;       // the kernel's name of its place, e.g. "1-2.3"
  int mtpInterface = -1;  // number of its MTP (still-image) interface; -1: none
};

// What claiming a device's MTP interface for a moment tells.
enum class UsbClaim {
  kFree,      // nobody holds it (or the claim could not be tried)
  kHeld,      // another program, or a driver, has claimed it
  kNoAccess,  // this user may not open its device node
  kGone,      // unplugged meanwhile
};

// A device libmtp can open: where it sits on the bus and what it is.
struct MtpRawDevice {
  std::uint32_t bus = 0;
  std::uint32_t address = 0;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

struct MtpStorageInfo {
  std::uint32_t id = 0;
  std::uint64_t capacity = 0;
  std::uint64_t freeBytes = 0;
  std::uint16_t access = 0;  // MTP access capability: 0 read-write, 1 and 2 read-only
  std::string description;
};

// A file or folder. Objects at the top of a storage have parent 0.
struct MtpObjectInfo {
  std::uint32_t id = 0;
  std::uint32_t parent = 0;
  std::uint32_t storage = 0;
  std::string name;  // UTF-8, as the device stores it
  std::uint64_t size = 0;
  bool folder = false;
};

// One open libmtp device (opened uncached). Used by one thread at a time.
class IMtpConnection {
 public:
  virtual ~IMtpConnection() = default;
  virtual HRESULT ModelName(std::string* model) = 0;
  virtual HRESULT Storages(std::vector<MtpStorageInfo>* storages) = 0;
  // The objects whose parent is `parent` (0: the top of the storage).
  virtual HRESULT Children(std::uint32_t storage, std::uint32_t parent, std::vector<MtpObjectInfo>* children) = 0;
  // ORB_E_NOT_FOUND when there is no such object.
  virtual HRESULT Object(std::uint32_t id, MtpObjectInfo* object) = 0;
  virtual HRESULT CreateFolder(std::uint32_t storage, std::uint32_t parent, const std::string& name,
                               std::uint32_t* id) = 0;
  // Where the bytes of a new object come from: fills `wanted` bytes (fewer
  // only when a failure is answered); a failure stops the send, E_ABORT
  // cancels it.
  using Source = std::function<HRESULT(unsigned char* data, std::uint32_t wanted, std::uint32_t* got)>;
  // Sends a new object of exactly `size` bytes. *id is the object the device
  // made, also when the send failed after making it (0: none known).
  virtual HRESULT Send(std::uint32_t storage, std::uint32_t parent, const std::string& name, std::uint64_t size,
                       const Source& source, std::uint32_t* id) = 0;
  // Where an object's bytes go; a failure (E_ABORT: cancel) stops the transfer.
  using Sink = std::function<HRESULT(const unsigned char* data, std::uint32_t count)>;
  virtual HRESULT Receive(std::uint32_t id, const Sink& sink) = 0;
  virtual HRESULT Delete(std::uint32_t id) = 0;
  // Whether the device lets the object's file name be written.
  virtual HRESULT CanRename(const MtpObjectInfo& object, bool* canRename) = 0;
  virtual HRESULT Rename(const MtpObjectInfo& object, const std::string& name) = 0;
};

// The system beneath: sysfs, the USB device nodes and libmtp.
class IMtpSystemCalls {
 public:
  virtual ~IMtpSystemCalls() = default;
  // The devices libmtp recognises as MTP devices; none (not a failure)
  // without USB access at all.
  virtual HRESULT DetectMtp(std::vector<MtpRawDevice>* devices) = 0;
  virtual HRESULT ListUsb(std::vector<UsbDeviceNode>* nodes) = 0;
  // Opens the device node and claims, then releases, its MTP interface.
  virtual UsbClaim TryClaim(const UsbDeviceNode& node) = 0;
  virtual HRESULT Open(const MtpRawDevice& device, std::unique_ptr<IMtpConnection>* connection) = 0;
};

// The real calls (sysfs, usbdevfs, libmtp).
IMtpSystemCalls& LibmtpSystemCalls();

// The USB devices in a directory laid out as sysfs's /sys/bus/usb/devices
// (the real calls read that one), with the number of each one's MTP
// interface: a still-image interface, else one that calls itself "MTP".
// Root hubs and interfaces are no devices here.
HRESULT ReadUsbDevices(const std::string& devicesDirectory, std::vector<UsbDeviceNode>* nodes);

// The portable-device back end over the given calls. Identifiers of ours:
// a device is "usb:VVVV:PPPP:SERIAL" (vendor and product in hexadecimal and
// its USB serial number) or, without a serial number,
// "usb:VVVV:PPPP@PORT" (its place on the bus, e.g. 1-2.3); a storage is
// "s%X" of its MTP storage id (s10001); a file or folder "o%X" of its MTP
// object handle.
std::unique_ptr<IMtpBackend> NewLibmtpBackend(IMtpSystemCalls& calls);

// The device's preferred transfer size that streams report.
constexpr std::uint32_t kMtpTransferSize = 256 * 1024;

}  // namespace orb::device
