// mtp_device_posix.cpp (Linux) - the system's portable devices through
// libmtp, answering as Windows Portable Devices does on Windows.
#include "device/mtp_device.h"
#include "device/mtp_device_posix.h"

#include <fcntl.h>
#include <libmtp.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/wide_text.h"
#include "device/handheld_protocol.h"

namespace orb::device {

namespace {

// --- Identifiers.

std::wstring Hex(std::uint32_t value, const wchar_t* format) {
  wchar_t text[16];
  std::swprintf(text, 16, format, static_cast<unsigned>(value));
  return text;
}

std::wstring StorageObjectId(std::uint32_t storage) { return Hex(storage, L"s%X"); }
std::wstring ObjectIdOf(std::uint32_t handle) { return Hex(handle, L"o%X"); }

// "s10001" / "o1A": the prefix and one to eight hexadecimal digits.
bool ParseId(const std::wstring& id, wchar_t prefix, std::uint32_t* value) {
  if (id.size() < 2 || id.size() > 9 || id[0] != prefix) return false;
  std::uint32_t v = 0;
  for (std::size_t i = 1; i < id.size(); ++i) {
    const wchar_t c = id[i];
    std::uint32_t digit;
    if (c >= L'0' && c <= L'9') digit = c - L'0';
    else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    else if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
    else return false;
    v = v * 16 + digit;
  }
  *value = v;
  return true;
}

struct Candidate {
  std::wstring id;
  MtpRawDevice raw;
  bool hasNode = false;
  UsbDeviceNode node;
};

std::wstring DeviceIdentifier(const Candidate& c) {
  std::wstring id = Hex(c.raw.vendorId, L"usb:%04x") + Hex(c.raw.productId, L":%04x");
  if (c.hasNode && !c.node.serial.empty()) return id + L":" + Utf8ToWide(c.node.serial);
  if (c.hasNode && !c.node.port.empty()) return id + L"@" + Utf8ToWide(c.node.port);
  return id + Hex(c.raw.bus, L"@bus%u") + Hex(c.raw.address, L".%u");
}

// The devices libmtp knows, then the handheld's own devices with an MTP
// interface that libmtp passed over (it recognises unknown devices only by
// a probe that needs the device node, so a handheld this user may not
// open, or one whose probe failed, would otherwise vanish).
HRESULT ListCandidates(IMtpSystemCalls& calls, std::vector<Candidate>* out) {
  std::vector<MtpRawDevice> raws;
  HRESULT hr = calls.DetectMtp(&raws);
  if (FAILED(hr)) return hr;
  std::vector<UsbDeviceNode> nodes;
  hr = calls.ListUsb(&nodes);
  if (FAILED(hr)) return hr;
  std::vector<bool> used(nodes.size(), false);
  for (const MtpRawDevice& raw : raws) {
    Candidate c;
    c.raw = raw;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i].bus == raw.bus && nodes[i].address == raw.address) {
        c.hasNode = true;
        c.node = nodes[i];
        used[i] = true;
        break;
      }
    }
    out->push_back(std::move(c));
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const UsbDeviceNode& n = nodes[i];
    if (used[i] || n.vendorId != handheld::kMakerVendorId || n.mtpInterface < 0) continue;
    Candidate c;
    c.raw = {n.bus, n.address, n.vendorId, n.productId};
    c.hasNode = true;
    c.node = n;
    out->push_back(std::move(c));
  }
  for (Candidate& c : *out) c.id = DeviceIdentifier(c);
  return S_OK;
}

// --- One open connection, shared by every device object and stream of
// this process that uses the device: the USB interface can be claimed only
// once, so a stream still held keeps serving later opens.

struct SharedConnection {
  std::unique_ptr<IMtpConnection> calls;
  // Held for each call. MTP runs one transaction at a time, and an object's
  // transfer lasts as long as its stream is written or read: meanwhile the
  // device takes no other call (ORB_E_BUSY; waiting could hang, since the
  // caller may be the very thread that feeds the transfer).
  std::mutex lock;
  bool transferring = false;  // guarded by lock

  // Marks the device as taken by a transfer; false when one runs already.
  bool BeginTransfer() {
    std::lock_guard<std::mutex> guard(lock);
    if (transferring) return false;
    transferring = true;
    return true;
  }
  void EndTransfer() {
    std::lock_guard<std::mutex> guard(lock);
    transferring = false;
  }
};

using ConnectionPtr = std::shared_ptr<SharedConnection>;

// Top-level objects: storage root (0) as parent.
struct Place {
  std::uint32_t storage = 0;
  std::uint32_t parent = 0;
};

// The data of a new object, sent by a worker while the caller writes.
class MtpWriteStream : public IMtpStream {
 public:
  MtpWriteStream(ConnectionPtr connection, Place place, std::string name, std::uint64_t size)
      : connection_(std::move(connection)), place_(place), name_(std::move(name)), size_(size) {
    worker_ = std::thread([this] { Run(); });
  }
  ~MtpWriteStream() override {
    if (!committed_ && !reverted_) Revert();
  }

  HRESULT Read(void*, std::uint32_t, std::uint32_t*) override { return E_ACCESSDENIED; }

  HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override {
    if (written == nullptr || (buffer == nullptr && count != 0)) return E_POINTER;
    *written = 0;
    if (committed_ || reverted_) return E_FAIL;
    if (count == 0) return S_OK;
    std::unique_lock<std::mutex> lock(mutex_);
    if (done_) return FAILED(result_) ? result_ : E_FAIL;
    // More than the size announced cannot be sent.
    if (count > size_ - accepted_) return E_INVALIDARG;
    pending_ = static_cast<const unsigned char*>(buffer);
    pendingLeft_ = count;
    changed_.notify_all();
    changed_.wait(lock, [this] { return pendingLeft_ == 0 || done_; });
    *written = count - pendingLeft_;
    accepted_ += *written;
    pending_ = nullptr;
    pendingLeft_ = 0;
    if (*written != count) return FAILED(result_) ? result_ : E_FAIL;
    return S_OK;
  }

  HRESULT Seek(std::uint64_t offset, std::uint64_t* position) override {
    // The bytes go to the device as they come: no going back.
    if (offset != accepted_) return E_NOTIMPL;
    if (position != nullptr) *position = accepted_;
    return S_OK;
  }

  HRESULT Commit() override {
    if (committed_) return S_OK;
    if (reverted_) return E_FAIL;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
      changed_.notify_all();
    }
    worker_.join();
    HRESULT hr = result_;
    if (SUCCEEDED(hr) && accepted_ != size_) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = CheckStored();
    if (FAILED(hr)) {
      reverted_ = true;
      DeleteCreated();
      return hr;
    }
    committed_ = true;
    return S_OK;
  }

  HRESULT Revert() override {
    if (committed_) return E_FAIL;
    if (reverted_) return S_OK;
    reverted_ = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
      changed_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
    DeleteCreated();
    return S_OK;
  }

  std::wstring ObjectId() override { return committed_ ? ObjectIdOf(created_) : std::wstring(); }

 private:
  // The device was marked as transferring for this stream before it was
  // made.
  void Run() {
    std::uint32_t id = 0;
    const HRESULT hr = connection_->calls->Send(
        place_.storage, place_.parent, name_, size_,
        [this](unsigned char* data, std::uint32_t wanted, std::uint32_t* got) { return Take(data, wanted, got); },
        &id);
    connection_->EndTransfer();
    std::lock_guard<std::mutex> lock(mutex_);
    created_ = id;
    result_ = hr;
    done_ = true;
    changed_.notify_all();
  }

  // The worker's side: the caller's bytes, as many as the device asks for.
  HRESULT Take(unsigned char* data, std::uint32_t wanted, std::uint32_t* got) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::uint32_t filled = 0;
    while (filled < wanted) {
      changed_.wait(lock, [this] { return pendingLeft_ > 0 || finished_ || cancelled_; });
      if (cancelled_) break;
      if (pendingLeft_ == 0) break;  // committed with fewer bytes than announced
      const std::uint32_t n = std::min(wanted - filled, pendingLeft_);
      std::memcpy(data + filled, pending_, n);
      pending_ += n;
      pendingLeft_ -= n;
      filled += n;
      if (pendingLeft_ == 0) changed_.notify_all();
    }
    *got = filled;
    if (cancelled_) return E_ABORT;
    return filled == wanted ? S_OK : E_FAIL;
  }

  // Devices may store another name or place than asked: such an object is
  // not the one the caller will look for, so it does not count as written.
  HRESULT CheckStored() {
    std::lock_guard<std::mutex> device(connection_->lock);
    MtpObjectInfo stored;
    const HRESULT hr = connection_->calls->Object(created_, &stored);
    if (FAILED(hr)) return hr;
    if (stored.name != name_ || stored.parent != place_.parent || stored.storage != place_.storage) {
      return ORB_E_TARGET_NOT_CREATED;
    }
    return S_OK;
  }

  // A failed or cancelled send leaves the object the device made: remove it.
  void DeleteCreated() {
    if (created_ == 0) return;
    std::lock_guard<std::mutex> device(connection_->lock);
    connection_->calls->Delete(created_);
    created_ = 0;
  }

  ConnectionPtr connection_;
  const Place place_;
  const std::string name_;
  const std::uint64_t size_;
  std::thread worker_;

  std::mutex mutex_;
  std::condition_variable changed_;
  const unsigned char* pending_ = nullptr;
  std::uint32_t pendingLeft_ = 0;
  bool finished_ = false;   // Commit: no more bytes come
  bool cancelled_ = false;  // Revert or destruction
  bool done_ = false;       // the worker's send has ended
  HRESULT result_ = S_OK;
  std::uint32_t created_ = 0;

  std::uint64_t accepted_ = 0;  // the caller's thread only
  bool committed_ = false;
  bool reverted_ = false;
};

// The data of an object, received by a worker while the caller reads.
class MtpReadStream : public IMtpStream {
 public:
  MtpReadStream(ConnectionPtr connection, std::uint32_t id) : connection_(std::move(connection)), id_(id) {
    worker_ = std::thread([this] { Run(); });
  }
  ~MtpReadStream() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
      changed_.notify_all();
    }
    worker_.join();
  }

  HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override {
    if (read == nullptr || (buffer == nullptr && count != 0)) return E_POINTER;
    *read = 0;
    if (count == 0) return S_OK;
    std::unique_lock<std::mutex> lock(mutex_);
    target_ = static_cast<unsigned char*>(buffer);
    targetRoom_ = count;
    targetFilled_ = 0;
    changed_.notify_all();
    changed_.wait(lock, [this] { return targetFilled_ == targetRoom_ || done_; });
    *read = targetFilled_;
    position_ += targetFilled_;
    target_ = nullptr;
    targetRoom_ = 0;
    if (*read == 0 && FAILED(result_)) return result_;
    return S_OK;
  }

  HRESULT Write(const void*, std::uint32_t, std::uint32_t*) override { return E_ACCESSDENIED; }

  HRESULT Seek(std::uint64_t offset, std::uint64_t* position) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (offset != position_) return E_NOTIMPL;
    if (position != nullptr) *position = position_;
    return S_OK;
  }

  HRESULT Commit() override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  std::wstring ObjectId() override { return std::wstring(); }

 private:
  void Run() {
    const HRESULT hr = connection_->calls->Receive(
        id_, [this](const unsigned char* data, std::uint32_t count) { return Give(data, count); });
    connection_->EndTransfer();
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = hr;
    done_ = true;
    changed_.notify_all();
  }

  // The worker's side: hands the device's bytes to the waiting Read calls.
  HRESULT Give(const unsigned char* data, std::uint32_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (count > 0) {
      changed_.wait(lock, [this] { return (target_ != nullptr && targetFilled_ < targetRoom_) || cancelled_; });
      if (cancelled_) return E_ABORT;
      const std::uint32_t n = std::min(count, targetRoom_ - targetFilled_);
      std::memcpy(target_ + targetFilled_, data, n);
      targetFilled_ += n;
      data += n;
      count -= n;
      if (targetFilled_ == targetRoom_) changed_.notify_all();
    }
    return S_OK;
  }

  ConnectionPtr connection_;
  const std::uint32_t id_;
  std::thread worker_;

  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned char* target_ = nullptr;
  std::uint32_t targetRoom_ = 0;
  std::uint32_t targetFilled_ = 0;
  std::uint64_t position_ = 0;
  bool cancelled_ = false;
  bool done_ = false;
  HRESULT result_ = S_OK;
};

class IdList : public IMtpObjectList {
 public:
  explicit IdList(std::vector<std::wstring> ids) : ids_(std::move(ids)) {}
  HRESULT Next(std::uint32_t count, std::vector<std::wstring>* ids) override {
    if (ids == nullptr) return E_POINTER;
    std::uint32_t given = 0;
    while (given < count && next_ < ids_.size()) {
      ids->push_back(ids_[next_++]);
      ++given;
    }
    return given == count ? S_OK : S_FALSE;
  }

 private:
  std::vector<std::wstring> ids_;
  std::size_t next_ = 0;
};

// One open device. The objects read by this opening are remembered while
// it lasts (a path walk reads the children of a level, then their names and
// types); the next opening asks the device again.
class LibmtpDevice : public IMtpDevice {
 public:
  explicit LibmtpDevice(ConnectionPtr connection) : connection_(std::move(connection)) {}

  HRESULT EnumChildren(const std::wstring& parentId, std::unique_ptr<IMtpObjectList>* children) override {
    if (children == nullptr) return E_POINTER;
    std::vector<std::wstring> ids;
    if (parentId == kMtpDeviceObject) {
      const HRESULT hr = LoadStorages();
      if (FAILED(hr)) return hr;
      for (const MtpStorageInfo& s : storages_) ids.push_back(StorageObjectId(s.id));
    } else {
      Place place;
      HRESULT hr = PlaceOf(parentId, &place);
      if (hr == E_INVALIDARG) hr = S_FALSE;  // a file has no children
      if (FAILED(hr)) return hr;
      if (hr == S_OK) {
        std::vector<MtpObjectInfo> found;
        hr = Call([&](IMtpConnection& c) { return c.Children(place.storage, place.parent, &found); });
        if (FAILED(hr)) return hr;
        for (const MtpObjectInfo& o : found) {
          objects_[o.id] = o;
          ids.push_back(ObjectIdOf(o.id));
        }
      }
    }
    *children = std::make_unique<IdList>(std::move(ids));
    return S_OK;
  }

  HRESULT ReadText(const std::wstring& id, MtpTextProperty key, std::wstring* value) override {
    if (value == nullptr) return E_POINTER;
    if (id == kMtpDeviceObject) {
      if (key == MtpTextProperty::kParentId) {
        value->clear();
        return S_OK;
      }
      if (key != MtpTextProperty::kModel && key != MtpTextProperty::kName) return ORB_E_NOT_FOUND;
      std::string model;
      const HRESULT hr = Call([&](IMtpConnection& c) { return c.ModelName(&model); });
      if (FAILED(hr)) return hr;
      *value = Utf8ToWide(model);
      return S_OK;
    }
    if (key == MtpTextProperty::kModel) return ORB_E_NOT_FOUND;
    const MtpStorageInfo* storage = nullptr;
    HRESULT hr = FindStorage(id, &storage);
    if (FAILED(hr)) return hr;
    if (hr == S_OK) {
      *value = key == MtpTextProperty::kParentId ? std::wstring(kMtpDeviceObject) : Utf8ToWide(storage->description);
      return S_OK;
    }
    MtpObjectInfo object;
    hr = FindObject(id, &object);
    if (FAILED(hr)) return hr;
    if (key == MtpTextProperty::kParentId) {
      *value = object.parent == 0 ? StorageObjectId(object.storage) : ObjectIdOf(object.parent);
    } else {
      *value = Utf8ToWide(object.name);
    }
    return S_OK;
  }

  HRESULT ReadNumber(const std::wstring& id, MtpNumberProperty key, std::uint64_t* value) override {
    if (value == nullptr) return E_POINTER;
    if (id == kMtpDeviceObject) return ORB_E_NOT_FOUND;
    const MtpStorageInfo* storage = nullptr;
    HRESULT hr = FindStorage(id, &storage);
    if (FAILED(hr)) return hr;
    if (hr == S_OK) {
      switch (key) {
        case MtpNumberProperty::kCapacity: *value = storage->capacity; return S_OK;
        case MtpNumberProperty::kFreeSpace: *value = storage->freeBytes; return S_OK;
        case MtpNumberProperty::kAccessCapability: *value = storage->access; return S_OK;
        case MtpNumberProperty::kSize: return ORB_E_NOT_FOUND;
      }
      return ORB_E_NOT_FOUND;
    }
    MtpObjectInfo object;
    hr = FindObject(id, &object);
    if (FAILED(hr)) return hr;
    if (key != MtpNumberProperty::kSize) return ORB_E_NOT_FOUND;
    *value = object.size;
    return S_OK;
  }

  HRESULT ReadContentType(const std::wstring& id, MtpContentType* type) override {
    if (type == nullptr) return E_POINTER;
    if (id == kMtpDeviceObject) {
      *type = MtpContentType::kFunctionalObject;
      return S_OK;
    }
    const MtpStorageInfo* storage = nullptr;
    HRESULT hr = FindStorage(id, &storage);
    if (FAILED(hr)) return hr;
    if (hr == S_OK) {
      *type = MtpContentType::kFunctionalObject;
      return S_OK;
    }
    MtpObjectInfo object;
    hr = FindObject(id, &object);
    if (FAILED(hr)) return hr;
    *type = object.folder ? MtpContentType::kFolder : MtpContentType::kOther;
    return S_OK;
  }

  HRESULT ReadFunctionalCategory(const std::wstring& id, MtpFunctionalCategory* category) override {
    if (category == nullptr) return E_POINTER;
    if (id == kMtpDeviceObject) {
      *category = MtpFunctionalCategory::kOther;
      return S_OK;
    }
    const MtpStorageInfo* storage = nullptr;
    const HRESULT hr = FindStorage(id, &storage);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) return ORB_E_NOT_FOUND;  // folders and files have none, as on Windows
    *category = MtpFunctionalCategory::kStorage;
    return S_OK;
  }

  HRESULT CreateFolder(const std::wstring& parentId, const std::wstring& name, std::wstring* id) override {
    if (id == nullptr) return E_POINTER;
    Place place;
    HRESULT hr = PlaceOf(parentId, &place);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) return ORB_E_NOT_FOUND;
    std::string narrow;
    hr = WideToUtf8(name, &narrow);
    if (FAILED(hr)) return hr;
    std::uint32_t created = 0;
    hr = Call([&](IMtpConnection& c) { return c.CreateFolder(place.storage, place.parent, narrow, &created); });
    if (FAILED(hr)) return hr;
    // A device may change the name: then it is not the folder asked for.
    MtpObjectInfo stored;
    hr = Call([&](IMtpConnection& c) { return c.Object(created, &stored); });
    if (SUCCEEDED(hr) && (stored.name != narrow || stored.parent != place.parent || !stored.folder)) {
      hr = ORB_E_TARGET_NOT_CREATED;
    }
    if (FAILED(hr)) {
      Call([&](IMtpConnection& c) { return c.Delete(created); });
      return hr;
    }
    objects_[created] = stored;
    *id = ObjectIdOf(created);
    return S_OK;
  }

  HRESULT CreateObject(const std::wstring& parentId, const std::wstring& name, std::uint64_t size,
                       std::unique_ptr<IMtpStream>* stream, std::uint32_t* bufferSize) override {
    if (stream == nullptr || bufferSize == nullptr) return E_POINTER;
    Place place;
    HRESULT hr = PlaceOf(parentId, &place);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) return ORB_E_NOT_FOUND;
    std::string narrow;
    hr = WideToUtf8(name, &narrow);
    if (FAILED(hr)) return hr;
    if (!connection_->BeginTransfer()) return ORB_E_BUSY;
    try {
      *stream = std::make_unique<MtpWriteStream>(connection_, place, narrow, size);
    } catch (...) {  // no memory, or no thread
      connection_->EndTransfer();
      return E_OUTOFMEMORY;
    }
    *bufferSize = kMtpTransferSize;
    return S_OK;
  }

  HRESULT OpenObject(const std::wstring& id, std::unique_ptr<IMtpStream>* stream,
                     std::uint32_t* bufferSize) override {
    if (stream == nullptr || bufferSize == nullptr) return E_POINTER;
    MtpObjectInfo object;
    HRESULT hr = FindObject(id, &object);
    if (FAILED(hr)) return hr;
    if (object.folder) return E_INVALIDARG;
    if (!connection_->BeginTransfer()) return ORB_E_BUSY;
    try {
      *stream = std::make_unique<MtpReadStream>(connection_, object.id);
    } catch (...) {
      connection_->EndTransfer();
      return E_OUTOFMEMORY;
    }
    *bufferSize = kMtpTransferSize;
    return S_OK;
  }

  HRESULT Delete(const std::wstring& id, bool recursive) override {
    MtpObjectInfo object;
    HRESULT hr = FindObject(id, &object);
    if (FAILED(hr)) return hr;
    return DeleteTree(object, recursive, true);
  }

  HRESULT CanRename(const std::wstring& id, bool* canRename) override {
    if (canRename == nullptr) return E_POINTER;
    MtpObjectInfo object;
    HRESULT hr = FindObject(id, &object);
    if (FAILED(hr)) return hr;
    return Call([&](IMtpConnection& c) { return c.CanRename(object, canRename); });
  }

  HRESULT Rename(const std::wstring& id, const std::wstring& name) override {
    MtpObjectInfo object;
    HRESULT hr = FindObject(id, &object);
    if (FAILED(hr)) return hr;
    std::string narrow;
    hr = WideToUtf8(name, &narrow);
    if (FAILED(hr)) return hr;
    hr = Call([&](IMtpConnection& c) { return c.Rename(object, narrow); });
    objects_.erase(object.id);
    if (FAILED(hr)) return hr;
    // The name the device really stored decides.
    MtpObjectInfo stored;
    hr = Call([&](IMtpConnection& c) { return c.Object(object.id, &stored); });
    if (FAILED(hr)) return hr;
    objects_[stored.id] = stored;
    return stored.name == narrow ? S_OK : S_FALSE;
  }

 private:
  template <typename F>
  HRESULT Call(F&& call) {
    std::lock_guard<std::mutex> guard(connection_->lock);
    if (connection_->transferring) return ORB_E_BUSY;
    return call(*connection_->calls);
  }

  HRESULT LoadStorages() {
    if (storagesLoaded_) return S_OK;
    std::vector<MtpStorageInfo> storages;
    const HRESULT hr = Call([&](IMtpConnection& c) { return c.Storages(&storages); });
    if (FAILED(hr)) return hr;
    storages_ = std::move(storages);
    storagesLoaded_ = true;
    return S_OK;
  }

  // S_OK with the storage the identifier names; S_FALSE when it names no
  // storage (an object, perhaps); ORB_E_NOT_FOUND for an "s" identifier the
  // device does not have.
  HRESULT FindStorage(const std::wstring& id, const MtpStorageInfo** storage) {
    std::uint32_t value = 0;
    if (!ParseId(id, L's', &value)) return S_FALSE;
    const HRESULT hr = LoadStorages();
    if (FAILED(hr)) return hr;
    for (const MtpStorageInfo& s : storages_) {
      if (s.id == value) {
        *storage = &s;
        return S_OK;
      }
    }
    return ORB_E_NOT_FOUND;
  }

  HRESULT FindObject(const std::wstring& id, MtpObjectInfo* object) {
    std::uint32_t handle = 0;
    if (!ParseId(id, L'o', &handle) || handle == 0) return ORB_E_NOT_FOUND;
    const auto known = objects_.find(handle);
    if (known != objects_.end()) {
      *object = known->second;
      return S_OK;
    }
    const HRESULT hr = Call([&](IMtpConnection& c) { return c.Object(handle, object); });
    if (FAILED(hr)) return hr;
    objects_[handle] = *object;
    return S_OK;
  }

  // S_OK with where new objects under the parent go; S_FALSE for DEVICE;
  // E_INVALIDARG for a file.
  HRESULT PlaceOf(const std::wstring& parentId, Place* place) {
    if (parentId == kMtpDeviceObject) return S_FALSE;
    const MtpStorageInfo* storage = nullptr;
    HRESULT hr = FindStorage(parentId, &storage);
    if (FAILED(hr)) return hr;
    if (hr == S_OK) {
      *place = {storage->id, 0};
      return S_OK;
    }
    MtpObjectInfo object;
    hr = FindObject(parentId, &object);
    if (FAILED(hr)) return hr;
    if (!object.folder) return E_INVALIDARG;
    *place = {object.storage, object.id};
    return S_OK;
  }

  // Children first; S_FALSE when some object stayed.
  HRESULT DeleteTree(const MtpObjectInfo& object, bool recursive, bool top) {
    bool partial = false;
    if (object.folder) {
      std::vector<MtpObjectInfo> children;
      HRESULT hr = Call([&](IMtpConnection& c) { return c.Children(object.storage, object.id, &children); });
      if (FAILED(hr)) return top ? hr : S_FALSE;
      // Without recursion a folder must be empty: some devices would
      // otherwise delete its contents silently.
      if (!children.empty() && !recursive) return E_ACCESSDENIED;
      for (const MtpObjectInfo& child : children) {
        if (DeleteTree(child, true, false) != S_OK) partial = true;
      }
    }
    if (partial) return S_FALSE;
    const HRESULT hr = Call([&](IMtpConnection& c) { return c.Delete(object.id); });
    objects_.erase(object.id);
    if (FAILED(hr)) return top ? hr : S_FALSE;
    return S_OK;
  }

  ConnectionPtr connection_;
  bool storagesLoaded_ = false;
  std::vector<MtpStorageInfo> storages_;
  std::map<std::uint32_t, MtpObjectInfo> objects_;
};

class LibmtpBackend : public IMtpBackend {
 public:
  explicit LibmtpBackend(IMtpSystemCalls& calls) : calls_(calls) {}

  HRESULT ListDevices(std::vector<std::wstring>* deviceIds) override {
    if (deviceIds == nullptr) return E_POINTER;
    std::vector<Candidate> candidates;
    const HRESULT hr = ListCandidates(calls_, &candidates);
    if (FAILED(hr)) return hr;
    for (const Candidate& c : candidates) {
      // Another maker's device that is held or closed to this user cannot
      // be the handheld; listing it would fail every enumeration (a phone
      // held by the desktop's MTP service is common) and hide the
      // handheld's drives. The handheld itself is listed, and its opening
      // names the reason.
      if (c.raw.vendorId != handheld::kMakerVendorId && c.hasNode && !Connected(c.id) &&
          calls_.TryClaim(c.node) != UsbClaim::kFree) {
        continue;
      }
      bool twice = false;
      for (const std::wstring& id : *deviceIds) twice = twice || id == c.id;
      if (!twice) deviceIds->push_back(c.id);
    }
    return S_OK;
  }

  HRESULT Open(const std::wstring& deviceId, MtpAccess, std::unique_ptr<IMtpDevice>* device) override {
    if (device == nullptr) return E_POINTER;
    if (ConnectionPtr live = Live(deviceId)) {
      *device = std::make_unique<LibmtpDevice>(std::move(live));
      return S_OK;
    }
    Candidate candidate;
    HRESULT hr = FindCandidate(deviceId, &candidate);
    if (FAILED(hr)) return hr;
    const Candidate* found = &candidate;
    // libmtp cannot tell a held device from a broken one: ask the USB layer.
    if (found->hasNode) {
      hr = ClaimAnswer(calls_.TryClaim(found->node));
      if (FAILED(hr)) return hr;
    }
    std::unique_ptr<IMtpConnection> opened;
    hr = calls_.Open(found->raw, &opened);
    if (FAILED(hr) && found->hasNode) {
      // Taken by another program between the claim and the opening?
      const HRESULT again = ClaimAnswer(calls_.TryClaim(found->node));
      if (FAILED(again)) return again;
    }
    if (FAILED(hr)) return hr;
    auto connection = std::make_shared<SharedConnection>();
    connection->calls = std::move(opened);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      live_[deviceId] = connection;
    }
    *device = std::make_unique<LibmtpDevice>(std::move(connection));
    return S_OK;
  }

 private:
  static HRESULT ClaimAnswer(UsbClaim claim) {
    switch (claim) {
      case UsbClaim::kHeld: return ORB_E_DEVICE_IN_USE;
      case UsbClaim::kNoAccess: return ORB_E_DEVICE_NO_ACCESS;
      case UsbClaim::kGone: return ORB_E_NO_DEVICE;
      case UsbClaim::kFree: return S_OK;
    }
    return S_OK;
  }

  // The device of an identifier. Every storage operation opens the device,
  // so sysfs answers first: libmtp's detection probes every unknown USB
  // device and is asked only for a device that sysfs does not show.
  HRESULT FindCandidate(const std::wstring& deviceId, Candidate* found) {
    std::vector<UsbDeviceNode> nodes;
    HRESULT hr = calls_.ListUsb(&nodes);
    if (FAILED(hr)) return hr;
    for (const UsbDeviceNode& n : nodes) {
      Candidate c;
      c.raw = {n.bus, n.address, n.vendorId, n.productId};
      c.hasNode = true;
      c.node = n;
      if (DeviceIdentifier(c) == deviceId) {
        c.id = deviceId;
        *found = std::move(c);
        return S_OK;
      }
    }
    std::vector<Candidate> candidates;
    hr = ListCandidates(calls_, &candidates);
    if (FAILED(hr)) return hr;
    for (Candidate& c : candidates) {
      if (c.id == deviceId) {
        *found = std::move(c);
        return S_OK;
      }
    }
    return ORB_E_NO_DEVICE;
  }

  // The connection this process still holds to the device (a stream not
  // yet released), if any.
  ConnectionPtr Live(const std::wstring& deviceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = live_.find(deviceId);
    if (it == live_.end()) return nullptr;
    ConnectionPtr connection = it->second.lock();
    if (connection == nullptr) live_.erase(it);
    return connection;
  }
  bool Connected(const std::wstring& deviceId) { return Live(deviceId) != nullptr; }

  IMtpSystemCalls& calls_;
  std::mutex mutex_;
  std::map<std::wstring, std::weak_ptr<SharedConnection>> live_;
};

// --- The real calls.

namespace fs = std::filesystem;

// First line of a small sysfs attribute, without its line end; empty when
// the file is missing.
std::string SysfsAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

bool ParseNumber(const std::string& text, int base, unsigned long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text.c_str(), &end, base);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  *value = v;
  return true;
}

// The number of the device's MTP interface: a still-image interface, or
// one that calls itself MTP (phones use a vendor class for it).
int FindMtpInterface(const fs::path& device, const std::string& name) {
  std::error_code error;
  int fallback = -1;
  for (const fs::directory_entry& entry : fs::directory_iterator(device, error)) {
    const std::string child = entry.path().filename().string();
    if (child.rfind(name + ":", 0) != 0) continue;
    unsigned long number = 0;
    if (!ParseNumber(SysfsAttribute(entry.path() / "bInterfaceNumber"), 16, &number)) continue;
    if (SysfsAttribute(entry.path() / "bInterfaceClass") == "06") return static_cast<int>(number);
    if (fallback < 0 && SysfsAttribute(entry.path() / "interface").find("MTP") != std::string::npos) {
      fallback = static_cast<int>(number);
    }
  }
  return fallback;
}

std::string NodePath(std::uint32_t bus, std::uint32_t address) {
  char path[64];
  std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", bus, address);
  return path;
}

void InitLibmtp() {
  static std::once_flag once;
  std::call_once(once, [] {
    LIBMTP_Set_Debug(0);
    LIBMTP_Init();
  });
}

char* Copy(const std::string& text) { return strdup(text.c_str()); }

std::uint32_t ParentOf(std::uint32_t parent) {
  // The top of a storage: 0 in MTP, sometimes all ones.
  return parent == LIBMTP_FILES_AND_FOLDERS_ROOT ? 0 : parent;
}

MtpObjectInfo InfoOf(const LIBMTP_file_t& file) {
  MtpObjectInfo info;
  info.id = file.item_id;
  info.parent = ParentOf(file.parent_id);
  info.storage = file.storage_id;
  info.name = file.filename != nullptr ? file.filename : "";
  info.size = file.filesize;
  info.folder = file.filetype == LIBMTP_FILETYPE_FOLDER;
  return info;
}

class RealConnection : public IMtpConnection {
 public:
  explicit RealConnection(LIBMTP_mtpdevice_t* device) : device_(device) {}
  ~RealConnection() override { LIBMTP_Release_Device(device_); }

  HRESULT ModelName(std::string* model) override {
    char* name = LIBMTP_Get_Modelname(device_);
    model->assign(name != nullptr ? name : "");
    std::free(name);
    return S_OK;
  }

  HRESULT Storages(std::vector<MtpStorageInfo>* storages) override {
    LIBMTP_Clear_Errorstack(device_);
    if (LIBMTP_Get_Storage(device_, LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0) return Failed();
    for (const LIBMTP_devicestorage_t* s = device_->storage; s != nullptr; s = s->next) {
      MtpStorageInfo info;
      info.id = s->id;
      info.capacity = s->MaxCapacity;
      info.freeBytes = s->FreeSpaceInBytes;
      info.access = s->AccessCapability;
      info.description = s->StorageDescription != nullptr ? s->StorageDescription : "";
      storages->push_back(std::move(info));
    }
    return S_OK;
  }

  HRESULT Children(std::uint32_t storage, std::uint32_t parent, std::vector<MtpObjectInfo>* children) override {
    LIBMTP_Clear_Errorstack(device_);
    LIBMTP_file_t* list =
        LIBMTP_Get_Files_And_Folders(device_, storage, parent == 0 ? LIBMTP_FILES_AND_FOLDERS_ROOT : parent);
    // An empty folder and a failure both give no list; the error stack tells.
    if (list == nullptr && LIBMTP_Get_Errorstack(device_) != nullptr) return Failed();
    while (list != nullptr) {
      children->push_back(InfoOf(*list));
      LIBMTP_file_t* next = list->next;
      LIBMTP_destroy_file_t(list);
      list = next;
    }
    return S_OK;
  }

  HRESULT Object(std::uint32_t id, MtpObjectInfo* object) override {
    LIBMTP_Clear_Errorstack(device_);
    LIBMTP_file_t* file = LIBMTP_Get_Filemetadata(device_, id);
    if (file == nullptr) {
      LIBMTP_Clear_Errorstack(device_);
      return ORB_E_NOT_FOUND;
    }
    *object = InfoOf(*file);
    LIBMTP_destroy_file_t(file);
    return S_OK;
  }

  HRESULT CreateFolder(std::uint32_t storage, std::uint32_t parent, const std::string& name,
                       std::uint32_t* id) override {
    LIBMTP_Clear_Errorstack(device_);
    char* copy = Copy(name);
    if (copy == nullptr) return E_OUTOFMEMORY;
    *id = LIBMTP_Create_Folder(device_, copy, parent == 0 ? LIBMTP_FILES_AND_FOLDERS_ROOT : parent, storage);
    std::free(copy);
    return *id != 0 ? S_OK : Failed();
  }

  HRESULT Send(std::uint32_t storage, std::uint32_t parent, const std::string& name, std::uint64_t size,
               const Source& source, std::uint32_t* id) override {
    LIBMTP_Clear_Errorstack(device_);
    LIBMTP_file_t* file = LIBMTP_new_file_t();
    if (file == nullptr) return E_OUTOFMEMORY;
    file->filename = Copy(name);
    file->filesize = size;
    file->parent_id = parent;  // 0: the top of the storage
    file->storage_id = storage;
    file->filetype = LIBMTP_FILETYPE_UNKNOWN;
    Transfer transfer{&source, nullptr, S_OK};
    const int result = LIBMTP_Send_File_From_Handler(device_, &RealConnection::Get, &transfer, file, nullptr, nullptr);
    // libmtp fills in the new object's handle once the device made it,
    // also when the data phase fails afterwards.
    *id = file->item_id;
    LIBMTP_destroy_file_t(file);
    if (result == 0) return S_OK;
    return FAILED(transfer.stop) ? transfer.stop : Failed();
  }

  HRESULT Receive(std::uint32_t id, const Sink& sink) override {
    LIBMTP_Clear_Errorstack(device_);
    Transfer transfer{nullptr, &sink, S_OK};
    const int result = LIBMTP_Get_File_To_Handler(device_, id, &RealConnection::Put, &transfer, nullptr, nullptr);
    if (result == 0) return S_OK;
    return FAILED(transfer.stop) ? transfer.stop : Failed();
  }

  HRESULT Delete(std::uint32_t id) override {
    LIBMTP_Clear_Errorstack(device_);
    return LIBMTP_Delete_Object(device_, id) == 0 ? S_OK : Failed();
  }

  HRESULT CanRename(const MtpObjectInfo& object, bool* canRename) override {
    LIBMTP_Clear_Errorstack(device_);
    *canRename = false;
    LIBMTP_file_t* file = LIBMTP_Get_Filemetadata(device_, object.id);
    if (file == nullptr) return Failed();
    const LIBMTP_filetype_t type = file->filetype;
    LIBMTP_destroy_file_t(file);
    if (LIBMTP_Is_Property_Supported(device_, LIBMTP_PROPERTY_ObjectFileName, type) <= 0) {
      LIBMTP_Clear_Errorstack(device_);
      return S_OK;
    }
    // libmtp does not say whether the property may be written; writing the
    // name the object already has does: a device that refuses it cannot
    // rename.
    *canRename = SUCCEEDED(Rename(object, object.name));
    LIBMTP_Clear_Errorstack(device_);
    return S_OK;
  }

  HRESULT Rename(const MtpObjectInfo& object, const std::string& name) override {
    LIBMTP_Clear_Errorstack(device_);
    int result;
    if (object.folder) {
      LIBMTP_folder_t* folder = LIBMTP_new_folder_t();
      if (folder == nullptr) return E_OUTOFMEMORY;
      folder->folder_id = object.id;
      folder->parent_id = object.parent;
      folder->storage_id = object.storage;
      folder->name = Copy(object.name);
      result = LIBMTP_Set_Folder_Name(device_, folder, name.c_str());
      LIBMTP_destroy_folder_t(folder);
    } else {
      LIBMTP_file_t* file = LIBMTP_Get_Filemetadata(device_, object.id);
      if (file == nullptr) return Failed();
      result = LIBMTP_Set_File_Name(device_, file, name.c_str());
      LIBMTP_destroy_file_t(file);
    }
    return result == 0 ? S_OK : Failed();
  }

 private:
  struct Transfer {
    const Source* source;
    const Sink* sink;
    HRESULT stop;  // why our side stopped the transfer
  };

  static std::uint16_t Get(void*, void* priv, std::uint32_t wanted, unsigned char* data, std::uint32_t* got) {
    auto* transfer = static_cast<Transfer*>(priv);
    *got = 0;
    const HRESULT hr = (*transfer->source)(data, wanted, got);
    if (SUCCEEDED(hr)) return LIBMTP_HANDLER_RETURN_OK;
    transfer->stop = hr;
    return hr == E_ABORT ? LIBMTP_HANDLER_RETURN_CANCEL : LIBMTP_HANDLER_RETURN_ERROR;
  }

  static std::uint16_t Put(void*, void* priv, std::uint32_t count, unsigned char* data, std::uint32_t* put) {
    auto* transfer = static_cast<Transfer*>(priv);
    const HRESULT hr = (*transfer->sink)(data, count);
    if (SUCCEEDED(hr)) {
      *put = count;
      return LIBMTP_HANDLER_RETURN_OK;
    }
    *put = 0;
    transfer->stop = hr;
    return hr == E_ABORT ? LIBMTP_HANDLER_RETURN_CANCEL : LIBMTP_HANDLER_RETURN_ERROR;
  }

  // libmtp reports failures only as "not 0"; its error stack is cleared so
  // that it does not grow over a long transfer session.
  HRESULT Failed() {
    LIBMTP_Clear_Errorstack(device_);
    return E_FAIL;
  }

  LIBMTP_mtpdevice_t* device_;
};

class RealCalls : public IMtpSystemCalls {
 public:
  HRESULT DetectMtp(std::vector<MtpRawDevice>* devices) override {
    // Without USB device nodes (a container, a sandbox) there is nothing to
    // ask libmtp about.
    if (::access("/dev/bus/usb", F_OK) != 0) return S_OK;
    InitLibmtp();
    LIBMTP_raw_device_t* raws = nullptr;
    int count = 0;
    const LIBMTP_error_number_t error = LIBMTP_Detect_Raw_Devices(&raws, &count);
    if (error == LIBMTP_ERROR_NONE) {
      for (int i = 0; i < count; ++i) {
        const LIBMTP_raw_device_t& r = raws[i];
        devices->push_back({r.bus_location, r.devnum, r.device_entry.vendor_id, r.device_entry.product_id});
      }
    }
    // Any other answer (no device, no USB access) is no portable device.
    std::free(raws);
    return S_OK;
  }

  HRESULT ListUsb(std::vector<UsbDeviceNode>* nodes) override {
    return ReadUsbDevices("/sys/bus/usb/devices", nodes);
  }

  UsbClaim TryClaim(const UsbDeviceNode& node) override {
    const int fd = ::open(NodePath(node.bus, node.address).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      if (errno == EACCES || errno == EPERM) return UsbClaim::kNoAccess;
      // sysfs shows the device, but there are no USB device nodes at all
      // (a container): it cannot be reached from here.
      if (errno == ENOENT && ::access("/dev/bus/usb", F_OK) != 0) return UsbClaim::kNoAccess;
      if (errno == ENOENT || errno == ENODEV || errno == ENXIO) return UsbClaim::kGone;
      return UsbClaim::kFree;
    }
    UsbClaim answer = UsbClaim::kFree;
    if (node.mtpInterface >= 0) {
      unsigned int number = static_cast<unsigned int>(node.mtpInterface);
      if (::ioctl(fd, USBDEVFS_CLAIMINTERFACE, &number) == 0) {
        ::ioctl(fd, USBDEVFS_RELEASEINTERFACE, &number);
      } else if (errno == EBUSY) {
        answer = UsbClaim::kHeld;
      } else if (errno == ENODEV) {
        answer = UsbClaim::kGone;
      }
    }
    ::close(fd);
    return answer;
  }

  HRESULT Open(const MtpRawDevice& device, std::unique_ptr<IMtpConnection>* connection) override {
    InitLibmtp();
    // A raw device of our own making serves too: libmtp finds the USB
    // device by its bus and address, and the handheld needs no quirks.
    LIBMTP_raw_device_t raw;
    std::memset(&raw, 0, sizeof raw);
    raw.bus_location = device.bus;
    raw.devnum = static_cast<std::uint8_t>(device.address);
    raw.device_entry.vendor_id = device.vendorId;
    raw.device_entry.product_id = device.productId;
    if (device.vendorId != handheld::kMakerVendorId) {
      // Another maker's device may need libmtp's quirks for its model.
      LIBMTP_raw_device_t* raws = nullptr;
      int count = 0;
      if (LIBMTP_Detect_Raw_Devices(&raws, &count) == LIBMTP_ERROR_NONE) {
        for (int i = 0; i < count; ++i) {
          if (raws[i].bus_location == device.bus && raws[i].devnum == device.address) raw = raws[i];
        }
      }
      std::free(raws);
    }
    // Never the cached opening: it would list every object on the device.
    LIBMTP_mtpdevice_t* opened = LIBMTP_Open_Raw_Device_Uncached(&raw);
    if (opened == nullptr) return E_FAIL;
    *connection = std::make_unique<RealConnection>(opened);
    return S_OK;
  }
};

}  // namespace

HRESULT ReadUsbDevices(const std::string& devicesDirectory, std::vector<UsbDeviceNode>* nodes) {
  std::error_code error;
  const fs::path root(devicesDirectory);
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    // Interfaces ("1-2:1.0") and root hubs ("usb1") are not devices here.
    if (name.find(':') != std::string::npos || name.rfind("usb", 0) == 0) continue;
    const fs::path dir = entry.path();
    unsigned long bus = 0, address = 0, vendor = 0, product = 0;
    if (!ParseNumber(SysfsAttribute(dir / "busnum"), 10, &bus) ||
        !ParseNumber(SysfsAttribute(dir / "devnum"), 10, &address) ||
        !ParseNumber(SysfsAttribute(dir / "idVendor"), 16, &vendor) ||
        !ParseNumber(SysfsAttribute(dir / "idProduct"), 16, &product)) {
      continue;
    }
    UsbDeviceNode node;
    node.bus = static_cast<std::uint32_t>(bus);
    node.address = static_cast<std::uint32_t>(address);
    node.vendorId = static_cast<std::uint16_t>(vendor);
    node.productId = static_cast<std::uint16_t>(product);
    node.serial = SysfsAttribute(dir / "serial");
    node.port = name;
    node.mtpInterface = FindMtpInterface(dir, name);
    nodes->push_back(std::move(node));
  }
  // The directory's order is the file system's: the kernel's names give one
  // that stays.
  std::sort(nodes->begin(), nodes->end(),
            [](const UsbDeviceNode& a, const UsbDeviceNode& b) { return a.port < b.port; });
  return S_OK;
}

IMtpSystemCalls& LibmtpSystemCalls() {
  static RealCalls calls;
  return calls;
}

std::unique_ptr<IMtpBackend> NewLibmtpBackend(IMtpSystemCalls& calls) {
  return std::make_unique<LibmtpBackend>(calls);
}

IMtpBackend& SystemMtpBackend() {
  static const std::unique_ptr<IMtpBackend> backend = NewLibmtpBackend(LibmtpSystemCalls());
  return *backend;
}

}  // namespace orb::device
