// url.cpp - what both platforms' URL code refuses before it sees a URL.
#include "platform/url.h"

#include <cwchar>
#include <string>

#include "base/status.h"
#include "base/wide_text.h"
#include "platform/system_parts.h"

namespace orb::platform {

namespace {

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

bool IsEscape(std::wstring_view text, std::size_t at) {
  return at + 2 < text.size() && text[at] == L'%' && HexValue(text[at + 1]) >= 0 && HexValue(text[at + 2]) >= 0;
}

// The length of the valid UTF-8 sequence that starts bytes[0], 0 when none
// does: no overlong form, no surrogate, nothing past U+10FFFF.
std::size_t Utf8SequenceLength(const unsigned char* bytes, std::size_t available) {
  const unsigned char lead = bytes[0];
  std::size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  if (available < length) return 0;
  if (bytes[1] < low || bytes[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (bytes[i] < 0x80 || bytes[i] > 0xBF) return 0;
  }
  return length;
}

}  // namespace

bool StartsWithScheme(std::wstring_view url, std::wstring_view lowerScheme) {
  if (url.size() < lowerScheme.size()) return false;
  for (std::size_t i = 0; i < lowerScheme.size(); ++i) {
    wchar_t c = url[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != lowerScheme[i]) return false;
  }
  return true;
}

std::wstring DecodeUrlPathAsUtf8(std::wstring_view path) {
  std::wstring out;
  out.reserve(path.size());
  std::size_t i = 0;
  while (i < path.size()) {
    if (!IsEscape(path, i)) {
      out.push_back(path[i++]);
      continue;
    }
    // A run of escapes is decoded together: one character may take several.
    std::string bytes;
    const std::size_t runStart = i;
    for (; IsEscape(path, i); i += 3) {
      bytes.push_back(static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2])));
    }
    for (std::size_t k = 0; k < bytes.size();) {
      const std::size_t length =
          Utf8SequenceLength(reinterpret_cast<const unsigned char*>(bytes.data()) + k, bytes.size() - k);
      if (length == 0) {
        out.append(path.substr(runStart + 3 * k, 3));  // the escape as written
        ++k;
        continue;
      }
      out += Utf8ToWide(std::string_view(bytes).substr(k, length));
      k += length;
    }
  }
  return out;
}

SysError CrackUrl(const wchar_t* url, std::size_t hostCapacity, std::size_t pathCapacity, CrackedUrl* out) {
  *out = CrackedUrl();
  if (url == nullptr || *url == L'\0') return win32_error::kInvalidParameter;
  if (std::wcsstr(url, L"%00") != nullptr) return win32_error::kInternetInvalidUrl;
  return SystemCrackUrl(url, hostCapacity, pathCapacity, out);
}

SysError SplitUrl(const wchar_t* url, UrlParts* out) {
  *out = UrlParts();
  if (url == nullptr || *url == L'\0') return win32_error::kInvalidParameter;
  const SysError error = SystemSplitUrl(url, out);
  if (error != win32_error::kSuccess) *out = UrlParts();
  return error;
}

SysError ComposeUrl(const UrlParts& parts, std::size_t capacity, std::wstring* url) {
  url->clear();
  if (parts.userName.empty() && !parts.password.empty()) return win32_error::kInvalidParameter;
  return SystemComposeUrl(parts, capacity, url);
}

}  // namespace orb::platform
