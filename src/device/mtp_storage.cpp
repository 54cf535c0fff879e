// mtp_storage.cpp - a portable device's storage over the device seam.
#include "device/mtp_storage.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/file_name.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/temp_file.h"

namespace dev = orb::device;
namespace p = orb::platform;

namespace {

// Gives a portable device's storage object a path-based file interface, reaching the device
// through the active backend. Each public call opens its own device session with Open, splits a
// "/" or "\" path with SplitPath, and resolves the parts to an object identifier by walking
// children in FindObjectByPath. Writes go either straight to a device object created with a known
// size, or to a temporary spool file handed to CMTPStorageFile. Copies in both directions run
// through CopyStream, which reports progress through callback_ and context_; these are set only
// while a copy runs. totalSize_, lastPercent_ and waiting_ hold the running copy's state on the
// object itself.
constexpr std::uint32_t kBatch = 10;  // identifiers asked per enumeration step
// CopyStream uses this when the device reports a buffer size of zero.
constexpr std::uint32_t kFallbackBufferSize = 65536;
// Returned whenever IsSafeFileName refuses the last part of a path.
const HRESULT kInvalidName = orb::StatusFromWin32(orb::win32_error::kInvalidName);
// RenameFile compares copy results against this to detect a device that refuses a second object of
// one name.
const HRESULT kAlreadyExists = orb::StatusFromWin32(orb::win32_error::kAlreadyExists);

// A storage path's parts. Its separator is "/" when it has one, else "\";
// a path with both, with neither, or not beginning with its separator is
// refused. A directory path drops one empty last part (a trailing
// separator), so "\" names the storage itself.
HRESULT SplitPath(const std::wstring& path, bool directory, std::vector<std::wstring>* parts) {
  const bool slash = path.find(L'/') != std::wstring::npos;
  const bool backslash = path.find(L'\\') != std::wstring::npos;
  // Equal flags mean both separators or neither, so "/a\b" and "abc" are both refused.
  if (slash == backslash) return E_INVALIDARG;
  const wchar_t separator = slash ? L'/' : L'\\';
  // The separator check above guarantees the path is nonempty, so reading index 0 is in range.
  if (path[0] != separator) return E_INVALIDARG;
  parts->clear();
  // For example, "\Music\a.mp3" gives "Music" and "a.mp3", and "\" gives one empty part.
  for (std::size_t start = 1;;) {
    const std::size_t next = path.find(separator, start);
    // When there is no further separator, npos as the count takes the rest of the string.
    parts->push_back(path.substr(start, next == std::wstring::npos ? std::wstring::npos : next - start));
    if (next == std::wstring::npos) break;
    start = next + 1;
  }
  // A directory "\Music\" becomes just "Music", and "\" becomes no parts, which FindObjectByPath
  // takes as the storage. A file path keeps the empty part.
  if (directory && parts->back().empty()) parts->pop_back();
  return S_OK;
}

// The caller must pass at least one part: the result is every part but the last.
std::vector<std::wstring> ParentOf(const std::vector<std::wstring>& parts) {
  return std::vector<std::wstring>(parts.begin(), parts.end() - 1);
}

// A local file as a stream, so that one copy loop serves both directions.
class LocalFileStream : public dev::IMtpStream {
 public:
  // The stream does not own the file, so the caller keeps the p::File alive for as long as the
  // stream is used.
  explicit LocalFileStream(p::File* file) : file_(file) {}
  HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override {
    return orb::StatusFromWin32(file_->Read(buffer, count, read));
  }
  HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override {
    return orb::StatusFromWin32(file_->Write(buffer, count, written));
  }
  HRESULT Seek(std::uint64_t offset, std::uint64_t* position) override {
    // Seeks are always from the start; the unsigned offset is cast to the signed type the platform
    // call takes.
    return orb::StatusFromWin32(file_->Seek(static_cast<std::int64_t>(offset), p::SeekOrigin::kBegin, position));
  }
  HRESULT Commit() override { return orb::StatusFromWin32(file_->Flush()); }
  // There is nothing to undo on a local file, so Revert reports success.
  HRESULT Revert() override { return S_OK; }
  // A local file has no device object, so its identifier is empty.
  std::wstring ObjectId() override { return std::wstring(); }

 private:
  p::File* file_;
};

// Stops at the first object that fails, leaving the earlier ones deleted. A success code other
// than S_OK becomes E_ACCESSDENIED.
HRESULT DeleteAll(dev::IMtpDevice& device, const std::vector<std::wstring>& ids) {
  for (const std::wstring& id : ids) {
    const HRESULT hr = device.Delete(id, false);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) return E_ACCESSDENIED;
  }
  return S_OK;
}

}  // namespace

// sleep_ defaults to the platform sleep; CopyStream calls it while the callback asks to wait, and
// skips the wait if it is empty.
CMTPStorage::CMTPStorage(std::wstring deviceId, std::wstring objectId)
    : deviceId_(std::move(deviceId)), objectId_(std::move(objectId)), sleep_(p::SleepMilliseconds) {}

CMTPStorage::~CMTPStorage() {
  callback_ = nullptr;
  context_ = nullptr;
}

// Every call opens a fresh session. A success that leaves the pointer null becomes E_FAIL, so
// callers can dereference the device after any success.
HRESULT CMTPStorage::Open(dev::MtpAccess access, std::unique_ptr<dev::IMtpDevice>* device) const {
  const HRESULT hr = dev::ActiveMtpBackend().Open(deviceId_, access, device);
  if (SUCCEEDED(hr) && *device == nullptr) return E_FAIL;
  return hr;
}

// Walks the parts down from the storage object, level by level, ten
// children at a time. The first child of the part's name decides: the walk
// descends only into a folder and ends without a result at anything else.
// No result is success with an empty identifier.
HRESULT CMTPStorage::FindObjectByPath(dev::IMtpDevice& device, const std::vector<std::wstring>& parts,
                                      std::wstring* id) const {
  // Cleared first, so every early S_OK below means that no object was found.
  id->clear();
  // The walk starts at this storage's object, not at the device root.
  std::wstring current = objectId_;
  for (std::size_t level = 0; level < parts.size(); ++level) {
    std::unique_ptr<dev::IMtpObjectList> children;
    HRESULT hr = device.EnumChildren(current, &children);
    if (FAILED(hr)) return hr;
    if (children == nullptr) return E_FAIL;
    std::wstring match;
    dev::MtpContentType type = dev::MtpContentType::kOther;
    // Ends once a child matches or once Next returns something other than S_OK; the items of that
    // final batch are still checked.
    for (bool more = true; more && match.empty();) {
      std::vector<std::wstring> batch;
      hr = children->Next(kBatch, &batch);
      if (FAILED(hr)) return hr;
      more = hr == S_OK;
      for (const std::wstring& child : batch) {
        std::wstring name;
        hr = device.ReadText(child, dev::MtpTextProperty::kOriginalFileName, &name);
        if (FAILED(hr)) return hr;
        // Exact, case-sensitive comparison with the original file name. With duplicate names, the
        // first child listed wins.
        if (name != parts[level]) continue;
        hr = device.ReadContentType(child, &type);
        if (FAILED(hr)) return hr;
        match = child;
        break;
      }
    }
    // For "\Music\a.mp3" with no "Music" child, the result is S_OK with an empty identifier.
    if (match.empty()) return S_OK;
    // The last part may be an object of any type; only intermediate parts must be folders.
    if (level + 1 == parts.size()) {
      *id = match;
      return S_OK;
    }
    // For example, "\a.mp3\x" stops here because "a.mp3" is not a folder.
    if (type != dev::MtpContentType::kFolder) return S_OK;
    current = match;
  }
  *id = current;  // no parts: the storage itself
  return S_OK;
}

// Ordinary objects have no functional category; that failure means "not a
// storage".
HRESULT CMTPStorage::ReadKind(dev::IMtpDevice& device, const std::wstring& id, bool* folder, bool* storage) const {
  *folder = false;
  *storage = false;
  dev::MtpContentType type = dev::MtpContentType::kOther;
  HRESULT hr = device.ReadContentType(id, &type);
  if (FAILED(hr)) return hr;
  *folder = type == dev::MtpContentType::kFolder;
  // A folder is never a storage, so its functional category is not read.
  if (*folder) return S_OK;
  dev::MtpFunctionalCategory category = dev::MtpFunctionalCategory::kOther;
  hr = device.ReadFunctionalCategory(id, &category);
  // ORB_E_NOT_FOUND is success with storage false; any other failure is returned.
  if (hr == ORB_E_NOT_FOUND) return S_OK;
  if (FAILED(hr)) return hr;
  *storage = category == dev::MtpFunctionalCategory::kStorage;
  return S_OK;
}

// The folder (or the storage itself) that a new object of `parts` goes
// into; a missing parent or any other object is refused.
HRESULT CMTPStorage::FindContainer(dev::IMtpDevice& device, const std::vector<std::wstring>& parts,
                                   std::wstring* parentId) const {
  // For parts "Music","a.mp3" this looks up "\Music". A single part gives no parent parts, which
  // resolves to the storage itself.
  HRESULT hr = FindObjectByPath(device, ParentOf(parts), parentId);
  if (FAILED(hr)) return hr;
  if (parentId->empty()) return E_INVALIDARG;
  bool folder = false;
  bool storage = false;
  hr = ReadKind(device, *parentId, &folder, &storage);
  if (FAILED(hr)) return hr;
  // A parent that resolves to a file is refused with E_INVALIDARG, the same as a missing parent.
  return folder || storage ? S_OK : E_INVALIDARG;
}

// Always answers false, without opening the device.
HRESULT CMTPStorage::IsDriveStorage(bool* result) {
  if (result == nullptr) return E_POINTER;
  *result = false;
  return S_OK;
}

// Always answers true, without opening the device.
HRESULT CMTPStorage::IsPortableDeviceStorage(bool* result) {
  if (result == nullptr) return E_POINTER;
  *result = true;
  return S_OK;
}

// Reads the device object's model and compares only its first four characters with the literal; a
// shorter or empty model compares unequal.
HRESULT CMTPStorage::IsZelkDevice(bool* result) {
  if (result == nullptr) return E_POINTER;
  *result = false;
  std::unique_ptr<dev::IMtpDevice> device;
  HRESULT hr = Open(dev::MtpAccess::kRead, &device);
  if (FAILED(hr)) return hr;
  std::wstring model;
  hr = device->ReadText(dev::kMtpDeviceObject, dev::MtpTextProperty::kModel, &model);
  if (FAILED(hr)) return hr;
  *result = model.compare(0, 4, L"ZELK") == 0;
  return S_OK;
}

// Unlike ReadKind, a failure to read the category is returned rather than treated as "not a
// storage".
HRESULT CMTPStorage::IsStorageFunction(bool* result) {
  if (result == nullptr) return E_POINTER;
  *result = false;
  std::unique_ptr<dev::IMtpDevice> device;
  HRESULT hr = Open(dev::MtpAccess::kRead, &device);
  if (FAILED(hr)) return hr;
  dev::MtpFunctionalCategory category = dev::MtpFunctionalCategory::kOther;
  hr = device->ReadFunctionalCategory(objectId_, &category);
  if (FAILED(hr)) return hr;
  *result = category == dev::MtpFunctionalCategory::kStorage;
  return S_OK;
}

// The null check comes first, so a null argument gets E_POINTER rather than E_NOTIMPL.
HRESULT CMTPStorage::IsMediaPresent(bool* present) { return present == nullptr ? E_POINTER : E_NOTIMPL; }

HRESULT CMTPStorage::QueryReserved(void* /*reserved*/) { return E_NOTIMPL; }

HRESULT CMTPStorage::QueryReserved2(void* reserved) { return reserved == nullptr ? E_POINTER : E_NOTIMPL; }

std::wstring CMTPStorage::GetDeviceId() { return deviceId_; }

std::wstring CMTPStorage::GetStorageObjectId() { return objectId_; }

// Joins both identifiers with an underscore, so device "D1" and object "S2" give "D1_S2".
std::wstring CMTPStorage::GetStorageId() { return deviceId_ + L"_" + objectId_; }

// Opens a read session just for this one property.
HRESULT CMTPStorage::ReadNumber(const std::wstring& id, dev::MtpNumberProperty key, std::uint64_t* value) const {
  std::unique_ptr<dev::IMtpDevice> device;
  const HRESULT hr = Open(dev::MtpAccess::kRead, &device);
  if (FAILED(hr)) return hr;
  return device->ReadNumber(id, key, value);
}

HRESULT CMTPStorage::IsWriteProtected(bool* writeProtected) {
  if (writeProtected == nullptr) return E_POINTER;
  *writeProtected = false;
  std::uint64_t capability = 0;
  const HRESULT hr = ReadNumber(objectId_, dev::MtpNumberProperty::kAccessCapability, &capability);
  if (FAILED(hr)) return hr;
  *writeProtected = capability == 1 || capability == 2;
  return S_OK;
}

HRESULT CMTPStorage::GetCapacity(std::uint64_t* bytes) {
  if (bytes == nullptr) return E_POINTER;
  return ReadNumber(objectId_, dev::MtpNumberProperty::kCapacity, bytes);
}

HRESULT CMTPStorage::GetFreeSpace(std::uint64_t* bytes) {
  if (bytes == nullptr) return E_POINTER;
  return ReadNumber(objectId_, dev::MtpNumberProperty::kFreeSpace, bytes);
}

HRESULT CMTPStorage::Exists(const std::wstring& path, bool directory, bool* exists) {
  if (exists == nullptr) return E_POINTER;
  *exists = false;
  // Only directory paths are length-checked here, and only when strictly longer than
  // kMaxDirectoryPath.
  if (directory && path.size() > kMaxDirectoryPath) return E_INVALIDARG;
  std::vector<std::wstring> parts;
  HRESULT hr = SplitPath(path, directory, &parts);
  if (FAILED(hr)) return hr;
  std::unique_ptr<dev::IMtpDevice> device;
  hr = Open(dev::MtpAccess::kRead, &device);
  if (FAILED(hr)) return hr;
  std::wstring id;
  hr = FindObjectByPath(*device, parts, &id);
  // A missing object leaves hr at S_OK and exists at false.
  if (FAILED(hr) || id.empty()) return hr;
  bool folder = false;
  bool storage = false;
  hr = ReadKind(*device, id, &folder, &storage);
  if (FAILED(hr)) return hr;
  *exists = directory == (folder || storage);
  return S_OK;
}

HRESULT CMTPStorage::DirectoryExists(const std::wstring& path, bool* exists) { return Exists(path, true, exists); }

HRESULT CMTPStorage::FileExists(const std::wstring& path, bool* exists) { return Exists(path, false, exists); }

HRESULT CMTPStorage::CreateDirectory(const std::wstring& path) {
  bool exists = false;
  HRESULT hr = DirectoryExists(path, &exists);
  if (FAILED(hr)) return hr;
  // An existing folder is an error. An existing file of that name is not a directory, so the
  // request goes on and the device decides.
  if (exists) return E_INVALIDARG;
  std::vector<std::wstring> parts;
  // Split again, because DirectoryExists kept its own parts.
  hr = SplitPath(path, true, &parts);
  if (FAILED(hr)) return hr;
  if (!orb::IsSafeFileName(parts.back())) return kInvalidName;

  std::unique_ptr<dev::IMtpDevice> device;
  // A read-write session separate from the read session DirectoryExists opened and closed.
  hr = Open(dev::MtpAccess::kReadWrite, &device);
  if (FAILED(hr)) return hr;
  std::wstring parent;
  hr = FindContainer(*device, parts, &parent);
  if (FAILED(hr)) return hr;
  std::wstring id;
  // The new folder's identifier is not kept.
  return device->CreateFolder(parent, parts.back(), &id);
}

HRESULT CMTPStorage::RemoveDirectory(const std::wstring& path, bool recursive) {
  // Refuses paths of exactly kMaxDirectoryPath characters or more, which is stricter than the
  // check in Exists.
  if (path.size() >= kMaxDirectoryPath) return E_INVALIDARG;
  return DeleteObject(path, true, recursive);
}

HRESULT CMTPStorage::DeleteFile(const std::wstring& path) { return DeleteObject(path, false, false); }

HRESULT CMTPStorage::DeleteObject(const std::wstring& path, bool directory, bool recursive) {
  std::vector<std::wstring> parts;
  HRESULT hr = SplitPath(path, directory, &parts);
  if (FAILED(hr)) return hr;
  std::unique_ptr<dev::IMtpDevice> device;
  hr = Open(dev::MtpAccess::kReadWrite, &device);
  if (FAILED(hr)) return hr;
  std::wstring id;
  hr = FindObjectByPath(*device, parts, &id);
  if (FAILED(hr)) return hr;
  // A missing object is reported as E_ACCESSDENIED, not as not-found.
  if (id.empty()) return E_ACCESSDENIED;
  if (directory) {
    dev::MtpContentType type = dev::MtpContentType::kOther;
    // Content type is checked directly, so "\" (the storage, not a folder) is refused as a
    // directory to delete.
    hr = device->ReadContentType(id, &type);
    if (FAILED(hr)) return hr;
    if (type != dev::MtpContentType::kFolder) return E_ACCESSDENIED;
  }
  hr = device->Delete(id, recursive);
  if (FAILED(hr)) return hr;
  return hr == S_OK ? S_OK : E_ACCESSDENIED;  // some objects stayed
}

HRESULT CMTPStorage::OpenFile(const std::wstring& path, std::uint32_t mode, std::uint64_t expectedSize,
                              std::unique_ptr<IDeviceStorageFile>* file) {
  if (file == nullptr) return E_POINTER;
  file->reset();
  // Write mode is handed over before any parsing; any mode other than read or write is invalid.
  if (mode == storage_open::kWrite) return OpenForWriting(path, expectedSize, file);
  if (mode != storage_open::kRead) return E_INVALIDARG;

  std::vector<std::wstring> parts;
  HRESULT hr = SplitPath(path, false, &parts);
  if (FAILED(hr)) return hr;
  bool exists = false;
  // FileExists uses its own session, so the lookup below is repeated on a new session.
  hr = FileExists(path, &exists);
  if (FAILED(hr)) return hr;
  if (!exists) return E_FAIL;
  std::unique_ptr<dev::IMtpDevice> device;
  hr = Open(dev::MtpAccess::kRead, &device);
  if (FAILED(hr)) return hr;
  std::wstring id;
  hr = FindObjectByPath(*device, parts, &id);
  if (FAILED(hr)) return hr;
  if (id.empty()) return E_FAIL;
  std::unique_ptr<dev::IMtpStream> stream;
  std::uint32_t bufferSize = 0;
  hr = device->OpenObject(id, &stream, &bufferSize);
  if (FAILED(hr)) return hr;
  if (stream == nullptr) return E_FAIL;
  // The file takes over the session and the stream, keeping both open until it is released. The
  // buffer size is not passed on.
  file->reset(new (std::nothrow) CMTPStorageFile(path, std::move(device), std::move(stream)));
  return *file ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMTPStorage::OpenForWriting(const std::wstring& path, std::uint64_t expectedSize,
                                    std::unique_ptr<IDeviceStorageFile>* file) {
  bool exists = false;
  // An existing file is deleted before the new one is made, so a later failure leaves no file of
  // that name.
  HRESULT hr = FileExists(path, &exists);
  if (FAILED(hr)) return hr;
  if (exists) {
    hr = DeleteFile(path);
    if (FAILED(hr)) return hr;
  }
  std::vector<std::wstring> parts;
  hr = SplitPath(path, false, &parts);
  if (FAILED(hr)) return hr;
  const std::wstring& name = parts.back();
  if (!orb::IsSafeFileName(name)) return kInvalidName;
  // The parent path is held to the directory limit, as a directory test of
  // it would be.
  if (path.size() - name.size() - 1 > kMaxDirectoryPath) return E_INVALIDARG;

  std::unique_ptr<dev::IMtpDevice> device;
  hr = Open(dev::MtpAccess::kReadWrite, &device);
  if (FAILED(hr)) return hr;
  CMTPStorageFile::NewObject object;
  hr = FindContainer(*device, parts, &object.parentId);
  if (FAILED(hr)) return hr;
  object.name = name;

  if (expectedSize == kStorageSizeUnknown) {
    // The device needs the size before the first byte: gather the bytes
    // here and send them on Close.
    if (!p::CreateTempFile(L"orb", &object.spoolPath)) return ORB_E_NO_TEMP_FILE;
    // Opened exclusively, create-always and read/write, so the bytes can be read back when they
    // are sent.
    const p::SysError e = object.spool.Open(object.spoolPath, p::file_access::kRead | p::file_access::kWrite,
                                            p::file_share::kNone, p::file_disposition::kCreateAlways,
                                            p::file_attribute::kNormal);
    if (e != orb::win32_error::kSuccess) {
      // The temporary file is removed again if it cannot be opened.
      p::DeleteTempFile(object.spoolPath);
      return orb::StatusFromWin32(e);
    }
  } else {
    std::uint32_t bufferSize = 0;
    // With a known size, the object is created now and bytes go straight to the device.
    hr = device->CreateObject(object.parentId, name, expectedSize, &object.stream, &bufferSize);
    if (FAILED(hr)) return hr;
    if (object.stream == nullptr) return E_FAIL;
    object.size = expectedSize;
  }
  // Copied before the move, so the temporary file can still be found if the new file is never
  // constructed.
  const std::wstring spoolPath = object.spoolPath;
  file->reset(new (std::nothrow) CMTPStorageFile(path, std::move(device), std::move(object), sleep_));
  if (*file == nullptr) {
    if (!spoolPath.empty()) {
      object.spool.Close();  // not moved: the file was never made
      p::DeleteTempFile(spoolPath);
    }
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CMTPStorage::CopyFileToStorage(const std::wstring& storagePath, const std::wstring& localPath,
                                       IDeviceStorageCallback* callback, void* context) {
  std::vector<std::wstring> parts;
  HRESULT hr = SplitPath(storagePath, false, &parts);
  if (FAILED(hr)) return hr;
  const std::wstring& name = parts.back();
  if (!orb::IsSafeFileName(name)) return kInvalidName;
  bool exists = false;
  // A folder at the target path is an error. An existing file is deleted before the size check, so
  // a later failure leaves none.
  hr = DirectoryExists(storagePath, &exists);
  if (FAILED(hr)) return hr;
  if (exists) return E_INVALIDARG;
  hr = FileExists(storagePath, &exists);
  if (FAILED(hr)) return hr;
  if (exists) {
    hr = DeleteFile(storagePath);
    if (FAILED(hr)) return hr;
  }

  // The file must be strictly smaller than the free space.
  p::File local;
  // Any failure to open the local file is reported as E_INVALIDARG.
  if (local.Open(localPath, p::file_access::kRead, p::file_share::kNone, p::file_disposition::kOpenExisting,
                 p::file_attribute::kNormal) != orb::win32_error::kSuccess) {
    return E_INVALIDARG;
  }
  std::uint64_t size = 0;
  if (local.Size(&size) != orb::win32_error::kSuccess) return E_FAIL;
  std::uint64_t free = 0;
  hr = GetFreeSpace(&free);
  if (FAILED(hr)) return hr;
  // For example, a 100-byte file with 100 bytes free is refused.
  if (size >= free) return E_FAIL;
  // CopyStream divides by this to compute percentages.
  totalSize_ = size;

  std::unique_ptr<dev::IMtpDevice> device;
  hr = Open(dev::MtpAccess::kReadWrite, &device);
  if (FAILED(hr)) return hr;
  std::wstring parent;
  hr = FindContainer(*device, parts, &parent);
  if (FAILED(hr)) return hr;
  std::unique_ptr<dev::IMtpStream> target;
  std::uint32_t bufferSize = 0;
  // The device object is created with the exact local size.
  hr = device->CreateObject(parent, name, size, &target, &bufferSize);
  if (FAILED(hr)) return hr;
  if (target == nullptr) return E_FAIL;

  callback_ = callback;
  context_ = context;
  LocalFileStream source(&local);
  std::uint64_t done = 0;
  hr = CopyStream(*target, source, bufferSize, &done);
  callback_ = nullptr;  // the caller's callback does not outlive its copy
  context_ = nullptr;
  // A stopped copy discards the new object and returns the result of the discard.
  if (hr == S_FALSE) return dev::DiscardNewObject(*device, *target, parent, name, {});  // stopped
  if (SUCCEEDED(hr)) hr = target->Commit();
  // A failed copy or failed commit also discards the object, but the original error is returned.
  if (FAILED(hr)) dev::DiscardNewObject(*device, *target, parent, name, {});
  return hr;
}

HRESULT CMTPStorage::CopyFileFromStorage(const std::wstring& storagePath, const std::wstring& localPath,
                                         IDeviceStorageCallback* callback, void* context) {
  std::vector<std::wstring> parts;
  HRESULT hr = SplitPath(storagePath, false, &parts);
  if (FAILED(hr)) return hr;
  bool exists = false;
  hr = FileExists(storagePath, &exists);
  if (FAILED(hr)) return hr;
  if (!exists) return E_INVALIDARG;
  std::uint32_t attributes = 0;
  // An existing directory at the local path is refused. A path whose attributes cannot be read
  // passes, since the file is created below.
  if (p::GetAttributes(localPath, &attributes) == orb::win32_error::kSuccess &&
      (attributes & p::file_attribute::kDirectory) != 0) {
    return E_INVALIDARG;
  }

  std::unique_ptr<dev::IMtpDevice> device;
  hr = Open(dev::MtpAccess::kRead, &device);
  if (FAILED(hr)) return hr;
  std::wstring id;
  hr = FindObjectByPath(*device, parts, &id);
  if (FAILED(hr)) return hr;
  if (id.empty()) return E_INVALIDARG;
  // The device's stated size becomes the progress total.
  hr = device->ReadNumber(id, dev::MtpNumberProperty::kSize, &totalSize_);
  if (FAILED(hr)) return hr;
  std::unique_ptr<dev::IMtpStream> source;
  std::uint32_t bufferSize = 0;
  hr = device->OpenObject(id, &source, &bufferSize);
  if (FAILED(hr)) return hr;
  if (source == nullptr) return E_FAIL;

  p::File local;
  // Any nonzero SysError counts as a failure to create the file.
  if (p::SysError e = local.Open(localPath, p::file_access::kWrite, p::file_share::kNone,
                                 p::file_disposition::kCreateAlways, p::file_attribute::kNormal)) {
    return orb::StatusFromWin32(e);
  }
  callback_ = callback;
  context_ = context;
  LocalFileStream target(&local);
  std::uint64_t done = 0;
  hr = CopyStream(target, *source, bufferSize, &done);
  callback_ = nullptr;
  context_ = nullptr;
  // On failure or stop, the local file is not committed here.
  if (hr != S_OK) return hr;  // stopped (S_FALSE): the local file keeps what came
  // The device's stream was only read; what must be complete is the local
  // file.
  hr = target.Commit();
  const p::SysError closed = local.Close();
  // A commit error takes precedence over a close error.
  return FAILED(hr) ? hr : orb::StatusFromWin32(closed);
}

// The callback is asked about every five points of progress and after
// every wait or busy answer, never before the first data. S_FALSE: the
// callback stopped the copy.
HRESULT CMTPStorage::CopyStream(dev::IMtpStream& target, dev::IMtpStream& source, std::uint32_t bufferSize,
                                std::uint64_t* done) {
  // A reported size of zero falls back to 64 KiB.
  if (bufferSize == 0) bufferSize = kFallbackBufferSize;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[bufferSize]);
  if (buffer == nullptr) return E_OUTOFMEMORY;
  // Progress steps are counted afresh for each copy.
  lastPercent_ = 0;
  *done = 0;
  // ask starts false, so the callback is not consulted before the first block moves.
  bool ask = false;
  bool pending = false;  // the last read's bytes still wait to be written (busy device)
  std::uint32_t got = 0;
  for (;;) {
    // With no callback, any wait is cleared, so a wait cannot outlive a callback that went quiet.
    if (callback_ == nullptr || !ask) {
      waiting_ = false;
    } else {
      const int answer = callback_->OnProgress(totalSize_, *done, context_);
      ask = false;
      // A stop returns S_FALSE; bytes already written stay written.
      if (answer == storage_progress::kStop) return S_FALSE;
      // kQuiet drops the callback for the rest of this copy.
      if (answer == storage_progress::kQuiet) {
        callback_ = nullptr;
        waiting_ = false;
      } else if (answer == storage_progress::kNotNow) {
        waiting_ = true;
      } else if (answer == storage_progress::kContinue) {
        waiting_ = false;
      }
    }
    if (waiting_) {
      if (sleep_) sleep_(kWaitMilliseconds);
      ask = true;
      continue;
    }
    // After a busy write, the buffer and got from the earlier read are written again without
    // reading.
    if (!pending) {
      const HRESULT read = source.Read(buffer.get(), bufferSize, &got);
      if (read == ORB_E_BUSY) {
        // Nothing was taken from the source; the same read comes again.
        ask = true;
        continue;
      }
      if (FAILED(read)) return read;
    }
    std::uint32_t put = 0;
    // At the end of the source, a zero-byte write is still issued.
    const HRESULT written = target.Write(buffer.get(), got, &put);
    if (written == ORB_E_BUSY) {
      pending = true;
      ask = true;
      continue;
    }
    if (FAILED(written)) return written;
    // A short write is a failure; the remainder is not retried.
    if (put != got) return ORB_E_WRITE_FAILED;
    pending = false;
    *done += put;
    if (totalSize_ != 0) {
      // With a total of 1000 and 120 bytes done, percent is 12; lastPercent_ 0 means ask and store
      // 12, and the next ask comes at 17 or more.
      const int percent = static_cast<int>(static_cast<double>(*done) / static_cast<double>(totalSize_) * 100.0);
      if (percent - lastPercent_ >= 5) {
        lastPercent_ = percent;
        ask = true;
      }
    }
    // A zero-byte read ends the copy, after the matching zero-byte write.
    if (got == 0) return S_OK;
  }
}

HRESULT CMTPStorage::RenameFile(const std::wstring& from, const std::wstring& to) {
  std::vector<std::wstring> fromParts;
  std::vector<std::wstring> toParts;
  HRESULT hr = SplitPath(from, false, &fromParts);
  // The second path is split only if the first split succeeded.
  if (SUCCEEDED(hr)) hr = SplitPath(to, false, &toParts);
  if (FAILED(hr)) return hr;
  const std::vector<std::wstring> parentParts = ParentOf(fromParts);
  // "\a\x" to "\a\y" is allowed; "\a\x" to "\b\x" is refused.
  if (ParentOf(toParts) != parentParts) return E_INVALIDARG;  // within one folder only
  const std::wstring& name = toParts.back();
  if (!orb::IsSafeFileName(name)) return kInvalidName;

  std::unique_ptr<dev::IMtpDevice> device;
  hr = Open(dev::MtpAccess::kReadWrite, &device);
  if (FAILED(hr)) return hr;
  std::wstring fromId;
  hr = FindObjectByPath(*device, fromParts, &fromId);
  if (FAILED(hr)) return hr;
  if (fromId.empty()) return ORB_E_FILE_NOT_FOUND;
  // Renaming to the same name succeeds without change, but only once the source is known to exist.
  if (fromParts.back() == name) return S_OK;
  std::wstring parent;
  hr = FindObjectByPath(*device, parentParts, &parent);
  if (FAILED(hr)) return hr;
  std::vector<std::wstring> old;
  // Objects that already carry the target name are collected so they can be replaced.
  hr = dev::FindChildrenNamed(*device, parent, name, &old);
  if (FAILED(hr)) return hr;

  bool canRename = false;
  // A failed capability query is treated as "cannot rename".
  if (FAILED(device->CanRename(fromId, &canRename))) canRename = false;
  if (canRename) {
    // Old objects go first, because the device may refuse two objects of one name.
    hr = DeleteAll(*device, old);
    if (FAILED(hr)) return hr;
    old.clear();
    hr = device->Rename(fromId, name);
    std::wstring stored;
    if (hr == S_OK) {
      const HRESULT read = device->ReadText(fromId, dev::MtpTextProperty::kOriginalFileName, &stored);
      // The rename counts only if the name reads back exactly.
      if (read == S_OK && stored == name) return S_OK;
      // The name could not be read back: the folder's listing tells whether
      // the object carries it. (A copy would find the name taken by it.)
      std::vector<std::wstring> named;
      // The listing is consulted only when the read failed; a read that returns another name falls
      // through to the copy.
      if (FAILED(read) && SUCCEEDED(dev::FindChildrenNamed(*device, parent, name, &named)) &&
          std::find(named.begin(), named.end(), fromId) != named.end()) {
        return S_OK;
      }
    }
    // The device did not take the name as asked (or stored another). The
    // old file is gone already, so the data goes under the name by a copy
    // rather than be lost with the temporary file.
  }

  // The new copy is complete before anything old goes. A device that
  // refuses a second object of one name leaves no choice: the old one goes
  // first (the data is still in `from`).
  std::wstring copy;
  // old is passed as objects to keep, so a failed copy's cleanup leaves them alone.
  hr = CopyOnDevice(*device, fromId, parent, name, old, &copy);
  // The retry comes only after the device refused the duplicate name and there were old objects to
  // delete.
  if (hr == kAlreadyExists && !old.empty()) {
    hr = DeleteAll(*device, old);
    if (FAILED(hr)) return hr;
    old.clear();
    hr = CopyOnDevice(*device, fromId, parent, name, old, &copy);
  }
  if (FAILED(hr)) return hr;
  hr = DeleteAll(*device, old);
  if (FAILED(hr)) {
    // On failure the copy is removed, leaving the old file as the one with that name.
    device->Delete(copy, false);  // the old file stays the one of that name
    return hr;
  }
  // A leftover under the temporary name is replaced by the next write into
  // this folder; the file itself is complete under its name.
  device->Delete(fromId, false);
  return S_OK;
}

HRESULT CMTPStorage::CopyOnDevice(dev::IMtpDevice& device, const std::wstring& fromId, const std::wstring& parentId,
                                  const std::wstring& name, const std::vector<std::wstring>& keep,
                                  std::wstring* newId) {
  std::uint64_t size = 0;
  // The size is used both to create the target and to check how many bytes arrived.
  HRESULT hr = device.ReadNumber(fromId, dev::MtpNumberProperty::kSize, &size);
  if (FAILED(hr)) return hr;
  std::unique_ptr<dev::IMtpStream> source;
  std::uint32_t sourceBuffer = 0;
  hr = device.OpenObject(fromId, &source, &sourceBuffer);
  if (SUCCEEDED(hr) && source == nullptr) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  std::unique_ptr<dev::IMtpStream> target;
  std::uint32_t bufferSize = 0;
  hr = device.CreateObject(parentId, name, size, &target, &bufferSize);
  if (SUCCEEDED(hr) && target == nullptr) hr = E_FAIL;
  if (FAILED(hr)) return hr;

  // Device-to-device copies report no progress; any callback left from an earlier copy is dropped.
  callback_ = nullptr;
  totalSize_ = size;
  std::uint64_t done = 0;
  hr = CopyStream(*target, *source, bufferSize, &done);
  // For a size of 500 and a stream that ended at 480, the result is ORB_E_WRITE_FAILED.
  if (SUCCEEDED(hr) && done != size) hr = ORB_E_WRITE_FAILED;
  if (SUCCEEDED(hr)) hr = target->Commit();
  if (FAILED(hr)) {
    // keep protects existing objects of that name from the discard.
    dev::DiscardNewObject(device, *target, parentId, name, keep);
    return hr;
  }
  // Devices may store another name than the one asked for.
  *newId = target->ObjectId();
  // Without an identifier from the stream, the last listed child of that name that is not in keep
  // is taken.
  if (newId->empty()) {
    std::vector<std::wstring> named;
    hr = dev::FindChildrenNamed(device, parentId, name, &named);
    if (FAILED(hr)) return hr;
    for (const std::wstring& id : named) {
      if (std::find(keep.begin(), keep.end(), id) == keep.end()) *newId = id;
    }
    if (newId->empty()) return E_FAIL;
  }
  std::wstring stored;
  hr = device.ReadText(*newId, dev::MtpTextProperty::kOriginalFileName, &stored);
  // A stored name different from the one asked for counts as a failure, and the new object is
  // deleted.
  if (SUCCEEDED(hr) && stored != name) hr = E_FAIL;
  if (FAILED(hr)) device.Delete(*newId, false);
  return hr;
}
