// internet_request_posix.cpp - the system HTTP client on libcurl.
//
// One easy handle driven by its own multi handle, so that the body is
// pulled by Read as WinINet's callers pull it, instead of pushed by curl.
// Redirects are followed here, one request per hop, so that the proxy is
// chosen for every hop's host and the proxy of the last hop is known, and
// so that a hop from https to http is refused as WinINet refuses it.
#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "net/http_values.h"
#include "net/internet_request.h"
#include "platform/fault_injection.h"
#include "platform/url.h"

namespace orb::net {

namespace {

// WinINet's own connect time-out (the receive time-out, when shorter,
// ends a connect that hangs first).
constexpr long kConnectTimeoutMs = 60000;
constexpr int kMaxRedirects = 20;
// curl's port for a proxy setting without one.
constexpr const char* kDefaultProxyPort = "1080";
constexpr const char* kDefaultHttpsProxyPort = "443";
// Body bytes held for the reader before curl is paused: a slow reader
// never makes the buffer grow without bound.
constexpr std::size_t kMaxBuffered = 256 * 1024;
// The longest wait in one poll; curl's own timers (connect, receive) are
// checked at least this often.
constexpr int kPollMs = 250;
constexpr int kHeadDeadlineFactor = 2;

void GlobalInit() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
}

// curl's errors as WinINet's numbers for the same causes.
std::uint32_t InternetErrorFromCurl(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return win32_error::kInternetUnrecognizedScheme;
    case CURLE_URL_MALFORMAT: return win32_error::kInternetInvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return win32_error::kInternetNameNotResolved;
    case CURLE_COULDNT_CONNECT: return win32_error::kInternetCannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return win32_error::kInternetTimeout;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return win32_error::kHttpInvalidServerResponse;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return win32_error::kInternetConnectionReset;
    case CURLE_PARTIAL_FILE: return win32_error::kInternetConnectionAborted;
    case CURLE_TOO_MANY_REDIRECTS: return win32_error::kHttpRedirectFailed;
    case CURLE_PEER_FAILED_VERIFICATION: return win32_error::kInternetInvalidCa;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT: return win32_error::kInternetSecurityChannelError;
    default: return win32_error::kGenFailure;  // outside WinINet's range: ORB_E_INTERNET
  }
}

HRESULT StatusFromCurl(CURLcode code) { return StatusFromInternetError(InternetErrorFromCurl(code)); }

const char* Environment(const char* name, const char* otherName = nullptr) {
  const char* value = std::getenv(name);
  if ((value == nullptr || *value == '\0') && otherName != nullptr) value = std::getenv(otherName);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// A proxy setting as curl takes it (any scheme curl knows, user
// information included), with the port that curl would choose written out,
// so that whoever reads the setting back finds the proxy that curl used. A
// setting without a scheme is an HTTP proxy. A setting that curl's URL
// parser refuses goes to curl as it stands, and curl's error ends the
// request.
std::string ProxyWithPort(const std::string& setting) {
  const std::string text = setting.find("://") == std::string::npos ? "http://" + setting : setting;
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return setting;
  std::string result = setting;
  char* scheme = nullptr;
  char* port = nullptr;
  char* whole = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
    const bool hasPort = curl_url_get(parsed, CURLUPART_PORT, &port, 0) == CURLUE_OK;
    const char* fallback = strcasecmp(scheme, "https") == 0 ? kDefaultHttpsProxyPort : kDefaultProxyPort;
    if ((hasPort || curl_url_set(parsed, CURLUPART_PORT, fallback, 0) == CURLUE_OK) &&
        curl_url_get(parsed, CURLUPART_URL, &whole, 0) == CURLUE_OK) {
      result = whole;
    }
  }
  curl_free(scheme);
  curl_free(port);
  curl_free(whole);
  curl_url_cleanup(parsed);
  return result;
}

// The system's proxy on Linux: the environment's, as curl and most programs
// read it (or "" for none). Only the lower-case http_proxy counts for http:
// HTTP_PROXY may come from a request header in CGI programs.
std::string EnvironmentProxy(bool https, const std::string& host) {
  const char* setting = https ? Environment("https_proxy", "HTTPS_PROXY") : Environment("http_proxy");
  if (setting == nullptr) return std::string();
  const char* noProxy = Environment("no_proxy", "NO_PROXY");
  if (noProxy != nullptr && ProxyBypassed(Utf8ToWide(noProxy), Utf8ToWide(host))) return std::string();
  return ProxyWithPort(setting);
}

bool IsRedirect(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

std::string UrlText(const InternetTarget& target) {
  std::string host = WideToUtf8(target.host);
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  return std::string(target.secure ? "https://" : "http://") + host + ":" + std::to_string(target.port) +
         WideToUtf8(target.object);
}

// Scheme and host of a URL, as curl reads it.
bool SchemeAndHost(const std::string& url, bool* https, std::string* host) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return false;
  char* scheme = nullptr;
  char* name = nullptr;
  const bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                  curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                  curl_url_get(parsed, CURLUPART_HOST, &name, 0) == CURLUE_OK;
  if (ok) {
    *https = std::strcmp(scheme, "https") == 0;
    *host = name;
  }
  curl_free(scheme);
  curl_free(name);
  curl_url_cleanup(parsed);
  return ok;
}

}  // namespace

struct InternetRequest::State {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  bool attached = false;
  // The response being read: its header lines, its status, whether its
  // head is complete, whether the transfer is over and how it ended.
  std::vector<std::string> headers;
  long code = 0;
  bool headDone = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
  // Body bytes received and not yet read; `taken` of them already read.
  std::string body;
  std::size_t taken = 0;
  bool paused = false;
  // Bytes of heads and bodies that arrived, and the longest wait for more.
  std::uint64_t received = 0;
  std::chrono::milliseconds receiveTimeout{30000};
  // The proxy setting of the last hop as curl was given it, or "".
  std::string proxy;
  // The certificate authorities of OpenSSL's environment, when set.
  std::string caFile;
  std::string caDirectory;
  // Set from another thread: the transfer ends at the next look (a poll
  // waits kPollMs at most).
  const std::atomic<bool>* aborted = nullptr;
  // curl's words for the failure of the last hop.
  char error[CURL_ERROR_SIZE] = {};

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    Detach();
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  void Detach() {
    if (attached) curl_multi_remove_handle(multi, easy);
    attached = false;
  }

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<State*>(user);
    const std::size_t n = size * count;
    self->received += n;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (StartsWithNoCase(line, "HTTP/")) {
      // A new response (after an interim one): its own head.
      self->headers.clear();
      self->headDone = false;
      const std::size_t space = line.find(' ');
      self->code = space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
    } else if (line.empty()) {
      // An interim 1xx head is followed by the real one.
      if (self->code >= 200) self->headDone = true;
    } else {
      self->headers.push_back(std::move(line));
    }
    return n;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<State*>(user);
    if (self->body.size() - self->taken >= kMaxBuffered) {
      self->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    try {
      self->body.append(data, size * count);
    } catch (const std::bad_alloc&) {
      return 0;  // curl ends the transfer with a write error
    }
    self->headDone = true;
    self->received += size * count;
    return size * count;
  }

  // Sets the easy handle up for one hop and starts it.
  HRESULT Start(const std::string& url, const std::string& userAgent, bool head, std::uint32_t receiveTimeoutMs) {
    Detach();
    curl_easy_reset(easy);
    headers.clear();
    code = 0;
    headDone = finished = paused = false;
    result = CURLE_OK;
    body.clear();
    taken = 0;
    error[0] = '\0';

    bool https = false;
    std::string host;
    if (!SchemeAndHost(url, &https, &host)) return StatusFromInternetError(win32_error::kInternetInvalidUrl);
    // The choice is ours: "" turns curl's own reading of the environment off.
    proxy = EnvironmentProxy(https, host);
    // OpenSSL's programs take a private certificate authority from these;
    // libcurl reads only its built-in places.
    const char* file = Environment("SSL_CERT_FILE");
    const char* directory = Environment("SSL_CERT_DIR");
    caFile = file != nullptr ? file : "";
    caDirectory = directory != nullptr ? directory : "";
    receiveTimeout = std::chrono::milliseconds(receiveTimeoutMs);

    const bool ok =
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(easy, head ? CURLOPT_NOBODY : CURLOPT_HTTPGET, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "") == CURLE_OK &&
        (caFile.empty() || (curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str()) == CURLE_OK &&
                            curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, caFile.c_str()) == CURLE_OK)) &&
        (caDirectory.empty() || (curl_easy_setopt(easy, CURLOPT_CAPATH, caDirectory.c_str()) == CURLE_OK &&
                                 curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, caDirectory.c_str()) == CURLE_OK)) &&
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &State::OnHeader) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &State::OnBody) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK;
    if (!ok) return ORB_E_REQUEST_FAILED;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return ORB_E_REQUEST_FAILED;
    attached = true;
    return S_OK;
  }

  // Lets curl work until `enough` holds or the transfer is over. WinINet's
  // receive time-out: a wait in which nothing arrives for that long ends
  // the request. (curl's low-speed limit averages over seconds of history,
  // so a stall after a burst would take longer to notice.)
  // `until`: a deadline for the whole wait, whatever arrives meanwhile.
  template <class Predicate>
  void Pump(Predicate enough,
            std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max()) {
    auto lastArrival = std::chrono::steady_clock::now();
    std::uint64_t seen = received;
    while (!enough() && !finished) {
      if (aborted != nullptr && aborted->load()) {
        finished = true;
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      const auto now = std::chrono::steady_clock::now();
      if (received != seen) {
        seen = received;
        lastArrival = now;
      } else if (now - lastArrival > receiveTimeout) {
        finished = true;
        result = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      if (now >= until) {
        finished = true;
        result = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        finished = true;
        result = CURLE_OUT_OF_MEMORY;
        break;
      }
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
          finished = true;
          result = message->data.result;
        }
      }
      if (enough() || finished) break;
      curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
  }
};

InternetRequest::InternetRequest() = default;

InternetRequest::~InternetRequest() { Close(); }

bool InternetRequest::ProxyFromEnvironment() { return true; }

void InternetRequest::Close() {
  std::unique_ptr<State> closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing.swap(state_);
  }
}

void InternetRequest::Abort() {
  // The transfer's own thread sees the flag within one poll.
  aborted_.store(true);
}

HRESULT InternetRequest::SendRequest(const InternetTarget& target, const wchar_t* userAgent, const wchar_t* verb,
                                     std::uint32_t receiveTimeoutMs) {
  Close();
  GlobalInit();
  std::unique_ptr<State> state(new (std::nothrow) State);
  if (state == nullptr) return E_OUTOFMEMORY;
  state->multi = curl_multi_init();
  state->easy = curl_easy_init();
  if (state->multi == nullptr || state->easy == nullptr) return E_OUTOFMEMORY;
  state->aborted = &aborted_;

  const std::string agent = WideToUtf8(userAgent != nullptr ? userAgent : L"");
  const bool head = verb != nullptr && std::wcscmp(verb, L"HEAD") == 0;
  std::string url = UrlText(target);
  if (platform::InjectedFault(platform::FaultSite::kHttpRequest)) return StatusFromCurl(CURLE_COULDNT_CONNECT);
  if (platform::StartsWithScheme(Utf8ToWide(url), L"https:") && platform::InjectedFault(platform::FaultSite::kTlsHandshake)) return StatusFromCurl(CURLE_SSL_CONNECT_ERROR);
  // The heads of all hops, interim heads included, within twice the receive
  // time-out: a server that trickles its head, or sends interim heads
  // without end, never lets the time-out per wait fire.
  const auto headDeadline =
      std::chrono::steady_clock::now() + kHeadDeadlineFactor * std::chrono::milliseconds(receiveTimeoutMs);
  for (int hop = 0;; ++hop) {
    const HRESULT hr = state->Start(url, agent, head, receiveTimeoutMs);
    if (FAILED(hr)) return hr;
    State* s = state.get();
    s->Pump([s] { return s->headDone; }, headDeadline);
    long connectCode = 0;
    if (!s->headDone && curl_easy_getinfo(s->easy, CURLINFO_HTTP_CONNECTCODE, &connectCode) == CURLE_OK &&
        connectCode >= 300) {
      // The proxy refused the tunnel (407: it wants other credentials).
      // WinINet answers with the proxy's response; so does this layer, and
      // the status check reports the status instead of a failed connect.
      s->code = connectCode;
      s->headers.clear();
      s->headDone = true;
      s->finished = true;
      s->result = CURLE_OK;
    }
    if (!s->headDone) {
      // curl refuses some unusable Content-Length values (a sign, nothing)
      // itself, before the head reaches us: the same failure as the values
      // we refuse, so that both transports answer alike.
      if (s->result == CURLE_WEIRD_SERVER_REPLY && StartsWithNoCase(s->error, "Invalid Content-Length")) {
        return ORB_E_READ_BODY;
      }
      return StatusFromCurl(s->result != CURLE_OK ? s->result : CURLE_GOT_NOTHING);
    }
    char* next = nullptr;
    if (IsRedirect(s->code) && hop < kMaxRedirects &&
        curl_easy_getinfo(s->easy, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next != nullptr) {
      // A redirect must not take the request off TLS: WinINet refuses that
      // unless told otherwise.
      bool fromHttps = false;
      std::string host;
      if (SchemeAndHost(url, &fromHttps, &host) && fromHttps &&
          orb::platform::StartsWithScheme(Utf8ToWide(next), L"http:")) {
        return StatusFromInternetError(win32_error::kInternetHttpsToHttpOnRedir);
      }
      url = next;
      continue;
    }
    break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = std::move(state);
  return S_OK;
}

bool InternetRequest::QueryHeader(Header header, std::size_t capacityBytes, std::wstring* value) const {
  if (state_ == nullptr || value == nullptr) return false;
  std::string text;
  if (header == Header::kStatusCode) {
    if (state_->code <= 0) return false;
    text = std::to_string(state_->code);
  } else {
    const char* name = header == Header::kContentLength ? "Content-Length:" : "Content-Type:";
    bool found = false;
    for (const std::string& line : state_->headers) {
      if (StartsWithNoCase(line, name)) {
        text = line.substr(std::strlen(name));
        found = true;
        break;
      }
    }
    if (!found) return false;
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  }
  std::wstring wide;
  if (FAILED(Utf8ToWide(text, &wide))) return false;
  if ((wide.size() + 1) * sizeof(wchar_t) > capacityBytes) return false;
  *value = std::move(wide);
  return true;
}

HRESULT InternetRequest::ReadSome(void* buffer, std::uint32_t wanted, std::uint32_t* got) {
  *got = 0;
  if (state_ == nullptr) return E_INVALIDARG;
  if (platform::InjectedFault(platform::FaultSite::kSocketReceive)) return StatusFromCurl(CURLE_RECV_ERROR);
  State* s = state_.get();
  for (;;) {
    if (s->taken < s->body.size()) {
      const std::size_t n = std::min<std::size_t>(wanted, s->body.size() - s->taken);
      std::memcpy(buffer, s->body.data() + s->taken, n);
      s->taken += n;
      if (s->taken == s->body.size()) {
        s->body.clear();
        s->taken = 0;
      }
      *got = static_cast<std::uint32_t>(n);
      return S_OK;
    }
    if (wanted == 0) return S_OK;
    if (s->paused) {
      // Everything held was read: curl may deliver again (at once, here).
      s->paused = false;
      curl_easy_pause(s->easy, CURLPAUSE_CONT);
      continue;
    }
    if (s->finished) return s->result == CURLE_OK ? S_OK : ORB_E_READ_BODY;
    s->Pump([s] { return s->taken < s->body.size() || s->paused; });
  }
}

HRESULT InternetRequest::QueryUrl(std::wstring* url) const {
  if (state_ == nullptr) return E_INVALIDARG;
  char* text = nullptr;
  if (curl_easy_getinfo(state_->easy, CURLINFO_EFFECTIVE_URL, &text) != CURLE_OK || text == nullptr) {
    return ORB_E_INTERNET;
  }
  return Utf8ToWide(text, url);
}

bool InternetRequest::QueryViaProxy() const { return state_ != nullptr && !state_->proxy.empty(); }

HRESULT InternetRequest::QueryProxyList(std::wstring* list, bool* present) const {
  list->clear();
  *present = false;
  if (state_ == nullptr) return E_INVALIDARG;
  if (FAILED(Utf8ToWide(state_->proxy, list))) return ORB_E_UNEXPECTED;
  *present = !list->empty();
  return S_OK;
}

}  // namespace orb::net
