// fk_device.cpp
#include "device/fk_device.h"

#include <cstring>

#include "device/handheld_protocol.h"
#include "device/scsi_command.h"
#include "platform/drive_table.h"

namespace hh = orb::device::handheld;
using orb::device::IsUpperDriveLetter;

namespace {

// Keeps bits 0 to 25, one per letter A to Z, and drops any higher bits of the system's mask.
constexpr std::uint32_t kLetterMask = 0x03FFFFFFu;
constexpr std::uint32_t kFloppyLetters = 0x3u;  // A and B

// Compares fixed-width fields byte by byte, not as C strings: identity holds the vendor field with
// the product field right after it, and each expected text must provide kVendorLength or
// kProductLength bytes.
bool Matches(const std::uint8_t* identity, const char* vendor, const char* product) {
  return std::memcmp(identity, vendor, hh::kVendorLength) == 0 &&
         std::memcmp(identity + hh::kVendorLength, product, hh::kProductLength) == 0;
}

// Accepts either the exact title-case vendor and product, or the plain vendor with a product whose
// first five bytes match the console prefix; the rest of the product field is not looked at.
bool IsConsoleIdentity(const std::uint8_t* identity) {
  return Matches(identity, hh::kTitleCaseVendor, hh::kTitleCaseProduct) ||
         (std::memcmp(identity, hh::kVendor, hh::kVendorLength) == 0 &&
          std::memcmp(identity + hh::kVendorLength, hh::kConsoleProductPrefix, 5) == 0);
}

// "d.dd" and nothing after it.
bool IsVersionText(const char* text) {
  // Short-circuit order stops at the first mismatch, so a shorter text is never read past its
  // zero: "6.50" passes, "6.5" fails at index 3 and "6.500" fails at index 4.
  return text[0] >= '0' && text[0] <= '9' && text[1] == '.' && text[2] >= '0' && text[2] <= '9' &&
         text[3] >= '0' && text[3] <= '9' && text[4] == '\0';
}

// One data-in command into a zeroed answer of answerLength bytes, of which
// `keep` bytes from `offset` go to the caller. A command the system refused
// for lack of a right gives ORB_E_DEVICE_NO_ACCESS, so that the person is
// told about the missing right rather than about the handheld.
HRESULT ReadAnswer(wchar_t letter, const std::uint8_t* cdb, std::uint32_t cdbLength, std::uint32_t answerLength,
                   std::size_t offset, std::size_t keep, HRESULT failure, std::uint8_t* buffer, std::size_t size) {
  // All checks come before any command is sent. For example, offset 8 with keep 28 needs an
  // answerLength of at least 36, and a smaller one is refused before the device is asked.
  if (!IsUpperDriveLetter(letter)) return E_INVALIDARG;
  if (buffer == nullptr) return E_POINTER;
  if (size < keep) return E_INVALIDARG;
  orb::device::ScsiBuffer<hh::kSystemVersionLength> answer;  // room for the longest answer
  if (answerLength > answer.size() || offset + keep > answerLength) return E_INVALIDARG;
  bool refused = false;
  // Every failure other than a refusal returns the caller's own failure code, so each read keeps
  // its own distinct error.
  if (!orb::device::ScsiDataIn(letter, cdb, cdbLength, answer.data(), answerLength, &refused)) {
    return refused ? ORB_E_DEVICE_NO_ACCESS : failure;
  }
  std::memcpy(buffer, answer.data() + offset, keep);
  return S_OK;
}

}  // namespace

CFKDevice::~CFKDevice() = default;

HRESULT CFKDevice::ScanRemovableDrives(std::uint32_t* mask) {
  if (mask == nullptr) return E_POINTER;
  // Example: drives A, C and E present give bits 0, 2 and 4. Removing A and B leaves 2 and 4, and
  // the loop then keeps each of those only if its drive type is removable.
  std::uint32_t drives = orb::platform::GetLogicalDriveMask() & kLetterMask & ~kFloppyLetters;
  for (int i = 2; i < 26; ++i) {
    const std::uint32_t bit = 1u << i;
    if ((drives & bit) != 0 &&
        orb::platform::GetDriveType(static_cast<wchar_t>(L'A' + i)) != orb::platform::DriveType::kRemovable) {
      drives &= ~bit;
    }
  }
  *mask = drives;
  return S_OK;
}

HRESULT CFKDevice::ScanConsoleDrives(std::uint32_t* mask) {
  if (mask == nullptr) return E_POINTER;
  std::uint32_t drives = 0;
  ScanRemovableDrives(&drives);
  for (int i = 2; i < 26; ++i) {
    const std::uint32_t bit = 1u << i;
    if ((drives & bit) == 0) continue;
    std::uint8_t identity[hh::kIdentityLength];
    // A drive that cannot answer, or that answers with another identity, is dropped from the mask
    // instead of failing the scan.
    if (FAILED(ReadInquiryIdentity(static_cast<wchar_t>(L'A' + i), identity, sizeof identity)) ||
        !IsConsoleIdentity(identity)) {
      drives &= ~bit;
    }
  }
  *mask = drives;
  return S_OK;
}

bool CFKDevice::IsConsoleDrive(wchar_t letter) {
  if (!IsUpperDriveLetter(letter)) return false;
  std::uint32_t mask = 0;
  // Rescans every removable drive and sends an INQUIRY to each, instead of asking only this
  // letter.
  return SUCCEEDED(ScanConsoleDrives(&mask)) && (mask & (1u << (letter - L'A'))) != 0;
}

bool CFKDevice::IsCardDrive(wchar_t letter) {
  std::uint8_t identity[hh::kIdentityLength];
  // The title-case identity also passes IsConsoleIdentity, so such a drive counts as both a
  // console drive and a card drive. An invalid letter fails inside ReadAnswer and gives false.
  return SUCCEEDED(ReadInquiryIdentity(letter, identity, sizeof identity)) &&
         (Matches(identity, hh::kTitleCaseVendor, hh::kTitleCaseProduct) ||
          Matches(identity, hh::kVendor, hh::kCardProduct));
}

bool CFKDevice::IsSystemStorageDrive(wchar_t letter) {
  std::uint8_t identity[hh::kIdentityLength];
  return SUCCEEDED(ReadInquiryIdentity(letter, identity, sizeof identity)) &&
         Matches(identity, hh::kVendor, hh::kSystemStorageProduct);
}

HRESULT CFKDevice::ReadInquiryIdentity(wchar_t letter, std::uint8_t* buffer, std::size_t size) {
  return ReadAnswer(letter, hh::kInquiry, sizeof hh::kInquiry, hh::kInquiryLength, hh::kIdentityOffset,
                    hh::kIdentityLength, ORB_E_INQUIRY_FAILED, buffer, size);
}

HRESULT CFKDevice::ReadSystemVersion(wchar_t letter, std::uint8_t* buffer, std::size_t size) {
  return ReadAnswer(letter, hh::kReadSystemVersion, sizeof hh::kReadSystemVersion, hh::kSystemVersionLength, 0,
                    hh::kSystemVersionKept, ORB_E_SYSTEM_VERSION_UNREADABLE, buffer, size);
}

HRESULT CFKDevice::ReadProductCode(wchar_t letter, std::uint8_t* buffer, std::size_t size) {
  return ReadAnswer(letter, hh::kReadProductCode, sizeof hh::kReadProductCode, hh::kProductCodeLength, 0,
                    hh::kProductCodeLength, ORB_E_PRODUCT_CODE_UNREADABLE, buffer, size);
}

HRESULT CFKDevice::IsSystemVersionOlder(wchar_t letter, const char* required, bool* older) {
  if (older == nullptr || required == nullptr) return E_POINTER;
  if (!IsConsoleDrive(letter)) return E_INVALIDARG;
  char version[hh::kSystemVersionKept] = {};
  const HRESULT read = ReadSystemVersion(letter, reinterpret_cast<std::uint8_t*>(version), sizeof version);
  // A version this process may not ask for says nothing about the handheld.
  if (read == ORB_E_DEVICE_NO_ACCESS) return read;
  // Any other read failure, such as the device rejecting the command, sets *older to true and
  // succeeds.
  if (FAILED(read)) {
    *older = true;
    return S_OK;
  }
  // Only "d.dd" texts are compared; the bounded read keeps a longer
  // required text from being read past its fifth character.
  char wanted[hh::kSystemVersionKept] = {};
  std::size_t n = 0;
  while (n < sizeof wanted && required[n] != '\0') {
    wanted[n] = required[n];
    ++n;
  }
  // n reaching the buffer size means required has five or more characters before its zero. The
  // device's text must also end with a zero at index 4. A bytewise compare of four characters then
  // orders same-format versions: "6.50" against "6.60" first differs at '5' < '6', so *older is
  // true, and equal texts give false.
  if (n == sizeof wanted || !IsVersionText(version) || !IsVersionText(wanted)) return E_INVALIDARG;
  *older = std::memcmp(version, wanted, 4) < 0;
  return S_OK;
}
