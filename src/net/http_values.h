// http_values.h - the small text rules that both HTTP transports share:
// status codes, Content-Length values and proxy settings. Pure functions,
// kept apart from the network so that they can be tested and fuzzed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"

namespace orb::net {

// The transports' answer to an HTTP status: 200 success, 404 and 500 their
// own codes, anything else ORB_E_HTTP_STATUS.
HRESULT StatusFromHttpCode(long code);

// The status code of a response as the system's client reports it (decimal
// text): ORB_E_STATUS_UNREADABLE when it holds no number.
HRESULT StatusFromHttpCodeText(std::wstring_view text);

// A Content-Length value: decimal digits only, blanks allowed around them,
// at most 32 bits (what the socket transport can frame; both transports
// answer alike). False for anything else: no digits, a sign, other
// characters, blanks between digits, a larger number. Such a response is
// unusable (ORB_E_READ_BODY), unlike one without a length.
bool ParseContentLength(std::wstring_view text, std::uint64_t* length);
bool ParseContentLength(std::string_view text, std::uint64_t* length);

// The proxy for plain HTTP from a proxy setting, as "host:port" (or "" when
// the setting names none for HTTP). Accepted forms, as the system's
// settings write them:
//   "host:port", "host", "http://host:port/", "http://user@host:port",
//   "http=host:port;https=host:port ftp=host" (WinINet's per-scheme list).
// The "http=" entry wins over an entry without a scheme; an entry of
// another scheme (https=, socks=, socks5://) never counts, since the socket
// transport speaks only plain HTTP to its proxy. A missing port is
// `defaultPort`; user information is dropped.
std::wstring HttpProxyFromList(std::wstring_view list, std::uint16_t defaultPort);

// The same choice with the credentials of the chosen entry: "user:password"
// from its user information ("http://user:pa%40ss@host:port"), each
// percent-escape one byte, other characters as UTF-8; "" without user
// information or when no entry is chosen.
struct HttpProxy {
  std::wstring hostPort;
  std::string credentials;
};
HttpProxy HttpProxyFromSetting(std::wstring_view list, std::uint16_t defaultPort);

// "Proxy-Authorization: Basic <base64 of credentials>" with its CR LF, or ""
// for empty credentials.
std::string ProxyAuthorizationLine(std::string_view credentials);

// Whether a no_proxy setting ("*", or host names and domain suffixes
// separated by commas or blanks, a leading "." optional) exempts `host`
// from the proxy. Names compare without regard to case.
bool ProxyBypassed(std::wstring_view noProxy, std::wstring_view host);

}  // namespace orb::net
