// network_util.cpp - the transport front.
#include "net/network_util.h"

#include <new>

#include "net/network_util_file.h"
#include "net/network_util_http.h"
#include "net/network_util_http2.h"

namespace {

// Builds one transport with nothrow new, so a failed allocation yields an empty pointer that
// SelectIfNew reports as E_OUTOFMEMORY instead of an exception.
template <class Transport>
std::unique_ptr<CNetworkUtilBase> MakeTransport() {
  return std::unique_ptr<CNetworkUtilBase>(new (std::nothrow) Transport());
}

}  // namespace

// The order is the order of probing: SelectIfNew keeps the first transport whose IsSupportedUrl
// accepts the URL, so the HTTP2 transport is asked before the HTTP and FILE ones.
std::vector<CNetworkUtil::TransportFactory> CNetworkUtil::DefaultTransports() {
  return {
      &MakeTransport<CNetworkUtilHTTP2>,
      &MakeTransport<CNetworkUtilHTTP>,
      &MakeTransport<CNetworkUtilFILE>,
  };
}

CNetworkUtil::CNetworkUtil() : transports_(DefaultTransports()) {}

CNetworkUtil::CNetworkUtil(std::vector<TransportFactory> transports) : transports_(std::move(transports)) {}

CNetworkUtil::~CNetworkUtil() { Close(); }

// Keeps the current transport when the URL text equals the last one chosen; otherwise closes it
// and builds each factory's transport in order, discarding those that refuse the URL and skipping
// empty factories.
HRESULT CNetworkUtil::SelectIfNew(const wchar_t* url) {
  if (url == nullptr) return E_POINTER;
  if (url_ == url) return S_OK;
  Close();
  for (const TransportFactory& make : transports_) {
    if (!make) continue;
    std::unique_ptr<CNetworkUtilBase> probe = make();
    if (probe == nullptr) return E_OUTOFMEMORY;
    if (probe->IsSupportedUrl(url)) {
      // Taken with the same mutex as Abort, so a concurrent Abort either sets the flag before this
      // check or finds the installed transport.
      std::lock_guard<std::mutex> lock(mutex_);
      // An abort that came before the transport existed reaches it here.
      if (aborted_.load()) probe->Abort();
      transport_ = std::move(probe);
      url_ = url;
      return S_OK;
    }
  }
  // No transport is left selected, and url_ stays cleared by Close.
  return ORB_E_URL_NOT_SUPPORTED;
}

HRESULT CNetworkUtil::Open(const wchar_t* url) {
  if (url == nullptr) return E_POINTER;
  if (aborted_.load()) return ORB_E_TRANSFER_CANCELLED;
  const HRESULT hr = SelectIfNew(url);
  if (FAILED(hr)) return hr;
  if (transport_ == nullptr) return E_INVALIDARG;
  // A transport already open for the same URL is not opened again.
  if (transport_->IsOpen()) return UnlessAborted(S_OK);
  return UnlessAborted(transport_->Open(url));
}

HRESULT CNetworkUtil::QueryContentLength(const wchar_t* url, std::uint64_t* length) {
  if (url == nullptr) return E_POINTER;
  if (aborted_.load()) return ORB_E_TRANSFER_CANCELLED;
  const HRESULT hr = SelectIfNew(url);
  if (FAILED(hr)) return hr;
  if (transport_ == nullptr) return E_INVALIDARG;
  return UnlessAborted(transport_->QueryContentLength(url, length));
}

HRESULT CNetworkUtil::GetContentLength(std::uint64_t* length) {
  return transport_ ? transport_->GetContentLength(length) : E_INVALIDARG;
}

HRESULT CNetworkUtil::GetContentType(wchar_t* buffer, std::uint32_t* length) {
  return transport_ ? transport_->GetContentType(buffer, length) : E_INVALIDARG;
}

HRESULT CNetworkUtil::Read(void* buffer, std::uint32_t wanted, std::uint32_t* got) {
  if (transport_ == nullptr) return E_INVALIDARG;
  // After an abort the transport is never read, and *got is zeroed when the pointer is given.
  if (aborted_.load()) {
    if (got != nullptr) *got = 0;
    return ORB_E_TRANSFER_CANCELLED;
  }
  const HRESULT hr = transport_->Read(buffer, wanted, got);
  // Bytes or an end that came with the abort are not delivered: the end
  // of a shut-down connection could pass a cut body as a whole one.
  if (aborted_.load() && got != nullptr) *got = 0;
  return UnlessAborted(hr);
}

HRESULT CNetworkUtil::GetMaxContentLength(std::uint64_t* limit) {
  return transport_ ? transport_->GetMaxContentLength(limit) : E_INVALIDARG;
}

HRESULT CNetworkUtil::OpenAndGetContentType(const wchar_t* url, wchar_t* buffer, std::uint32_t* length) {
  if (url == nullptr) return E_POINTER;
  // An Open failure returns before the content type is asked for.
  const HRESULT hr = Open(url);
  if (FAILED(hr)) return hr;
  return GetContentType(buffer, length);
}

bool CNetworkUtil::IsOpen() { return transport_ != nullptr && transport_->IsOpen(); }

// The transport is taken out under the lock and closed outside it, so an Abort from another thread
// never waits on the close; clearing url_ makes the next URL be probed anew.
HRESULT CNetworkUtil::Close() {
  std::unique_ptr<CNetworkUtilBase> closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing.swap(transport_);
  }
  if (closing != nullptr) closing->Close();
  url_.clear();
  return S_OK;
}

void CNetworkUtil::Abort() {
  std::lock_guard<std::mutex> lock(mutex_);
  aborted_.store(true);
  if (transport_ != nullptr) transport_->Abort();
}

// The aborted transport is dropped before the flag clears, so no later call can reach it with the
// flag already false.
void CNetworkUtil::ClearAbort() {
  if (!aborted_.load()) return;
  Close();
  aborted_.store(false);
}
