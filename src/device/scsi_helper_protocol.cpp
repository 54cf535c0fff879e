// scsi_helper_protocol.cpp
#include "device/scsi_helper_protocol.h"

#include <cstring>

#include "device/handheld_protocol.h"

namespace orb::device::scsi_helper {

namespace hh = orb::device::handheld;

namespace {

// Each name maps to a command block, its length and the data length it returns. Both lookups below
// search only this table.
const Command kCommands[] = {
    {"system-version", hh::kReadSystemVersion, sizeof hh::kReadSystemVersion, hh::kSystemVersionLength},
    {"product-code", hh::kReadProductCode, sizeof hh::kReadProductCode, hh::kProductCodeLength},
    {"mode-sense", hh::kModeSense, sizeof hh::kModeSense, hh::kModeSenseLength},
};

constexpr char kHex[] = "0123456789ABCDEF";

// Two upper-case digits per byte, high half first: 0x3A gives "3A".
void AppendHex(std::string* out, const std::uint8_t* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    out->push_back(kHex[bytes[i] >> 4]);
    out->push_back(kHex[bytes[i] & 0x0F]);
  }
}

// Only upper-case letters are accepted, matching what AppendHex writes; 'a' gives -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An odd length or more than maxBytes bytes is rejected before anything is read. Empty text gives
// no bytes and true. For example, "0A1F" gives {0x0A, 0x1F}. If a later digit is bad, bytes
// already decoded stay in *out.
bool ReadHex(std::string_view text, std::vector<std::uint8_t>* out, std::size_t maxBytes) {
  if (text.size() % 2 != 0 || text.size() / 2 > maxBytes) return false;
  out->clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return true;
}

// The next line (without its line end, which must be there) after the
// given label and one blank.
bool TakeLine(std::string_view* text, std::string_view label, std::string_view* value) {
  // For "status 00\n" and the label "status", *value is "00". "sense \n" gives an empty value,
  // while "sense\n" is refused. *text moves past the line even when the label does not match.
  const std::size_t end = text->find('\n');
  if (end == std::string_view::npos) return false;
  const std::string_view line = text->substr(0, end);
  *text = text->substr(end + 1);
  if (line.size() < label.size() + 1 || line.substr(0, label.size()) != label || line[label.size()] != ' ') {
    return false;
  }
  *value = line.substr(label.size() + 1);
  return true;
}

}  // namespace

// Exact, case-sensitive match; nullptr when no name matches.
const Command* FindCommandByName(std::string_view name) {
  for (const Command& c : kCommands) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// A block matches only with the same length, the same data length and the same bytes, so a known
// block asked for a different data length is refused.
const Command* FindCommandByBlock(const std::uint8_t* cdb, std::uint32_t cdbLength, std::uint32_t dataLength) {
  if (cdb == nullptr) return nullptr;
  for (const Command& c : kCommands) {
    if (cdbLength == c.cdbLength && dataLength == c.dataLength && std::memcmp(cdb, c.cdb, cdbLength) == 0) {
      return &c;
    }
  }
  return nullptr;
}

// "/dev/sd" followed by one to three lower-case letters: "/dev/sdb" and "/dev/sdaa" pass,
// "/dev/sdb1" and "/dev/sdaaaa" do not.
bool IsDiskNodeName(std::string_view path) {
  constexpr std::string_view kPrefix = "/dev/sd";
  if (path.size() <= kPrefix.size() || path.size() > kPrefix.size() + 3 || path.substr(0, kPrefix.size()) != kPrefix) {
    return false;
  }
  for (const char c : path.substr(kPrefix.size())) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

// Exactly two arguments: the disk node, then a command name from the table.
bool ParseArguments(const std::vector<std::string_view>& arguments, Request* request) {
  if (arguments.size() != 2 || !IsDiskNodeName(arguments[0])) return false;
  const Command* command = FindCommandByName(arguments[1]);
  if (command == nullptr) return false;
  request->device = std::string(arguments[0]);
  request->command = command;
  return true;
}

// The inquiry data must reach past the identity field. Two identities are accepted: the title-case
// vendor with the full title-case product, or the vendor with the first five bytes of the console
// product prefix.
bool IsHandheldInquiry(const std::uint8_t* inquiry, std::size_t length) {
  if (inquiry == nullptr || length < hh::kIdentityOffset + hh::kIdentityLength) return false;
  const std::uint8_t* vendor = inquiry + hh::kIdentityOffset;
  const std::uint8_t* product = vendor + hh::kVendorLength;
  if (std::memcmp(vendor, hh::kTitleCaseVendor, hh::kVendorLength) == 0 &&
      std::memcmp(product, hh::kTitleCaseProduct, hh::kProductLength) == 0) {
    return true;
  }
  return std::memcmp(vendor, hh::kVendor, hh::kVendorLength) == 0 &&
         std::memcmp(product, hh::kConsoleProductPrefix, 5) == 0;
}

// The format ParseAnswer reads: three labelled lines, each ending in a line feed. Sense is capped
// at the size of the outcome's array, and the data are written at the length given.
std::string FormatAnswer(const orb::platform::ScsiOutcome& outcome, const std::uint8_t* data,
                         std::size_t dataLength) {
  std::string out = "status ";
  AppendHex(&out, &outcome.status, 1);
  out += "\nsense ";
  AppendHex(&out, outcome.sense, outcome.senseLength < sizeof outcome.sense ? outcome.senseLength : sizeof outcome.sense);
  out += "\ndata ";
  AppendHex(&out, data, dataLength);
  out += "\n";
  return out;
}

// The three lines must come in order, with nothing after the last line end. A status byte of 0x02
// arrives as "status 02".
bool ParseAnswer(std::string_view text, orb::platform::ScsiOutcome* outcome, std::vector<std::uint8_t>* data,
                 std::size_t maxData) {
  std::string_view status;
  std::string_view sense;
  std::string_view bytes;
  std::vector<std::uint8_t> statusByte;
  std::vector<std::uint8_t> senseBytes;
  if (!TakeLine(&text, "status", &status) || !TakeLine(&text, "sense", &sense) ||
      !TakeLine(&text, "data", &bytes) || !text.empty()) {
    return false;
  }
  // The size check is needed because ReadHex accepts an empty value, which would leave statusByte
  // without the byte read below.
  if (status.size() != 2 || !ReadHex(status, &statusByte, 1) ||
      !ReadHex(sense, &senseBytes, orb::platform::kScsiSenseLength) || !ReadHex(bytes, data, maxData)) {
    return false;
  }
  *outcome = orb::platform::ScsiOutcome();
  outcome->status = statusByte[0];
  if (!senseBytes.empty()) std::memcpy(outcome->sense, senseBytes.data(), senseBytes.size());
  outcome->senseLength = senseBytes.size();
  return true;
}

}  // namespace orb::device::scsi_helper
