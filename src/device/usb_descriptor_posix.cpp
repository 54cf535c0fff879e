// usb_descriptor_posix.cpp (Linux) - the USB device above the drive's block
// device in sysfs.
#include "device/usb_descriptor.h"
#include "device/usb_descriptor_posix.h"

#include <filesystem>
#include <fstream>

#include "base/wide_text.h"
#include "platform/removable_volumes.h"

namespace orb::device {

namespace fs = std::filesystem;
using orb::platform::UsbIdentity;
using orb::platform::UsbLookup;

namespace {

// First line of a small sysfs attribute, without its line end; empty when
// the file is missing.
std::string ReadAttribute(const fs::path& file) {
  // A file that cannot be opened leaves the line empty, which the callers' parsing rejects.
  std::ifstream in(file);
  std::string line;
  if (in) std::getline(in, line);
  // Trailing carriage returns and spaces are trimmed along with any newline.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}

// sysfs writes USB identifiers as four hexadecimal digits.
bool ParseHex16(const std::string& text, unsigned long* value) {
  // One to four hexadecimal digits in either case are accepted, so the value always fits in 16
  // bits. For example, "05ac" gives 0x05AC = 1452. An empty string, meaning a missing file, is
  // rejected.
  if (text.empty() || text.size() > 4) return false;
  unsigned long v = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    v = v * 16 + static_cast<unsigned long>(digit);
  }
  *value = v;
  return true;
}

}  // namespace

UsbLookup ReadUsbIdentity(const std::string& usbDevice, UsbIdentity* identity) {
  if (usbDevice.empty()) return UsbLookup::kNotFound;
  const fs::path dir(usbDevice);
  const std::string vendor = ReadAttribute(dir / "idVendor");
  const std::string product = ReadAttribute(dir / "idProduct");
  unsigned long vendorId = 0;
  unsigned long productId = 0;
  // Unreadable or malformed identifiers count as a failure, while a missing serial below counts as
  // not found. *identity is written only when the result is kFound.
  if (!ParseHex16(vendor, &vendorId) || !ParseHex16(product, &productId)) return UsbLookup::kFailed;
  std::ifstream serialFile(dir / "serial");
  std::string serial;
  if (!serialFile || !std::getline(serialFile, serial)) return UsbLookup::kNotFound;
  identity->vendorId = static_cast<std::uint16_t>(vendorId);
  identity->productId = static_cast<std::uint16_t>(productId);
  // The serial line is taken as UTF-8 and widened.
  identity->serialNumber = Utf8ToWide(serial);
  return UsbLookup::kFound;
}

UsbLookup SystemUsbIdentity(wchar_t letter, UsbIdentity* identity) {
  orb::platform::RemovableVolume volume;
  // A letter with no removable volume is a failure. A volume with no USB device reaches
  // ReadUsbIdentity with an empty directory name and yields kNotFound.
  if (!orb::platform::FindRemovableVolume(letter, &volume)) return UsbLookup::kFailed;
  return ReadUsbIdentity(volume.usbDevice, identity);
}

}  // namespace orb::device
