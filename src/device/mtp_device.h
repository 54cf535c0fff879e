// mtp_device.h - the seam beneath the portable-device storage (CMTPStorage):
// the portable devices present, and one open connection to one of them.
//
// Windows answers it with Windows Portable Devices (mtp_device_win32.cpp),
// Linux with libmtp (mtp_device_posix.cpp), the virtual handheld with host
// directories. Every back end gives the same answers, so the storage's own
// logic (paths, look-ups, copies, progress) is one portable piece of code.
//
// Objects are named by text identifiers of the device's object model:
// kMtpDeviceObject is the root, whose children are the device's functional
// objects (its storages among them); a storage's children are its top-level
// folders and files. Results are status codes; a failing device call ends
// with its code unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"

namespace orb::device {

// The identifier of a device's root object.
constexpr wchar_t kMtpDeviceObject[] = L"DEVICE";

enum class MtpAccess {
  kRead,       // queries and reading
  kReadWrite,  // anything that changes the device
};

// What an object is, by its content type.
enum class MtpContentType {
  kFolder,
  kFunctionalObject,  // a storage, among others
  kOther,             // a file of any kind
};

// An object's functional category. Ordinary objects (folders, files) have
// none: reading it fails with ORB_E_NOT_FOUND (0x80070490), as on a real
// device, and callers tolerate exactly that failure.
enum class MtpFunctionalCategory {
  kStorage,
  kOther,
};

enum class MtpTextProperty {
  kOriginalFileName,  // the name that storage paths are matched against
  kName,              // the display name
  kParentId,
  kModel,  // of kMtpDeviceObject only
};

enum class MtpNumberProperty {
  kSize,                // an object's data size
  kCapacity,            // of a storage
  kFreeSpace,           // of a storage, in bytes
  kAccessCapability,    // of a storage: 0 read-write, 1 and 2 read-only
};

// The identifiers of an object's children, in the device's order.
class IMtpObjectList {
 public:
  virtual ~IMtpObjectList() = default;
  // Up to `count` further identifiers, appended to *ids. S_OK when exactly
  // `count` came; S_FALSE when fewer did (then the list is exhausted).
  virtual HRESULT Next(std::uint32_t count, std::vector<std::wstring>* ids) = 0;
};

// The data of one object: a resource opened for reading, or the data of a
// new object being written.
class IMtpStream {
 public:
  // Releasing a write stream that was not committed discards the object.
  virtual ~IMtpStream() = default;
  virtual HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
  // ORB_E_BUSY when the device cannot take the bytes now: nothing was
  // written and the same bytes may be written again.
  virtual HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) = 0;
  // From the start of the data.
  virtual HRESULT Seek(std::uint64_t offset, std::uint64_t* position) = 0;
  // A new object exists on the device, under its name, only once its
  // stream is committed.
  virtual HRESULT Commit() = 0;
  // Drops what was written to a new object; nothing of it stays.
  virtual HRESULT Revert() = 0;
  // The new object's identifier once committed (empty before, and for a
  // read stream).
  virtual std::wstring ObjectId() = 0;
};

// One open connection to one portable device. Released when done: the
// storage opens the device anew for every operation.
class IMtpDevice {
 public:
  virtual ~IMtpDevice() = default;

  virtual HRESULT EnumChildren(const std::wstring& parentId, std::unique_ptr<IMtpObjectList>* children) = 0;

  virtual HRESULT ReadText(const std::wstring& id, MtpTextProperty key, std::wstring* value) = 0;
  virtual HRESULT ReadNumber(const std::wstring& id, MtpNumberProperty key, std::uint64_t* value) = 0;
  virtual HRESULT ReadContentType(const std::wstring& id, MtpContentType* type) = 0;
  virtual HRESULT ReadFunctionalCategory(const std::wstring& id, MtpFunctionalCategory* category) = 0;

  // A folder named `name` (display name and file name) under parentId.
  virtual HRESULT CreateFolder(const std::wstring& parentId, const std::wstring& name, std::wstring* id) = 0;
  // A new object of exactly `size` bytes, written through *stream; the
  // device's preferred transfer size comes back in *bufferSize.
  virtual HRESULT CreateObject(const std::wstring& parentId, const std::wstring& name, std::uint64_t size,
                               std::unique_ptr<IMtpStream>* stream, std::uint32_t* bufferSize) = 0;
  // The object's data, for reading.
  virtual HRESULT OpenObject(const std::wstring& id, std::unique_ptr<IMtpStream>* stream,
                             std::uint32_t* bufferSize) = 0;
  // S_FALSE: some of the objects were not deleted.
  virtual HRESULT Delete(const std::wstring& id, bool recursive) = 0;

  // Whether the object's file name may be written at all (renaming is
  // optional on these devices).
  virtual HRESULT CanRename(const std::wstring& id, bool* canRename) = 0;
  // Gives the object a new file name (and display name). S_FALSE: the
  // device answered but did not take the name. A device may also store a
  // name other than the one asked for: read it back.
  virtual HRESULT Rename(const std::wstring& id, const std::wstring& name) = 0;
};

class IMtpBackend {
 public:
  virtual ~IMtpBackend() = default;
  // The Plug and Play (or, on Linux, our own stable) identifiers of the
  // portable devices present, in the system's order. No portable-device
  // support on this system at all is an empty list, not a failure.
  virtual HRESULT ListDevices(std::vector<std::wstring>* deviceIds) = 0;
  // A device held by another program gives ORB_E_DEVICE_IN_USE, one the
  // user may not open ORB_E_DEVICE_NO_ACCESS.
  virtual HRESULT Open(const std::wstring& deviceId, MtpAccess access, std::unique_ptr<IMtpDevice>* device) = 0;
};

// The back end in force: the installed one (the virtual handheld's), else
// the system's.
IMtpBackend& ActiveMtpBackend();
// Installs a back end in place of the system's (nullptr puts the system's
// back). Not owned; kept alive while installed. Installed before any device
// question, as the other device simulations are.
void InstallMtpBackend(IMtpBackend* backend);
// The system's: Windows Portable Devices or libmtp. One per platform half.
IMtpBackend& SystemMtpBackend();

}  // namespace orb::device
