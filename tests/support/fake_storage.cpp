/*
 * Backs the in-memory storage with one file object per open. OpenFile logs the open, ensures an
 * entry in files and hands out a FakeStorageFile. That file's Write forwards to WriteChunk and its
 * Close logs through RecordClose. Each storage call records its log entry and fires onEvent before
 * checking its fault, so a call that fails still appears in the log. WriteChunk numbers chunks
 * across the whole storage rather than per file, and the fault fields index those numbers.
 */
#include "support/fake_storage.h"

#include "base/wide_text.h"

namespace orb::test {

namespace {

class FakeStorageFile : public IDeviceStorageFile {
 public:
  FakeStorageFile(FakeStorage* storage, std::wstring path) : storage_(storage), path_(std::move(path)) {}
  HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override {
    // Writes after Close fail with E_HANDLE and reach neither the log nor the chunk counter.
    if (!open_) return E_HANDLE;
    return storage_->WriteChunk(path_, buffer, count, written);
  }
  HRESULT Read(void*, std::uint32_t, std::uint32_t*) override { return E_FAIL; }
  HRESULT Close() override {
    // A second Close returns S_OK without logging, so each file logs "close" at most once and
    // reports faults.close at most once.
    if (!open_) return S_OK;
    open_ = false;
    storage_->RecordClose();
    // The close is logged and the file marked closed even when faults.close makes the call fail.
    return storage_->faults.close;
  }
  HRESULT GetPosition(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT SetPosition(std::uint32_t) override { return E_NOTIMPL; }
  HRESULT IsReadOnly(bool* readOnly) override {
    *readOnly = false;
    return S_OK;
  }
  HRESULT GetPath(std::wstring* path) override {
    *path = path_;
    return S_OK;
  }
  HRESULT ReservedFileOp(void*) override { return E_ACCESSDENIED; }

 private:
  FakeStorage* storage_;
  std::wstring path_;
  bool open_ = true;
};

}  // namespace

void FakeStorage::Record(std::string event) {
  log.push_back(event);
  if (onEvent) onEvent(event);
}

HRESULT FakeStorage::GetCapacity(std::uint64_t* bytes) {
  *bytes = std::uint64_t{1} << 40;
  return S_OK;
}

HRESULT FakeStorage::GetFreeSpace(std::uint64_t* bytes) {
  ++freeSpaceQuestions;
  *bytes = freeBytes;
  return freeSpaceResult;
}

HRESULT FakeStorage::DeleteFile(const std::wstring& path) {
  Record("delete " + WideToUtf8(path));
  if (FAILED(faults.deleteFile)) return faults.deleteFile;
  // A path never opened, or already renamed away, gives ORB_E_FILE_NOT_FOUND.
  return files.erase(path) != 0 ? S_OK : ORB_E_FILE_NOT_FOUND;
}

HRESULT FakeStorage::FileExists(const std::wstring& path, bool* exists) {
  Record("exists " + WideToUtf8(path));
  if (FAILED(faults.fileExists)) return faults.fileExists;
  *exists = files.count(path) != 0;
  return S_OK;
}

HRESULT FakeStorage::OpenFile(const std::wstring& path, std::uint32_t /*mode*/, std::uint64_t expectedSize,
                              std::unique_ptr<IDeviceStorageFile>* file) {
  Record("open " + WideToUtf8(path) + " " +
                (expectedSize == kStorageSizeUnknown ? std::string("unknown") : std::to_string(expectedSize)));
  if (FAILED(faults.openFile)) return faults.openFile;
  // Creates an empty entry only when the path has none; existing content is kept, and later writes
  // append to it.
  files[path];
  file->reset(new FakeStorageFile(this, path));
  return S_OK;
}

HRESULT FakeStorage::RenameFile(const std::wstring& from, const std::wstring& to) {
  Record("rename " + WideToUtf8(from) + " " + WideToUtf8(to));
  if (FAILED(faults.rename)) return faults.rename;
  const auto it = files.find(from);
  if (it == files.end()) return ORB_E_FILE_NOT_FOUND;
  std::string content = std::move(it->second);
  files.erase(it);
  files[to] = std::move(content);
  return S_OK;
}

HRESULT FakeStorage::WriteChunk(const std::wstring& path, const void* buffer, std::uint32_t count,
                                std::uint32_t* written) {
  *written = 0;
  // A busy answer leaves chunk_ unchanged, so the retried write keeps its number. With busyAt 2
  // and busyTimes 3, calls three to five answer busy and the sixth call writes chunk 2.
  if (chunk_ == faults.busyAt && busyAnswers_ < faults.busyTimes) {
    Record("busy " + std::to_string(count));
    if (faults.onBusy) faults.onBusy(busyAnswers_);
    ++busyAnswers_;
    return ORB_E_BUSY;
  }
  const int chunk = chunk_++;
  Record("write " + std::to_string(count));
  // The failed write has already taken its chunk number, so the next call is the following chunk.
  if (chunk == faults.failWriteAt) return faults.writeFailure;
  std::uint32_t n = count;
  // A zero-length write is never shortened, which keeps n from wrapping below zero.
  if (chunk == faults.shortWriteAt && n > 0) --n;
  if (discard) {
    discarded += n;
  } else {
    files[path].append(static_cast<const char*>(buffer), n);
  }
  *written = n;
  return S_OK;
}

}  // namespace orb::test
