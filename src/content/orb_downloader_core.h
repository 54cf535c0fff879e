// orb_downloader_core.h - COrbDownloaderCore, the common type of the store
// operations (the package download and the comic/video download). It adds
// nothing to the operation base; the plain-media download derives from the
// base directly.
//
// StoreContentUrl is the one SetContentUrl of every content operation.
#pragma once

#include <cstdint>
#include <string>

#include "flow/downloader_base.h"

class COrbDownloaderCore : public CDownloaderBase {
 public:
  COrbDownloaderCore() = default;
  ~COrbDownloaderCore() override;
};

namespace orb::content {

// An operation's SetContentUrl: E_POINTER for null, ORB_E_RUNNING while the
// operation runs; otherwise keeps the URL in *contentUrl (a new URL has a
// size of its own to find out: *contentSize becomes unknown) and resets the
// operation.
HRESULT StoreContentUrl(CDownloaderBase& operation, const wchar_t* url, std::wstring* contentUrl,
                        std::int64_t* contentSize);

}  // namespace orb::content
