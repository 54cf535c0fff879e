// lmq_tcp_connection.cpp - connect with a time-out, proxy tunnel, buffered
// receive.
#include "lmq/lmq_tcp_connection.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "lmq/lmq_http_download.h"

namespace socket_api = orb::platform;

namespace {

// The longest single wait on a socket: how soon an abort is noticed where
// shutting the socket down does not wake the waiting thread.
constexpr std::chrono::microseconds kWaitSlice{200000};
// Longer waits are cut to this (about 30 years).
constexpr long kLongestWaitSeconds = 1000000000L;

}  // namespace

LmqTCPConnection::LmqTCPConnection() { SetReceiveBufferSize(kDefaultReceiveBufferSize); }

LmqTCPConnection::~LmqTCPConnection() { Disconnect(); }

void LmqTCPConnection::Lock() { LmqSync::Lock(); }
void LmqTCPConnection::Unlock() { LmqSync::Unlock(); }

LmqResult LmqTCPConnection::Connect(const wchar_t* target, const LmqTimeout* timeout) {
  if (target == nullptr) return LMQ_E_INVALID_ARG;
  // A new connection never inherits the old one's socket or unread bytes.
  Disconnect();

  LmqURL address;
  const std::wstring url = std::wstring(L"http://") + (proxy_ ? proxyText_.c_str() : target) + L"/";
  if (!address.Parse(url.c_str(), true)) return LMQ_E_ADDRESS;

  socket_api::SocketHandle created = socket_api::CreateTcpSocket();
  if (created == socket_api::kInvalidSocket) return LMQ_E_SOCKET_CREATE;
  {
    // socketMutex_ is the lock Abort takes, so either Abort sees this socket and shuts it down, or
    // the abort is seen here. A socket is never published after an abort.
    std::lock_guard<std::mutex> lock(socketMutex_);
    if (aborted_.load()) {
      winsock_.CloseSocket(&created);
      return LMQ_E_ABORTED;
    }
    socket_ = created;
  }

  LmqResult result = LMQ_OK;
  if (!socket_api::BindAnyLocal(socket_)) {
    result = LMQ_E_BIND;
  } else if (!winsock_.SetBlocking(socket_, false)) {
    result = LMQ_E_CONNECT;
  } else {
    const socket_api::ConnectStartResult started = socket_api::StartConnect(socket_, address.GetSocketAddress());
    if (started == socket_api::ConnectStartResult::kFailed) {
      result = LMQ_E_CONNECT;
    } else if (started == socket_api::ConnectStartResult::kPending) {
      // A null time-out falls back to defaultTimeout_; this is the case ConnectAndSend chooses
      // when no connect time-out is set.
      const LmqTimeout wait = timeout != nullptr ? *timeout : defaultTimeout_;
      bool connected = false;
      const socket_api::SocketWaitResult waited = WaitInSlices(wait, [&](socket_api::SocketWait slice) {
        return socket_api::WaitConnected(socket_, slice, &connected);
      });
      // An abort during the wait counts as a failed wait. The check below then reports it as
      // LMQ_E_ABORTED.
      switch (aborted_.load() ? socket_api::SocketWaitResult::kFailed : waited) {
        case socket_api::SocketWaitResult::kFailed:
          result = LMQ_E_CONNECT_WAIT;
          break;
        case socket_api::SocketWaitResult::kTimedOut:
          result = LMQ_E_CONNECT_TIMEOUT;
          break;
        case socket_api::SocketWaitResult::kReady:
          if (!connected) result = LMQ_E_CONNECT;
          break;
      }
    }
    winsock_.SetBlocking(socket_, true);
  }
  if (result == LMQ_OK && !socket_api::GetLocalAddress(socket_, &localAddress_)) result = LMQ_E_LOCAL_ADDRESS;
  // The tunnel is opened only when both tunnel and proxy are set, and the handshake runs on this
  // connection before Connect returns.
  if (result == LMQ_OK && tunnel_ && proxy_) result = OpenTunnel(target);
  if (result != LMQ_OK && aborted_.load()) result = LMQ_E_ABORTED;
  // On any failure the socket is closed, so a failed Connect leaves the connection not connected.
  if (result != LMQ_OK) Disconnect();
  return result;
}

LmqResult LmqTCPConnection::OpenTunnel(const wchar_t* target) {
  LmqURL url;
  const std::wstring text = std::wstring(L"http://") + target + L"/";
  // The CONNECT is sent through an LmqHTTPDownload on this connection. Because a CONNECT without
  // Content-Length takes no body, bytes after the proxy's head stay buffered for the tunnelled
  // stream. Only 200 succeeds. A failed exchange, or a status other than 403, 405 or 407, gives
  // LMQ_E_TUNNEL_REFUSED.
  url.Parse(text.c_str(), false);
  // The request line names the target itself: "CONNECT host:port HTTP/1.0".
  url.SetPath(target);
  LmqHTTPDownload handshake;
  if (!handshake.SetRequest("CONNECT", "HTTP/1.0", &url, tunnelHeaders_.empty() ? nullptr : tunnelHeaders_.c_str(),
                            nullptr, 0)) {
    return LMQ_E_TUNNEL_REFUSED;
  }
  int status = 0;
  if (handshake.Execute(&status, this) != LMQ_OK) return LMQ_E_TUNNEL_REFUSED;
  const std::string statusText = handshake.GetStatusText();
  if (statusText == "200") return LMQ_OK;
  if (statusText == "403") return LMQ_E_PROXY_403;
  if (statusText == "405") return LMQ_E_PROXY_405;
  if (statusText == "407") return LMQ_E_PROXY_407;
  return LMQ_E_TUNNEL_REFUSED;
}

LmqResult LmqTCPConnection::CheckConnection() {
  if (socket_ == socket_api::kInvalidSocket) return LMQ_E_NOT_CONNECTED;
  // A zero-time look at the socket. Nothing readable means an idle, live connection, and buffered
  // bytes also mean alive. Readable with a peek that does not get one byte means closed or failed,
  // and the socket is dropped.
  switch (WaitReadable({0, 0})) {
    case LMQ_E_TIMEOUT:
      return LMQ_OK;
    case LMQ_OK:
      if (position_ < held_ || socket_api::PeekOneByte(socket_) == 1) return LMQ_OK;
      break;
    default:
      break;
  }
  Disconnect();
  return LMQ_E_NOT_CONNECTED;
}

void LmqTCPConnection::Disconnect() {
  socket_api::SocketHandle closing = socket_api::kInvalidSocket;
  {
    std::lock_guard<std::mutex> lock(socketMutex_);
    // The handle is taken under the lock that Abort uses, so Abort never shuts down a handle that
    // is being closed here. Emptying the buffer below keeps stale bytes out of the next
    // connection.
    std::swap(closing, socket_);
  }
  if (closing != socket_api::kInvalidSocket) {
    // Wakes a thread that is blocked on this socket; closing alone does not
    // on every system.
    socket_api::ShutdownBoth(closing);
    winsock_.CloseSocket(&closing);
  }
  EmptyBuffer();
}

void LmqTCPConnection::Abort() {
  std::lock_guard<std::mutex> lock(socketMutex_);
  // Abort shuts the socket down but does not close it, and nothing here clears aborted_. Every
  // later Connect and wait therefore fails with LMQ_E_ABORTED.
  aborted_.store(true);
  if (socket_ != socket_api::kInvalidSocket) socket_api::ShutdownBoth(socket_);
}

template <class WaitOnce>
socket_api::SocketWaitResult LmqTCPConnection::WaitInSlices(LmqTimeout timeout, WaitOnce wait) {
  using Clock = std::chrono::steady_clock;
  // Seconds are clamped to the range 0 through kLongestWaitSeconds, and negative microseconds
  // count as 0. For example, 1 s 50 000 µs waits about five slices of 200 ms and then one of 50
  // ms.
  const long seconds = std::min(std::max(timeout.seconds, 0L), kLongestWaitSeconds);
  const auto end = Clock::now() + std::chrono::seconds(seconds) +
                   std::chrono::microseconds(std::max(timeout.microseconds, 0L));
  for (;;) {
    if (aborted_.load()) return socket_api::SocketWaitResult::kFailed;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now());
    const auto slice = std::max(std::min(left, kWaitSlice), std::chrono::microseconds(0));
    const socket_api::SocketWaitResult result = wait(
        socket_api::SocketWait{static_cast<long>(slice.count() / 1000000), static_cast<long>(slice.count() % 1000000)});
    if (result != socket_api::SocketWaitResult::kTimedOut) return result;
    // A wait of no time still looks once.
    if (Clock::now() >= end) return aborted_.load() ? socket_api::SocketWaitResult::kFailed : result;
  }
}

LmqResult LmqTCPConnection::Send(const void* data, std::size_t length) {
  // A zero length sends nothing and succeeds. A send that reports 0 or fewer bytes fails, and
  // bytes already sent are not taken back.
  if (data == nullptr && length != 0) return LMQ_E_INVALID_ARG;
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    if (socket_ == socket_api::kInvalidSocket) return LMQ_E_SEND;
    const long sent = socket_api::SendSome(socket_, p, length);
    if (sent <= 0) return LMQ_E_SEND;
    p += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return LMQ_OK;
}

LmqResult LmqTCPConnection::NextBytes(const char** pointer, std::uint32_t wanted, std::uint32_t* count) {
  if (pointer == nullptr || count == nullptr) return LMQ_E_INVALID_ARG;
  *count = 0;
  // The buffer is refilled only once drained. A receive of 0 bytes, the peer's close, gives count
  // 0 with LMQ_OK, which SingleRead turns into LMQ_E_NOT_CONNECTED. The returned pointer points
  // into buffer_.
  if (position_ >= held_) {
    EmptyBuffer();
    if (socket_ == socket_api::kInvalidSocket) return LMQ_E_RECEIVE;
    const long got = socket_api::Receive(socket_, buffer_.data(), buffer_.size());
    if (got < 0) return LMQ_E_RECEIVE;
    held_ = static_cast<std::uint32_t>(got);
  }
  *count = std::min(held_ - position_, wanted);
  *pointer = buffer_.data() + position_;
  position_ += *count;
  // The buffer is emptied as soon as it is drained, so position_ < held_ means unread bytes
  // remain.
  if (position_ >= held_) EmptyBuffer();
  return LMQ_OK;
}

LmqResult LmqTCPConnection::ReceiveInto(char* destination, std::uint32_t wanted, std::uint32_t* count) {
  if (destination == nullptr || count == nullptr) return LMQ_E_INVALID_ARG;
  *count = 0;
  // Buffered bytes are served first, possibly fewer than wanted. One call never mixes buffered
  // bytes with a fresh receive.
  if (position_ < held_) {
    const char* buffered = nullptr;
    const LmqResult result = NextBytes(&buffered, wanted, count);
    if (result == LMQ_OK) std::memcpy(destination, buffered, *count);
    return result;
  }
  if (socket_ == socket_api::kInvalidSocket) return LMQ_E_RECEIVE;
  const long got = socket_api::Receive(socket_, destination, wanted);
  if (got < 0) return LMQ_E_RECEIVE;
  *count = static_cast<std::uint32_t>(got);
  return LMQ_OK;
}

LmqResult LmqTCPConnection::WaitReadable(LmqTimeout timeout) {
  if (aborted_.load()) return LMQ_E_ABORTED;
  // Buffered bytes count as readable without touching the socket. An abort is checked both before
  // and after the wait.
  if (position_ < held_) return LMQ_OK;
  if (socket_ == socket_api::kInvalidSocket) return LMQ_E_WAIT;
  const socket_api::SocketWaitResult waited =
      WaitInSlices(timeout, [this](socket_api::SocketWait slice) { return socket_api::WaitReadable(socket_, slice); });
  if (aborted_.load()) return LMQ_E_ABORTED;
  switch (waited) {
    case socket_api::SocketWaitResult::kReady:
      return LMQ_OK;
    case socket_api::SocketWaitResult::kTimedOut:
      return LMQ_E_TIMEOUT;
    case socket_api::SocketWaitResult::kFailed:
      break;
  }
  return LMQ_E_WAIT;
}

void LmqTCPConnection::SetReceiveBufferSize(std::uint32_t size) {
  // The size is taken modulo 65536. For example, 70000 gives 4464, and 65536 gives 0, which
  // becomes the default size.
  std::uint32_t capacity = size % 65536u;
  // A buffer of no bytes would read as "the peer closed" on every receive.
  if (capacity == 0) capacity = kDefaultReceiveBufferSize;
  try {
    std::vector<char>(capacity).swap(buffer_);
  } catch (const std::bad_alloc&) {
    // The old buffer stays; it is emptied all the same.
  }
  EmptyBuffer();
}

void LmqTCPConnection::SetProxy(const wchar_t* proxy) {
  // A null proxy turns proxying off and clears both the text and the parsed URL. Otherwise Connect
  // parses proxyText_ again on each connect.
  if (proxy == nullptr) {
    proxy_ = false;
    proxyText_.clear();
    proxyUrl_.Reset();
    return;
  }
  proxy_ = true;
  proxyText_ = proxy;
  const std::wstring url = std::wstring(L"http://") + proxy + L"/";
  proxyUrl_.Parse(url.c_str(), false);
}

void LmqTCPConnection::GetLocalAddress(orb::platform::Ipv4SocketAddress* out) const {
  if (out != nullptr) *out = localAddress_;
}
