#include "net/http_values.h"

#include <gtest/gtest.h>

#include "base/wide_text.h"

namespace {

using orb::net::HttpProxyFromList;
using orb::net::ProxyBypassed;

TEST(HttpValues, StatusCodesAndLengths) {
  const struct {
    const wchar_t* text;
    HRESULT status;
  } statuses[] = {{L"200", S_OK},       {L"404", ORB_E_HTTP_NOT_FOUND}, {L"500", ORB_E_HTTP_SERVER_ERROR},
                  {L"206", ORB_E_HTTP_STATUS}, {L"302", ORB_E_HTTP_STATUS}, {L"", ORB_E_STATUS_UNREADABLE},
                  {L"OK", ORB_E_STATUS_UNREADABLE}, {L"99999999999999999999", ORB_E_STATUS_UNREADABLE}};
  for (const auto& c : statuses) {
    SCOPED_TRACE(orb::WideToUtf8(c.text));
    EXPECT_EQ(orb::net::StatusFromHttpCodeText(c.text), c.status);
  }

  const struct {
    const char* text;
    bool ok;
    std::uint64_t value;
  } lengths[] = {
      {"0", true, 0},
      {"12345", true, 12345},
      {"  42 ", true, 42},
      {"\t7\t", true, 7},
      {"4294967295", true, 4294967295ull},
      // No usable number: the response is unusable, not of unknown size.
      {"4294967296", false, 0},  // past 32 bits
      {"9223372036854775807", false, 0},
      {"99999999999999999999999", false, 0},
      {"7;x", false, 0},
      {"12abc", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"abc", false, 0},
      {"-5", false, 0},
      {"+5", false, 0},
      {"1 2", false, 0},
      {"5, 5", false, 0},
  };
  for (const auto& c : lengths) {
    SCOPED_TRACE(c.text);
    std::uint64_t value = 1;
    EXPECT_EQ(orb::net::ParseContentLength(std::string_view(c.text), &value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
    std::uint64_t wide = 1;
    EXPECT_EQ(orb::net::ParseContentLength(orb::Utf8ToWide(c.text), &wide), c.ok);
    if (c.ok) {
      EXPECT_EQ(wide, c.value);
    }
  }
}

TEST(HttpValues, ProxySettings) {
  const struct {
    const wchar_t* list;
    const wchar_t* proxy;
  } cases[] = {
      {L"proxy:3128", L"proxy:3128"},
      {L"proxy", L"proxy:80"},
      {L"http://proxy:8080/", L"proxy:8080"},
      {L"HTTP://user:secret@proxy:8080", L"proxy:8080"},
      {L"http=web:81;https=secure:443", L"web:81"},
      {L"https=secure:443 http=web:81", L"web:81"},
      {L"ftp=f:21;direct:3128", L"direct:3128"},
      {L"direct:3128;http=web:81", L"web:81"},  // the http entry wins
      {L"https=secure:443", L""},
      {L"socks=s:1080", L""},
      {L"socks5://s:1080", L""},
      {L"https://secure:443", L""},
      {L"[::1]:8080", L"[::1]:8080"},
      {L"[::1]", L"[::1]:80"},
      {L"proxy:0", L""},
      {L"proxy:99999", L""},
      {L"proxy:12ab", L""},
      {L":3128", L""},
      {L"", L""},
      {L" ; ", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(orb::WideToUtf8(c.list));
    EXPECT_EQ(HttpProxyFromList(c.list, 80), c.proxy);
  }
  EXPECT_EQ(HttpProxyFromList(L"proxy", 1080), L"proxy:1080");

  // The credentials of the entry that was chosen, percent-decoded.
  const struct {
    const wchar_t* list;
    const wchar_t* proxy;
    const char* credentials;
  } withUsers[] = {
      {L"http://user:secret@proxy:8080/", L"proxy:8080", "user:secret"},
      {L"user:p%40ss%3Aword@proxy:3128", L"proxy:3128", "user:p@ss:word"},
      {L"http://a@b:c@proxy", L"proxy:80", "a@b:c"},  // the host follows the last "@"
      {L"http://user@proxy:1", L"proxy:1", "user"},
      {L"http://%E3%81%82:\u3044@proxy:1", L"proxy:1", "\xE3\x81\x82:\xE3\x81\x84"},  // UTF-8
      {L"http://proxy:8080", L"proxy:8080", ""},
      {L"u:p@direct:1;http=v:q@web:81", L"web:81", "v:q"},
      {L"socks5h://u:p@s:1080", L"", ""},
      {L"https://u:p@secure:443/", L"", ""},
  };
  for (const auto& c : withUsers) {
    SCOPED_TRACE(orb::WideToUtf8(c.list));
    const orb::net::HttpProxy proxy = orb::net::HttpProxyFromSetting(c.list, 80);
    EXPECT_EQ(proxy.hostPort, c.proxy);
    EXPECT_EQ(proxy.credentials, c.credentials);
  }

  // Basic credentials in base64, padded.
  const struct {
    const char* credentials;
    const char* line;
  } basic[] = {
      {"Aladdin:open sesame", "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"},
      {"a:", "Proxy-Authorization: Basic YTo=\r\n"},
      {"ab:c", "Proxy-Authorization: Basic YWI6Yw==\r\n"},
      {"u:\xFF\xFE", "Proxy-Authorization: Basic dTr//g==\r\n"},
      {"", ""},
  };
  for (const auto& c : basic) {
    SCOPED_TRACE(c.credentials);
    EXPECT_EQ(orb::net::ProxyAuthorizationLine(c.credentials), c.line);
  }

  const struct {
    const wchar_t* noProxy;
    const wchar_t* host;
    bool bypassed;
  } bypass[] = {
      {L"*", L"anything", true},
      {L"localhost,127.0.0.1", L"127.0.0.1", true},
      {L"localhost, 127.0.0.1", L"LOCALHOST", true},
      {L".example.org", L"cdn.example.org", true},
      {L"example.org", L"cdn.example.org", true},
      {L"example.org", L"example.org", true},
      {L"example.org", L"badexample.org", false},
      {L"cdn.example.org", L"example.org", false},
      {L"", L"example.org", false},
      {L"example.org", L"", false},
  };
  for (const auto& c : bypass) {
    SCOPED_TRACE(orb::WideToUtf8(std::wstring(c.noProxy) + L" / " + c.host));
    EXPECT_EQ(ProxyBypassed(c.noProxy, c.host), c.bypassed);
  }
}

}  // namespace
