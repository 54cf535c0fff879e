// portable_store.h - the virtual handheld's portable devices: each storage
// is a host directory, answered through the device seam exactly as a real
// device answers (object identifiers, content types, functional categories,
// sizes, streams that create an object only on commit).
//
// Tests turn its knobs to make the device awkward: busy writes, a write
// failing part-way, a device that cannot rename, failures of one operation,
// a device held by another program, and count what the storage asked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/status.h"
#include "device/mtp_device.h"
#include "device/virtual/handheld_description.h"

namespace orb::virtual_handheld {

class PortableStore : public orb::device::IMtpBackend {
 public:
  // The operations a failure can be put on (FailOperation).
  enum class Operation {
    kListDevices,
    kOpen,
    kEnumChildren,
    kNext,
    kReadText,
    kReadNumber,
    kReadContentType,
    kReadFunctionalCategory,
    kCreateFolder,
    kCreateObject,
    kOpenObject,
    kDelete,
    kCanRename,
    kRename,
    kRead,
    kCommit,
  };

  enum class RenameMode {
    kRenames,          // CanRename true, the name is taken
    kCannotRename,     // CanRename false (Rename itself still refuses: E_ACCESSDENIED)
    kNotTaken,         // CanRename true, Rename answers S_FALSE and keeps the old name
    kStoresOtherName,  // CanRename true, the device stores "~1" before the name's extension
  };

  // What the storage asked of the devices, for tests.
  struct Counters {
    int listDevices = 0;
    int opens = 0;  // every Open call, successful or not
    int readWriteOpens = 0;
    int enumChildren = 0;
    int nextCalls = 0;
    std::vector<std::uint32_t> writes;  // the byte count of every Write call that wrote
    int busyWrites = 0;                 // writes answered ORB_E_BUSY
    int commits = 0;                    // successful ones
    int reverts = 0;
    std::vector<std::wstring> deletes;  // identifiers passed to Delete
    int renames = 0;
    int foldersCreated = 0;
    int objectsCreated = 0;  // CreateObject calls that gave a stream
  };

  PortableStore() = default;
  explicit PortableStore(std::vector<PortableDeviceDescription> devices);
  ~PortableStore() override;
  PortableStore(const PortableStore&) = delete;
  PortableStore& operator=(const PortableStore&) = delete;

  // Devices are listed in the order they were added.
  void AddDevice(PortableDeviceDescription device);
  void SetBusy(const std::wstring& deviceId, bool busy);

  // Knobs. Each holds until changed.
  void SetBufferSize(std::uint32_t bytes);  // the preferred transfer size (default 65536)
  void SetBusyWrites(int count);            // the next `count` writes answer ORB_E_BUSY
  // A write stream that would pass `bytes` bytes of its object fails that
  // write with `code` (nothing of it written). code 0 switches it off.
  void SetWriteFailure(std::uint64_t bytes, HRESULT code);
  void SetRenameMode(RenameMode mode);
  // `operation` fails with `code` after `skip` successful calls, `times`
  // times (-1: for ever). Replaces an earlier failure of that operation.
  void FailOperation(Operation operation, HRESULT code, int skip = 0, int times = -1);
  void ClearFailures();

  Counters counters() const;
  void ResetCounters();

  // The host path of a storage's object, for tests ("" when unknown).
  std::filesystem::path HostPath(const std::wstring& deviceId, const std::wstring& objectId) const;

  // IMtpBackend
  HRESULT ListDevices(std::vector<std::wstring>* deviceIds) override;
  HRESULT Open(const std::wstring& deviceId, orb::device::MtpAccess access,
               std::unique_ptr<orb::device::IMtpDevice>* device) override;

  // The prefix of the host files that hold objects being written; they are
  // never listed as objects.
  static constexpr char kPendingPrefix[] = ".orb-pending-";

 private:
  class Device;
  class ObjectList;
  class ReadStream;
  class WriteStream;

  // What an identifier names on one device.
  struct Object {
    enum class Kind { kNone, kRoot, kFunctional, kFolder, kFile } kind = Kind::kNone;
    const PortableStorageDescription* storage = nullptr;
    std::filesystem::path relative;  // of a folder or file, below the storage's root
    std::filesystem::path host;      // the host path of a storage, folder or file
  };
  struct Failure {
    HRESULT code = S_OK;
    int skip = 0;
    int times = 0;
  };
  // A file or folder that has been given an identifier.
  struct Known {
    std::wstring storageId;
    std::filesystem::path relative;
  };
  struct DeviceIds {
    std::map<std::string, std::wstring> byPath;  // storage id (UTF-8) "|" relative path
    std::map<std::wstring, Known> byId;
  };

  // All below with mutex_ held.
  HRESULT Injected(Operation operation);
  const PortableDeviceDescription* FindDevice(const std::wstring& deviceId) const;
  Object Resolve(const PortableDeviceDescription& device, const std::wstring& id) const;
  std::wstring IdOf(const std::wstring& deviceId, const std::wstring& storageId,
                    const std::filesystem::path& relative);
  // The identifiers at and below `relative` follow a rename, or are dropped.
  void Moved(const std::wstring& deviceId, const std::wstring& storageId, const std::filesystem::path& from,
             const std::filesystem::path* to);

  mutable std::mutex mutex_;
  std::vector<PortableDeviceDescription> devices_;
  std::uint32_t bufferSize_ = 65536;
  int busyWrites_ = 0;
  std::uint64_t writeFailureBytes_ = 0;
  HRESULT writeFailureCode_ = S_OK;
  RenameMode renameMode_ = RenameMode::kRenames;
  std::map<Operation, Failure> failures_;
  Counters counters_;
  // Identifiers of files and folders: stable for the life of the store.
  std::map<std::wstring, DeviceIds> ids_;
  std::uint32_t nextId_ = 1;
  std::uint32_t nextPending_ = 1;
};

}  // namespace orb::virtual_handheld
