// network_util_http.cpp - HTTP and HTTPS through the system's client.
#include "net/network_util_http.h"

#include <algorithm>

// Closing here releases the request even when the owner never called Close.
CNetworkUtilHTTP::~CNetworkUtilHTTP() { Close(); }

HRESULT CNetworkUtilHTTP::Open(const wchar_t* url) {
  if (url == nullptr) return E_POINTER;
  // Closing first drops any earlier request, so a failure of TargetFromUrl or Send below leaves
  // the transport closed.
  Close();
  orb::net::InternetTarget target;
  HRESULT hr = orb::net::TargetFromUrl(url, &target);
  if (FAILED(hr)) return hr;
  // The wait is kReceiveTimeoutMs (30000 ms) unless SetReceiveTimeout changed it before this open.
  hr = request_.Send(target, kUserAgent, L"GET", receiveTimeoutMs_);
  if (FAILED(hr)) return hr;
  // A length that is no number makes the response unusable (the socket
  // transport's engine cannot frame it either): nothing of it is read.
  std::uint64_t length = 0;
  // Only ORB_E_READ_BODY fails the open; any other result, a missing length among them, is left
  // for GetContentLength to report.
  if (request_.ContentLength(&length) == ORB_E_READ_BODY) {
    Close();
    return ORB_E_READ_BODY;
  }
  return S_OK;
}

HRESULT CNetworkUtilHTTP::GetContentLength(std::uint64_t* length) {
  if (length == nullptr) return E_POINTER;
  if (!request_.IsOpen()) return E_INVALIDARG;
  // A status other than 200 fails the question even though Open succeeded.
  const HRESULT hr = request_.CheckStatus();
  if (FAILED(hr)) return hr;
  return request_.ContentLength(length);
}

HRESULT CNetworkUtilHTTP::GetContentType(wchar_t* buffer, std::uint32_t* length) {
  if (buffer == nullptr || length == nullptr) return E_POINTER;
  if (!request_.IsOpen()) return E_INVALIDARG;
  const HRESULT hr = request_.CheckStatus();
  if (FAILED(hr)) return hr;
  std::wstring value;
  if (!request_.QueryHeader(orb::net::InternetRequest::Header::kContentType, *length, &value)) {
    return ORB_E_NO_CONTENT_TYPE;
  }
  std::copy(value.begin(), value.end(), buffer);
  // The NUL follows the characters but is not counted: "text/html" reports 18 bytes where wchar_t
  // is two bytes.
  buffer[value.size()] = L'\0';
  *length = static_cast<std::uint32_t>(value.size() * sizeof(wchar_t));
  return S_OK;
}

HRESULT CNetworkUtilHTTP::Read(void* buffer, std::uint32_t wanted, std::uint32_t* got) {
  if (buffer == nullptr || got == nullptr) return E_POINTER;
  *got = 0;
  // *got is already 0, so an unopened transport gives E_INVALIDARG with nothing read.
  if (!request_.IsOpen()) return E_INVALIDARG;
  return request_.Read(buffer, wanted, got);
}

HRESULT CNetworkUtilHTTP::Close() {
  request_.Close();
  return S_OK;
}

HRESULT CNetworkUtilHTTP::GetMaxContentLength(std::uint64_t* limit) {
  if (limit == nullptr) return E_POINTER;
  *limit = kMaxContentLength;
  return S_OK;
}

bool CNetworkUtilHTTP::IsSupportedUrl(const wchar_t* url) {
  orb::net::InternetTarget target;
  return url != nullptr && SUCCEEDED(orb::net::TargetFromUrl(url, &target));
}

bool CNetworkUtilHTTP::IsOpen() { return request_.IsOpen(); }
