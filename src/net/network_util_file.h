// network_util_file.h - CNetworkUtilFILE, the transport of local files named
// by file:// URLs.
#pragma once

#include <string>

#include "net/network_util_base.h"
#include "platform/file.h"

class CNetworkUtilFILE : public CNetworkUtilBase {
 public:
  ~CNetworkUtilFILE() override;
  // The file is opened without sharing: while the transport holds it, no
  // other open of the file succeeds on Windows (POSIX has no such lock).
  // Only a regular file opens; a FIFO, a device or a link to one gives
  // ORB_E_LOCAL_FILE_OPEN at once. A URL that names another machine (a host
  // other than "localhost", or a path beginning with two slashes of either
  // kind, Windows' share names) is ORB_E_URL_NOT_SUPPORTED before anything
  // is opened.
  HRESULT Open(const wchar_t* url) override;
  HRESULT GetContentLength(std::uint64_t* length) override;
  // A local file has no content type: always ORB_E_NO_CONTENT_TYPE.
  HRESULT GetContentType(wchar_t* buffer, std::uint32_t* length) override;
  HRESULT Read(void* buffer, std::uint32_t wanted, std::uint32_t* got) override;
  HRESULT Close() override;
  HRESULT GetMaxContentLength(std::uint64_t* limit) override;
  bool IsSupportedUrl(const wchar_t* url) override;
  bool IsOpen() override;

  static constexpr std::uint64_t kMaxContentLength = 0xFFFFFFFFu;

  // The path of the local file a file:// URL names, as Open opens it;
  // ORB_E_URL_NOT_SUPPORTED for another scheme, a URL that does not crack,
  // or one that names another machine.
  static HRESULT LocalPathOf(const wchar_t* url, std::wstring* path);

 private:
  orb::platform::File file_;
};
