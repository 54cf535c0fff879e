// comic_video_downloader.cpp
#include "content/comic_video_downloader.h"

#include <utility>

#include "base/file_name.h"
#include "content/download_url.h"
#include "content/file_downloader.h"
#include "device/device_storage.h"
#include "device/storage_selection.h"
#include "platform/file.h"
#include "platform/temp_file.h"

CComicVideoDownloader::CComicVideoDownloader() = default;

// The members are initialised in declaration order, so transport_ copies the factories before
// companionTransport_ takes them by move.
CComicVideoDownloader::CComicVideoDownloader(std::vector<CNetworkUtil::TransportFactory> transports)
    : transport_(transports), companionTransport_(std::move(transports)) {}

// The worker is joined before the transports and strings it uses are destroyed.
CComicVideoDownloader::~CComicVideoDownloader() { JoinWorker(); }

// Both transports get the same abort or clear, so a cancel reaches whichever one the worker is
// waiting on.
void CComicVideoDownloader::AbortTransfers(bool abort) {
  for (CNetworkUtil* transport : {&transport_, &companionTransport_}) {
    if (abort) {
      transport->Abort();
    } else {
      transport->ClearAbort();
    }
  }
}

HRESULT CComicVideoDownloader::SetContentUrl(const wchar_t* url) {
  return orb::content::StoreContentUrl(*this, url, &contentUrl_, &contentSize_);
}

HRESULT CComicVideoDownloader::SetContentName(const wchar_t* name) {
  if (name == nullptr) return E_POINTER;
  if (IsRunning()) return ORB_E_RUNNING;
  const std::wstring value(name);
  // The length limit is applied before the character rule: 48 characters pass, while 49 give
  // ORB_E_NAME_TOO_LONG even for an otherwise unsafe name.
  if (value.size() > kMaxNameChars) return ORB_E_NAME_TOO_LONG;
  // The name comes from the control file and becomes a file name on the
  // handheld and in the temporary folder: it must stay one name in its
  // folder. (An empty name is refused by Start.)
  if (!value.empty() && !orb::IsSafeFileName(value)) return ORB_E_TARGET_NOT_CREATED;
  contentName_ = value;
  Reset();
  return S_OK;
}

HRESULT CComicVideoDownloader::Stop() { return StopWorker(); }

HRESULT CComicVideoDownloader::Start() {
  HRESULT hr = BeginStart();
  if (FAILED(hr)) return hr;
  PublishProgress(0);
  // A zero kind or zero selection flags counts as unset, just like an empty URL, an empty name or
  // a missing storage.
  if (contentUrl_.empty() || contentName_.empty() || Storage() == nullptr || kind_ == 0 || selectionFlags_ == 0) {
    return E_INVALIDARG;
  }
  // Selection flags of exactly 8 skip CheckFreeSpace. Any other nonzero value asks for the free
  // space before the worker is launched.
  if (selectionFlags_ != kNoSpaceCheckFlags) {
    hr = CheckFreeSpace();
    if (FAILED(hr)) return hr;
  }
  // Work runs on the worker, and its result is handed to FinishWork.
  return LaunchWorker(ORB_STATE_STARTING, [this] { FinishWork(Work()); });
}

HRESULT CComicVideoDownloader::GetContentInfo(std::int64_t* size, std::int32_t* extraBytes) {
  if (size == nullptr || extraBytes == nullptr) return E_POINTER;
  if (IsRunning()) return ORB_E_RUNNING;
  if (contentUrl_.empty()) return E_INVALIDARG;
  // Only an unknown size makes a request to the server. The size found is kept in contentSize_, so
  // later calls answer without one.
  if (contentSize_ == kSizeUnknown) {
    std::wstring url;
    HRESULT hr = BuildDownloadUrl(&url);
    if (FAILED(hr)) return hr;
    hr = orb::content::QueryContentSize(transport_, url, &contentSize_);
    if (FAILED(hr)) return hr;
  }
  *size = contentSize_;
  *extraBytes = extraBytes_;
  return S_OK;
}

HRESULT CComicVideoDownloader::BuildDownloadUrl(std::wstring* url) {
  return orb::content::BuildComicVideoDownloadUrl(contentUrl_, Storage(), selectionFlags_, Country(), url);
}

HRESULT CComicVideoDownloader::BuildContentPaths(std::wstring* contentPath, std::wstring* companionPath) {
  if (contentPath == nullptr || companionPath == nullptr) return E_POINTER;
  contentPath->clear();
  companionPath->clear();
  IDeviceStorage* storage = Storage();
  if (storage == nullptr) return E_INVALIDARG;
  const bool video = kind_ == kKindVideo;
  const std::wstring folder = video ? L"\\VIDEO" : L"\\BOOK";
  bool exists = false;
  // Both a failed existence check and a failed creation are reported as
  // ORB_E_STORAGE_NOT_ACCESSIBLE, in place of the storage's own code.
  if (FAILED(storage->DirectoryExists(folder, &exists))) return ORB_E_STORAGE_NOT_ACCESSIBLE;
  if (!exists && FAILED(storage->CreateDirectory(folder))) return ORB_E_STORAGE_NOT_ACCESSIBLE;

  // A video named CLIP0001 gives \VIDEO\CLIP0001.VDF, which is 19 characters long. The 260 limit
  // is reached only through the name together with the folder and extension.
  std::wstring content = folder + L"\\" + contentName_ + (video ? L".VDF" : L".BKF");
  if (content.size() > kMaxPathChars) return ORB_E_PATH_TOO_LONG;
  std::wstring companion;
  if (video) {
    companion = L"\\VIDEO\\" + contentName_ + L".M4T";
    if (companion.size() > kMaxPathChars) return ORB_E_PATH_TOO_LONG;
  }
  *contentPath = std::move(content);
  *companionPath = std::move(companion);
  return S_OK;
}

HRESULT CComicVideoDownloader::Work() {
  PublishProgress(kProgressPreparing);
  ChunkCounter()->store(2);
  PublishState(ORB_STATE_PREPARING_2);
  std::wstring contentPath;
  std::wstring companionPath;
  HRESULT hr = BuildContentPaths(&contentPath, &companionPath);
  // The companion is fetched before the content. A failure in the paths or the companion skips the
  // content download, and the result passes straight to the return.
  if (SUCCEEDED(hr)) hr = DownloadCompanion(companionPath);
  if (SUCCEEDED(hr)) {
    PublishProgress(kProgressDownloadStart);
    ChunkCounter()->store(3);
    PublishState(ORB_STATE_TRANSFERRING);
    hr = DownloadContent(contentPath, kProgressDownloadWeight);
  }
  // The file transport holds its file without sharing: let it go now.
  transport_.Close();
  return hr;
}

HRESULT CComicVideoDownloader::DownloadCompanion(const std::wstring& companionPath) {
  // Only a portable device shows a video with its companion; the handheld's
  // drive has no use for it.
  if (kind_ != kKindVideo || selectionFlags_ == orb::device::kSelectedConsoleDrive) return S_OK;
  const std::wstring url = orb::content::CompanionUrl(contentUrl_);
  // A server without a companion is no failure: the video plays without.
  if (FAILED(companionTransport_.Open(url.c_str()))) {
    companionTransport_.Close();
    return S_OK;
  }
  // Without a temporary folder, the result stays E_FAIL and fails the operation, unlike a
  // companion missing on the server.
  HRESULT hr = E_FAIL;
  std::wstring localPath;
  if (orb::platform::GetTempFolder(&localPath)) {
    localPath += contentName_ + L".M4T";
    hr = CopyCompanion(localPath, companionPath);
  }
  companionTransport_.Close();
  return hr;
}

HRESULT CComicVideoDownloader::CopyCompanion(const std::wstring& localPath, const std::wstring& companionPath) {
  namespace p = orb::platform;
  {
    p::File local;
    if (local.Open(localPath, p::file_access::kWrite, p::file_share::kNone, p::file_disposition::kCreateAlways,
                   p::file_attribute::kNormal) != 0) {
      return E_FAIL;
    }
    std::uint8_t block[kCompanionBlock];
    for (;;) {
      // Cancel is checked before each read, so a cancel ends the copy within one block of
      // kCompanionBlock bytes.
      if (IsCancelRequested()) return ORB_E_TRANSFER_CANCELLED;
      std::uint32_t got = 0;
      const HRESULT hr = companionTransport_.Read(block, kCompanionBlock, &got);
      if (FAILED(hr)) return hr;
      // A read of zero bytes marks the end of the companion. A write that fails or comes up short
      // stops the copy with E_FAIL.
      if (got == 0) break;
      std::uint32_t written = 0;
      if (local.Write(block, got, &written) != 0 || written != got) return E_FAIL;
    }
    if (local.Close() != 0) return E_FAIL;
  }
  // Left in the temporary folder: the next run replaces it.
  return Storage()->CopyFileToStorage(companionPath, localPath, nullptr, nullptr);
}

HRESULT CComicVideoDownloader::DownloadContent(const std::wstring& contentPath, std::int32_t weight) {
  std::wstring url;
  HRESULT hr = BuildDownloadUrl(&url);
  if (FAILED(hr)) return hr;
  CFileDownloader downloader;
  downloader.SetCancelFlag(CancelFlag());
  // A weight of 0 leaves the downloader without counters or progress. Work passes 9000, which
  // spreads the content over progress 500..9500.
  if (weight != 0) {
    downloader.SetChunkCounter(ChunkCounter());
    downloader.SetByteCounter(ByteCounter());
    downloader.SetProgress(ProgressValue(), weight);
  }
  // The transport is opened here only if it is not already open. Work closes it afterwards
  // whatever the result.
  if (!transport_.IsOpen()) {
    hr = transport_.Open(url.c_str());
    if (FAILED(hr)) return hr;
  }
  bool answer = false;
  hr = Storage()->IsPortableDeviceStorage(&answer);
  if (FAILED(hr)) return hr;
  hr = Storage()->IsStorageFunction(&answer);
  if (FAILED(hr)) return hr;
  return downloader.DownloadToStorage(&transport_, Storage(), contentPath.c_str(), true);
}
