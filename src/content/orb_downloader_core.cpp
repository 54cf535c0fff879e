// orb_downloader_core.cpp
#include "content/orb_downloader_core.h"

COrbDownloaderCore::~COrbDownloaderCore() = default;

namespace orb::content {

HRESULT StoreContentUrl(CDownloaderBase& operation, const wchar_t* url, std::wstring* contentUrl,
                        std::int64_t* contentSize) {
  if (url == nullptr) return E_POINTER;
  if (operation.IsRunning()) return ORB_E_RUNNING;
  // Only a changed URL forgets the size; calling again with the same URL keeps a size already
  // asked of the transport.
  if (*contentUrl != url) *contentSize = CDownloaderBase::kSizeUnknown;
  *contentUrl = url;
  operation.Reset();
  return S_OK;
}

}  // namespace orb::content
