// network_util_file.cpp - local files as a transport.
#include "net/network_util_file.h"

#include <cwctype>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace {

// The buffers WinINet's callers hand to its cracker, NUL included.
constexpr std::size_t kHostCapacity = 257;
constexpr std::size_t kPathCapacity = 2085;

bool CrackFileUrl(const wchar_t* url, orb::platform::CrackedUrl* cracked) {
  return url != nullptr && orb::platform::CrackUrl(url, kHostCapacity, kPathCapacity, cracked) == 0 &&
         cracked->scheme == orb::platform::UrlScheme::kFile;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool EqualsIgnoringCase(std::wstring_view text, std::wstring_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(text[i])) != static_cast<wint_t>(lower[i])) return false;
  }
  return true;
}

bool StartsWithTwoSeparators(std::wstring_view text) {
  return text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]);
}

// A control file comes from a web page: its URL must not make the machine
// open a share on a server of the page's choosing. Only no host or
// "localhost" names this machine, and no path may begin with two slashes
// of either kind: Windows reads "\\server\share" (also "//server", the
// "\\?\UNC\" and "\\.\" forms) as another machine's share, so file:////server
// and file://///server would reach one without a host. Linux reads such
// paths as local ones; they are refused there alike, so that a URL means
// the same on both.
//
// The URL to crack, or "" when it names another machine: a "localhost"
// host is dropped, since Windows' cracker does not read it as this machine.
std::wstring UrlOfThisMachine(std::wstring_view url) {
  if (!orb::platform::StartsWithScheme(url, L"file:")) return std::wstring(url);
  std::wstring_view rest = url.substr(5);
  if (!StartsWithTwoSeparators(rest)) return std::wstring(url);
  rest.remove_prefix(2);
  std::size_t end = 0;
  while (end < rest.size() && !IsSeparator(rest[end])) ++end;
  const std::wstring_view host = rest.substr(0, end);
  if (!host.empty() && !EqualsIgnoringCase(host, L"localhost")) return std::wstring();
  rest.remove_prefix(end);
  if (StartsWithTwoSeparators(rest)) return std::wstring();
  return L"file://" + std::wstring(rest);
}

// The same rules for what the cracker made of the URL, escapes decoded
// ("%5C%5Cserver"), and Windows' "\??\" prefix of its native names.
bool CrackedForThisMachine(const orb::platform::CrackedUrl& cracked) {
  const std::wstring& path = cracked.path;
  if (!cracked.host.empty() || StartsWithTwoSeparators(path)) return false;
  return !(path.size() >= 4 && IsSeparator(path[0]) && path[1] == L'?' && path[2] == L'?' && IsSeparator(path[3]));
}

}  // namespace

HRESULT CNetworkUtilFILE::LocalPathOf(const wchar_t* url, std::wstring* path) {
  if (url == nullptr || path == nullptr) return E_POINTER;
  const std::wstring local = UrlOfThisMachine(url);
  orb::platform::CrackedUrl cracked;
  if (local.empty() || !CrackFileUrl(local.c_str(), &cracked) || !CrackedForThisMachine(cracked)) {
    return ORB_E_URL_NOT_SUPPORTED;
  }
  *path = std::move(cracked.path);
  return S_OK;
}

CNetworkUtilFILE::~CNetworkUtilFILE() { Close(); }

HRESULT CNetworkUtilFILE::Open(const wchar_t* url) {
  if (url == nullptr) return E_POINTER;
  Close();
  std::wstring path;
  const HRESULT hr = LocalPathOf(url, &path);
  if (FAILED(hr)) return hr;
  namespace p = orb::platform;
  // A FIFO, a device or a link to one is no file to copy: it could keep the
  // open waiting or never end.
  if (file_.OpenRegularForReading(path, p::file_share::kNone) != orb::win32_error::kSuccess) {
    return ORB_E_LOCAL_FILE_OPEN;
  }
  return S_OK;
}

HRESULT CNetworkUtilFILE::GetContentLength(std::uint64_t* length) {
  if (length == nullptr) return E_POINTER;
  if (!file_.IsOpen()) return E_INVALIDARG;
  if (file_.Size(length) != orb::win32_error::kSuccess) return ORB_E_LOCAL_FILE_READ;
  return S_OK;
}

HRESULT CNetworkUtilFILE::GetContentType(wchar_t* /*buffer*/, std::uint32_t* /*length*/) {
  return ORB_E_NO_CONTENT_TYPE;
}

HRESULT CNetworkUtilFILE::Read(void* buffer, std::uint32_t wanted, std::uint32_t* got) {
  if (buffer == nullptr || got == nullptr) return E_POINTER;
  *got = 0;
  if (!file_.IsOpen()) return E_INVALIDARG;
  if (file_.Read(buffer, wanted, got) != orb::win32_error::kSuccess) return ORB_E_LOCAL_FILE_READ;
  return S_OK;
}

HRESULT CNetworkUtilFILE::Close() {
  file_.Close();
  return S_OK;
}

HRESULT CNetworkUtilFILE::GetMaxContentLength(std::uint64_t* limit) {
  if (limit == nullptr) return E_POINTER;
  *limit = kMaxContentLength;
  return S_OK;
}

bool CNetworkUtilFILE::IsSupportedUrl(const wchar_t* url) {
  orb::platform::CrackedUrl cracked;
  return CrackFileUrl(url, &cracked);
}

bool CNetworkUtilFILE::IsOpen() { return file_.IsOpen(); }
