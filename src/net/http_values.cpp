// http_values.cpp - status codes, lengths and proxy settings as text.
#include "net/http_values.h"

#include <algorithm>
#include <cwctype>
#include <vector>

#include "base/wide_text.h"

namespace orb::net {

namespace {

template <class Char>
bool ParseDecimal(std::basic_string_view<Char> text, std::uint64_t limit, std::uint64_t* value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::uint64_t n = 0;
  const std::size_t first = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
    if (n > (limit - digit) / 10) return false;
    n = n * 10 + digit;
  }
  if (i == first) return false;
  *value = n;
  return true;
}

template <class Char>
bool ParseLength(std::basic_string_view<Char> text, std::uint64_t* length) {
  auto blank = [](Char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::uint64_t value = 0;
  for (const Char c : text) {
    if (c < '0' || c > '9') return false;
  }
  if (text.empty() || !ParseDecimal(text, 0xFFFFFFFFu, &value)) return false;
  *length = value;
  return true;
}

std::wstring Lower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}

std::vector<std::wstring_view> Split(std::wstring_view text, std::wstring_view separators) {
  std::vector<std::wstring_view> parts;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of(separators, at);
    const std::size_t stop = end == std::wstring_view::npos ? text.size() : end;
    if (stop > at) parts.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  return parts;
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// User information as the bytes it stands for.
std::string DecodeCredentials(std::wstring_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      bytes += WideToUtf8(text.substr(i, 1));
    }
  }
  return bytes;
}

// "[http://][user[:password]@]host[:port][/...]" as "host:port" and the
// credentials; an empty host-port when it is no usable HTTP proxy.
HttpProxy HostPortOf(std::wstring_view value, std::uint16_t defaultPort) {
  const std::size_t schemeEnd = value.find(L"://");
  if (schemeEnd != std::wstring_view::npos) {
    if (Lower(value.substr(0, schemeEnd)) != L"http") return {};
    value.remove_prefix(schemeEnd + 3);
  }
  value = value.substr(0, value.find(L'/'));
  std::wstring_view userInfo;
  const std::size_t at = value.rfind(L'@');
  if (at != std::wstring_view::npos) {
    userInfo = value.substr(0, at);
    value.remove_prefix(at + 1);
  }
  // The port follows the last ":" outside an IPv6 literal's brackets.
  const std::size_t bracket = value.rfind(L']');
  const std::size_t colon = value.rfind(L':');
  std::wstring_view host = value;
  std::uint64_t port = defaultPort;
  if (colon != std::wstring_view::npos && (bracket == std::wstring_view::npos || colon > bracket)) {
    host = value.substr(0, colon);
    const std::wstring_view digits = value.substr(colon + 1);
    if (!digits.empty()) {
      std::size_t n = 0;
      while (n < digits.size() && digits[n] >= L'0' && digits[n] <= L'9') ++n;
      if (n != digits.size() || !ParseDecimal(digits, 65535, &port)) return {};
    }
  }
  if (host.empty() || port == 0) return {};
  return {std::wstring(host) + L":" + std::to_wstring(port), DecodeCredentials(userInfo)};
}

}  // namespace

HRESULT StatusFromHttpCode(long code) {
  switch (code) {
    case 200: return S_OK;
    case 404: return ORB_E_HTTP_NOT_FOUND;
    case 500: return ORB_E_HTTP_SERVER_ERROR;
    default: return ORB_E_HTTP_STATUS;
  }
}

HRESULT StatusFromHttpCodeText(std::wstring_view text) {
  std::uint64_t code = 0;
  if (!ParseDecimal(text, 999999, &code)) return ORB_E_STATUS_UNREADABLE;
  return StatusFromHttpCode(static_cast<long>(code));
}

bool ParseContentLength(std::wstring_view text, std::uint64_t* length) { return ParseLength(text, length); }

bool ParseContentLength(std::string_view text, std::uint64_t* length) { return ParseLength(text, length); }

HttpProxy HttpProxyFromSetting(std::wstring_view list, std::uint16_t defaultPort) {
  HttpProxy schemeless;
  for (std::wstring_view entry : Split(list, L"; \t\r\n")) {
    const std::size_t equals = entry.find(L'=');
    if (equals == std::wstring_view::npos) {
      if (schemeless.hostPort.empty()) schemeless = HostPortOf(entry, defaultPort);
      continue;
    }
    if (Lower(entry.substr(0, equals)) != L"http") continue;
    HttpProxy proxy = HostPortOf(entry.substr(equals + 1), defaultPort);
    if (!proxy.hostPort.empty()) return proxy;
  }
  return schemeless;
}

std::wstring HttpProxyFromList(std::wstring_view list, std::uint16_t defaultPort) {
  return HttpProxyFromSetting(list, defaultPort).hostPort;
}

std::string ProxyAuthorizationLine(std::string_view credentials) {
  if (credentials.empty()) return std::string();
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string line = "Proxy-Authorization: Basic ";
  for (std::size_t i = 0; i < credentials.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, credentials.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(credentials[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      line += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  line += "\r\n";
  return line;
}

bool ProxyBypassed(std::wstring_view noProxy, std::wstring_view host) {
  const std::wstring name = Lower(host);
  if (name.empty()) return false;
  for (std::wstring_view entry : Split(noProxy, L", \t\r\n")) {
    if (entry == L"*") return true;
    while (!entry.empty() && entry.front() == L'.') entry.remove_prefix(1);
    if (entry.empty()) continue;
    const std::wstring suffix = Lower(entry);
    if (name == suffix) return true;
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        name[name.size() - suffix.size() - 1] == L'.') {
      return true;
    }
  }
  return false;
}

}  // namespace orb::net
