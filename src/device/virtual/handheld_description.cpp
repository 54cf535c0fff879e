// handheld_description.cpp - the description file's parser.
#include "device/virtual/handheld_description.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "base/wide_text.h"
#include "device/handheld_protocol.h"

namespace orb::virtual_handheld {

namespace hh = orb::device::handheld;
using orb::platform::DriveType;

// Searches the drives in file order and returns a pointer into `drives`, or nullptr when the
// letter is not described. The pointer is valid only until the vector next grows. The parser
// stores letters in upper case, so a lower-case query finds nothing.
const DriveDescription* HandheldDescription::Find(wchar_t letter) const {
  for (const DriveDescription& drive : drives) {
    if (drive.letter == letter) return &drive;
  }
  return nullptr;
}

// The label is converted from UTF-8 and placed between a fixed prefix and a fixed suffix, with its
// case kept. The parser refuses two labels that differ only in case, so default identifiers never
// collide within one file.
std::wstring DefaultPortableDeviceId(const std::string& label) {
  return L"\\\\?\\usb#vid_7a11&pid_0382#kvx-virtual-" + orb::Utf8ToWide(label) +
         L"#{6ac27878-a6fa-4155-ba85-f98f491d4f33}";
}

namespace {

// Applies to a value after trimming and after one pair of surrounding quotes is removed: 1023
// bytes pass and 1024 fail.
constexpr std::size_t kMaxValueBytes = 1023;

// A value keeps the line it came from. Checks that run only when the section ends can then still
// name that line.
struct Value {
  std::string text;
  int line = 0;
};

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps bytes of 0x80 and above away from tolower as negative numbers,
  // which tolower does not accept.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Spaces and tabs go from both ends, but a carriage return only from the end. A CRLF line such as
// "Root = x\r" therefore yields "Root = x".
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string LineText(int line) { return "line " + std::to_string(line) + ": "; }

// Works in one pass. The keys of the open section collect in values_ and are checked and moved
// into the description only when the next header or the end of the text arrives. The first error
// stops parsing and leaves one message.
class Parser {
 public:
  // Neither pointer is owned; both must outlive the parser.
  Parser(HandheldDescription* description, std::string* error) : description_(description), error_(error) {}

  bool Parse(std::string_view text) {
    if (text.size() > kMaxDescriptionBytes) return Fail(0, "the file is larger than 1 MiB");
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
      ++line;
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      if (!ParseLine(Trim(text.substr(pos, end - pos)), line)) return false;
      pos = end + 1;
    }
    return FinishSection();
  }

 private:
  // Always returns false, so callers can write `return Fail(...)`.
  bool Fail(int line, const std::string& message) {
    *error_ = (line > 0 ? LineText(line) : std::string()) + message;
    return false;
  }

  bool ParseLine(std::string_view line, int number) {
    // ';' and '#' start a comment only as the first character of the trimmed line. A ';' later on
    // the line stays part of the value.
    if (line.empty() || line.front() == ';' || line.front() == '#') return true;
    if (line.find('\0') != std::string_view::npos) return Fail(number, "NUL byte in the line");
    // The open section is finished before the new header is read, so its errors are reported
    // first. "[" alone fails because its last character is not ']'. "[]" reaches StartSection with
    // an empty name and is reported as an unknown section.
    if (line.front() == '[') {
      if (line.back() != ']') return Fail(number, "a section header must end with ']'");
      if (!FinishSection()) return false;
      return StartSection(Trim(line.substr(1, line.size() - 2)), number);
    }
    // The split is at the first '=', so a value may contain '='. "A = b=c" gives key "a" and value
    // "b=c".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return Fail(number, "expected 'Key = value'");
    if (section_ == Section::kNone) return Fail(number, "a key before the first section");
    // Keys are lower-cased, so "Root" and "ROOT" are the same key, and giving both counts as a
    // repeat.
    const std::string key = Lower(Trim(line.substr(0, equals)));
    std::string_view value = Trim(line.substr(equals + 1));
    // One pair of surrounding double quotes is removed and the spaces inside are kept: `" x "`
    // gives " x ". A lone `"` is shorter than two and stays.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (key.empty()) return Fail(number, "a key without a name");
    if (value.size() > kMaxValueBytes) return Fail(number, "the value is longer than 1023 bytes");
    // emplace fails when the lower-cased key is already in this section. The message quotes the
    // key as it was written.
    if (!values_.emplace(key, Value{std::string(value), number}).second) {
      return Fail(number, "key '" + std::string(Trim(line.substr(0, equals))) + "' given twice in this section");
    }
    return true;
  }

  bool StartSection(std::string_view name, int number) {
    // Prefixes are matched on the lower-cased name but split from the original name, so a label or
    // identifier keeps its case. 14 and 15 are the lengths of the two words, and a space or tab
    // must follow them: "PortableDevice1" is unknown.
    const std::string lower = Lower(name);
    // values_ holds only the keys of the section about to start.
    values_.clear();
    if (lower.rfind("portabledevice", 0) == 0 && lower.size() > 14 && (lower[14] == ' ' || lower[14] == '\t')) {
      return StartDevice(Trim(name.substr(14)), number);
    }
    if (lower.rfind("portablestorage", 0) == 0 && lower.size() > 15 && (lower[15] == ' ' || lower[15] == '\t')) {
      return StartStorage(Trim(name.substr(15)), number);
    }
    // "Drive K" or "Drive K:", any case.
    std::string_view rest;
    // No separator is needed after "drive": "DriveK" gives "K". "Drive K :" trims to "K :", which
    // loses nothing from its end, so its length of 3 fails.
    if (lower.rfind("drive", 0) == 0) rest = Trim(std::string_view(name).substr(5));
    if (!rest.empty() && rest.back() == ':') rest.remove_suffix(1);
    if (lower.rfind("drive", 0) != 0 || rest.size() != 1 || !std::isalpha(static_cast<unsigned char>(rest[0]))) {
      return Fail(number, "unknown section [" + std::string(name) +
                              "]; expected [Drive X], [PortableDevice NAME] or [PortableStorage ID]");
    }
    // Upper-casing makes "drive k" and "Drive K" the same drive. Only A and B fall below C.
    const wchar_t letter = static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(rest[0])));
    if (letter < L'C') return Fail(number, "drive letters run from C to Z");
    // Every earlier drive was already kept when its section finished, so this check sees all of
    // them.
    if (description_->Find(letter) != nullptr) {
      return Fail(number, std::string("drive ") + static_cast<char>(letter) + " described twice");
    }
    section_ = Section::kDrive;
    // The section starts from the struct defaults, and every key left out keeps its default.
    drive_ = DriveDescription();
    drive_.letter = letter;
    return true;
  }

  // Non-empty, with no space or tab.
  static bool OneWord(std::string_view text) {
    return !text.empty() && text.find_first_of(" \t") == std::string_view::npos;
  }

  // Labels are compared without regard to case against every earlier label. The default identifier
  // is set here, and a DeviceId key can replace it in FinishDevice. sectionLine_ is the line used
  // for errors that belong to no key.
  bool StartDevice(std::string_view label, int number) {
    if (!OneWord(label)) return Fail(number, "a portable device's name is one word: [PortableDevice 1]");
    for (const std::string& seen : deviceLabels_) {
      if (Lower(seen) == Lower(label)) {
        return Fail(number, "portable device " + std::string(label) + " described twice");
      }
    }
    deviceLabels_.emplace_back(label);
    section_ = Section::kDevice;
    device_ = PortableDeviceDescription();
    device_.deviceId = DefaultPortableDeviceId(std::string(label));
    sectionLine_ = number;
    return true;
  }

  // The storage belongs to the last kept device. That device is complete, because the section
  // before this one was finished first. Repeated identifiers are checked only within that device,
  // so two devices may both have an "s10001".
  bool StartStorage(std::string_view id, int number) {
    if (!OneWord(id)) return Fail(number, "a storage's object identifier is one word: [PortableStorage s10001]");
    if (description_->portableDevices.empty()) {
      return Fail(number, "[PortableStorage " + std::string(id) + "] before any [PortableDevice] section");
    }
    storage_ = PortableStorageDescription();
    storage_.objectId = orb::Utf8ToWide(id);
    // The identifier of the device object itself would be resolved as the device, never as this
    // storage.
    if (storage_.objectId == orb::device::kMtpDeviceObject) {
      return Fail(number, "DEVICE is the device's own object, not a storage");
    }
    for (const PortableStorageDescription& seen : description_->portableDevices.back().storages) {
      if (seen.objectId == storage_.objectId) {
        return Fail(number, "storage " + std::string(id) + " described twice on its device");
      }
    }
    section_ = Section::kStorage;
    sectionLine_ = number;
    return true;
  }

  // Takes a key's value out of the section; false when absent.
  bool Take(const char* key, Value* value) {
    // Each key is removed once read, so NoKeysLeft later sees only keys that no Finish step knows.
    const auto it = values_.find(key);
    if (it == values_.end()) return false;
    *value = it->second;
    values_.erase(it);
    return true;
  }

  // Compares the lower-cased value with each name in order and reports its index. When the key is
  // absent, *given is false, *chosen is left unchanged and the result is true. "Type = CDROM"
  // gives index 2. A value that matches no name gets an error listing every name.
  bool Choice(const char* key, std::initializer_list<const char*> names, int* chosen, bool* given) {
    Value v;
    *given = Take(key, &v);
    if (!*given) return true;
    const std::string lower = Lower(v.text);
    int i = 0;
    std::string list;
    for (const char* name : names) {
      if (lower == name) {
        *chosen = i;
        return true;
      }
      list += (i == 0 ? "" : ", ") + std::string(name);
      ++i;
    }
    return Fail(v.line, std::string(key) + " must be one of: " + list);
  }

  bool Boolean(const char* key, bool* out) {
    int chosen = 0;
    bool given = false;
    // The names come in false/true pairs, so an odd index means true: "on" is 7 and true, "0" is 4
    // and false. When the key is absent, *out keeps its default.
    if (!Choice(key, {"no", "yes", "false", "true", "0", "1", "off", "on"}, &chosen, &given)) return false;
    if (given) *out = (chosen % 2) == 1;
    return true;
  }

  // Takes an optional 0x or 0X, then one or two hexadecimal digits: "0x2" gives 2, "A0" gives 160,
  // and "100" or a bare "0x" fails.
  static bool ParseHexByte(std::string_view text, std::uint8_t* out) {
    if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") text.remove_prefix(2);
    if (text.empty() || text.size() > 2) return false;
    unsigned v = 0;
    for (char c : text) {
      const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    *out = static_cast<std::uint8_t>(v);
    return true;
  }

  // Takes one to four digits. The last two form the low byte and any before them the high byte.
  // "380" splits at 1: high "3" and low "80" give 0x0380.
  static bool ParseHex16(std::string_view text, std::uint16_t* out) {
    if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") text.remove_prefix(2);
    if (text.empty() || text.size() > 4) return false;
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    const std::size_t split = text.size() > 2 ? text.size() - 2 : 0;
    if (split > 0 && !ParseHexByte(text.substr(0, split), &high)) return false;
    if (!ParseHexByte(text.substr(split), &low)) return false;
    *out = static_cast<std::uint16_t>(high << 8 | low);
    return true;
  }

  // Decimal bytes with an optional K, M, G or T (binary multiples).
  static bool ParseBytes(std::string_view text, std::uint64_t* out) {
    std::uint64_t multiplier = 1;
    if (!text.empty()) {
      switch (std::toupper(static_cast<unsigned char>(text.back()))) {
        case 'K': multiplier = 1ull << 10; break;
        case 'M': multiplier = 1ull << 20; break;
        case 'G': multiplier = 1ull << 30; break;
        case 'T': multiplier = 1ull << 40; break;
        default: break;
      }
      if (multiplier != 1) text = Trim(text.substr(0, text.size() - 1));
    }
    if (text.empty()) return false;
    std::uint64_t v = 0;
    for (char c : text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
      // Rejects any digit that would take v past UINT64_MAX, instead of letting it wrap.
      if (v > (UINT64_MAX - digit) / 10) return false;
      v = v * 10 + digit;
    }
    // The same guard for the multiplier: more than 16777215 T fails.
    if (v > UINT64_MAX / multiplier) return false;
    *out = v * multiplier;
    return true;
  }

  // Cuts to width or pads with spaces. ("GENERIC", 8) gives "GENERIC " and ("1.00", 4) stays
  // "1.00".
  static std::string Padded(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
  }

  // section_ is cleared before the checks. For each kind, the Finish step takes its known keys
  // first, then any key left over is reported as unknown, and only then is the item moved in. With
  // no section at all the result is true, giving an empty description.
  bool FinishSection() {
    const Section section = section_;
    section_ = Section::kNone;
    switch (section) {
      case Section::kNone: return true;
      case Section::kDrive: return FinishDrive() && NoKeysLeft() && Keep(&description_->drives, &drive_);
      case Section::kDevice: return FinishDevice() && NoKeysLeft() && Keep(&description_->portableDevices, &device_);
      case Section::kStorage:
        return FinishStorage() && NoKeysLeft() && Keep(&description_->portableDevices.back().storages, &storage_);
    }
    return true;
  }

  // Moves the item out and leaves the member moved-from until the next Start resets it. Always
  // true, so it can be chained with &&.
  template <typename T>
  static bool Keep(std::vector<T>* list, T* item) {
    list->push_back(std::move(*item));
    return true;
  }

  bool NoKeysLeft() {
    if (values_.empty()) return true;
    const auto first = std::min_element(values_.begin(), values_.end(), [](const auto& a, const auto& b) {
      return a.second.line < b.second.line;
    });
    return Fail(first->second.line, "unknown key '" + first->first + "'");
  }

  // Capacity and Free: both or neither.
  bool Space(bool* given, std::uint64_t* capacityBytes, std::uint64_t* freeBytesOut) {
    Value capacity;
    Value freeBytes;
    // Both keys are taken before any check, so a lone one is not also reported as unknown. The
    // error points at the line of the one that was given. Free equal to Capacity is allowed.
    const bool hasCapacity = Take("capacity", &capacity);
    const bool hasFree = Take("free", &freeBytes);
    *given = hasCapacity || hasFree;
    if (!*given) return true;
    if (!hasCapacity || !hasFree) {
      return Fail(hasCapacity ? capacity.line : freeBytes.line, "give Capacity and Free together");
    }
    if (!ParseBytes(capacity.text, capacityBytes)) return Fail(capacity.line, "Capacity: a number of bytes");
    if (!ParseBytes(freeBytes.text, freeBytesOut)) return Fail(freeBytes.line, "Free: a number of bytes");
    if (*freeBytesOut > *capacityBytes) return Fail(freeBytes.line, "Free is larger than Capacity");
    return true;
  }

  bool FinishDevice() {
    Value v;
    // When DeviceId is absent, v.line stays 0 and the repeat error below points at the section
    // header instead.
    if (Take("deviceid", &v)) {
      if (v.text.empty()) return Fail(v.line, "DeviceId is empty");
      device_.deviceId = orb::Utf8ToWide(v.text);
    }
    // Checked only against devices already kept, which are every earlier device.
    for (const PortableDeviceDescription& seen : description_->portableDevices) {
      if (seen.deviceId == device_.deviceId) {
        return Fail(v.line > 0 ? v.line : sectionLine_, "two portable devices with one DeviceId");
      }
    }
    if (Take("model", &v)) device_.model = orb::Utf8ToWide(v.text);
    // Busy and NoAccess keep their defaults when absent.
    return Boolean("busy", &device_.busy) && Boolean("noaccess", &device_.noAccess);
  }

  bool FinishStorage() {
    int chosen = 0;
    bool given = false;
    // Function is read first, because it decides whether Root is required or refused.
    if (!Choice("function", {"storage", "other"}, &chosen, &given)) return false;
    if (given && chosen == 1) storage_.category = orb::device::MtpFunctionalCategory::kOther;
    const bool isStorage = storage_.category == orb::device::MtpFunctionalCategory::kStorage;
    Value v;
    if (Take("root", &v)) {
      if (!isStorage) return Fail(v.line, "Root is only for Function = storage");
      if (v.text.empty()) return Fail(v.line, "Root is empty");
      storage_.root = v.text;
    } else if (isStorage) {
      return Fail(sectionLine_, "a storage needs a Root");
    }
    if (Take("name", &v)) storage_.name = orb::Utf8ToWide(v.text);
    if (Take("accesscapability", &v)) {
      // A single character from 0 to 2; "00" and " 1" inside quotes both fail.
      if (v.text.size() != 1 || v.text[0] < '0' || v.text[0] > '2') {
        return Fail(v.line, "AccessCapability must be 0 (read-write), 1 or 2 (read-only)");
      }
      storage_.accessCapability = static_cast<std::uint64_t>(v.text[0] - '0');
    }
    return Space(&storage_.spaceGiven, &storage_.capacity, &storage_.freeBytes);
  }

  bool FinishDrive() {
    Value v;
    // Unlike a storage, a drive may leave Root empty.
    if (Take("root", &v)) drive_.root = v.text;

    int chosen = 0;
    bool given = false;
    if (!Choice("type", {"removable", "fixed", "cdrom", "remote", "ramdisk"}, &chosen, &given)) return false;
    // Listed in the same order as the names above, so the chosen index selects the type directly.
    static const DriveType kTypes[] = {DriveType::kRemovable, DriveType::kFixed, DriveType::kCdRom,
                                       DriveType::kRemote, DriveType::kRamDisk};
    if (given) drive_.type = kTypes[chosen];

    if (!Choice("identity", {"card", "system", "titlecase", "other"}, &chosen, &given)) return false;
    // The cast relies on the names card, system, titlecase and other being in the same order as
    // the Identity enumerators.
    if (given) drive_.identity = static_cast<Identity>(chosen);
    // Each identity sets its own vendor and product. Only kOther takes them from keys below, so
    // Vendor or Product given with any other identity is an error.
    switch (drive_.identity) {
      case Identity::kCard:
        drive_.vendor = hh::kVendor;
        drive_.product = hh::kCardProduct;
        break;
      case Identity::kSystemStorage:
        drive_.vendor = hh::kVendor;
        drive_.product = hh::kSystemStorageProduct;
        break;
      case Identity::kTitleCase:
        drive_.vendor = hh::kTitleCaseVendor;
        drive_.product = hh::kTitleCaseProduct;
        break;
      case Identity::kOther:
        drive_.vendor = Padded("GENERIC", hh::kVendorLength);
        drive_.product = Padded("USB DISK", hh::kProductLength);
        break;
    }
    for (const char* key : {"vendor", "product"}) {
      if (!Take(key, &v)) continue;
      if (drive_.identity != Identity::kOther) {
        return Fail(v.line, std::string(key == std::string("vendor") ? "Vendor" : "Product") +
                                " is only for Identity = other");
      }
      if (key == std::string("vendor")) {
        drive_.vendor = Padded(v.text, hh::kVendorLength);
      } else {
        drive_.product = Padded(v.text, hh::kProductLength);
      }
    }
    // The revision default is set here, after the identity, and may then be overridden by the key.
    drive_.revision = Padded("1.00", hh::kRevisionLength);
    if (Take("revision", &v)) drive_.revision = Padded(v.text, hh::kRevisionLength);

    if (!Choice("inquiry", {"ok", "fail"}, &chosen, &given)) return false;
    if (given) drive_.inquiryFails = chosen == 1;
    if (!Choice("modesense", {"ok", "fail"}, &chosen, &given)) return false;
    if (given) drive_.modeSenseFails = chosen == 1;

    if (Take("systemversion", &v)) {
      // The word "unreadable" in any case marks the version as unreadable. Any other text must be
      // shorter than hh::kSystemVersionLength.
      if (Lower(v.text) == "unreadable") {
        drive_.systemVersionReadable = false;
      } else if (v.text.size() >= hh::kSystemVersionLength) {
        return Fail(v.line, "SystemVersion is longer than 1023 bytes");
      } else {
        drive_.systemVersion = v.text;
      }
    }
    if (Take("productcode", &v)) {
      if (Lower(v.text) == "unreadable") {
        drive_.productCodeReadable = false;
      } else {
        std::string digits;
        // Spaces are removed, so "01 0A" and "010A" both give {0x01, 0x0A}. "0x010A" has six
        // characters and fails.
        for (char c : v.text) {
          if (c != ' ') digits.push_back(c);
        }
        if (digits.size() != 4 || !ParseHexByte(std::string_view(digits).substr(0, 2), &drive_.productCode[0]) ||
            !ParseHexByte(std::string_view(digits).substr(2, 2), &drive_.productCode[1])) {
          return Fail(v.line, "ProductCode must be two hexadecimal bytes, such as 01 0A");
        }
      }
    }
    if (Take("mediumtype", &v) && !ParseHexByte(v.text, &drive_.mediumType)) {
      return Fail(v.line, "MediumType must be one hexadecimal byte, such as 0x20");
    }
    if (!Boolean("locked", &drive_.locked)) return false;

    if (!Choice("usb", {"attached", "noserial", "unreadable"}, &chosen, &given)) return false;
    // The cast relies on the names attached, noserial and unreadable being in the same order as
    // UsbPresence.
    if (given) drive_.usb = static_cast<UsbPresence>(chosen);
    if (Take("usbvendor", &v) && !ParseHex16(v.text, &drive_.usbVendor)) {
      return Fail(v.line, "UsbVendor must be four hexadecimal digits, such as 7A11");
    }
    if (Take("usbproduct", &v) && !ParseHex16(v.text, &drive_.usbProduct)) {
      return Fail(v.line, "UsbProduct must be four hexadecimal digits, such as 0380");
    }
    if (Take("usbserial", &v)) {
      if (v.text.size() > 126) return Fail(v.line, "UsbSerial is longer than a USB string holds (126)");
      drive_.usbSerial = v.text;
    }

    Value capacity;
    // "unreadable" forbids Free and ends the drive, since this is its last step. Any other value
    // goes back into values_ so that Space checks it as it checks a storage's. The emplace cannot
    // collide, because Take removed the key.
    if (Take("capacity", &capacity)) {
      if (Lower(capacity.text) == "unreadable") {
        Value freeBytes;
        if (Take("free", &freeBytes)) return Fail(freeBytes.line, "Free makes no sense with Capacity = unreadable");
        drive_.space = SpaceSource::kUnreadable;
        return true;
      }
      values_.emplace("capacity", capacity);  // back, for the common rule
    }
    bool spaceGiven = false;
    if (!Space(&spaceGiven, &drive_.capacity, &drive_.freeBytes)) return false;
    if (spaceGiven) drive_.space = SpaceSource::kGiven;
    return true;
  }

  enum class Section { kNone, kDrive, kDevice, kStorage };

  HandheldDescription* description_;
  std::string* error_;
  // kNone until the first header. It selects which one of drive_, device_ and storage_ is being
  // filled.
  Section section_ = Section::kNone;
  int sectionLine_ = 0;
  DriveDescription drive_;
  PortableDeviceDescription device_;
  PortableStorageDescription storage_;
  // Labels as written, compared without regard to case in StartDevice.
  std::vector<std::string> deviceLabels_;
  // Lower-cased key to value for the open section only.
  std::map<std::string, Value> values_;
};

}  // namespace

// Parses into a local, so *description is left untouched on failure. error may be null.
bool ParseHandheldDescription(std::string_view text, HandheldDescription* description, std::string* error) {
  HandheldDescription parsed;
  std::string message;
  Parser parser(&parsed, &message);
  if (!parser.Parse(text)) {
    if (error != nullptr) *error = message;
    return false;
  }
  *description = std::move(parsed);
  return true;
}

}  // namespace orb::virtual_handheld
