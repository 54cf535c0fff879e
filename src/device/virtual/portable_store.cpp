// portable_store.cpp - portable devices over host directories.
#include "device/virtual/portable_store.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

#include "base/wide_text.h"
#include "platform/fault_injection.h"

namespace orb::virtual_handheld {

namespace fs = std::filesystem;
using orb::device::IMtpDevice;
using orb::device::IMtpObjectList;
using orb::device::IMtpStream;
using orb::device::MtpAccess;
using orb::device::MtpContentType;
using orb::device::MtpFunctionalCategory;
using orb::device::MtpNumberProperty;
using orb::device::MtpTextProperty;

namespace {

// Both conversions go through UTF-8 in each direction.
fs::path PathOf(const std::wstring& name) { return fs::u8path(orb::WideToUtf8(name)); }
std::wstring NameOf(const fs::path& path) { return orb::Utf8ToWide(path.u8string()); }

// A storage's root without a trailing separator, so that its children's
// parent paths compare equal to it.
fs::path StorageRoot(const PortableStorageDescription& storage) {
  // "/tmp/s/" becomes "/tmp/s". "/" has no relative path and is kept.
  fs::path root = fs::u8path(storage.root);
  if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
  return root;
}

// One name of a device object: no separators, not "." or "..".
bool ValidName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos &&
         name.find(L'\0') == std::wstring::npos;
}

// Files whose name starts with kPendingPrefix are WriteStream's temporaries. EnumChildren leaves
// them out.
bool IsPending(const fs::path& path) {
  return path.filename().u8string().rfind(PortableStore::kPendingPrefix, 0) == 0;
}

// Forms "storage|path" with forward slashes, so the key of an object below a path is always that
// path's key followed by '/'. Moved depends on this.
std::string PathKey(const std::wstring& storageId, const fs::path& relative) {
  return orb::WideToUtf8(storageId) + "|" + relative.generic_u8string();
}

// The name a device that changes names stores: "~1" before the extension.
std::wstring OtherName(const std::wstring& name) {
  // "a.txt" becomes "a~1.txt", "a.b.c" becomes "a.b~1.c", and "a" or ".profile", where the dot is
  // at 0, becomes "a~1" or ".profile~1".
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0) return name + L"~1";
  return name.substr(0, dot) + L"~1" + name.substr(dot);
}

const HRESULT kAlreadyExists = orb::StatusFromWin32(orb::win32_error::kAlreadyExists);
const HRESULT kDiskFull = orb::StatusFromWin32(orb::win32_error::kDiskFull);

}  // namespace

// ---------------------------------------------------------------------------

class PortableStore::ObjectList : public IMtpObjectList {
 public:
  // The identifiers are fixed when the list is made. Later changes on disk do not show.
  ObjectList(PortableStore* store, std::vector<std::wstring> ids) : store_(store), ids_(std::move(ids)) {}

  // Appends up to count identifiers after those already given, and answers S_FALSE when fewer
  // came, including none at the end. A count of 0 gives S_OK and nothing. An injected failure
  // returns before any identifier is used.
  HRESULT Next(std::uint32_t count, std::vector<std::wstring>* ids) override {
    if (ids == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(store_->mutex_);
    ++store_->counters_.nextCalls;
    const HRESULT injected = store_->Injected(Operation::kNext);
    if (FAILED(injected)) return injected;
    std::uint32_t given = 0;
    while (given < count && next_ < ids_.size()) {
      ids->push_back(ids_[next_++]);
      ++given;
    }
    return given == count ? S_OK : S_FALSE;
  }

 private:
  // Not owned; the store must outlive the list.
  PortableStore* store_;
  std::vector<std::wstring> ids_;
  std::size_t next_ = 0;
};

class PortableStore::ReadStream : public IMtpStream {
 public:
  // ok() is false when the file could not be opened; OpenObject then answers E_FAIL.
  ReadStream(PortableStore* store, const fs::path& host) : store_(store), in_(host, std::ios::binary) {}
  bool ok() const { return static_cast<bool>(in_); }

  HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override {
    if (read == nullptr || (buffer == nullptr && count > 0)) return E_POINTER;
    *read = 0;
    {
      // Only the injection check needs the store's mutex. The read below uses this stream's own
      // file.
      std::lock_guard<std::mutex> lock(store_->mutex_);
      const HRESULT injected = store_->Injected(Operation::kRead);
      if (FAILED(injected)) return injected;
    }
    if (count == 0) return S_OK;
    // A short read at the end sets eof and fail. Clearing them lets later reads, after a Seek,
    // work; a read at the end answers S_OK with *read 0.
    in_.clear();
    in_.read(static_cast<char*>(buffer), count);
    *read = static_cast<std::uint32_t>(in_.gcount());
    // Only a real I/O error fails the call.
    if (in_.bad()) return E_FAIL;
    return S_OK;
  }
  HRESULT Write(const void*, std::uint32_t, std::uint32_t* written) override {
    if (written != nullptr) *written = 0;
    return E_ACCESSDENIED;
  }
  // The offset is absolute from the start. It takes no lock and no injected failure.
  HRESULT Seek(std::uint64_t offset, std::uint64_t* position) override {
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    if (!in_) return E_FAIL;
    if (position != nullptr) *position = offset;
    return S_OK;
  }
  HRESULT Commit() override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  std::wstring ObjectId() override { return std::wstring(); }

 private:
  PortableStore* store_;
  std::ifstream in_;
};

// A new object's data goes to a hidden host file beside its place, which
// takes the object's name only on Commit.
class PortableStore::WriteStream : public IMtpStream {
 public:
  // The constructor creates or truncates the pending file. ok() reports whether that worked.
  WriteStream(PortableStore* store, std::wstring deviceId, std::wstring storageId, fs::path parentRelative,
              fs::path folder, std::wstring name, std::uint64_t size, fs::path pending)
      : store_(store),
        deviceId_(std::move(deviceId)),
        storageId_(std::move(storageId)),
        parentRelative_(std::move(parentRelative)),
        folder_(std::move(folder)),
        name_(std::move(name)),
        size_(size),
        pending_(std::move(pending)),
        out_(pending_, std::ios::binary | std::ios::trunc) {}

  // A stream dropped without Commit or Revert removes its pending file.
  ~WriteStream() override {
    if (state_ == State::kOpen) Discard();
  }

  bool ok() const { return static_cast<bool>(out_); }

  HRESULT Read(void*, std::uint32_t, std::uint32_t* read) override {
    if (read != nullptr) *read = 0;
    return E_ACCESSDENIED;
  }

  // Checks run in a fixed order: state, then the global fault, then the busy count, then the
  // failure threshold, then the announced size. Each busy answer uses up one of busyWrites_ and
  // writes nothing. The threshold counts the whole call: with 100 set and 64 already written, a
  // call of 64 totals 128 and fails without writing.
  HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override {
    if (written == nullptr || (buffer == nullptr && count > 0)) return E_POINTER;
    *written = 0;
    std::lock_guard<std::mutex> lock(store_->mutex_);
    if (state_ != State::kOpen) return E_FAIL;
    if (orb::platform::InjectedFault(orb::platform::FaultSite::kDeviceCall)) return E_FAIL;
    if (store_->busyWrites_ > 0) {
      --store_->busyWrites_;
      ++store_->counters_.busyWrites;
      return ORB_E_BUSY;
    }
    if (store_->writeFailureCode_ != S_OK && written_ + count > store_->writeFailureBytes_) {
      return store_->writeFailureCode_;
    }
    // The object was announced with its size; a device takes no more.
    if (written_ + count > size_) return E_FAIL;
    out_.write(static_cast<const char*>(buffer), count);
    if (!out_) return E_FAIL;
    written_ += count;
    *written = count;
    // Each accepted call's size is recorded, so tests can see the chunks that were used.
    store_->counters_.writes.push_back(count);
    return S_OK;
  }

  // The data is sent in order: only the current position can be sought.
  HRESULT Seek(std::uint64_t offset, std::uint64_t* position) override {
    std::lock_guard<std::mutex> lock(store_->mutex_);
    // Only a seek to the current end is accepted.
    if (offset != written_) return E_NOTIMPL;
    if (position != nullptr) *position = written_;
    return S_OK;
  }

  // A repeated Commit after success answers S_OK, and a Commit after Revert answers E_FAIL. The
  // injected failure comes before the size check.
  HRESULT Commit() override {
    std::lock_guard<std::mutex> lock(store_->mutex_);
    if (state_ == State::kCommitted) return S_OK;
    if (state_ != State::kOpen) return E_FAIL;
    const HRESULT injected = store_->Injected(Operation::kCommit);
    if (FAILED(injected)) return injected;
    // An object shorter than announced is incomplete: the device keeps nothing.
    if (written_ != size_) return E_FAIL;
    out_.close();
    if (out_.fail()) return E_FAIL;
    const fs::path target = folder_ / PathOf(name_);
    std::error_code ec;
    // The name may have been taken since CreateObject. The stream then stays open with its pending
    // file until Revert or destruction.
    if (fs::exists(target, ec)) return kAlreadyExists;
    fs::rename(pending_, target, ec);
    if (ec) return E_FAIL;
    state_ = State::kCommitted;
    // The identifier is given only now, under the final path, so a reverted object never gets one.
    objectId_ = store_->IdOf(deviceId_, storageId_, parentRelative_ / PathOf(name_));
    ++store_->counters_.commits;
    return S_OK;
  }

  // Only the first Revert of an open stream removes the file and is counted. A committed object
  // cannot be taken back.
  HRESULT Revert() override {
    std::lock_guard<std::mutex> lock(store_->mutex_);
    if (state_ == State::kCommitted) return E_FAIL;
    if (state_ == State::kOpen) {
      Discard();
      ++store_->counters_.reverts;
    }
    return S_OK;
  }

  // Empty until Commit succeeds.
  std::wstring ObjectId() override {
    std::lock_guard<std::mutex> lock(store_->mutex_);
    return objectId_;
  }

 private:
  enum class State { kOpen, kCommitted, kReverted };

  // Errors while closing and removing are ignored.
  void Discard() {
    out_.close();
    std::error_code ec;
    fs::remove(pending_, ec);
    state_ = State::kReverted;
  }

  PortableStore* store_;
  std::wstring deviceId_;
  std::wstring storageId_;
  fs::path parentRelative_;
  fs::path folder_;
  std::wstring name_;
  std::uint64_t size_;
  fs::path pending_;
  std::ofstream out_;
  // Bytes accepted so far, compared with size_ by Write, Seek and Commit.
  std::uint64_t written_ = 0;
  State state_ = State::kOpen;
  std::wstring objectId_;
};

// ---------------------------------------------------------------------------

class PortableStore::Device : public IMtpDevice {
 public:
  // A handle to one described device. access_ decides whether it may write, and each call looks
  // the description up again through Begin.
  Device(PortableStore* store, std::wstring deviceId, MtpAccess access)
      : store_(store), deviceId_(std::move(deviceId)), access_(access) {}

  // The device object lists its storages in description order. A file, or a functional object
  // without a host directory, has no children. A folder or storage lists its host directory
  // without pending files, and each entry gets a lasting identifier from IdOf.
  HRESULT EnumChildren(const std::wstring& parentId, std::unique_ptr<IMtpObjectList>* children) override {
    if (children == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(store_->mutex_);
    ++store_->counters_.enumChildren;
    const PortableDeviceDescription* device = nullptr;
    const HRESULT hr = Begin(Operation::kEnumChildren, &device);
    if (FAILED(hr)) return hr;
    const Object parent = store_->Resolve(*device, parentId);
    std::vector<std::wstring> ids;
    switch (parent.kind) {
      case Object::Kind::kNone:
        return ORB_E_NOT_FOUND;
      case Object::Kind::kRoot:
        for (const PortableStorageDescription& storage : device->storages) ids.push_back(storage.objectId);
        break;
      case Object::Kind::kFile:
        break;
      case Object::Kind::kFunctional:
        if (parent.host.empty()) break;
        [[fallthrough]];
      case Object::Kind::kFolder: {
        std::vector<fs::path> names;
        std::error_code ec;
        // Uses the error_code forms, so a directory that cannot be read ends the loop with ec set
        // rather than throwing.
        for (fs::directory_iterator it(parent.host, ec), end; !ec && it != end; it.increment(ec)) {
          if (!IsPending(it->path())) names.push_back(it->path().filename());
        }
        if (ec) return E_FAIL;
        // Sorting by UTF-8 bytes makes the order the same whatever order the file system returns.
        std::sort(names.begin(), names.end(),
                  [](const fs::path& a, const fs::path& b) { return a.u8string() < b.u8string(); });
        for (const fs::path& name : names) {
          ids.push_back(store_->IdOf(deviceId_, parent.storage->objectId, parent.relative / name));
        }
        break;
      }
    }
    *children = std::make_unique<ObjectList>(store_, std::move(ids));
    return S_OK;
  }

  // Each property applies to certain kinds only, and any other kind answers ORB_E_NOT_FOUND. The
  // name of the device object is the model. For ParentId, the device object has none, a storage's
  // parent is the device object, and an object at the top of a storage has that storage as parent.
  // A deeper object gets its folder's identifier, which is allocated here if not yet known.
  HRESULT ReadText(const std::wstring& id, MtpTextProperty key, std::wstring* value) override {
    if (value == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(store_->mutex_);
    const PortableDeviceDescription* device = nullptr;
    const HRESULT hr = Begin(Operation::kReadText, &device);
    if (FAILED(hr)) return hr;
    const Object object = store_->Resolve(*device, id);
    using Kind = Object::Kind;
    const bool ordinary = object.kind == Kind::kFolder || object.kind == Kind::kFile;
    switch (key) {
      case MtpTextProperty::kOriginalFileName:
        if (!ordinary) return ORB_E_NOT_FOUND;
        *value = NameOf(object.relative.filename());
        return S_OK;
      case MtpTextProperty::kName:
        if (object.kind == Kind::kRoot) {
          *value = device->model;
        } else if (object.kind == Kind::kFunctional) {
          *value = object.storage->name;
        } else if (ordinary) {
          *value = NameOf(object.relative.filename());
        } else {
          return ORB_E_NOT_FOUND;
        }
        return S_OK;
      case MtpTextProperty::kParentId:
        if (object.kind == Kind::kRoot) {
          value->clear();
        } else if (object.kind == Kind::kFunctional) {
          *value = orb::device::kMtpDeviceObject;
        } else if (ordinary) {
          const fs::path parent = object.relative.parent_path();
          *value = parent.empty() ? object.storage->objectId
                                  : store_->IdOf(deviceId_, object.storage->objectId, parent);
        } else {
          return ORB_E_NOT_FOUND;
        }
        return S_OK;
      case MtpTextProperty::kModel:
        if (object.kind != Kind::kRoot) return ORB_E_NOT_FOUND;
        *value = device->model;
        return S_OK;
    }
    return ORB_E_NOT_FOUND;
  }

  // Size is read from disk on each call. Capacity and FreeSpace apply only to functional objects
  // of the storage category. They use the described figures when given, otherwise the host
  // volume's capacity and space available to this process.
  HRESULT ReadNumber(const std::wstring& id, MtpNumberProperty key, std::uint64_t* value) override {
    if (value == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(store_->mutex_);
    const PortableDeviceDescription* device = nullptr;
    const HRESULT hr = Begin(Operation::kReadNumber, &device);
    if (FAILED(hr)) return hr;
    const Object object = store_->Resolve(*device, id);
    const bool storage = object.kind == Object::Kind::kFunctional &&
                         object.storage->category == MtpFunctionalCategory::kStorage;
    std::error_code ec;
    switch (key) {
      case MtpNumberProperty::kSize: {
        if (object.kind != Object::Kind::kFile) return ORB_E_NOT_FOUND;
        const std::uintmax_t size = fs::file_size(object.host, ec);
        if (ec) return E_FAIL;
        *value = size;
        return S_OK;
      }
      case MtpNumberProperty::kCapacity:
      case MtpNumberProperty::kFreeSpace: {
        if (!storage) return ORB_E_NOT_FOUND;
        if (object.storage->spaceGiven) {
          *value = key == MtpNumberProperty::kCapacity ? object.storage->capacity : object.storage->freeBytes;
          return S_OK;
        }
        const fs::space_info space = fs::space(object.host, ec);
        if (ec) return E_FAIL;
        *value = key == MtpNumberProperty::kCapacity ? space.capacity : space.available;
        return S_OK;
      }
      case MtpNumberProperty::kAccessCapability:
        if (!storage) return ORB_E_NOT_FOUND;
        *value = object.storage->accessCapability;
        return S_OK;
    }
    return ORB_E_NOT_FOUND;
  }

  // Both the device object and its storages count as functional objects. Every regular file is
  // kOther.
  HRESULT ReadContentType(const std::wstring& id, MtpContentType* type) override {
    if (type == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(store_->mutex_);
    const PortableDeviceDescription* device = nullptr;
    const HRESULT hr = Begin(Operation::kReadContentType, &device);
    if (FAILED(hr)) return hr;
    switch (store_->Resolve(*device, id).kind) {
      case Object::Kind::kNone: return ORB_E_NOT_FOUND;
      case Object::Kind::kRoot:
      case Object::Kind::kFunctional: *type = MtpContentType::kFunctionalObject; return S_OK;
      case Object::Kind::kFolder: *type = MtpContentType::kFolder; return S_OK;
      case Object::Kind::kFile: *type = MtpContentType::kOther; return S_OK;
    }
    return ORB_E_NOT_FOUND;
  }

  HRESULT ReadFunctionalCategory(const std::wstring& id, MtpFunctionalCategory* category) override {
    if (category == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(store_->mutex_);
    const PortableDeviceDescription* device = nullptr;
    const HRESULT hr = Begin(Operation::kReadFunctionalCategory, &device);
    if (FAILED(hr)) return hr;
    const Object object = store_->Resolve(*device, id);
    switch (object.kind) {
      case Object::Kind::kRoot: *category = MtpFunctionalCategory::kOther; return S_OK;  // the device category
      case Object::Kind::kFunctional: *category = object.storage->category; return S_OK;
      default: return ORB_E_NOT_FOUND;  // ordinary objects have none
    }
  }

  // WritableParent checks the access and the name. An existing file or folder of that name answers
  // kAlreadyExists, and a failed create answers E_FAIL.
  HRESULT CreateFolder(const std::wstring& parentId, const std::wstring& name, std::wstring* id) override {
    if (id == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(store_->mutex_);
    const PortableDeviceDescription* device = nullptr;
    HRESULT hr = Begin(Operation::kCreateFolder, &device);
    if (FAILED(hr)) return hr;
    Object parent;
    hr = WritableParent(*device, parentId, name, &parent);
    if (FAILED(hr)) return hr;
    const fs::path host = parent.host / PathOf(name);
    std::error_code ec;
    if (fs::exists(host, ec)) return kAlreadyExists;
    if (!fs::create_directory(host, ec) || ec) return E_FAIL;
    *id = store_->IdOf(deviceId_, parent.storage->objectId, parent.relative / PathOf(name));
    ++store_->counters_.foldersCreated;
    return S_OK;
  }

  HRESULT CreateObject(const std::wstring& parentId, const std::wstring& name, std::uint64_t size,
                       std::unique_ptr<IMtpStream>* stream, std::uint32_t* bufferSize) override {
    if (stream == nullptr || bufferSize == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(store_->mutex_);
    const PortableDeviceDescription* device = nullptr;
    HRESULT hr = Begin(Operation::kCreateObject, &device);
    if (FAILED(hr)) return hr;
    Object parent;
    hr = WritableParent(*device, parentId, name, &parent);
    if (FAILED(hr)) return hr;
    std::error_code ec;
    if (fs::exists(parent.host / PathOf(name), ec)) return kAlreadyExists;
    // Uses the described free space, or otherwise the host volume's available space. When that
    // query fails it counts as 0, so any non-zero size answers kDiskFull while size 0 still
    // passes.
    std::uint64_t freeBytes = parent.storage->freeBytes;
    if (!parent.storage->spaceGiven) {
      const fs::space_info space = fs::space(StorageRoot(*parent.storage), ec);
      freeBytes = ec ? 0 : space.available;
    }
    if (size > freeBytes) return kDiskFull;
    // nextPending_ only grows, so each stream of this store gets its own pending file name, such
    // as prefix0 and then prefix1.
    const fs::path pending =
        parent.host / fs::u8path(std::string(kPendingPrefix) + std::to_string(store_->nextPending_++));
    auto created = std::make_unique<WriteStream>(store_, deviceId_, parent.storage->objectId, parent.relative,
                                                 parent.host, name, size, pending);
    if (!created->ok()) return E_FAIL;
    *stream = std::move(created);
    *bufferSize = store_->bufferSize_;
    ++store_->counters_.objectsCreated;
    return S_OK;
  }

  HRESULT OpenObject(const std::wstring& id, std::unique_ptr<IMtpStream>* stream, std::uint32_t* bufferSize) override {
    if (stream == nullptr || bufferSize == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(store_->mutex_);
    const PortableDeviceDescription* device = nullptr;
    const HRESULT hr = Begin(Operation::kOpenObject, &device);
    if (FAILED(hr)) return hr;
    const Object object = store_->Resolve(*device, id);
    // Folders and functional objects answer not found.
    if (object.kind != Object::Kind::kFile) return ORB_E_NOT_FOUND;  // only files have data
    auto opened = std::make_unique<ReadStream>(store_, object.host);
    if (!opened->ok()) return E_FAIL;
    *stream = std::move(opened);
    *bufferSize = store_->bufferSize_;
    return S_OK;
  }

  HRESULT Delete(const std::wstring& id, bool recursive) override {
    std::lock_guard<std::mutex> lock(store_->mutex_);
    // Every call is recorded, including those that fail before anything is checked.
    store_->counters_.deletes.push_back(id);
    const PortableDeviceDescription* device = nullptr;
    HRESULT hr = Begin(Operation::kDelete, &device);
    if (FAILED(hr)) return hr;
    if (access_ != MtpAccess::kReadWrite) return E_ACCESSDENIED;
    const Object object = store_->Resolve(*device, id);
    // Like a device asked to delete a list of objects: what it cannot
    // delete is reported per object, and the call answers S_FALSE.
    if (object.kind != Object::Kind::kFolder && object.kind != Object::Kind::kFile) return S_FALSE;
    if (object.storage->accessCapability != 0) return E_ACCESSDENIED;
    std::error_code ec;
    // A non-empty folder is removed only when recursive is set. Otherwise the answer is S_FALSE.
    if (object.kind == Object::Kind::kFolder && !recursive && !fs::is_empty(object.host, ec)) return S_FALSE;
    fs::remove_all(object.host, ec);
    if (ec) return S_FALSE;
    // The identifiers of the object and of everything below it are forgotten, so a new object at
    // the same path gets a new identifier.
    store_->Moved(deviceId_, object.storage->objectId, object.relative, nullptr);
    return S_OK;
  }

  // True only for files and folders on a storage with access capability 0 while renaming is
  // allowed. The handle's own access is not considered here, although Rename checks it.
  HRESULT CanRename(const std::wstring& id, bool* canRename) override {
    if (canRename == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(store_->mutex_);
    const PortableDeviceDescription* device = nullptr;
    const HRESULT hr = Begin(Operation::kCanRename, &device);
    if (FAILED(hr)) return hr;
    const Object object = store_->Resolve(*device, id);
    if (object.kind == Object::Kind::kNone) return ORB_E_NOT_FOUND;
    *canRename = (object.kind == Object::Kind::kFolder || object.kind == Object::Kind::kFile) &&
                 object.storage->accessCapability == 0 && store_->renameMode_ != RenameMode::kCannotRename;
    return S_OK;
  }

  HRESULT Rename(const std::wstring& id, const std::wstring& name) override {
    std::lock_guard<std::mutex> lock(store_->mutex_);
    ++store_->counters_.renames;
    const PortableDeviceDescription* device = nullptr;
    const HRESULT hr = Begin(Operation::kRename, &device);
    if (FAILED(hr)) return hr;
    if (access_ != MtpAccess::kReadWrite) return E_ACCESSDENIED;
    const Object object = store_->Resolve(*device, id);
    if (object.kind != Object::Kind::kFolder && object.kind != Object::Kind::kFile) return ORB_E_NOT_FOUND;
    if (object.storage->accessCapability != 0) return E_ACCESSDENIED;
    if (!ValidName(name)) return E_INVALIDARG;
    // With kNotTaken the device answers S_FALSE and changes nothing. With kStoresOtherName,
    // "a.txt" is stored as "a~1.txt".
    switch (store_->renameMode_) {
      case RenameMode::kCannotRename: return E_ACCESSDENIED;
      case RenameMode::kNotTaken: return S_FALSE;
      case RenameMode::kRenames:
      case RenameMode::kStoresOtherName: break;
    }
    const std::wstring stored = store_->renameMode_ == RenameMode::kStoresOtherName ? OtherName(name) : name;
    const fs::path relative = object.relative.parent_path() / PathOf(stored);
    const fs::path target = object.host.parent_path() / PathOf(stored);
    // Renaming to the same name answers S_OK without touching the disk.
    if (relative == object.relative) return S_OK;
    std::error_code ec;
    if (fs::exists(target, ec)) return kAlreadyExists;
    fs::rename(object.host, target, ec);
    if (ec) return E_FAIL;
    // The object and everything below it keep their identifiers under the new path.
    store_->Moved(deviceId_, object.storage->objectId, object.relative, &relative);
    return S_OK;
  }

 private:
  // The device as described now, after the operation's injected failure.
  HRESULT Begin(Operation operation, const PortableDeviceDescription** device) {
    // The injected failure comes before the lookup, so it applies even to a device that would be
    // found.
    const HRESULT injected = store_->Injected(operation);
    if (FAILED(injected)) return injected;
    *device = store_->FindDevice(deviceId_);
    return *device == nullptr ? E_FAIL : S_OK;  // gone since it was opened
  }

  // A storage or folder that may receive an object named `name`.
  HRESULT WritableParent(const PortableDeviceDescription& device, const std::wstring& parentId,
                         const std::wstring& name, Object* parent) {
    // Checks run in order: handle access, then kind, then storage access capability, then name. A
    // storage counts only if it is of the storage category and has a host directory. An unknown
    // parent answers ORB_E_NOT_FOUND, and any other kind answers E_INVALIDARG.
    if (access_ != MtpAccess::kReadWrite) return E_ACCESSDENIED;
    *parent = store_->Resolve(device, parentId);
    const bool storage = parent->kind == Object::Kind::kFunctional &&
                         parent->storage->category == MtpFunctionalCategory::kStorage && !parent->host.empty();
    if (!storage && parent->kind != Object::Kind::kFolder) {
      return parent->kind == Object::Kind::kNone ? ORB_E_NOT_FOUND : E_INVALIDARG;
    }
    if (parent->storage->accessCapability != 0) return E_ACCESSDENIED;
    if (!ValidName(name)) return E_INVALIDARG;
    return S_OK;
  }

  PortableStore* store_;
  std::wstring deviceId_;
  MtpAccess access_;
};

// ---------------------------------------------------------------------------

PortableStore::PortableStore(std::vector<PortableDeviceDescription> devices) : devices_(std::move(devices)) {}

PortableStore::~PortableStore() = default;

void PortableStore::AddDevice(PortableDeviceDescription device) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Every Device call looks its description up again under the lock through Begin, so no
  // description pointer is kept across calls.
  devices_.push_back(std::move(device));
}

void PortableStore::SetBusy(const std::wstring& deviceId, bool busy) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (PortableDeviceDescription& device : devices_) {
    // Only later Open calls see this; handles already open are unaffected.
    if (device.deviceId == deviceId) device.busy = busy;
  }
}

void PortableStore::SetBufferSize(std::uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  bufferSize_ = bytes;
}

void PortableStore::SetBusyWrites(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The next count Write calls, on any stream of this store, answer ORB_E_BUSY.
  busyWrites_ = count;
}

void PortableStore::SetWriteFailure(std::uint64_t bytes, HRESULT code) {
  std::lock_guard<std::mutex> lock(mutex_);
  writeFailureBytes_ = bytes;
  // A code of S_OK turns the threshold off, since Write checks it only for other codes.
  writeFailureCode_ = code;
}

void PortableStore::SetRenameMode(RenameMode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  renameMode_ = mode;
}

void PortableStore::FailOperation(Operation operation, HRESULT code, int skip, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces any earlier setting for this operation. See Injected for how skip and times are
  // counted.
  failures_[operation] = Failure{code, skip, times};
}

void PortableStore::ClearFailures() {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_.clear();
}

PortableStore::Counters PortableStore::counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy taken under the lock.
  return counters_;
}

void PortableStore::ResetCounters() {
  std::lock_guard<std::mutex> lock(mutex_);
  counters_ = Counters();
}

fs::path PortableStore::HostPath(const std::wstring& deviceId, const std::wstring& objectId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const PortableDeviceDescription* device = FindDevice(deviceId);
  // An empty path means an unknown device or object. Resolve gives out no identifiers.
  if (device == nullptr) return fs::path();
  return Resolve(*device, objectId).host;
}

HRESULT PortableStore::ListDevices(std::vector<std::wstring>* deviceIds) {
  if (deviceIds == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  ++counters_.listDevices;
  const HRESULT injected = Injected(Operation::kListDevices);
  if (FAILED(injected)) return injected;
  // Appends to *deviceIds without clearing it.
  for (const PortableDeviceDescription& device : devices_) deviceIds->push_back(device.deviceId);
  return S_OK;
}

HRESULT PortableStore::Open(const std::wstring& deviceId, MtpAccess access, std::unique_ptr<IMtpDevice>* device) {
  if (device == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  // Both counters rise even when the open then fails.
  ++counters_.opens;
  if (access == MtpAccess::kReadWrite) ++counters_.readWriteOpens;
  const HRESULT injected = Injected(Operation::kOpen);
  if (FAILED(injected)) return injected;
  const PortableDeviceDescription* described = FindDevice(deviceId);
  if (described == nullptr) return ORB_E_FILE_NOT_FOUND;
  if (described->busy) return ORB_E_DEVICE_IN_USE;
  if (described->noAccess) return ORB_E_DEVICE_NO_ACCESS;
  *device = std::make_unique<Device>(this, deviceId, access);
  return S_OK;
}

// The caller holds mutex_. The global fault is checked first and uses up neither skip nor times.
// With skip 1 and times 2, call 1 passes, calls 2 and 3 fail, and later calls pass. A negative
// times fails every call after the skipped ones, and times 0 never fails.
HRESULT PortableStore::Injected(Operation operation) {
  if (orb::platform::InjectedFault(orb::platform::FaultSite::kDeviceCall)) return E_FAIL;
  const auto it = failures_.find(operation);
  if (it == failures_.end()) return S_OK;
  Failure& failure = it->second;
  if (failure.skip > 0) {
    --failure.skip;
    return S_OK;
  }
  if (failure.times == 0) return S_OK;
  if (failure.times > 0) --failure.times;
  return failure.code;
}

// The caller holds mutex_.
const PortableDeviceDescription* PortableStore::FindDevice(const std::wstring& deviceId) const {
  for (const PortableDeviceDescription& device : devices_) {
    if (device.deviceId == deviceId) return &device;
  }
  return nullptr;
}

// Tries the device object first, then the storage identifiers, then the identifiers given out by
// IdOf. A known identifier whose host path is no longer a folder or regular file resolves to
// kNone.
PortableStore::Object PortableStore::Resolve(const PortableDeviceDescription& device, const std::wstring& id) const {
  Object object;
  if (id == orb::device::kMtpDeviceObject) {
    object.kind = Object::Kind::kRoot;
    return object;
  }
  for (const PortableStorageDescription& storage : device.storages) {
    if (storage.objectId == id) {
      object.kind = Object::Kind::kFunctional;
      object.storage = &storage;
      if (!storage.root.empty()) object.host = StorageRoot(storage);
      return object;
    }
  }
  const auto ids = ids_.find(device.deviceId);
  if (ids == ids_.end()) return object;
  const auto known = ids->second.byId.find(id);
  if (known == ids->second.byId.end()) return object;
  for (const PortableStorageDescription& storage : device.storages) {
    if (storage.objectId != known->second.storageId || storage.root.empty()) continue;
    const fs::path host = StorageRoot(storage) / known->second.relative;
    std::error_code ec;
    const fs::file_status status = fs::status(host, ec);
    if (fs::is_directory(status)) {
      object.kind = Object::Kind::kFolder;
    } else if (fs::is_regular_file(status)) {
      object.kind = Object::Kind::kFile;
    } else {
      return object;  // removed behind the device's back
    }
    object.storage = &storage;
    object.relative = known->second.relative;
    object.host = host;
  }
  return object;
}

std::wstring PortableStore::IdOf(const std::wstring& deviceId, const std::wstring& storageId,
                                 const fs::path& relative) {
  // Identifiers are kept per device. The same storage and path always get the same identifier
  // again.
  DeviceIds& ids = ids_[deviceId];
  const std::string key = PathKey(storageId, relative);
  const auto found = ids.byPath.find(key);
  if (found != ids.byPath.end()) return found->second;
  std::wstring id = L"o";
  // nextId_ is shared by all devices, so no two objects in the store share an identifier.
  const std::uint32_t number = nextId_++;
  for (int shift = 28; shift >= 0; shift -= 4) {
    const unsigned digit = (number >> shift) & 0xF;
    // Upper-case hexadecimal without leading zeros, after "o": 0 gives "o0", 26 gives "o1A", and
    // 4096 gives "o1000".
    if (digit != 0 || id.size() > 1 || shift == 0) id.push_back(L"0123456789ABCDEF"[digit]);
  }
  ids.byPath.emplace(key, id);
  ids.byId.emplace(id, Known{storageId, relative});
  return id;
}

void PortableStore::Moved(const std::wstring& deviceId, const std::wstring& storageId, const fs::path& from,
                          const fs::path* to) {
  DeviceIds& ids = ids_[deviceId];
  const std::string prefix = PathKey(storageId, from);
  std::vector<std::pair<std::string, std::wstring>> moved;
  for (auto it = ids.byPath.begin(); it != ids.byPath.end();) {
    const std::string& key = it->first;
    // Requiring '/' next keeps "a" from matching "ab".
    const bool below = key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
                       key[prefix.size()] == '/';
    if (key == prefix || below) {
      moved.emplace_back(key.substr(prefix.size()), it->second);
      ids.byId.erase(it->second);
      it = ids.byPath.erase(it);
    } else {
      ++it;
    }
  }
  // With no target, as for a delete, the identifiers are simply dropped.
  if (to == nullptr) return;
  for (const auto& [rest, id] : moved) {
    // Each identifier is put back under the new prefix. Moving "DCIM" to "PIC" turns the rest
    // "/x.jpg" into "PIC/x.jpg".
    const fs::path relative = fs::u8path(to->generic_u8string() + rest);
    ids.byPath.emplace(PathKey(storageId, relative), id);
    ids.byId.emplace(id, Known{storageId, relative});
  }
}

}  // namespace orb::virtual_handheld
