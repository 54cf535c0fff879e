// orb_virtual_handheld_main.cpp - checks a virtual handheld description and
// lists its drives for scripts.
//
//   orb-virtual-handheld check FILE   the drives, one line each, then the
//                                     portable devices with their storages,
//                                     or the error
//   orb-virtual-handheld roots FILE   "LETTER ROOT" per drive (absolute roots)
#include <cstdio>
#include <string>

#include "base/wide_text.h"
#include "device/virtual/load.h"

namespace {

// Maps a drive identity to the short label shown in the check listing.
const char* IdentityName(orb::virtual_handheld::Identity identity) {
  using orb::virtual_handheld::Identity;
  switch (identity) {
    case Identity::kCard: return "card";
    case Identity::kSystemStorage: return "system";
    case Identity::kTitleCase: return "titlecase";
    case Identity::kOther: return "other";
  }
  // Reached only when the identity holds a value outside the four listed enumerators.
  return "?";
}

// Each device line is followed by its storages, indented two spaces, in the order the description
// holds them.
void ListPortableDevices(const orb::virtual_handheld::HandheldDescription& description) {
  for (const auto& device : description.portableDevices) {
    std::printf("portable device \"%s\" model \"%s\"%s%s\n", orb::WideToUtf8(device.deviceId).c_str(),
                orb::WideToUtf8(device.model).c_str(), device.busy ? " busy" : "", device.noAccess ? " no-access" : "");
    for (const auto& storage : device.storages) {
      const std::string id = orb::WideToUtf8(storage.objectId);
      // A functional object that is not a storage gets a one-line note, with no name, access or
      // space details.
      if (storage.category != orb::device::MtpFunctionalCategory::kStorage) {
        std::printf("  %s: a functional object that is not a storage\n", id.c_str());
        continue;
      }
      // Without spaceGiven no byte counts are printed; otherwise capacity and free bytes appear as
      // plain decimal numbers.
      std::string space = "space of the host";
      if (storage.spaceGiven) {
        space = "capacity " + std::to_string(storage.capacity) + " free " + std::to_string(storage.freeBytes);
      }
      // An accessCapability of 0 prints as read-write; any other value prints as read-only.
      std::printf("  %s: storage \"%s\" %s, %s, root %s\n", id.c_str(), orb::WideToUtf8(storage.name).c_str(),
                  storage.accessCapability == 0 ? "read-write" : "read-only", space.c_str(), storage.root.c_str());
    }
  }
}

// Exit code 2 marks bad arguments, apart from the exit code 1 for a description that fails to
// load.
int Usage() {
  std::fputs("usage: orb-virtual-handheld check|roots DESCRIPTION-FILE\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string command = argv[1];
  if (command != "check" && command != "roots") return Usage();
  orb::virtual_handheld::HandheldDescription description;
  std::string error;
  // On failure only the loader's error message goes to stderr, and stdout stays empty.
  if (!orb::virtual_handheld::LoadDescriptionFile(std::filesystem::u8path(argv[2]), &description, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (const auto& drive : description.drives) {
    const char letter = static_cast<char>(drive.letter);
    if (command == "roots") {
      // Roots mode prints the root as stored, so an empty root leaves nothing after the letter and
      // space.
      std::printf("%c %s\n", letter, drive.root.c_str());
    } else {
      // Identity is left-aligned to 9 characters and USB ids are 4-digit uppercase hex, e.g. 1406
      // prints as 057E.
      std::printf("%c: %-9s version %-5s usb %04X:%04X serial \"%s\" root %s\n", letter, IdentityName(drive.identity),
                  drive.systemVersionReadable ? drive.systemVersion.c_str() : "-", drive.usbVendor, drive.usbProduct,
                  drive.usbSerial.c_str(), drive.root.empty() ? "(none)" : drive.root.c_str());
    }
  }
  // Portable devices are listed only in check mode, after every drive line.
  if (command == "check") ListPortableDevices(description);
  return 0;
}
