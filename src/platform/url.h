// url.h - URLs as the program meets them: cracking a URL into scheme,
// host, port and a decoded path (the transports), and splitting a URL into
// its parts as written and putting it together again (the store query that
// is added to content URLs).
//
// Windows uses WinINet's cracker (InternetCrackUrlW with decoding); Linux
// has a cracker of our own that gives the same results for the URLs the
// program meets:
// - http, https, ftp and other schemes: the scheme name is case-insensitive;
//   user name and password are dropped; the port is the one written or the
//   scheme's default (80, 443, 21; 0 for others); the path keeps query and
//   fragment ("extra information" is not split off) and is percent-decoded,
//   each %XX becoming the character XX; "http://host" has the path "/".
// - file: the path of the local file. On Windows WinINet turns
//   file:///C:/dir/a%20b.mp4 into C:\dir\a b.mp4; on Linux
//   file:///home/u/a%20b.mp4 (or file://localhost/...) becomes
//   /home/u/a b.mp4, the decoded bytes read as UTF-8 as Linux names are. A
//   file URL of another host names no local file: its path is empty.
// - Both refuse a URL whose decoding would hold a NUL character (%00): the
//   path would end there and name another file or resource than the URL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace orb::platform {

enum class UrlScheme { kOther, kFtp, kHttp, kHttps, kFile };

// Whether `url` begins with `lowerScheme`, a scheme written in lower case
// with what must follow it (L"http://", L"file:"). Schemes are
// case-insensitive; only the ASCII letters fold, so no other character can
// pass for one of the scheme's letters.
bool StartsWithScheme(std::wstring_view url, std::wstring_view lowerScheme);

struct CrackedUrl {
  UrlScheme scheme = UrlScheme::kOther;
  std::wstring host;
  std::uint16_t port = 0;
  std::wstring path;
};

// hostCapacity and pathCapacity are buffer sizes in characters including
// the terminating NUL, as WinINet's callers give them; a longer decoded
// component fails with win32_error::kInsufficientBuffer. Other failures:
// kInvalidParameter (null or empty URL), kInternetUnrecognizedScheme (no
// scheme), kInternetInvalidUrl (a decoded NUL).
SysError CrackUrl(const wchar_t* url, std::size_t hostCapacity, std::size_t pathCapacity, CrackedUrl* out);

// A URL's parts exactly as written: nothing decoded, nothing escaped.
// Windows splits and composes with WinINet (InternetCrackUrlW and
// InternetCreateUrlW, no flags); Linux with our own code, which gives the
// same parts for the URLs the program meets:
//   scheme://user:password@host:port/path?query#fragment
// - `extra` is the query and the fragment together: it begins at the first
//   "?" after the host, or, without one, at the first "#";
// - the user information ends at the first "@", the user name at its first
//   ":"; the port follows the last ":" of the host part (not one inside
//   [...]), as digits up to any other character, its low 16 bits counting;
//   without one it is the scheme's default (80, 443, 21; 0 for others);
// - "http://h" has an empty path; a URL without "//" after its scheme has
//   no host, the rest is its path.
// Windows turns the path of a file URL into a DOS path even here; file URLs
// are never given a query, so only network URLs are split and composed.
struct UrlParts {
  UrlScheme scheme = UrlScheme::kOther;
  std::wstring schemeName;  // as written ("HTTP" stays "HTTP")
  std::wstring host;
  std::wstring userName;
  std::wstring password;
  std::uint16_t port = 0;
  std::wstring path;
  std::wstring extra;
};

// The buffer sizes of SplitUrl, in characters with the terminating NUL: a
// longer part fails with win32_error::kInsufficientBuffer.
constexpr std::size_t kUrlSchemeCapacity = 32;
constexpr std::size_t kUrlHostCapacity = 256;
constexpr std::size_t kUrlUserNameCapacity = 128;
constexpr std::size_t kUrlPasswordCapacity = 128;
constexpr std::size_t kUrlPathCapacity = 2084;
constexpr std::size_t kUrlExtraCapacity = 2048;

// Failures: kInvalidParameter (null or empty URL),
// kInternetUnrecognizedScheme (no scheme), kInsufficientBuffer.
SysError SplitUrl(const wchar_t* url, UrlParts* out);

// scheme "://" [user [":" password] "@"] host [":" port] ["/"] path extra:
// the port only when it is neither 0 nor the scheme's default, "/" only
// when the path does not begin with one; user name and password only when
// not empty. A password without a user name fails with kInvalidParameter;
// a result that needs more than `capacity` characters (NUL included) with
// kInsufficientBuffer.
SysError ComposeUrl(const UrlParts& parts, std::size_t capacity, std::wstring* url);

// A path as written in a URL, percent-decoded as UTF-8 (what browsers and
// servers mean by %E3%83%86), the same on every platform; the crackers
// above make each %XX one character instead. Escapes whose bytes form no
// valid UTF-8 (a lone %FF, an overlong form, a surrogate) stay as written,
// and so does a "%" that starts no escape.
std::wstring DecodeUrlPathAsUtf8(std::wstring_view path);

}  // namespace orb::platform
