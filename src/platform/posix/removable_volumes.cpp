// removable_volumes.cpp (POSIX) - the Linux drive table.
#include "platform/posix/removable_volumes.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace orb::platform {
namespace posix {

namespace fs = std::filesystem;

namespace {

constexpr int kFirstLetter = 3;  // D

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string Unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
        IsOctal(field[i + 3])) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// First line of a small sysfs attribute, without its line end; empty when
// the file is missing.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The nearest directory at or above `from` (and below sysRoot) that is a
// USB device: it carries idVendor and idProduct.
fs::path UsbDeviceAbove(const fs::path& from, const fs::path& sysRoot) {
  for (fs::path dir = from; !dir.empty() && dir != sysRoot && dir != dir.root_path();
       dir = dir.parent_path()) {
    if (Exists(dir / "idVendor") && Exists(dir / "idProduct")) return dir;
  }
  return {};
}

// A block device of a removable or USB-attached disk: its volume (without
// mount point), its disk's sysfs directory and its partition number (0 for
// the whole disk).
struct Judged {
  RemovableVolume volume;
  fs::path disk;
  int partition = 0;
};

bool JudgeDevice(const std::string& deviceId, const fs::path& sysRoot, Judged* judged) {
  std::error_code ec;
  const fs::path block = fs::canonical(sysRoot / "dev" / "block" / deviceId, ec);
  if (ec) return false;
  const bool isPartition = Exists(block / "partition");
  const fs::path disk = isPartition ? block.parent_path() : block;
  const bool removable = ReadAttribute(disk / "removable") == "1";
  const fs::path usb = UsbDeviceAbove(disk, fs::canonical(sysRoot, ec));
  if (!removable && usb.empty()) return false;
  RemovableVolume* volume = &judged->volume;
  volume->deviceId = deviceId;
  volume->diskNode = "/dev/" + disk.filename().string();
  volume->usbDevice = usb.string();
  volume->type = ReadAttribute(disk / "device" / "type") == "5" ? DriveType::kCdRom
                                                                 : DriveType::kRemovable;
  judged->disk = disk;
  judged->partition = isPartition ? std::atoi(ReadAttribute(block / "partition").c_str()) : 0;
  return true;
}

bool HasEntries(const fs::path& dir) {
  std::error_code ec;
  return fs::directory_iterator(dir, ec) != fs::directory_iterator();
}

// A disk used through another block device (device mapper, RAID) is that
// device's business, not an empty slot.
bool IsHeld(const fs::path& disk) {
  if (HasEntries(disk / "holders")) return true;
  std::error_code ec;
  for (fs::directory_iterator it(disk, ec), end; !ec && it != end; it.increment(ec)) {
    if (Exists(it->path() / "partition") && HasEntries(it->path() / "holders")) return true;
  }
  return false;
}

}  // namespace

std::vector<RemovableVolume> FindRemovableVolumes(std::string_view mountinfo,
                                                  const std::string& sysRoot) {
  std::vector<Judged> mounted;    // one per disk: its first mounted partition
  std::vector<std::string> seen;  // device ids already judged
  std::size_t pos = 0;
  while (pos < mountinfo.size()) {
    std::size_t end = mountinfo.find('\n', pos);
    if (end == std::string_view::npos) end = mountinfo.size();
    const std::vector<std::string_view> f = SplitFields(mountinfo.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root mount-point options ...
    if (f.size() < 5 || f[3] != "/") continue;
    const std::string deviceId(f[2]);
    if (deviceId.rfind("0:", 0) == 0) continue;  // no block device behind it
    if (std::find(seen.begin(), seen.end(), deviceId) != seen.end()) continue;
    seen.push_back(deviceId);
    Judged judged;
    if (!JudgeDevice(deviceId, sysRoot, &judged)) continue;
    judged.volume.mountPoint = Unescape(f[4]);
    // A card with several mounted partitions is one drive, as on Windows:
    // the lowest partition stands for it.
    auto same = std::find_if(mounted.begin(), mounted.end(), [&](const Judged& j) { return j.disk == judged.disk; });
    if (same == mounted.end()) {
      mounted.push_back(std::move(judged));
    } else if (judged.partition < same->partition) {
      *same = std::move(judged);
    }
  }
  std::vector<RemovableVolume> volumes;
  for (Judged& j : mounted) volumes.push_back(std::move(j.volume));

  // Removable disks with no mounted medium (an empty card slot, a card the
  // desktop has not mounted) get a drive too, without a root: such a drive
  // answers "not ready", as an empty slot does on Windows.
  std::vector<RemovableVolume> unmounted;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(sysRoot) / "dev" / "block", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string deviceId = it->path().filename().string();
    Judged judged;
    if (!JudgeDevice(deviceId, sysRoot, &judged) || judged.partition != 0) continue;
    if (std::any_of(mounted.begin(), mounted.end(), [&](const Judged& j) { return j.disk == judged.disk; })) {
      continue;
    }
    if (IsHeld(judged.disk)) continue;
    unmounted.push_back(std::move(judged.volume));
  }
  std::sort(unmounted.begin(), unmounted.end(),
            [](const RemovableVolume& a, const RemovableVolume& b) { return a.diskNode < b.diskNode; });
  for (RemovableVolume& v : unmounted) volumes.push_back(std::move(v));
  return volumes;
}

void DriveLetterTable::Update(const std::vector<RemovableVolume>& volumes) {
  std::vector<const RemovableVolume*> sorted;
  for (const RemovableVolume& v : volumes) sorted.push_back(&v);
  // Mounted volumes by mount point, then drives without a medium by disk.
  std::stable_sort(sorted.begin(), sorted.end(), [](const RemovableVolume* a, const RemovableVolume* b) {
    if (a->mountPoint.empty() != b->mountPoint.empty()) return b->mountPoint.empty();
    if (a->mountPoint.empty()) return a->diskNode < b->diskNode;
    return a->mountPoint < b->mountPoint;
  });
  for (Slot& slot : slots_) slot.present = false;
  std::vector<const RemovableVolume*> newcomers;
  for (const RemovableVolume* v : sorted) {
    const std::string key = v->deviceId + " " + v->mountPoint;
    Slot* kept = nullptr;
    for (Slot& slot : slots_) {
      if (slot.everUsed && !slot.present && slot.key == key) kept = &slot;
    }
    if (kept != nullptr) {
      kept->present = true;
      kept->volume = *v;
    } else {
      newcomers.push_back(v);
    }
  }
  for (const RemovableVolume* v : newcomers) {
    // Never-used letters first; only when they run out does a letter pass
    // to another volume.
    Slot* chosen = nullptr;
    for (int i = kFirstLetter; i < 26 && chosen == nullptr; ++i) {
      if (!slots_[i].everUsed) chosen = &slots_[i];
    }
    for (int i = kFirstLetter; i < 26 && chosen == nullptr; ++i) {
      if (!slots_[i].present) chosen = &slots_[i];
    }
    if (chosen == nullptr) break;  // more than 23 volumes: the rest get none
    chosen->everUsed = true;
    chosen->present = true;
    chosen->key = v->deviceId + " " + v->mountPoint;
    chosen->volume = *v;
  }
}

std::uint32_t DriveLetterTable::Mask() const {
  std::uint32_t mask = 0;
  for (int i = 0; i < 26; ++i) {
    if (slots_[i].present) mask |= 1u << i;
  }
  return mask;
}

const RemovableVolume* DriveLetterTable::Find(wchar_t letter) const {
  const int index = DriveIndex(letter);
  if (index < 0 || !slots_[index].present) return nullptr;
  return &slots_[index].volume;
}

}  // namespace posix

namespace {

std::mutex g_tableLock;
posix::DriveLetterTable g_table;

std::string g_mountinfoFile = "/proc/self/mountinfo";
std::string g_sysRoot = "/sys";

std::vector<RemovableVolume> SystemVolumes() {
  std::string mountinfoFile;
  std::string sysRoot;
  {
    std::lock_guard<std::mutex> hold(g_tableLock);
    mountinfoFile = g_mountinfoFile;
    sysRoot = g_sysRoot;
  }
  std::ifstream in(mountinfoFile);
  const std::string mountinfo{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return posix::FindRemovableVolumes(mountinfo, sysRoot);
}

}  // namespace

namespace posix {

void UseSystemTree(const std::string& mountinfoFile, const std::string& sysRoot) {
  std::lock_guard<std::mutex> hold(g_tableLock);
  g_mountinfoFile = mountinfoFile;
  g_sysRoot = sysRoot;
  g_table = DriveLetterTable();
}

}  // namespace posix

// The running system's table, refreshed from /proc/self/mountinfo and /sys
// on every call.
bool FindRemovableVolume(wchar_t letter, RemovableVolume* volume) {
  const std::vector<RemovableVolume> found = SystemVolumes();
  std::lock_guard<std::mutex> hold(g_tableLock);
  g_table.Update(found);
  const RemovableVolume* v = g_table.Find(letter);
  if (v == nullptr) return false;
  if (volume != nullptr) *volume = *v;
  return true;
}

std::uint32_t RemovableVolumeMask() {
  const std::vector<RemovableVolume> found = SystemVolumes();
  std::lock_guard<std::mutex> hold(g_tableLock);
  g_table.Update(found);
  return g_table.Mask();
}

}  // namespace orb::platform
