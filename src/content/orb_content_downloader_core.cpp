// orb_content_downloader_core.cpp
#include "content/orb_content_downloader_core.h"

#include <utility>

#include "content/download_url.h"
#include "package/package_reader.h"

COrbContentDownloaderCore::COrbContentDownloaderCore() = default;

COrbContentDownloaderCore::COrbContentDownloaderCore(std::vector<CNetworkUtil::TransportFactory> transports)
    : transport_(std::move(transports)) {}

// Joins the worker here, while transport_ and head_ still exist; the base destructor runs only
// after these members are destroyed.
COrbContentDownloaderCore::~COrbContentDownloaderCore() { JoinWorker(); }

void COrbContentDownloaderCore::AbortTransfers(bool abort) {
  if (abort) {
    transport_.Abort();
  } else {
    transport_.ClearAbort();
  }
}

HRESULT COrbContentDownloaderCore::SetContentUrl(const wchar_t* url) {
  // Goes through the shared StoreContentUrl, so setting the URL already stored keeps the size in
  // contentSize_ instead of asking the transport again.
  return orb::content::StoreContentUrl(*this, url, &contentUrl_, &contentSize_);
}

HRESULT COrbContentDownloaderCore::BuildDownloadUrl(std::wstring* url) {
  return orb::content::BuildPackageDownloadUrl(contentUrl_, Storage(), Country(), url);
}

HRESULT COrbContentDownloaderCore::ReadPackageHead() {
  // A head already in memory is kept: opening again would restart the response that the download
  // goes on reading from byte 32768.
  if (head_.Data() != nullptr) return S_OK;
  if (contentUrl_.empty()) return E_INVALIDARG;
  std::wstring url;
  HRESULT hr = BuildDownloadUrl(&url);
  if (SUCCEEDED(hr)) hr = transport_.Open(url.c_str());
  if (FAILED(hr)) return hr;

  hr = head_.Allocate(kPackageHeadBytes);
  if (FAILED(hr)) return hr;
  // A transport may deliver a response in smaller pieces than asked for:
  // only the end of the content makes the head short.
  std::uint32_t filled = 0;
  while (filled < kPackageHeadBytes) {
    std::uint32_t got = 0;
    hr = transport_.Read(head_.Data() + filled, kPackageHeadBytes - filled, &got);
    // A successful read of zero bytes means the content ended before 32768 bytes; turning it into
    // ORB_E_READ_BODY also keeps the loop from spinning forever.
    if (SUCCEEDED(hr) && got == 0) hr = ORB_E_READ_BODY;
    if (FAILED(hr)) {
      // Freeing the partial head keeps Data() null, so the next call opens the package again
      // instead of taking a short head for a full one.
      head_.Free();
      return hr;
    }
    filled += got;
  }
  return S_OK;
}

HRESULT COrbContentDownloaderCore::GetPackageContentType(std::uint32_t* contentType) {
  if (contentType == nullptr) return E_POINTER;
  HRESULT hr = ReadPackageHead();
  if (FAILED(hr)) return hr;
  PackageReader reader;
  PackageInfo info;
  hr = reader.ParseHead(head_.Data(), kPackageHeadBytes, &info);
  if (FAILED(hr)) return hr;
  *contentType = info.contentType;
  return S_OK;
}
