// mtp_storage_file.cpp - one open file on a portable-device storage.
#include "device/mtp_storage_file.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/temp_file.h"

namespace dev = orb::device;

namespace orb::device {

// Lists parentId's children in batches of up to ten and appends each one whose original file name
// equals `name` exactly to *ids, without clearing *ids first. A failure to list or to read any
// child's name stops the search with that code, and the matches found so far stay in *ids.
HRESULT FindChildrenNamed(IMtpDevice& device, const std::wstring& parentId, const std::wstring& name,
                          std::vector<std::wstring>* ids) {
  std::unique_ptr<IMtpObjectList> children;
  HRESULT hr = device.EnumChildren(parentId, &children);
  if (FAILED(hr)) return hr;
  // A list reported as made but not actually given counts as a failure.
  if (children == nullptr) return E_FAIL;
  for (;;) {
    std::vector<std::wstring> batch;
    const HRESULT more = children->Next(10, &batch);
    if (FAILED(more)) return more;
    for (const std::wstring& child : batch) {
      std::wstring childName;
      hr = device.ReadText(child, MtpTextProperty::kOriginalFileName, &childName);
      if (FAILED(hr)) return hr;
      if (childName == name) ids->push_back(child);
    }
    // Next gives S_OK while more children may follow; any other success code is taken to mean that
    // the batch just handled was the last.
    if (more != S_OK) return S_OK;
  }
}

// The stream is reverted before anything is deleted, and the result returned is the revert's
// alone. Deleting is best effort: Delete's results are ignored.
HRESULT DiscardNewObject(IMtpDevice& device, IMtpStream& stream, const std::wstring& parentId,
                         const std::wstring& name, const std::vector<std::wstring>& keep) {
  const HRESULT reverted = stream.Revert();
  std::vector<std::wstring> made;
  const std::wstring id = stream.ObjectId();
  // With an identifier from the stream, only that object goes. Without one, every child named
  // `name` is a candidate. For example, with keep {A} and children A and B named `name`, only B is
  // deleted.
  if (!id.empty()) {
    made.push_back(id);
  } else if (FAILED(FindChildrenNamed(device, parentId, name, &made))) {
    // Matches collected before the failure are dropped too, so nothing is deleted in this case.
    made.clear();  // nothing more can be learnt from this device now
  }
  for (const std::wstring& object : made) {
    if (std::find(keep.begin(), keep.end(), object) == keep.end()) device.Delete(object, false);
  }
  return reverted;
}

}  // namespace orb::device

// Read mode: object_ stays default, with no stream and no open spool, so the write paths and the
// destructor's commit do nothing for it.
CMTPStorageFile::CMTPStorageFile(std::wstring path, std::unique_ptr<dev::IMtpDevice> device,
                                 std::unique_ptr<dev::IMtpStream> stream)
    : device_(std::move(device)), readStream_(std::move(stream)), path_(std::move(path)), readMode_(true) {}

CMTPStorageFile::CMTPStorageFile(std::wstring path, std::unique_ptr<dev::IMtpDevice> device, NewObject object,
                                 dev::MtpSleep sleep)
    : device_(std::move(device)),
      object_(std::move(object)),
      path_(std::move(path)),
      readMode_(false),
      sleep_(std::move(sleep)) {}

// The read stream is released before the device it came from. A null object stream means read
// mode, an object already committed or discarded, or a spool that was never sent. Otherwise the
// object is committed only if it is complete. For example, with object_.size 100, 100 bytes
// written and no failure it is committed; with 60 bytes written it is discarded.
CMTPStorageFile::~CMTPStorageFile() {
  readStream_.reset();
  if (object_.stream == nullptr) {
    // A spooled file that was never closed is not known to be complete.
    DropSpool();
    return;
  }
  if (FAILED(CommitWritten())) Discard();
}

// Every byte announced was written and none failed: commit. Otherwise the
// object would be a part of the file (or be refused by the device), so it
// is never committed.
HRESULT CMTPStorageFile::CommitWritten() {
  if (FAILED(failure_)) return failure_;
  if (written_ != object_.size) return ORB_E_WRITE_FAILED;
  const HRESULT hr = object_.stream->Commit();
  // Releasing the stream marks the object as finished. The destructor then neither commits nor
  // discards it again, and a second Close returns E_FAIL.
  if (SUCCEEDED(hr)) object_.stream.reset();
  return hr;
}

// Does nothing once the stream is gone. It passes an empty keep list, so when the stream knows no
// identifier, every child of the parent with this name is deleted.
void CMTPStorageFile::Discard() {
  if (object_.stream == nullptr) return;
  dev::DiscardNewObject(*device_, *object_.stream, object_.parentId, object_.name, {});
  object_.stream.reset();
}

// An empty spoolPath means there is no spool, or it was already dropped; clearing the path makes a
// second call do nothing.
void CMTPStorageFile::DropSpool() {
  if (object_.spoolPath.empty()) return;
  object_.spool.Close();
  orb::platform::DeleteTempFile(object_.spoolPath);
  object_.spoolPath.clear();
}

HRESULT CMTPStorageFile::Write(const void* buffer, std::uint32_t count, std::uint32_t* written) {
  if (readMode_) return E_FAIL;
  if (buffer == nullptr || written == nullptr) return E_POINTER;
  *written = 0;
  // The local file takes the bytes. Its Win32 error is turned into an HRESULT, and only the first
  // failure is kept in failure_.
  if (Spooled()) {
    const HRESULT hr = orb::StatusFromWin32(object_.spool.Write(buffer, count, written));
    if (FAILED(hr) && SUCCEEDED(failure_)) failure_ = hr;
    // Bytes taken before a failure still count, since CommitWritten compares written_ with the
    // announced size.
    written_ += *written;
    position_ += *written;
    return hr;
  }
  // In write mode without a spool, a null stream means Close has already committed or discarded
  // the object.
  if (object_.stream == nullptr) return E_FAIL;
  const HRESULT hr = object_.stream->Write(buffer, count, written);
  // A busy device took nothing; the caller writes the same bytes again.
  if (FAILED(hr) && hr != ORB_E_BUSY && SUCCEEDED(failure_)) failure_ = hr;
  written_ += *written;
  position_ += *written;
  return hr;
}

HRESULT CMTPStorageFile::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
  if (!readMode_) return E_FAIL;
  if (buffer == nullptr || read == nullptr) return E_POINTER;
  *read = 0;
  if (readStream_ == nullptr) return E_FAIL;
  const HRESULT hr = readStream_->Read(buffer, count, read);
  position_ += *read;
  return hr;
}

// In read mode the first Close releases the stream and any later Close gives E_FAIL. A spool is
// sent only if no write failed; otherwise the first failure is returned.
HRESULT CMTPStorageFile::Close() {
  if (readMode_) {
    if (readStream_ == nullptr) return E_FAIL;
    readStream_.reset();
    return S_OK;
  }
  if (Spooled()) {
    if (SUCCEEDED(failure_)) return SendSpool();
    DropSpool();  // a part of the data is no file to send
    return failure_;
  }
  if (object_.stream == nullptr) return E_FAIL;
  const HRESULT hr = CommitWritten();
  if (FAILED(hr)) Discard();
  return hr;
}

// The gathered bytes become an object of their now known size.
HRESULT CMTPStorageFile::SendSpool() {
  // The spool's size becomes the object's size, and the spool is rewound to its start so that
  // every gathered byte is sent.
  std::uint64_t size = 0;
  orb::platform::SysError e = object_.spool.Size(&size);
  if (e == orb::win32_error::kSuccess) e = object_.spool.Seek(0, orb::platform::SeekOrigin::kBegin, nullptr);
  if (e != orb::win32_error::kSuccess) {
    DropSpool();
    return orb::StatusFromWin32(e);
  }
  std::uint32_t bufferSize = 0;
  HRESULT hr = device_->CreateObject(object_.parentId, object_.name, size, &object_.stream, &bufferSize);
  // A success code without a stream is treated as a failure.
  if (SUCCEEDED(hr) && object_.stream == nullptr) hr = E_FAIL;
  if (FAILED(hr)) {
    object_.stream.reset();
    DropSpool();
    return hr;
  }
  // written_ restarts at zero, so CommitWritten checks the bytes the device took rather than the
  // bytes that were spooled.
  object_.size = size;
  written_ = 0;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[bufferSize == 0 ? 1 : bufferSize]);
  if (buffer == nullptr) hr = E_OUTOFMEMORY;
  while (SUCCEEDED(hr) && written_ < size) {
    std::uint32_t got = 0;
    e = object_.spool.Read(buffer.get(), bufferSize, &got);
    // A spool that ends before `size` bytes were read yields ORB_E_WRITE_FAILED.
    if (e != orb::win32_error::kSuccess || got == 0) {
      hr = e != orb::win32_error::kSuccess ? orb::StatusFromWin32(e) : ORB_E_WRITE_FAILED;
      break;
    }
    std::uint32_t put = 0;
    int busy = 0;
    // Each ORB_E_BUSY answer waits kBusyWaitMilliseconds before the same chunk is written again.
    // With kMaxBusyWaits at 60 there are at most 60 waits; the 61st busy answer leaves hr as
    // ORB_E_BUSY and the sending stops.
    while ((hr = object_.stream->Write(buffer.get(), got, &put)) == ORB_E_BUSY && busy++ < kMaxBusyWaits) {
      if (sleep_) sleep_(kBusyWaitMilliseconds);
    }
    // A short write counts as a failure, because the next chunk would otherwise land at the wrong
    // offset.
    if (SUCCEEDED(hr) && put != got) hr = ORB_E_WRITE_FAILED;
    if (SUCCEEDED(hr)) written_ += put;
  }
  // The local copy is removed whatever the outcome, before the object is committed or discarded.
  DropSpool();
  if (SUCCEEDED(hr)) hr = CommitWritten();
  if (FAILED(hr)) Discard();
  return hr;
}

// Only the low 32 bits are kept and read as signed. A position of 3,000,000,000 reads as
// -1,294,967,296.
HRESULT CMTPStorageFile::GetPosition(std::int32_t* position) {
  if (position == nullptr) return E_POINTER;
  *position = static_cast<std::int32_t>(static_cast<std::uint32_t>(position_));
  return S_OK;
}

// The offset is taken from the start. position_ changes only on success, and then to the position
// the stream or spool reports. With no open stream or spool the result is E_FAIL.
HRESULT CMTPStorageFile::SetPosition(std::uint32_t offset) {
  std::uint64_t at = 0;
  HRESULT hr = E_FAIL;
  if (readMode_ && readStream_ != nullptr) {
    hr = readStream_->Seek(offset, &at);
  } else if (Spooled()) {
    hr = orb::StatusFromWin32(object_.spool.Seek(offset, orb::platform::SeekOrigin::kBegin, &at));
  } else if (object_.stream != nullptr) {
    hr = object_.stream->Seek(offset, &at);
  }
  if (SUCCEEDED(hr)) position_ = at;
  return hr;
}

HRESULT CMTPStorageFile::IsReadOnly(bool* readOnly) {
  if (readOnly == nullptr) return E_POINTER;
  *readOnly = readMode_;
  return S_OK;
}

HRESULT CMTPStorageFile::GetPath(std::wstring* path) {
  if (path == nullptr) return E_POINTER;
  *path = path_;
  return S_OK;
}

// Refused whatever the argument.
HRESULT CMTPStorageFile::ReservedFileOp(void* /*reserved*/) { return E_ACCESSDENIED; }
