// network_util.h - CNetworkUtil, the transport front: given a URL it picks
// the transport by scheme and forwards every call to it.
//
// Transports are asked in a fixed order (socket HTTP, WinINet HTTP/HTTPS,
// local files); the first whose IsSupportedUrl accepts the URL serves it.
// A front and its transport belong to one thread at a time; only Abort may
// come from another thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/network_util_base.h"

class CNetworkUtil {
 public:
  // Makes one transport; null when out of memory. An empty factory is a
  // slot whose transport does not exist in this build: it accepts no URL.
  using TransportFactory = std::function<std::unique_ptr<CNetworkUtilBase>()>;

  // The program's transports in their order of asking:
  //   1. CNetworkUtilHTTP2, exactly "http://" (lower case), over sockets,
  //   2. CNetworkUtilHTTP, HTTP and HTTPS in any other spelling, through the
  //      system's HTTP client,
  //   3. CNetworkUtilFILE, file:// URLs.
  static std::vector<TransportFactory> DefaultTransports();

  CNetworkUtil();
  // Tests put transports of their own in place of the program's.
  explicit CNetworkUtil(std::vector<TransportFactory> transports);
  virtual ~CNetworkUtil();
  CNetworkUtil(const CNetworkUtil&) = delete;
  CNetworkUtil& operator=(const CNetworkUtil&) = delete;

  // A URL other than the one the current transport was chosen for (exact,
  // case-sensitive comparison) chooses anew. A transport that is already
  // open for the URL is reused without any further work.
  HRESULT Open(const wchar_t* url);
  HRESULT QueryContentLength(const wchar_t* url, std::uint64_t* length);
  HRESULT GetContentLength(std::uint64_t* length);
  HRESULT GetContentType(wchar_t* buffer, std::uint32_t* length);
  HRESULT Read(void* buffer, std::uint32_t wanted, std::uint32_t* got);
  HRESULT GetMaxContentLength(std::uint64_t* limit);
  HRESULT OpenAndGetContentType(const wchar_t* url, wchar_t* buffer, std::uint32_t* length);
  bool IsOpen();
  // Closes and destroys the transport and forgets its URL, so that a later
  // Open of the same URL opens it afresh. Always succeeds.
  HRESULT Close();

  // From another thread (Cancel): an Open or Read that waits for a server
  // returns at once, and every later Open, Read or size query fails at
  // once, with ORB_E_TRANSFER_CANCELLED, until ClearAbort.
  void Abort();
  bool IsAborted() const { return aborted_.load(); }
  // Once the thread that used the front has stopped: closes the transport
  // (an aborted one stays unusable) and lets the front work again.
  void ClearAbort();

 private:
  HRESULT SelectIfNew(const wchar_t* url);
  // A failure, or a success that an abort made meaningless, as the abort.
  HRESULT UnlessAborted(HRESULT hr) const { return aborted_.load() ? ORB_E_TRANSFER_CANCELLED : hr; }

  std::vector<TransportFactory> transports_;
  // Set and reset by the front's own thread under mutex_, which Abort
  // holds while it uses the transport: it is never destroyed under Abort.
  std::unique_ptr<CNetworkUtilBase> transport_;
  std::mutex mutex_;
  std::atomic<bool> aborted_{false};
  std::wstring url_;
};
