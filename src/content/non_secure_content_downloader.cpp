// non_secure_content_downloader.cpp
#include "content/non_secure_content_downloader.h"

#include <cwchar>
#include <utility>

#include "base/file_name.h"
#include "content/download_url.h"
#include "content/file_downloader.h"
#include "content/media_type.h"
#include "content/orb_downloader_core.h"
#include "device/device_storage.h"
#include "platform/url.h"

namespace {

// The buffers WinINet's callers hand to its cracker, NUL included.
constexpr std::size_t kHostCapacity = 257;
constexpr std::size_t kPathCapacity = 2085;

}  // namespace

CNonSecureContentDownloader::CNonSecureContentDownloader() = default;

CNonSecureContentDownloader::CNonSecureContentDownloader(std::vector<CNetworkUtil::TransportFactory> transports)
    : transport_(std::move(transports)) {}

// The worker uses contentUrl_ and transport_, so it is joined before either is touched.
CNonSecureContentDownloader::~CNonSecureContentDownloader() {
  JoinWorker();
  contentUrl_.clear();
}

// Clearing the abort lets later transfers on transport_ run after an earlier abort.
void CNonSecureContentDownloader::AbortTransfers(bool abort) {
  if (abort) {
    transport_.Abort();
  } else {
    transport_.ClearAbort();
  }
}

HRESULT CNonSecureContentDownloader::SetContentUrl(const wchar_t* url) {
  return orb::content::StoreContentUrl(*this, url, &contentUrl_, &contentSize_);
}

HRESULT CNonSecureContentDownloader::Stop() { return StopWorker(); }

// Progress is set to 0 before the checks, so a refused start still shows none; free space is
// checked before any worker exists, and the worker's result goes to FinishWork.
HRESULT CNonSecureContentDownloader::Start() {
  HRESULT hr = BeginStart();
  if (FAILED(hr)) return hr;
  PublishProgress(0);
  if (contentUrl_.empty() || Storage() == nullptr) return E_INVALIDARG;
  hr = CheckFreeSpace();
  if (FAILED(hr)) return hr;
  return LaunchWorker(ORB_STATE_TRANSFERRING, [this] { FinishWork(Work()); });
}

HRESULT CNonSecureContentDownloader::GetContentInfo(std::int64_t* size, std::int32_t* extraBytes) {
  if (size == nullptr || extraBytes == nullptr) return E_POINTER;
  // The worker uses transport_, so a size query on it is refused while the worker runs.
  if (IsRunning()) return ORB_E_RUNNING;
  if (contentUrl_.empty()) return E_INVALIDARG;
  // Only an unknown size costs a request; the answer is kept in contentSize_, and a size already
  // known is returned as it is.
  if (contentSize_ == kSizeUnknown) {
    std::wstring url;
    HRESULT hr = BuildDownloadUrl(&url);
    if (FAILED(hr)) return hr;
    hr = orb::content::QueryContentSize(transport_, url, &contentSize_);
    if (FAILED(hr)) return hr;
  }
  if (extraBytes_ == 0) extraBytes_ = kExtraBytes;
  *size = contentSize_;
  *extraBytes = extraBytes_;
  return S_OK;
}

HRESULT CNonSecureContentDownloader::BuildDownloadUrl(std::wstring* url) {
  return orb::content::BuildPlainMediaDownloadUrl(contentUrl_, Storage(), Country(), url);
}

// Builds, for example, \VIDEO\Clip.MP4 from .../Clip.mp4?token=a.b: the name comes from the URL,
// the folder and the upper-case type from its media type, and the URL's own extension is dropped.
HRESULT CNonSecureContentDownloader::BuildTargetPath(std::wstring* path) {
  if (path == nullptr) return E_POINTER;
  path->clear();
  IDeviceStorage* storage = Storage();
  if (contentUrl_.empty() || storage == nullptr) return E_INVALIDARG;

  namespace p = orb::platform;
  p::CrackedUrl cracked;
  if (p::CrackUrl(contentUrl_.c_str(), kHostCapacity, kPathCapacity, &cracked) != orb::win32_error::kSuccess) {
    return E_FAIL;
  }
  // A local file's name is the cracker's path. A network URL's is its path
  // as written, decoded as UTF-8: the cracker makes each %XX one character,
  // which turns a name like %E3%83%86... into mangled Latin letters. The
  // query and the fragment name no file: a store's .../Clip.mp4?token=a.b
  // is a clip called Clip.
  std::wstring urlPath = std::move(cracked.path);
  if (cracked.scheme != p::UrlScheme::kFile) {
    p::UrlParts parts;
    if (p::SplitUrl(contentUrl_.c_str(), &parts) != orb::win32_error::kSuccess) return E_FAIL;
    urlPath = p::DecodeUrlPathAsUtf8(parts.path);
  }
  std::wstring name;
  std::wstring extension;
  // The result is not checked: on false both outputs are empty, so the type comes from the server
  // and the file gets the default name.
  orb::content::SplitFileName(urlPath, &name, &extension);

  const orb::content::MediaType* type = orb::content::MediaTypeForExtension(extension);
  // With no known extension the server's content type decides; the transport stays open after
  // this, and Download reads from it instead of opening the URL again.
  if (type == nullptr) {
    std::wstring url;
    HRESULT hr = BuildDownloadUrl(&url);
    if (FAILED(hr)) return hr;
    wchar_t buffer[kContentTypeChars + 1] = {};
    std::uint32_t length = kContentTypeChars;
    hr = transport_.OpenAndGetContentType(url.c_str(), buffer, &length);
    if (SUCCEEDED(hr)) {
      type = orb::content::MediaTypeForMime(std::wstring(buffer, std::wcslen(buffer)));
    } else if (hr != ORB_E_NO_CONTENT_TYPE) {
      return hr;
    }
  }
  if (type == nullptr) return ORB_E_NO_CONTENT_TYPE;

  bool answer = false;
  HRESULT hr = storage->IsPortableDeviceStorage(&answer);
  if (FAILED(hr)) return hr;
  hr = storage->IsStorageFunction(&answer);
  if (FAILED(hr)) return hr;
  // A name from a URL must stay one file in the type's folder: refused
  // before anything is written. No name at all takes the default name.
  if (!name.empty() && !orb::IsSafeFileName(name)) return ORB_E_TARGET_NOT_CREATED;

  // Each level is made before the next is appended: a theme makes \KVX, then \KVX\THEME, and ends
  // as \KVX\THEME\name.KXM.
  std::wstring target = L"\\";
  if (*type->folder != L'\0') {
    target += type->folder;
    hr = MakeFolder(target);
    if (FAILED(hr)) return hr;
  }
  if (*type->subfolder != L'\0') {
    target += L"\\";
    target += type->subfolder;
    hr = MakeFolder(target);
    if (FAILED(hr)) return hr;
  }
  target += L"\\";
  // An empty name, from a URL path ending in a separator or a bare ".mp4", takes kDefaultName.
  target += name.empty() ? std::wstring(kDefaultName) : name;
  target += L".";
  target += type->fileType;
  *path = std::move(target);
  return S_OK;
}

// Any failure to test or create a folder becomes ORB_E_STORAGE_NOT_ACCESSIBLE; an existing folder
// is left as it is.
HRESULT CNonSecureContentDownloader::MakeFolder(const std::wstring& path) {
  bool exists = false;
  if (FAILED(Storage()->DirectoryExists(path, &exists))) return ORB_E_STORAGE_NOT_ACCESSIBLE;
  if (!exists && FAILED(Storage()->CreateDirectory(path))) return ORB_E_STORAGE_NOT_ACCESSIBLE;
  return S_OK;
}

// Runs on the worker thread; the transport is closed on every path, including a failed target
// path.
HRESULT CNonSecureContentDownloader::Work() {
  std::wstring path;
  HRESULT hr = BuildTargetPath(&path);
  if (SUCCEEDED(hr)) hr = Download(path);
  // The file transport holds its file without sharing: let it go now.
  transport_.Close();
  return hr;
}

HRESULT CNonSecureContentDownloader::Download(const std::wstring& path) {
  // The downloader lives on the worker's stack with the base class's counters and cancel flag, and
  // the whole transfer is weighted kProgressMax.
  CFileDownloader downloader;
  downloader.SetCancelFlag(CancelFlag());
  downloader.SetChunkCounter(ChunkCounter());
  downloader.SetByteCounter(ByteCounter());
  downloader.SetProgress(ProgressValue(), kProgressMax);
  // Already open when BuildTargetPath asked the server for its content type.
  if (!transport_.IsOpen()) {
    std::wstring url;
    HRESULT hr = BuildDownloadUrl(&url);
    if (SUCCEEDED(hr)) hr = transport_.Open(url.c_str());
    if (FAILED(hr)) return hr;
  }
  // Overwrite is set: a file already at the path is replaced once the new one is complete on the
  // storage.
  return downloader.DownloadToStorage(&transport_, Storage(), path.c_str(), true);
}
