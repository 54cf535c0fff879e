// usb_descriptor_win32.cpp (Windows) - from the drive's disk number through
// the device tree to its hub port, and the device descriptor read there.
#include "device/usb_descriptor.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "device/usb_device_chain.h"

#include "platform/win32/windows_api.h"
#include <cfgmgr32.h>
#include <setupapi.h>
#include <usbioctl.h>
#include <winioctl.h>

namespace orb::device {

namespace {

using orb::platform::UsbIdentity;
using orb::platform::UsbLookup;

// {53F56307-B6BF-11D0-94F2-00A0C91EFB8B}: disk device interfaces.
const GUID kDiskInterface = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
// {f18a0e88-c30c-11d0-8815-00a0c906bed8}: USB hub device interfaces.
const GUID kHubInterface = {0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};
// Appended to a hub's device identifier to build the path of its hub interface. It is the text
// form of kHubInterface.
const wchar_t kHubInterfaceSuffix[] = L"#{f18a0e88-c30c-11d0-8815-00a0c906bed8}";

// Larger interface details are skipped rather than allocated.
constexpr DWORD kMaxDetailBytes = 1024;
constexpr DWORD kConnectionInfoBytes = 365;  // the information and room for 30 pipes
constexpr DWORD kDriverKeyProbeBytes = 10;
constexpr DWORD kDescriptorRequestBytes = 12;
constexpr DWORD kDeviceDescriptorBytes = 18;
constexpr DWORD kStringRoom = 255;
constexpr USHORT kLanguageEnglishUs = 0x0409;
// Far more levels than disk, interface, composite device and hubs.
constexpr int kMaxTreeDepth = 16;

// These checks stop the build if the SDK's structure layouts differ from the byte counts the
// requests below are built with.
static_assert(sizeof(USB_NODE_CONNECTION_DRIVERKEY_NAME) == kDriverKeyProbeBytes);
static_assert(offsetof(USB_DESCRIPTOR_REQUEST, Data) == kDescriptorRequestBytes);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, PipeList) + 30 * sizeof(USB_PIPE_INFO) ==
              kConnectionInfoBytes);

class Handle {
 public:
  // INVALID_HANDLE_VALUE is stored as null, so a single test covers both failure values.
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() {
    if (h_ != nullptr) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HANDLE h_;
};

class DeviceList {
 public:
  explicit DeviceList(HDEVINFO list) : list_(list) {}
  ~DeviceList() {
    if (list_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(list_);
  }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  HDEVINFO get() const { return list_; }
  // SetupDiGetClassDevsW signals failure with INVALID_HANDLE_VALUE, which is why that value, not
  // null, is tested and never destroyed.
  bool ok() const { return list_ != INVALID_HANDLE_VALUE; }

 private:
  HDEVINFO list_;
};

HANDLE OpenForQuery(const wchar_t* path) {
  // The handle is opened with no read or write access and is used for device queries only.
  return CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The drive's volume and its disk are matched by this number: the disk whose number equals the
// volume's is the one holding the drive.
bool DeviceNumberOf(HANDLE device, DWORD* number) {
  STORAGE_DEVICE_NUMBER answer{};
  static_assert(sizeof answer == 12);
  DWORD returned = 0;
  if (!DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &answer, sizeof answer, &returned,
                       nullptr)) {
    return false;
  }
  *number = answer.DeviceNumber;
  return true;
}

bool DeviceIdOf(DEVINST node, std::size_t chars, std::wstring* id) {
  // One element more than the size given to the API, forced to zero below, keeps the string
  // terminated even if the buffer is filled completely.
  std::vector<wchar_t> buffer(chars + 1, L'\0');
  if (CM_Get_Device_IDW(node, buffer.data(), static_cast<ULONG>(chars), 0) != CR_SUCCESS) return false;
  buffer.back() = L'\0';
  *id = buffer.data();
  return true;
}

bool HasHubInterface(const std::wstring& deviceId) {
  // Copied because the API takes a non-const identifier pointer.
  std::wstring id = deviceId;
  GUID hubInterface = kHubInterface;
  ULONG chars = 0;
  if (CM_Get_Device_Interface_List_SizeW(&chars, &hubInterface, id.data(), CM_GET_DEVICE_INTERFACE_LIST_PRESENT) !=
      CR_SUCCESS) {
    return false;
  }
  return chars > 1;  // an empty list is only its terminating zero
}

// The disk and the nodes above it, nearest first, up to the nearest hub.
std::vector<DeviceNode> ChainFrom(DEVINST disk) {
  // Depth 0 is the disk itself and is never taken as a hub. The walk stops after including the
  // first hub, when an identifier or parent cannot be read, or after 16 nodes. For example, disk,
  // USB device, hub gives three entries with the last marked as a hub.
  std::vector<DeviceNode> chain;
  DEVINST node = disk;
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    DeviceNode entry;
    if (!DeviceIdOf(node, MAX_DEVICE_ID_LEN, &entry.deviceId)) break;
    entry.isHub = depth > 0 && HasHubInterface(entry.deviceId);
    const bool hub = entry.isHub;
    chain.push_back(std::move(entry));
    DEVINST parent = 0;
    if (hub || CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) break;
    node = parent;
  }
  return chain;
}

bool SameId(const std::wstring& a, const std::wstring& b) {
  // Compares ordinally, ignoring case (TRUE).
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// The instance identifier of the present USB device whose driver key is
// `driverKey`; empty when none.
std::wstring UsbInstanceWithDriverKey(const std::wstring& driverKey) {
  // Searches all present devices of the USB enumerator; the first whose driver key equals
  // driverKey exactly decides the result. Failing to read that device's instance identifier gives
  // empty rather than moving on to the next device.
  DeviceList devices(SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES));
  if (!devices.ok()) return {};
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(devices.get(), i, &info); ++i) {
    wchar_t driver[MAX_PATH + 1] = {};
    // The size passed is one character short of the buffer, so its zero-filled last element always
    // terminates the text.
    if (!SetupDiGetDeviceRegistryPropertyW(devices.get(), &info, SPDRP_DRIVER, nullptr,
                                           reinterpret_cast<BYTE*>(driver), sizeof driver - sizeof(wchar_t),
                                           nullptr)) {
      continue;
    }
    if (driverKey != driver) continue;
    wchar_t instance[MAX_PATH + 1] = {};
    if (!SetupDiGetDeviceInstanceIdW(devices.get(), &info, instance, MAX_PATH, nullptr)) return {};
    return instance;
  }
  return {};
}

bool ConnectedAt(HANDLE hub, ULONG port) {
  // The buffer holds the connection information with room for 30 pipes, as the static_assert
  // checks. The connection status is read from this same buffer whichever request succeeded.
  alignas(8) BYTE buffer[kConnectionInfoBytes] = {};
  auto* ex = reinterpret_cast<USB_NODE_CONNECTION_INFORMATION_EX*>(buffer);
  ex->ConnectionIndex = port;
  DWORD returned = 0;
  if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, buffer, sizeof buffer, buffer,
                       sizeof buffer, &returned, nullptr)) {
    // Older hubs: the same answer with a low-speed flag in the speed field.
    std::memset(buffer, 0, sizeof buffer);
    auto* old = reinterpret_cast<USB_NODE_CONNECTION_INFORMATION*>(buffer);
    old->ConnectionIndex = port;
    if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, buffer, sizeof buffer, buffer,
                         sizeof buffer, &returned, nullptr)) {
      return false;
    }
    ex->Speed = old->LowSpeed ? UsbLowSpeed : UsbFullSpeed;
  }
  return ex->ConnectionStatus == DeviceConnected;
}

bool DriverKeyAt(HANDLE hub, ULONG port, std::wstring* key) {
  USB_NODE_CONNECTION_DRIVERKEY_NAME probe{};
  probe.ConnectionIndex = port;
  DWORD returned = 0;
  // First a fixed-size probe learns the name's full size in ActualLength. A size no larger than
  // the probe means there is no name.
  if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, &probe, sizeof probe, &probe,
                       sizeof probe, &returned, nullptr) ||
      probe.ActualLength <= kDriverKeyProbeBytes) {
    return false;
  }
  // The request uses exactly ActualLength bytes, and the extra zeroed character keeps the name
  // terminated.
  std::vector<BYTE> buffer(probe.ActualLength + sizeof(wchar_t), 0);
  auto* name = reinterpret_cast<USB_NODE_CONNECTION_DRIVERKEY_NAME*>(buffer.data());
  name->ConnectionIndex = port;
  if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, name, probe.ActualLength, name,
                       probe.ActualLength, &returned, nullptr)) {
    return false;
  }
  // DriverKeyName follows two four-byte fields, so an ActualLength of 90 leaves (90 - 8) / 2 = 41
  // characters. The name is cut at the first zero within them.
  const std::size_t chars = (probe.ActualLength - offsetof(USB_NODE_CONNECTION_DRIVERKEY_NAME, DriverKeyName)) /
                            sizeof(wchar_t);
  const wchar_t* text = name->DriverKeyName;
  std::size_t length = 0;
  while (length < chars && text[length] != L'\0') ++length;
  key->assign(text, length);
  return true;
}

// One descriptor request at the port; the answer's data bytes, or false.
bool RequestDescriptor(HANDLE hub, ULONG port, USHORT value, USHORT index, DWORD room,
                       std::vector<BYTE>* data) {
  // The request header (12 bytes) is followed by room bytes for the answer, and wLength asks for
  // room. The returned count includes the header. For example, an 18-byte device descriptor fills
  // a 30-byte buffer, leaving 18 data bytes.
  std::vector<BYTE> buffer(kDescriptorRequestBytes + room, 0);
  auto* request = reinterpret_cast<USB_DESCRIPTOR_REQUEST*>(buffer.data());
  request->ConnectionIndex = port;
  request->SetupPacket.wValue = value;
  request->SetupPacket.wIndex = index;
  request->SetupPacket.wLength = static_cast<USHORT>(room);
  DWORD returned = 0;
  if (!DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, buffer.data(),
                       static_cast<DWORD>(buffer.size()), buffer.data(), static_cast<DWORD>(buffer.size()),
                       &returned, nullptr) ||
      returned < kDescriptorRequestBytes || returned > buffer.size()) {
    return false;
  }
  data->assign(buffer.begin() + kDescriptorRequestBytes, buffer.begin() + returned);
  return true;
}

bool IdentityAtPort(HANDLE hub, ULONG port, UsbIdentity* identity) {
  std::vector<BYTE> device;
  // By the USB standard, wValue carries the descriptor type in its high byte and the index in its
  // low byte: type 1 (device), index 0. In the answer, byte 0 is its length, byte 16 the serial
  // string index, and bytes 8–9 and 10–11 the little-endian vendor and product IDs.
  if (!RequestDescriptor(hub, port, 0x0100, 0, kDeviceDescriptorBytes, &device) ||
      device.size() != kDeviceDescriptorBytes) {
    return false;
  }
  const BYTE serialIndex = device[16];
  // A serial index of 0 means the device has no serial string, and such a device yields no
  // identity.
  if (device[0] < kDeviceDescriptorBytes || serialIndex == 0) return false;
  std::vector<BYTE> text;
  // String descriptor request: type 3 in the high byte, the serial index in the low byte, asked
  // for in US English (0x0409).
  if (!RequestDescriptor(hub, port, static_cast<USHORT>(0x0300 + serialIndex), kLanguageEnglishUs, kStringRoom,
                         &text) ||
      text.size() < 2) {
    return false;
  }
  // A string descriptor: its length, type 3, then UTF-16 code units. Only
  // the bytes the hub really returned are read.
  std::size_t length = text[0];
  if (length > text.size()) length = text.size();
  std::wstring serial;
  // Bytes are read in pairs from offset 2 up to the clamped length. For example, a length of 10
  // gives bytes 2 to 9, four characters.
  for (std::size_t i = 2; i + 1 < length; i += 2) {
    serial.push_back(static_cast<wchar_t>(text[i] | (text[i + 1] << 8)));
  }
  identity->vendorId = static_cast<std::uint16_t>(device[8] | (device[9] << 8));
  identity->productId = static_cast<std::uint16_t>(device[10] | (device[11] << 8));
  identity->serialNumber = serial;
  return true;
}

// Walks the hub's ports for the one whose device is `usbDeviceId`.
bool IdentityFromHub(const std::wstring& hubPath, const std::wstring& usbDeviceId, UsbIdentity* identity) {
  // Ports are numbered 1 to bNumberOfPorts. Each connected port's driver key is mapped back to a
  // device instance and compared with the USB device's identifier. If reading the identity at a
  // matching port fails, the walk goes on to the remaining ports.
  Handle hub(CreateFileW(hubPath.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!hub) return false;
  USB_NODE_INFORMATION node{};
  DWORD returned = 0;
  if (!DeviceIoControl(hub.get(), IOCTL_USB_GET_NODE_INFORMATION, &node, sizeof node, &node, sizeof node,
                       &returned, nullptr)) {
    return false;
  }
  const ULONG ports = node.u.HubInformation.HubDescriptor.bNumberOfPorts;
  for (ULONG port = 1; port <= ports; ++port) {
    if (!ConnectedAt(hub.get(), port)) continue;
    std::wstring driverKey;
    if (!DriverKeyAt(hub.get(), port, &driverKey)) continue;
    const std::wstring instance = UsbInstanceWithDriverKey(driverKey);
    if (instance.empty() || !SameId(instance, usbDeviceId)) continue;
    if (IdentityAtPort(hub.get(), port, identity)) return true;
  }
  return false;
}

}  // namespace

UsbLookup SystemUsbIdentity(wchar_t letter, UsbIdentity* identity) {
  // The path has the form \\.\E: for letter E.
  const wchar_t volumePath[] = {L'\\', L'\\', L'.', L'\\', letter, L':', L'\0'};
  DWORD volumeNumber = 0;
  {
    // The volume handle is closed at the end of this block, before the disks are enumerated.
    // kFailed is returned only here; every later miss gives kNotFound.
    Handle volume(OpenForQuery(volumePath));
    if (!volume || !DeviceNumberOf(volume.get(), &volumeNumber)) return UsbLookup::kFailed;
  }
  DeviceList disks(SetupDiGetClassDevsW(&kDiskInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (!disks.ok()) return UsbLookup::kNotFound;
  SP_DEVICE_INTERFACE_DATA iface{};
  iface.cbSize = sizeof iface;
  for (DWORD index = 0; SetupDiEnumDeviceInterfaces(disks.get(), nullptr, &kDiskInterface, index, &iface); ++index) {
    DWORD detailBytes = 0;
    // This first call only reports the size the detail needs.
    SetupDiGetDeviceInterfaceDetailW(disks.get(), &iface, nullptr, 0, &detailBytes, nullptr);
    if (detailBytes == 0 || detailBytes > kMaxDetailBytes) continue;
    std::vector<BYTE> detailBuffer(detailBytes + sizeof(wchar_t), 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detailBuffer.data());
    // cbSize is the fixed structure size, not the buffer size, as SetupDi requires.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    if (!SetupDiGetDeviceInterfaceDetailW(disks.get(), &iface, detail, detailBytes, nullptr, &info)) continue;
    DWORD diskNumber = 0;
    {
      Handle disk(OpenForQuery(detail->DevicePath));
      if (!disk || !DeviceNumberOf(disk.get(), &diskNumber) || diskNumber != volumeNumber) continue;
    }
    // The USB device is the node on the hub's port: the disk's parent, or
    // for a composite device the node above its mass-storage interface.
    const std::vector<DeviceNode> chain = ChainFrom(info.DevInst);
    std::size_t usbAt = 0;
    std::size_t hubAt = 0;
    // FindUsbDeviceAndHub picks the positions in the chain of the USB device and its hub; a disk
    // where they cannot be found is skipped.
    if (!FindUsbDeviceAndHub(chain, &usbAt, &hubAt)) continue;
    std::wstring hubId = chain[hubAt].deviceId;
    // A device identifier becomes an interface path by replacing its backslashes with '#'. For
    // example, "USB\ROOT_HUB30\4&1" becomes "\\.\USB#ROOT_HUB30#4&1" followed by the hub interface
    // suffix.
    for (wchar_t& c : hubId) {
      if (c == L'\\') c = L'#';
    }
    // If the hub yields no identity, the search goes on to the next disk.
    if (IdentityFromHub(L"\\\\.\\" + hubId + kHubInterfaceSuffix, chain[usbAt].deviceId, identity)) {
      return UsbLookup::kFound;
    }
  }
  return UsbLookup::kNotFound;
}

}  // namespace orb::device
