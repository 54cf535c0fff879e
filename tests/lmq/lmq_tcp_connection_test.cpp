/*
 * Exercises LmqTCPConnection against loopback helpers: failed, timed-out and aborted connects, the
 * local address, connection checks, buffered reads, reconnects, sends to a reset peer, and
 * connects through a proxy with and without a CONNECT tunnel. Each test connects, waits with
 * WaitReadable, then reads with NextBytes through Take, because NextBytes hands out only bytes
 * already received. Server scripts run per accepted connection. Promises hold a script back until
 * the test has checked the state it wants.
 */
#include "lmq/lmq_tcp_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "base/wide_text.h"
#include "http_test_server.h"

namespace {

using orb::test::HttpTestServer;
using orb::test::ServerConnection;
using namespace std::chrono_literals;

// The connect test below expects at least 250 ms before the time-out, so the second field is finer
// than seconds: this reads as 300 ms, and kWaitLong as 5 s.
const LmqTimeout kShort{0, 300000};
const LmqTimeout kWaitLong{5, 0};

// Returns the count NextBytes actually handed out, which can be less than wanted, and empty once
// the peer has closed.
std::string Take(LmqTCPConnection& c, std::uint32_t wanted) {
  const char* p = nullptr;
  std::uint32_t n = 0;
  EXPECT_EQ(c.NextBytes(&p, wanted, &n), LMQ_OK);
  return std::string(p, n);
}

TEST(LmqTCPConnection, ConnectFailures) {
  LmqTCPConnection c;
  // Nobody listens on this port, so the connect is refused at once instead of running into the
  // time-out.
  const std::wstring refused = L"127.0.0.1:" + std::to_wstring(orb::test::UnusedPort());
  EXPECT_EQ(c.Connect(refused.c_str(), &kShort), LMQ_E_CONNECT);
  EXPECT_FALSE(c.IsConnected());

  orb::test::SilentListener silent;
  const auto started = std::chrono::steady_clock::now();
  // The listener never answers, so only the 300 ms time-out ends the connect; the 250 ms bound
  // below leaves slack for clock granularity.
  EXPECT_EQ(c.Connect(silent.HostPort().c_str(), &kShort), LMQ_E_CONNECT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
  EXPECT_FALSE(c.IsConnected());

  // An abort from another thread ends a pending connect at once, and every
  // later one.
  LmqTCPConnection aborted;
  // The 200 ms sleep lets the abort land while Connect is still waiting under its 5 s limit; the 3
  // s bound then shows the abort, not the time-out, ended it.
  std::thread aborter([&aborted] {
    std::this_thread::sleep_for(200ms);
    aborted.Abort();
  });
  const auto connecting = std::chrono::steady_clock::now();
  EXPECT_EQ(aborted.Connect(silent.HostPort().c_str(), &kWaitLong), LMQ_E_ABORTED);
  EXPECT_LT(std::chrono::steady_clock::now() - connecting, 3s);
  aborter.join();
  EXPECT_FALSE(aborted.IsConnected());
  EXPECT_EQ(aborted.Connect(silent.HostPort().c_str(), &kWaitLong), LMQ_E_ABORTED);

  // A name that does not resolve and port 0 both count as address errors, not connect errors. c
  // never connected, so CheckConnection reports not connected.
  EXPECT_EQ(c.Connect(L"no-such-host.invalid:80", &kShort), LMQ_E_ADDRESS);
  EXPECT_EQ(c.Connect(L"127.0.0.1:0", &kShort), LMQ_E_ADDRESS);
  EXPECT_EQ(c.Connect(nullptr), LMQ_E_INVALID_ARG);
  EXPECT_EQ(c.CheckConnection(), LMQ_E_NOT_CONNECTED);
}

TEST(LmqTCPConnection, ConnectsAndReadsTheLocalAddress) {
  HttpTestServer server([](ServerConnection& s) { s.WaitClientClose(); });
  LmqTCPConnection c;
  ASSERT_EQ(c.Connect(server.HostPort().c_str()), LMQ_OK);
  orb::platform::Ipv4SocketAddress local;
  c.GetLocalAddress(&local);
  EXPECT_EQ(local.family, 2);
  const unsigned char loopback[4] = {127, 0, 0, 1};
  EXPECT_EQ(std::memcmp(&local.address, loopback, 4), 0);
  // The system picks the client's port at connect, so a zero here would mean the address was never
  // filled in.
  EXPECT_NE(local.port, 0);
}

TEST(LmqTCPConnection, CheckConnectionOnClosedAndIdlePeers) {
  std::promise<void> sendNow;
  auto sendSignal = sendNow.get_future().share();
  HttpTestServer server([&](ServerConnection& s) {
    if (s.server().Connections() == 1) return;  // the first peer closes at once
    sendSignal.wait();
    s.Send("abc");
    s.WaitClientClose();
  });

  LmqTCPConnection closed;
  ASSERT_EQ(closed.Connect(server.HostPort().c_str()), LMQ_OK);
  // The first script has already returned and closed, so the end of the stream is what makes the
  // socket readable; CheckConnection then reads that close as not connected.
  ASSERT_TRUE(server.WaitScriptsDone(1));
  ASSERT_EQ(closed.WaitReadable(kWaitLong), LMQ_OK);
  EXPECT_EQ(closed.CheckConnection(), LMQ_E_NOT_CONNECTED);
  EXPECT_FALSE(closed.IsConnected());

  LmqTCPConnection idle;
  ASSERT_EQ(idle.Connect(server.HostPort().c_str()), LMQ_OK);
  EXPECT_EQ(idle.CheckConnection(), LMQ_OK);  // nothing to read: still usable
  sendNow.set_value();
  ASSERT_EQ(idle.WaitReadable(kWaitLong), LMQ_OK);
  EXPECT_EQ(idle.CheckConnection(), LMQ_OK);  // data waiting: usable, not consumed
  EXPECT_EQ(Take(idle, 10), "abc");
  EXPECT_EQ(idle.WaitReadable({0, 50000}), LMQ_E_TIMEOUT);
}

TEST(LmqTCPConnection, NextBytesHandsOutOnlyWhatIsBuffered) {
  std::promise<void> second;
  auto secondSignal = second.get_future().share();
  HttpTestServer server([&](ServerConnection& s) {
    s.Send("hello");
    secondSignal.wait();
    s.Send("world!");
    s.WaitClientClose();
  });
  LmqTCPConnection c;
  ASSERT_EQ(c.Connect(server.HostPort().c_str()), LMQ_OK);
  ASSERT_EQ(c.WaitReadable(kWaitLong), LMQ_OK);
  EXPECT_EQ(Take(c, 3), "hel");
  EXPECT_EQ(c.WaitReadable({0, 0}), LMQ_OK);  // buffered bytes count as readable
  EXPECT_EQ(Take(c, 100), "lo");              // no second receive in the same call
  second.set_value();
  c.SetReceiveBufferSize(65536 + 4);          // taken modulo 65,536: 4 bytes
  EXPECT_EQ(c.GetReceiveBufferSize(), 4u);
  ASSERT_EQ(c.WaitReadable(kWaitLong), LMQ_OK);
  // With the buffer at 4 bytes, one receive takes only 4 of the 6 bytes of "world!".
  EXPECT_EQ(Take(c, 100), "worl");

  const char* p = nullptr;
  std::uint32_t n = 0;
  EXPECT_EQ(c.NextBytes(nullptr, 1, &n), LMQ_E_INVALID_ARG);
  EXPECT_EQ(c.NextBytes(&p, 1, nullptr), LMQ_E_INVALID_ARG);
}

TEST(LmqTCPConnection, ReconnectDropsUnreadBytesAndPeerCloseReadsAsZero) {
  HttpTestServer server([](ServerConnection& s) {
    s.Send(s.server().Connections() == 1 ? "stale" : "fresh");
  });
  LmqTCPConnection c;
  ASSERT_EQ(c.Connect(server.HostPort().c_str()), LMQ_OK);
  ASSERT_EQ(c.WaitReadable(kWaitLong), LMQ_OK);
  EXPECT_EQ(Take(c, 1), "s");
  // Connecting again on the same object drops the 4 unread bytes of "stale", so the next read
  // starts with the new peer's "fresh".
  ASSERT_EQ(c.Connect(server.HostPort().c_str()), LMQ_OK);
  ASSERT_EQ(c.WaitReadable(kWaitLong), LMQ_OK);
  EXPECT_EQ(Take(c, 100), "fresh");
  ASSERT_EQ(c.WaitReadable(kWaitLong), LMQ_OK);
  EXPECT_EQ(Take(c, 100), "");  // the peer closed: count 0, result 0
}

TEST(LmqTCPConnection, SendToAResetPeerFailsWithoutEndingTheProcess) {
  // The peer resets only after the client has connected and spoken, so the
  // reset cannot race the connect itself.
  HttpTestServer server([](ServerConnection& s) {
    s.ReadBytes(1);
    s.Reset();
  });
  LmqTCPConnection c;
  ASSERT_EQ(c.Connect(server.HostPort().c_str()), LMQ_OK);
  ASSERT_EQ(c.Send("x", 1), LMQ_OK);
  ASSERT_TRUE(server.WaitScriptsDone(1));
  const std::string block(64 * 1024, 'x');
  LmqResult result = LMQ_OK;
  // Up to 200 blocks of 64 KiB (12.5 MiB) fill the socket buffers, so a send eventually meets the
  // reset. On POSIX systems, writing to a reset socket can raise SIGPIPE; here Send must fail with
  // LMQ_E_SEND instead.
  for (int i = 0; i < 200 && result == LMQ_OK; ++i) result = c.Send(block.data(), block.size());
  EXPECT_EQ(result, LMQ_E_SEND);
}

TEST(LmqTCPConnection, ProxyWithoutTunnelConnectsToTheProxy) {
  HttpTestServer target(HttpTestServer::Respond("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi"));
  orb::test::TunnelProxy proxy;
  LmqTCPConnection c;
  c.SetProxy(proxy.HostPort().c_str());
  // Without a tunnel, the proxy itself is the connect target, so the request below carries the
  // target's absolute URI for the proxy to follow.
  ASSERT_EQ(c.Connect(L"unused.invalid:1"), LMQ_OK);  // the target is not even resolved
  const std::string request = "GET http://" + orb::WideToUtf8(target.HostPort()) + "/ HTTP/1.1\r\n\r\n";
  ASSERT_EQ(c.Send(request.data(), request.size()), LMQ_OK);
  ASSERT_TRUE(target.WaitScriptsDone(1));
  EXPECT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(target.Requests().size(), 1u);

  LmqTCPConnection noPort;
  noPort.SetProxy(L"proxy.example");
  // A proxy given without a port gets 80.
  EXPECT_STREQ(noPort.GetProxyUrl().GetPort(), L"80");
  noPort.SetProxy(nullptr);
  EXPECT_FALSE(noPort.HasProxy());
}

TEST(LmqTCPConnection, TunnelAnswers) {
  HttpTestServer target(HttpTestServer::Respond("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi"));
  const std::string hostPort = orb::WideToUtf8(target.HostPort());
  const struct {
    const char* answer;
    const char* extraHeaders;
    LmqResult want;
  } cases[] = {
      {"HTTP/1.0 200 Connection established\r\n\r\n", nullptr, LMQ_OK},
      {"HTTP/1.1 200 OK\r\nProxy-Agent: test\r\n\r\n", "Proxy-Authorization: Basic eA==\r\n\r\n", LMQ_OK},
      {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", nullptr, LMQ_E_PROXY_403},
      {"HTTP/1.1 405 Method Not Allowed\r\n\r\n", nullptr, LMQ_E_PROXY_405},
      {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n", nullptr,
       LMQ_E_PROXY_407},
      {"HTTP/1.1 502 Bad Gateway\r\n\r\n", nullptr, LMQ_E_TUNNEL_REFUSED},
      {"", nullptr, LMQ_E_TUNNEL_REFUSED},  // the proxy closes without an answer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Each case has its own proxy, so Requests() holds exactly this case's CONNECT.
    orb::test::TunnelProxy proxy(c.answer);
    LmqTCPConnection connection;
    connection.SetProxy(proxy.HostPort().c_str());
    connection.SetTunnel(true);
    connection.SetTunnelHeaders(c.extraHeaders);
    EXPECT_EQ(connection.Connect(target.HostPort().c_str(), &kWaitLong), c.want);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // The extra headers take the place of the closing blank line, so they must end with their own
    // "\r\n\r\n"; without them the request ends with a bare "\r\n".
    EXPECT_EQ(proxy.Requests()[0], "CONNECT " + hostPort + " HTTP/1.0\r\nHost: " + hostPort + "\r\n" +
                                       (c.extraHeaders ? c.extraHeaders : "\r\n"));
    EXPECT_EQ(connection.IsConnected(), c.want == LMQ_OK);
    if (c.want != LMQ_OK) continue;
    // Through the tunnel to the target.
    const std::string request = "GET / HTTP/1.1\r\n\r\n";
    ASSERT_EQ(connection.Send(request.data(), request.size()), LMQ_OK);
    std::string answer;
    // The expected answer is 40 bytes: 17 for the status line, 19 for the length header, 2 for the
    // blank line, 2 for "hi". Reading stops there, or at an empty piece when the target closes.
    while (answer.size() < 40 && connection.WaitReadable(kWaitLong) == LMQ_OK) {
      const std::string piece = Take(connection, 100);
      if (piece.empty()) break;
      answer += piece;
    }
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi");
  }
}

}  // namespace
