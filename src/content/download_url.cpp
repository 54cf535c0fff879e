// download_url.cpp
#include "content/download_url.h"

#include <algorithm>
#include <cstdio>

#include "content/url_trans.h"
#include "device/device_storage.h"
#include "device/fk_device.h"
#include "device/storage_selection.h"
#include "flow/auto_buffer.h"
#include "platform/url.h"

namespace orb::content {

namespace {

// The first step of every variant: a content URL and a storage.
HRESULT CheckInputs(const std::wstring& contentUrl, IDeviceStorage* storage, std::wstring* url) {
  // The output is cleared first, so every failure from here on leaves *url empty.
  if (url == nullptr) return E_POINTER;
  url->clear();
  if (contentUrl.empty() || storage == nullptr) return E_INVALIDARG;
  return S_OK;
}

}  // namespace

bool IsLocalFileUrl(const std::wstring& url) { return orb::platform::StartsWithScheme(url, L"file:"); }

HRESULT ReadProductQuery(wchar_t letter, std::wstring* product) {
  std::uint8_t code[2] = {};
  const HRESULT hr = CFKDevice().ReadProductCode(letter, code, sizeof code);
  if (FAILED(hr)) return hr;
  wchar_t text[16];
  // Two bytes become four hexadecimal digits: 0x0A and 0x1B give product=0A1B. That is 12
  // characters plus the terminator, within the 16 units.
  std::swprintf(text, 16, L"product=%02X%02X", static_cast<unsigned>(code[0]), static_cast<unsigned>(code[1]));
  *product = text;
  return S_OK;
}

std::wstring StoreQuery(const std::wstring& product, const std::wstring& country) {
  // With product=0A1B and country JP this gives product=0A1B&country=JP. An empty product with
  // country JP gives &country=JP.
  return country.empty() ? product : product + L"&country=" + country;
}

HRESULT AddStoreQuery(const std::wstring& contentUrl, const std::wstring& query, std::wstring* url) {
  // An empty query returns the content URL as given, without parsing it through CUrlTrans.
  if (query.empty()) {
    *url = contentUrl;
    return S_OK;
  }
  CUrlTrans trans;
  HRESULT hr = trans.SetUrl(contentUrl.c_str());
  if (SUCCEEDED(hr)) hr = trans.AddQuery(query.c_str());
  std::size_t length = 0;
  if (SUCCEEDED(hr)) hr = trans.GetLength(&length);
  if (FAILED(hr)) return hr;
  AutoBuffer<wchar_t, std::uint32_t> buffer;
  // One unit more than the reported length leaves room for the terminator that assign relies on
  // when it reads Data().
  hr = buffer.Allocate(static_cast<std::uint32_t>(length + 1));
  if (FAILED(hr)) return hr;
  hr = trans.CopyTo(buffer.Data(), length + 1);
  if (FAILED(hr)) return hr;
  url->assign(buffer.Data());
  return S_OK;
}

HRESULT BuildPackageDownloadUrl(const std::wstring& contentUrl, IDeviceStorage* storage,
                                const std::wstring& country, std::wstring* url) {
  HRESULT hr = CheckInputs(contentUrl, storage, url);
  if (FAILED(hr)) return hr;
  // A file: URL skips the storage checks and the product code, and comes back unchanged.
  if (IsLocalFileUrl(contentUrl)) return AddStoreQuery(contentUrl, std::wstring(), url);
  bool isDrive = false;
  // A package needs a drive storage. The first character of its id is passed to the product code
  // read as the drive letter.
  if (FAILED(storage->IsDriveStorage(&isDrive)) || !isDrive) return E_INVALIDARG;
  const std::wstring id = storage->GetStorageId();
  if (id.empty()) return E_INVALIDARG;
  std::wstring product;
  hr = ReadProductQuery(id[0], &product);
  if (FAILED(hr)) return hr;
  return AddStoreQuery(contentUrl, StoreQuery(product, country), url);
}

HRESULT BuildPlainMediaDownloadUrl(const std::wstring& contentUrl, IDeviceStorage* storage,
                                   const std::wstring& country, std::wstring* url) {
  HRESULT hr = CheckInputs(contentUrl, storage, url);
  if (FAILED(hr)) return hr;
  if (IsLocalFileUrl(contentUrl)) return AddStoreQuery(contentUrl, std::wstring(), url);
  bool portable = false;
  hr = storage->IsPortableDeviceStorage(&portable);
  if (FAILED(hr)) return hr;
  std::wstring product;
  if (!portable) {
    const std::wstring id = storage->GetStorageId();
    // A storage that is not a portable device must have an id of exactly one character. Only a
    // console drive adds the product code; other drives send the country alone.
    if (id.size() != 1) return E_FAIL;
    if (CFKDevice().IsConsoleDrive(id[0])) {
      hr = ReadProductQuery(id[0], &product);
      if (FAILED(hr)) return hr;
    }
  }
  return AddStoreQuery(contentUrl, StoreQuery(product, country), url);
}

HRESULT BuildComicVideoDownloadUrl(const std::wstring& contentUrl, IDeviceStorage* storage,
                                   std::uint32_t selectionFlags, const std::wstring& country, std::wstring* url) {
  HRESULT hr = CheckInputs(contentUrl, storage, url);
  if (FAILED(hr)) return hr;
  if (IsLocalFileUrl(contentUrl)) return AddStoreQuery(contentUrl, std::wstring(), url);
  // Without the console-drive flag, the default product query is sent instead of one read from the
  // device.
  std::wstring product = kDefaultProductQuery;
  if ((selectionFlags & orb::device::kSelectedConsoleDrive) != 0) {
    const std::wstring id = storage->GetStorageId();
    if (id.empty()) return E_INVALIDARG;
    hr = ReadProductQuery(id[0], &product);
    if (FAILED(hr)) return hr;
  }
  return AddStoreQuery(contentUrl, StoreQuery(product, country), url);
}

HRESULT QueryContentSize(CNetworkUtil& transport, const std::wstring& url, std::int64_t* size) {
  std::uint64_t length = 0;
  const HRESULT hr = transport.QueryContentLength(url.c_str(), &length);
  // Only a missing Content-Length becomes success, with size -1. Every other failure is passed on.
  if (hr == ORB_E_NO_CONTENT_LENGTH) {
    *size = -1;
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  *size = static_cast<std::int64_t>(length);
  return S_OK;
}

std::wstring CompanionUrl(const std::wstring& contentUrl) {
  // The path ends where the query or the fragment begins; its last segment
  // begins after the last separator before that.
  const std::size_t pathEnd = std::min(contentUrl.find_first_of(L"?#"), contentUrl.size());
  const std::size_t separator = contentUrl.find_last_of(L"/\\", pathEnd == 0 ? 0 : pathEnd - 1);
  // A separator at or past pathEnd can only come when pathEnd is 0, and then the segment starts at
  // 0.
  const std::size_t segment = separator == std::wstring::npos || separator >= pathEnd ? 0 : separator + 1;
  std::size_t stem = contentUrl.rfind(L'.', pathEnd == 0 ? 0 : pathEnd - 1);
  if (stem == std::wstring::npos || stem < segment || pathEnd == 0) stem = pathEnd;
  return contentUrl.substr(0, stem) + L".M4T" + contentUrl.substr(pathEnd);
}

}  // namespace orb::content
