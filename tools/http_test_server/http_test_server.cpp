// http_test_server.cpp - scriptable loopback HTTP servers for tests and
// benchmarks.
#include "http_test_server.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace orb::test {

namespace {

using platform::kInvalidSocket;
using platform::SocketHandle;
using platform::SocketWait;
using platform::SocketWaitResult;
using Clock = std::chrono::steady_clock;

// Every wait in the server is cut into slices of this length, so the stop flag, the listening flag
// and the deadlines are checked again at least that often.
constexpr auto kSlice = std::chrono::milliseconds(20);

SocketWait WaitOf(std::chrono::milliseconds ms) {
  // The milliseconds are split into seconds and microseconds: 20 ms gives {0, 20000}, and 1500 ms
  // gives {1, 500000}.
  return SocketWait{static_cast<long>(ms.count() / 1000), static_cast<long>((ms.count() % 1000) * 1000)};
}

platform::Ipv4SocketAddress LoopbackAddress(std::uint16_t port) {
  platform::Ipv4SocketAddress a;
  a.family = platform::kAddressFamilyIpv4;
  // The port bytes are stored high byte first, in network order. Port 8080 (0x1F90) is stored as
  // {0x1F, 0x90}.
  const unsigned char portBytes[2] = {static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port)};
  std::memcpy(&a.port, portBytes, sizeof a.port);
  const unsigned char host[4] = {127, 0, 0, 1};
  std::memcpy(&a.address, host, sizeof a.address);
  return a;
}

bool SendAll(SocketHandle socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const long sent = platform::SendSome(socket, bytes.data(), bytes.size());
    // A send that reports 0 or less counts as a failure. Partial sends are continued from where
    // they stopped.
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// "host:port" of a proxy request's target; only the loopback host.
bool LoopbackTarget(std::string_view hostPort, std::uint16_t* port) {
  // rfind takes the last colon. A missing colon is rejected in the next test even though substr
  // would then return the whole text.
  const std::size_t colon = hostPort.rfind(':');
  const std::string_view host = hostPort.substr(0, colon);
  if (colon == std::string_view::npos || (host != "127.0.0.1" && host != "localhost")) return false;
  unsigned value = 0;
  for (char c : hostPort.substr(colon + 1)) {
    // Parsing stops at the first character that is not a digit, so "localhost:8080/x" gives 8080.
    // A value above 65535 is rejected at once, and no digits or a zero port give false.
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return false;
  }
  *port = static_cast<std::uint16_t>(value);
  return value != 0;
}

// Copies one direction until it ends, then passes the end on.
void Pump(SocketHandle from, SocketHandle to) {
  char buffer[16384];
  for (;;) {
    const long got = platform::Receive(from, buffer, sizeof buffer);
    if (got <= 0 || !SendAll(to, std::string_view(buffer, static_cast<std::size_t>(got)))) break;
  }
  // Shutting down only the sending side passes the end of stream on, while the copy in the other
  // direction can still run.
  platform::ShutdownSend(to);
}

void Relay(ServerConnection& client, SocketHandle upstream, const std::string& first) {
  // early holds bytes the client sent after the head that ReadHead already buffered. They are sent
  // upstream after first, so the upstream side sees the bytes in their order.
  const std::string early = client.TakePending();
  if (SendAll(upstream, first) && SendAll(upstream, early)) {
    std::thread back(Pump, upstream, client.handle());
    Pump(client.handle(), upstream);
    // One thread copies each direction. The join waits until both directions have ended, and then
    // the upstream socket is closed through the server so it leaves the tracked set.
    back.join();
  }
  client.server().CloseTracked(upstream);
}

}  // namespace

// --- ServerConnection

ServerConnection::ServerConnection(HttpTestServer* server, SocketHandle socket) : server_(server), socket_(socket) {}

ServerConnection::~ServerConnection() { Close(); }

// The returned head includes its blank line. Bytes after it stay in pending_ for ReadBytes or
// TakePending. An empty string means the deadline passed, the server is stopping, the socket is
// closed or the peer closed.
std::string ServerConnection::ReadHead(std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  for (;;) {
    const std::size_t end = pending_.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::string head = pending_.substr(0, end + 4);
      pending_.erase(0, end + 4);
      server_->RecordRequest(head);
      return head;
    }
    if (socket_ == kInvalidSocket || server_->stopping() || Clock::now() >= until) return "";
    // A slice with nothing to read goes back to the top, where the deadline and the stop flag are
    // checked again.
    if (platform::WaitReadable(socket_, WaitOf(kSlice)) != SocketWaitResult::kReady) continue;
    char buffer[4096];
    const long got = platform::Receive(socket_, buffer, sizeof buffer);
    if (got <= 0) return "";
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string ServerConnection::ReadBytes(std::size_t n, std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  while (pending_.size() < n && socket_ != kInvalidSocket && !server_->stopping() && Clock::now() < until) {
    if (platform::WaitReadable(socket_, WaitOf(kSlice)) != SocketWaitResult::kReady) continue;
    char buffer[4096];
    // The receive asks for at most the bytes still missing. The result can still be shorter than n
    // after a time-out or a close, and callers check its size.
    const long got = platform::Receive(socket_, buffer, std::min(sizeof buffer, n - pending_.size()));
    if (got <= 0) break;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
  // Only the first n bytes are taken. Anything beyond them stays buffered for the next read.
  std::string bytes = pending_.substr(0, std::min(n, pending_.size()));
  pending_.erase(0, bytes.size());
  return bytes;
}

std::string ServerConnection::TakePending() {
  std::string bytes;
  bytes.swap(pending_);
  return bytes;
}

bool ServerConnection::Send(std::string_view bytes) {
  return socket_ != kInvalidSocket && SendAll(socket_, bytes);
}

bool ServerConnection::SendSlowly(std::string_view bytes, std::size_t piece, std::chrono::milliseconds pause) {
  // A piece of 0 is raised to 1, since a step of 0 would never move past the first offset.
  piece = std::max<std::size_t>(piece, 1);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    // Every piece but the first waits first. Sending stops with false if the server begins
    // stopping during the pause.
    if (at != 0 && !Pause(pause)) return false;
    if (!Send(bytes.substr(at, piece))) return false;
  }
  return true;
}

bool ServerConnection::Pause(std::chrono::milliseconds how_long) { return server_->SleepFor(how_long); }

// Returns true only when a receive reports end or error. Any data the client still sends is read
// and thrown away.
bool ServerConnection::WaitClientClose(std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  while (socket_ != kInvalidSocket && !server_->stopping() && Clock::now() < until) {
    if (platform::WaitReadable(socket_, WaitOf(kSlice)) != SocketWaitResult::kReady) continue;
    char buffer[4096];
    if (platform::Receive(socket_, buffer, sizeof buffer) <= 0) return true;
  }
  return false;
}

void ServerConnection::Close() {
  if (socket_ == kInvalidSocket) return;
  platform::ShutdownSend(socket_);
  // Unread request bytes would turn the close into a reset, and a reset can
  // destroy response bytes that the client has not read yet.
  char buffer[4096];
  // A zero wait drains only bytes that have already arrived and never blocks.
  while (platform::WaitReadable(socket_, SocketWait{}) == SocketWaitResult::kReady &&
         platform::Receive(socket_, buffer, sizeof buffer) > 0) {
  }
  server_->CloseTracked(socket_);
  socket_ = kInvalidSocket;
}

void ServerConnection::Reset() {
  if (socket_ == kInvalidSocket) return;
  // Reset-on-close makes the close abortive, so the client sees a reset instead of an orderly end.
  platform::SetResetOnClose(socket_);
  server_->CloseTracked(socket_);
  socket_ = kInvalidSocket;
}

// --- HttpTestServer

HttpTestServer::HttpTestServer(Script script) : script_(std::move(script)), started_(platform::SocketStartup()) {
  // The listener gets a backlog of 64 and writes the chosen port to port_. The accept thread
  // starts only if listening worked.
  listener_ = platform::ListenLoopback(64, &port_);
  if (listener_ != kInvalidSocket) acceptor_ = std::thread(&HttpTestServer::AcceptLoop, this);
}

HttpTestServer::~HttpTestServer() {
  // The teardown order matters. The flag is set and sleepers are woken, then the acceptor is
  // joined so no worker is added during the later join. Open sockets are shut down so scripts
  // blocked in a receive return, and only then are the workers joined.
  stop_ = true;
  changed_.notify_all();
  if (acceptor_.joinable()) acceptor_.join();
  if (listener_ != kInvalidSocket) platform::CloseSocket(listener_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The sockets are shut down, not closed: workers still own them and close them through
    // CloseTracked.
    for (SocketHandle s : open_) platform::ShutdownBoth(s);
  }
  for (std::thread& t : workers_) t.join();
  if (started_) platform::SocketCleanup();
}

std::wstring HttpTestServer::HostPort() const { return L"127.0.0.1:" + std::to_wstring(port_); }

std::wstring HttpTestServer::Url(const std::wstring& path) const { return L"http://" + HostPort() + path; }

std::vector<std::string> HttpTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool HttpTestServer::WaitScriptsDone(int count, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  // finished_ counts scripts that have returned, including runs with no script, so count is the
  // number of connections awaited.
  return changed_.wait_for(lock, wait, [&] { return finished_ >= count; });
}

void HttpTestServer::RecordRequest(const std::string& head) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(head);
}

void HttpTestServer::TrackSocket(SocketHandle socket) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_.insert(socket);
  // Stopping may have begun before this socket was known.
  if (stop_) platform::ShutdownBoth(socket);
}

void HttpTestServer::CloseTracked(SocketHandle socket) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_.erase(socket);
  platform::CloseSocket(socket);
}

bool HttpTestServer::SleepFor(std::chrono::milliseconds how_long) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns true when the whole time passed, and false when the server began stopping during the
  // wait.
  return !changed_.wait_for(lock, how_long, [&] { return stop_.load(); });
}

void HttpTestServer::StopListening() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopListening_ = true;
  // Blocks until the accept thread has closed the listener, which happens within about one slice,
  // or until the server stops.
  changed_.wait(lock, [&] { return listenerClosed_ || stop_.load(); });
}

void HttpTestServer::AcceptLoop() {
  while (!stop_) {
    {
      // Only this thread uses the listener, so only it may close it.
      std::unique_lock<std::mutex> lock(mutex_);
      if (stopListening_ && !listenerClosed_) {
        platform::CloseSocket(listener_);
        listener_ = kInvalidSocket;
        listenerClosed_ = true;
        changed_.notify_all();
      }
      if (listenerClosed_) {
        changed_.wait_for(lock, kSlice, [&] { return stop_.load(); });
        continue;
      }
    }
    // Accept waits for at most one slice, so the flags above are checked again even when no client
    // connects.
    const SocketHandle socket = platform::Accept(listener_, WaitOf(kSlice));
    if (socket == kInvalidSocket) continue;
    TrackSocket(socket);
    ++connections_;
    // workers_ is changed only on this thread, and the destructor reads it only after joining this
    // thread.
    workers_.emplace_back([this, socket] {
      {
        // The inner scope destroys the connection, closing its socket, before finished_ is
        // counted, so WaitScriptsDone sees closed connections.
        ServerConnection connection(this, socket);
        if (script_) script_(connection);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      ++finished_;
      changed_.notify_all();
    });
  }
}

Script HttpTestServer::Respond(std::string response) {
  return [response](ServerConnection& c) {
    // No complete head means nothing is sent. The connection closes when the script returns.
    if (c.ReadHead().empty()) return;
    c.Send(response);
  };
}

Script HttpTestServer::Serve(Handler handler) {
  return [handler](ServerConnection& c) {
    for (;;) {
      const std::string head = c.ReadHead();
      if (head.empty()) return;
      Request request;
      const std::size_t methodEnd = head.find(' ');
      const std::size_t targetEnd = head.find(' ', methodEnd + 1);
      // A request line without two spaces ends the connection without an answer.
      if (methodEnd == std::string::npos || targetEnd == std::string::npos) return;
      request.method = head.substr(0, methodEnd);
      request.target = head.substr(methodEnd + 1, targetEnd - methodEnd - 1);
      request.head = head;
      std::string answer = handler(request);
      // An empty answer from the handler closes the connection without sending anything.
      if (answer.empty()) return;
      const std::size_t headEnd = answer.find("\r\n\r\n");
      std::string answerHead = answer.substr(0, headEnd == std::string::npos ? answer.size() : headEnd + 4);
      // For HEAD, only the head part of the answer is sent; an answer without a blank line is sent
      // whole.
      if (request.method == "HEAD") answer = answerHead;
      if (!c.Send(answer)) return;
      // A lower-case copy lets the header names below match whatever case the handler wrote.
      std::transform(answerHead.begin(), answerHead.end(), answerHead.begin(),
                     [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); });
      const bool framed = answerHead.find("\r\ncontent-length:") != std::string::npos ||
                          answerHead.find("\r\ntransfer-encoding: chunked") != std::string::npos;
      // Without a length or chunked framing, the body ends only when the connection closes, so the
      // loop ends. HEAD answers carry no body and may keep the connection.
      if ((!framed && request.method != "HEAD") || answerHead.find("\r\nconnection: close") != std::string::npos) {
        return;
      }
    }
  };
}

Script HttpTestServer::ServeBytes(std::uint64_t size) {
  return [size](ServerConnection& c) {
    // Larger socket buffers let big bodies go out in fewer, larger sends.
    platform::SetSocketBufferSizes(c.handle(), 1 << 20);
    std::string block(256 * 1024, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = PatternByte(i);
    for (std::string head = c.ReadHead(); !head.empty(); head = c.ReadHead()) {
      if (!c.Send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  std::to_string(size) + "\r\n\r\n")) {
        return;
      }
      // A HEAD request gets the same head with Content-Length but no body.
      if (head.compare(0, 5, "HEAD ") == 0) continue;  // the head alone
      // The block is a whole number of pattern periods, so every block
      // continues the pattern where the last one ended.
      const std::size_t period = block.size() - block.size() % 26;
      for (std::uint64_t left = size; left > 0;) {
        // The 256 KiB block (262144 bytes) minus 262144 % 26 = 12 gives a period of 262132. Each
        // send is that long or shorter, so a body of 600000 bytes goes out as 262132, 262132 and
        // 75736.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, period));
        if (!c.Send(std::string_view(block.data(), n))) return;
        left -= n;
      }
    }
  };
}

// --- TunnelProxy

TunnelProxy::TunnelProxy(std::string connectAnswer)
    : server_([answer = std::move(connectAnswer)](ServerConnection& c) {
        const std::string head = c.ReadHead();
        const std::size_t methodEnd = head.find(' ');
        const std::size_t targetEnd = head.find(' ', methodEnd + 1);
        if (head.empty() || methodEnd == std::string::npos || targetEnd == std::string::npos) return;
        const std::string method = head.substr(0, methodEnd);
        std::string target = head.substr(methodEnd + 1, targetEnd - methodEnd - 1);
        if (method == "CONNECT") {
          c.Send(answer);
          // The configured answer is always sent, but only a 200 status goes on to open a tunnel.
          if (answer.compare(0, 12, "HTTP/1.0 200") != 0 && answer.compare(0, 12, "HTTP/1.1 200") != 0) return;
        } else {
          if (target.compare(0, 7, "http://") != 0) {
            c.Send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            return;
          }
          target = target.substr(7, target.find('/', 7) - 7);
        }
        std::uint16_t port = 0;
        SocketHandle upstream = LoopbackTarget(target, &port) ? ConnectLoopback(port) : kInvalidSocket;
        if (upstream == kInvalidSocket) {
          // A CONNECT request already got its answer, so only plain requests get a 502.
          if (method != "CONNECT") c.Send("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
          return;
        }
        c.server().TrackSocket(upstream);
        // For a plain request, the head is forwarded unchanged, with its absolute target. For
        // CONNECT, only the client's later bytes go upstream.
        Relay(c, upstream, method == "CONNECT" ? std::string() : head);
      }) {}

// --- Socks5Proxy

Socks5Proxy::Socks5Proxy()
    : tunnels_(std::make_shared<std::atomic<int>>(0)),
      server_([tunnels = tunnels_](ServerConnection& c) {
        const std::string greeting = c.ReadBytes(2);
        // The greeting is version 5 and the number of methods that follow.
        if (greeting.size() != 2 || greeting[0] != '\x05') return;
        // The offered methods are read and ignored, and the reply always picks method 0.
        c.ReadBytes(static_cast<unsigned char>(greeting[1]));  // the methods: "no authentication" is chosen
        c.Send(std::string("\x05\x00", 2));
        const std::string request = c.ReadBytes(4);
        // Only version 5 with command 1 (connect) is accepted.
        if (request.size() != 4 || request[0] != '\x05' || request[1] != '\x01') return;
        std::string host;
        // Type 1 is a four-byte IPv4 address and type 3 is a name with a length byte. Other types
        // leave host empty, so LoopbackTarget fails and the client gets the refused reply.
        if (request[3] == '\x01') {
          const std::string a = c.ReadBytes(4);
          if (a.size() != 4) return;
          for (std::size_t i = 0; i < 4; ++i) {
            host += (i ? "." : "") + std::to_string(static_cast<unsigned char>(a[i]));
          }
        } else if (request[3] == '\x03') {
          const std::string length = c.ReadBytes(1);
          if (length.size() != 1) return;
          host = c.ReadBytes(static_cast<unsigned char>(length[0]));
        }
        const std::string portBytes = c.ReadBytes(2);
        if (portBytes.size() != 2) return;
        // The port comes high byte first: bytes 0x1F and 0x90 give 8080.
        const unsigned port = static_cast<unsigned char>(portBytes[0]) * 256u + static_cast<unsigned char>(portBytes[1]);
        std::uint16_t loopbackPort = 0;
        SocketHandle upstream = LoopbackTarget(host + ":" + std::to_string(port), &loopbackPort)
                                    ? ConnectLoopback(loopbackPort)
                                    : kInvalidSocket;
        if (upstream == kInvalidSocket) {
          // Reply code 5 (connection refused), with a zero IPv4 address and port.
          c.Send(std::string("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));  // refused
          return;
        }
        c.server().TrackSocket(upstream);
        // Only tunnels that reached their target are counted.
        ++*tunnels;
        c.Send(std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10));
        Relay(c, upstream, std::string());
      }) {}

// --- SilentListener

SilentListener::SilentListener() {
  platform::SocketStartup();
  // The listener gets a backlog of 0 and is never accepted on, so only the fillers below can
  // occupy its queue.
  listener_ = platform::ListenLoopback(0, &port_);
  if (listener_ == kInvalidSocket) return;
  // Connect until one does not complete: from then on the backlog is full
  // and further connects hang until their time-out.
  for (int i = 0; i < 64; ++i) {
    const SocketHandle s = platform::CreateTcpSocket();
    if (s == kInvalidSocket) break;
    fillers_.push_back(s);
    platform::SetSocketBlocking(s, false);
    const auto started = platform::StartConnect(s, LoopbackAddress(port_));
    // A connect that completed at once is accepted into the backlog, so another filler is tried.
    if (started == platform::ConnectStartResult::kConnected) continue;
    if (started == platform::ConnectStartResult::kFailed) break;
    bool connected = false;
    // A connect still pending after 200 ms shows the backlog is full. Every filler socket is kept
    // open so the queue stays full until the destructor.
    if (platform::WaitConnected(s, SocketWait{0, 200000}, &connected) != SocketWaitResult::kReady) break;
  }
}

SilentListener::~SilentListener() {
  for (SocketHandle s : fillers_) platform::CloseSocket(s);
  if (listener_ != kInvalidSocket) platform::CloseSocket(listener_);
  platform::SocketCleanup();
}

std::wstring SilentListener::HostPort() const { return L"127.0.0.1:" + std::to_wstring(port_); }

// --- Helpers

std::uint16_t UnusedPort() {
  platform::SocketStartup();
  std::uint16_t port = 0;
  // The port that listening chose is returned after the socket is closed.
  const SocketHandle s = platform::ListenLoopback(1, &port);
  if (s != kInvalidSocket) platform::CloseSocket(s);
  platform::SocketCleanup();
  return port;
}

SocketHandle ConnectLoopback(std::uint16_t port) {
  const SocketHandle s = platform::CreateTcpSocket();
  if (s == kInvalidSocket) return kInvalidSocket;
  // Any start other than an immediate kConnected closes the socket and returns kInvalidSocket. The
  // caller owns a socket that is returned.
  if (platform::StartConnect(s, LoopbackAddress(port)) != platform::ConnectStartResult::kConnected) {
    platform::CloseSocket(s);
    return kInvalidSocket;
  }
  return s;
}

}  // namespace orb::test
