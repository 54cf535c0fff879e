// file_url_fuzz.cpp - any text as the URL of a local file: no crash, no
// hang, and a path only for a file:// URL, never one that names another
// machine (two slashes of either kind at its start).
#include <cstdlib>
#include <cwctype>
#include <string>
#include <string_view>

#include "base/wide_text.h"
#include "net/network_util_file.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::wstring url = orb::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  if (url.find(L'\0') != std::wstring::npos) return 0;  // a C string ends there anyway
  std::wstring path;
  if (FAILED(CNetworkUtilFILE::LocalPathOf(url.c_str(), &path))) return 0;
  const std::wstring scheme = L"file:";
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (i >= url.size() || std::towlower(static_cast<wint_t>(url[i])) != static_cast<wint_t>(scheme[i])) {
      std::abort();
    }
  }
  const auto separator = [](wchar_t c) { return c == L'/' || c == L'\\'; };
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) std::abort();
  return 0;
}
