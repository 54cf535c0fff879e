// https servers on 127.0.0.1 with certificates made by the test (OpenSSL):
// the system-client transport refuses a server nobody vouches for, trusts a
// private certificate authority that OpenSSL's environment names, and
// refuses a redirect from https to http. (Linux: the Windows build has no
// TLS server; there the transport tests see the handshake begin on the
// URL's port.)
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "base/wide_text.h"
#include "http_test_server.h"
#include "net/network_util.h"
#include "net/network_util_http.h"
#include "net/network_util_http2.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace {

using orb::test::HttpTestServer;
using orb::test::ScopedEnvironmentVariable;
using orb::test::ServerConnection;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

struct Identity {
  Key key{nullptr, EVP_PKEY_free};
  Certificate certificate{nullptr, X509_free};
};

void AddExtension(X509* x, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, x, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return;
  X509_add_ext(x, extension, -1);
  X509_EXTENSION_free(extension);
}

// A P-256 key and a certificate named `name`, signed by `issuer` (by itself
// when null). An authority may sign others; a server certificate holds
// 127.0.0.1.
Identity MakeIdentity(const char* name, const Identity* issuer, bool authority) {
  Identity made;
  made.key.reset(EVP_EC_gen("P-256"));
  made.certificate.reset(X509_new());
  X509* x = made.certificate.get();
  if (made.key == nullptr || x == nullptr) return made;
  X509_set_version(x, 2);
  static long serial = 0;
  ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, made.key.get());
  X509_NAME* subject = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer->certificate.get() : x;
  X509_set_issuer_name(x, X509_get_subject_name(signer));
  if (authority) {
    AddExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(x, signer, NID_subject_alt_name, "IP:127.0.0.1");
  }
  X509_sign(x, issuer != nullptr ? issuer->key.get() : made.key.get(), EVP_sha256());
  return made;
}

std::string Pem(X509* certificate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), certificate);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// An https server on 127.0.0.1 that answers every request with `answer`
// (given the request head) and counts the requests that reached it.
class TlsServer {
 public:
  TlsServer(const Identity& identity, std::function<std::string(const std::string&)> answer)
      : context_(SSL_CTX_new(TLS_server_method()), SSL_CTX_free),
        server_([this, answer = std::move(answer)](ServerConnection& c) {
          std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context_.get()), SSL_free);
          SSL_set_fd(tls.get(), static_cast<int>(c.handle()));
          if (SSL_accept(tls.get()) != 1) return;
          std::string head;
          char buffer[1024];
          while (head.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(tls.get(), buffer, sizeof buffer);
            if (n <= 0) return;
            head.append(buffer, static_cast<std::size_t>(n));
          }
          ++requests_;
          const std::string reply = answer(head);
          SSL_write(tls.get(), reply.data(), static_cast<int>(reply.size()));
          SSL_shutdown(tls.get());
        }) {
    ok_ = context_ != nullptr && SSL_CTX_use_certificate(context_.get(), identity.certificate.get()) == 1 &&
          SSL_CTX_use_PrivateKey(context_.get(), identity.key.get()) == 1;
  }
  bool ok() const { return ok_ && server_.ok(); }
  std::wstring Url(const std::wstring& path) const {
    return L"https://127.0.0.1:" + std::to_wstring(server_.port()) + path;
  }
  int requests() const { return requests_.load(); }
  HttpTestServer& server() { return server_; }

 private:
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
  std::atomic<int> requests_{0};
  bool ok_ = false;
  HttpTestServer server_;
};

std::string Answer(const std::string& status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         headers + "\r\n" + body;
}

// The environment of these tests: no proxy, no certificate authority but
// the ones a test names.
class HttpsTest : public ::testing::Test {
 protected:
  ScopedEnvironmentVariable httpProxy_{"http_proxy"};
  ScopedEnvironmentVariable httpsProxy_{"https_proxy"};
  ScopedEnvironmentVariable upperHttpsProxy_{"HTTPS_PROXY"};
  ScopedEnvironmentVariable caFile_{"SSL_CERT_FILE"};
  ScopedEnvironmentVariable caDirectory_{"SSL_CERT_DIR"};
};

TEST_F(HttpsTest, AnUntrustedServerIsRefused) {
  const Identity identity = MakeIdentity("127.0.0.1", nullptr, false);
  ASSERT_NE(identity.certificate, nullptr);
  TlsServer server(identity, [](const std::string&) { return Answer("200 OK", "", "secret"); });
  ASSERT_TRUE(server.ok());

  CNetworkUtil front;
  EXPECT_EQ(front.Open(server.Url(L"/x").c_str()),
            orb::StatusFromInternetError(orb::win32_error::kInternetInvalidCa));
  EXPECT_FALSE(front.IsOpen());
  EXPECT_TRUE(server.server().WaitScriptsDone(1));
  EXPECT_EQ(server.requests(), 0) << "no request may reach a server that proved nothing";
}

TEST_F(HttpsTest, APrivateAuthorityNamedByTheEnvironmentIsTrusted) {
  // OpenSSL's programs take SSL_CERT_FILE (a file of certificates) and
  // SSL_CERT_DIR (a directory of certificates named by their subject's
  // hash) as the authorities they trust.
  const Identity authority = MakeIdentity("orbdl test authority", nullptr, true);
  const Identity stranger = MakeIdentity("another authority", nullptr, true);
  const Identity identity = MakeIdentity("127.0.0.1", &authority, false);
  ASSERT_NE(identity.certificate, nullptr);
  orb::test::TempDir dir;
  const std::string caFile = dir.Write("authority.pem", Pem(authority.certificate.get())).string();
  const std::string strangerFile = dir.Write("stranger.pem", Pem(stranger.certificate.get())).string();
  char hashName[16];
  std::snprintf(hashName, sizeof hashName, "%08lx.0", X509_subject_name_hash(authority.certificate.get()));
  std::filesystem::create_directory(dir.path() / "hashed");
  orb::test::WriteFileBytes(dir.path() / "hashed" / hashName, Pem(authority.certificate.get()));
  const std::string caDirectory = (dir.path() / "hashed").string();

  TlsServer server(identity, [](const std::string&) { return Answer("200 OK", "", "secret"); });
  ASSERT_TRUE(server.ok());
  const HRESULT untrusted = orb::StatusFromInternetError(orb::win32_error::kInternetInvalidCa);
  const struct Case {
    const char* what;
    const char* file;
    const char* directory;
    HRESULT open;
  } cases[] = {
      {"no authority named", nullptr, nullptr, untrusted},
      {"SSL_CERT_FILE names it", caFile.c_str(), nullptr, S_OK},
      {"SSL_CERT_DIR holds it", nullptr, caDirectory.c_str(), S_OK},
      {"SSL_CERT_FILE names another", strangerFile.c_str(), nullptr, untrusted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ScopedEnvironmentVariable> file, directory;
    if (c.file != nullptr) file = std::make_unique<ScopedEnvironmentVariable>("SSL_CERT_FILE", c.file);
    if (c.directory != nullptr) directory = std::make_unique<ScopedEnvironmentVariable>("SSL_CERT_DIR", c.directory);
    CNetworkUtilHTTP transport;
    ASSERT_EQ(transport.Open(server.Url(L"/x").c_str()), c.open);
    if (FAILED(c.open)) continue;
    char body[16];
    std::uint32_t got = 0;
    ASSERT_EQ(transport.Read(body, sizeof body, &got), S_OK);
    EXPECT_EQ(std::string(body, got), "secret");
  }
}

TEST_F(HttpsTest, AProxySpokenToOverTls) {
  // http_proxy=https://...: the system's client speaks TLS to the proxy,
  // which it trusts through the same authorities as a server.
  const Identity authority = MakeIdentity("orbdl test authority", nullptr, true);
  const Identity identity = MakeIdentity("127.0.0.1", &authority, false);
  orb::test::TempDir dir;
  const ScopedEnvironmentVariable trust("SSL_CERT_FILE",
                                        dir.Write("authority.pem", Pem(authority.certificate.get())).string());
  std::string seen;
  TlsServer proxy(identity, [&seen](const std::string& head) {
    seen = head.substr(0, head.find("\r\n"));
    return Answer("200 OK", "", "via a TLS proxy");
  });
  ASSERT_TRUE(proxy.ok());
  const ScopedEnvironmentVariable setting("http_proxy", "https://127.0.0.1:" + std::to_string(proxy.server().port()));
  CNetworkUtilHTTP transport;
  ASSERT_EQ(transport.Open(L"http://127.0.0.1:1/p"), S_OK);
  char body[32];
  std::uint32_t got = 0;
  ASSERT_EQ(transport.Read(body, sizeof body, &got), S_OK);
  EXPECT_EQ(std::string(body, got), "via a TLS proxy");
  ASSERT_TRUE(proxy.server().WaitScriptsDone(1));
  EXPECT_EQ(seen, "GET http://127.0.0.1:1/p HTTP/1.1");
}

TEST_F(HttpsTest, ARedirectFromHttpsToHttpIsRefused) {
  // WinINet refuses a redirect that leaves TLS (error 12040) unless told
  // otherwise; the Linux client answers alike, through both transports.
  const Identity authority = MakeIdentity("orbdl test authority", nullptr, true);
  const Identity identity = MakeIdentity("127.0.0.1", &authority, false);
  orb::test::TempDir dir;
  const ScopedEnvironmentVariable trust("SSL_CERT_FILE",
                                        dir.Write("authority.pem", Pem(authority.certificate.get())).string());
  HttpTestServer plain(
      HttpTestServer::Serve([](const HttpTestServer::Request&) { return Answer("200 OK", "", "plain"); }));
  const std::string plainUrl = orb::WideToUtf8(plain.Url(L"/plain"));
  TlsServer secure(identity, [&](const std::string& head) {
    if (head.compare(0, 7, "GET /ok") == 0 || head.compare(0, 8, "HEAD /ok") == 0) {
      return Answer("200 OK", "", "secure");
    }
    return Answer("302 Found", "Location: " + plainUrl + "\r\n", "");
  });
  ASSERT_TRUE(secure.ok());
  // The plain server's first answer sends the socket transport's pre-flight
  // to https, whose answer sends it back to http.
  HttpTestServer start(HttpTestServer::Serve([&](const HttpTestServer::Request&) {
    return Answer("302 Found", "Location: " + orb::WideToUtf8(secure.Url(L"/back")) + "\r\n", "");
  }));

  const HRESULT refused = orb::StatusFromInternetError(orb::win32_error::kInternetHttpsToHttpOnRedir);
  EXPECT_EQ(refused, static_cast<HRESULT>(0x80048B28));
  CNetworkUtilHTTP system;
  EXPECT_EQ(system.Open(secure.Url(L"/ok").c_str()), S_OK) << "the server is trusted";
  EXPECT_EQ(system.Open(secure.Url(L"/moved").c_str()), refused);
  EXPECT_FALSE(system.IsOpen());
  CNetworkUtilHTTP2 socket;
  EXPECT_EQ(socket.Open(start.Url(L"/start").c_str()), refused);
  EXPECT_TRUE(plain.Requests().empty()) << "nothing was asked of the plain server";
}

}  // namespace
