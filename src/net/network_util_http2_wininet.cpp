// network_util_http2_wininet.cpp - the HEAD pre-flight.
#include "net/network_util_http2_wininet.h"

#include <utility>

#include "net/http_values.h"

CNetworkUtilHTTP2_WININET::~CNetworkUtilHTTP2_WININET() {
  CloseHandles();
  effectiveUrl_.clear();
  proxy_.clear();
  proxyCredentials_.clear();
  resolvedUrl_.clear();
}

HRESULT CNetworkUtilHTTP2_WININET::Resolve(const wchar_t* url) {
  // The same URL as the last successful Resolve reuses its effective URL, proxy and open HEAD, so
  // QueryContentLength followed by Open sends one HEAD.
  if (url != nullptr && !resolvedUrl_.empty() && resolvedUrl_ == url) return S_OK;
  // Cleared before anything can fail, so a null URL or any failure below leaves nothing cached and
  // the next call sends the HEAD again.
  resolvedUrl_.clear();
  if (url == nullptr) return E_POINTER;
  CloseHandles();
  // The proxy belongs to this pre-flight alone: a URL that goes directly
  // must not inherit the proxy of an earlier one.
  proxy_.clear();
  proxyCredentials_.clear();
  otherProxy_ = false;

  orb::net::InternetTarget target;
  HRESULT hr = orb::net::TargetFromUrl(url, &target);
  // Each step runs only when the one before succeeded.
  if (SUCCEEDED(hr)) hr = request_.Send(target, kUserAgent, L"HEAD", receiveTimeoutMs_);
  if (SUCCEEDED(hr)) hr = request_.CheckStatus();
  std::wstring effective;
  // The URL where the HEAD ended after redirects; OpenResponse sends its GET there.
  if (SUCCEEDED(hr)) hr = request_.QueryUrl(&effective);
  if (SUCCEEDED(hr)) {
    effectiveUrl_ = std::move(effective);
    if (request_.QueryViaProxy()) {
      std::wstring list;
      bool present = false;
      hr = request_.QueryProxyList(&list, &present);
      if (SUCCEEDED(hr) && present) {
        orb::net::HttpProxy proxy = orb::net::HttpProxyFromSetting(list, kDefaultProxyPort);
        proxy_ = std::move(proxy.hostPort);
        proxyCredentials_ = std::move(proxy.credentials);
      }
      // A proxy was used but the list gave no plain HTTP one, or there was no list: the GET must
      // then go through the system's client.
      otherProxy_ = SUCCEEDED(hr) && proxy_.empty();
    }
  }
  if (FAILED(hr)) {
    CloseHandles();
    return hr;
  }
  resolvedUrl_ = url;
  return S_OK;
}

HRESULT CNetworkUtilHTTP2_WININET::GetEffectiveUrl(std::wstring* text) {
  if (text == nullptr) return E_POINTER;
  *text = effectiveUrl_;
  return S_OK;
}

HRESULT CNetworkUtilHTTP2_WININET::GetProxy(std::wstring* text) {
  if (text == nullptr) return E_POINTER;
  *text = proxy_;
  return S_OK;
}

HRESULT CNetworkUtilHTTP2_WININET::GetContentLength(std::uint64_t* length) {
  // A closed request also gives E_POINTER, so this works only after a successful Resolve.
  if (length == nullptr || !request_.IsOpen()) return E_POINTER;
  return request_.ContentLength(length);
}

HRESULT CNetworkUtilHTTP2_WININET::CloseHandles() {
  request_.Close();
  return S_OK;
}
