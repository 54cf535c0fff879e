/*
 * Drives LmqHTTPStream against HttpTestServer, a local server whose handler scripts each reply, to
 * check body framing, the request text sent, header lookup, body limits, timeouts, keep-alive
 * reuse, the retry rule and an abort from another thread. Fetch runs one exchange as a caller
 * would: SetRequest, Execute on a connection, then ReadBody until nothing comes or a call fails.
 * Because destroying a request touches the connection it used last, every connection is declared
 * before the stream that uses it, and Fetch detaches a stream from a connection that dies before
 * it.
 */
#include "lmq/lmq_http_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "base/wide_text.h"
#include "http_test_server.h"

namespace {

using orb::test::HttpTestServer;
using orb::test::ServerConnection;
using namespace std::chrono_literals;

// The header block that the socket transport sends.
const char kHeaderBlock[] =
    "User-Agent: ORBContentDownloaderLib/1.1\r\nCache-Control: no-cache\r\nConnection: Keep-Alive\r\n\r\n";

// The -1 defaults mark a step that never ran, so a case that fails early shows which step was
// missed.
struct Exchange {
  LmqResult executed = -1;
  int status = -1;
  std::string body;
  LmqResult last = -1;  // result of the last ReadBody
  std::string reason;
};

// One request through LmqHTTPStream, then ReadBody until it delivers nothing
// or fails.
Exchange Fetch(HttpTestServer& server, const char* method, std::uint32_t capacity = 4096,
             LmqTCPConnection* connection = nullptr, LmqHTTPStream* given = nullptr) {
  LmqURL url;
  EXPECT_TRUE(url.Parse(server.Url(L"/x").c_str(), false));
  // Declared before the request: a request touches its connection when it
  // is destroyed.
  LmqTCPConnection ownConnection;
  // Used only when the caller gives no stream; a given stream stays alive afterwards so its
  // headers and reason can be queried.
  LmqHTTPStream own;
  LmqHTTPStream& stream = given != nullptr ? *given : own;
  // Bounds each wait, so a server script that stalls cannot hang the read loop.
  stream.SetTimeout(5, 0);
  EXPECT_TRUE(stream.SetRequest(method, "HTTP/1.1", &url, kHeaderBlock, nullptr, 0));
  Exchange e;
  e.executed = stream.Execute(&e.status, connection != nullptr ? connection : &ownConnection);
  e.reason = stream.GetReasonText();
  std::string buffer(capacity, '\0');
  // The cap only stops a stream that never ends; a normal body ends with got 0 and LMQ_OK, while
  // one framed by the close ends with LMQ_E_NOT_CONNECTED in last.
  for (int i = 0; i < 100000; ++i) {
    std::uint32_t got = 0;
    e.last = stream.ReadBody(buffer.data(), capacity, &got);
    e.body.append(buffer.data(), got);
    if (got == 0 || e.last != LMQ_OK) break;
  }
  // ownConnection dies when Fetch returns, but a given stream lives on and would still point at
  // it; a connection passed in stays attached so the next Fetch can reuse it.
  if (connection == nullptr) stream.DetachConnection(false);
  return e;
}

// A fresh server per response, so no case sees another's connection.
Exchange RunResponse(const std::string& response, const char* method = "GET", std::uint32_t capacity = 4096) {
  HttpTestServer server(HttpTestServer::Respond(response));
  return Fetch(server, method, capacity);
}

TEST(LmqHTTPStream, ResponseFramings) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  const struct Case {
    const char* name;
    const char* method;
    std::string response;
    LmqResult executed;
    int status;
    std::string body;
    LmqResult last;
  } cases[] = {
      {"fixed length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", LMQ_OK, 200, "hello", LMQ_OK},
      {"100 then 200", "GET",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", LMQ_OK, 200, "abc", LMQ_OK},
      {"HEAD with a length", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", LMQ_OK, 200, "", LMQ_OK},
      {"204 with a length", "GET", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nhello", LMQ_OK, 204, "",
       LMQ_OK},
      {"205 with a length", "GET", "HTTP/1.1 205 Reset\r\nContent-Length: 5\r\n\r\nhello", LMQ_OK, 205, "", LMQ_OK},
      {"304 with a length", "GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\nhello", LMQ_OK, 304, "",
       LMQ_OK},
      // Without any header line the body is the rest of the stream.
      {"no header lines", "GET", "HTTP/1.0 200 OK\r\n\r\nbody", LMQ_OK, 200, "body", LMQ_E_NOT_CONNECTED},
      {"no header lines, HEAD", "HEAD", "HTTP/1.0 200 OK\r\n\r\n", LMQ_OK, 200, "", LMQ_OK},
      {"length 0", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nbody", LMQ_OK, 200, "", LMQ_OK},
      {"chunked 4", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n0\r\n\r\n", LMQ_OK, 200,
       "Wiki", LMQ_OK},
      {"chunked 1A with extension", "GET",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n1A;x=y\r\n" + alphabet + "\r\n3\r\nABC\r\n0\r\n\r\n",
       LMQ_OK, 200, alphabet + "ABC", LMQ_OK},
      {"chunk without CR LF after it", "GET",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWikiXY0\r\n\r\n", LMQ_OK, 200, "Wiki",
       LMQ_E_CHUNK_FRAMING},
      {"trailer after the zero chunk", "GET",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n0\r\nX-Sum: 1\r\n\r\n", LMQ_OK, 200, "Wiki",
       LMQ_E_CHUNK_FRAMING},
      {"chunk size over 32 bits", "GET",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000004\r\nWiki\r\n0\r\n\r\n", LMQ_OK, 200, "",
       LMQ_E_CHUNK_FRAMING},
      {"chunked cut short", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\nWiki", LMQ_OK, 200,
       "Wiki", LMQ_E_NOT_CONNECTED},
      {"until close", "GET", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + alphabet, LMQ_OK, 200, alphabet,
       LMQ_E_NOT_CONNECTED},
      {"fixed length cut short", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", LMQ_OK, 200, "hello",
       LMQ_E_NOT_CONNECTED},
      {"length over 32 bits", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 4294967301\r\n\r\nhello",
       LMQ_E_BAD_CONTENT_LENGTH, 200, "", LMQ_OK},
      {"length with letters", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 2abc\r\n\r\nhello",
       LMQ_E_BAD_CONTENT_LENGTH, 200, "", LMQ_OK},
      {"negative length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello", LMQ_E_BAD_CONTENT_LENGTH,
       200, "", LMQ_OK},
      {"SUBSCRIBE without a length", "SUBSCRIBE", "HTTP/1.1 200 OK\r\nSID: 1\r\n\r\nhello", LMQ_OK, 200, "", LMQ_OK},
      {"closed before any head", "GET", "", LMQ_E_NOT_CONNECTED, 0, "", LMQ_OK},
      {"closed inside the head", "GET", "HTTP/1.1 200 OK\r\nContent-", LMQ_E_NOT_CONNECTED, 0, "", LMQ_OK},
  };
  // The table shows that 1xx heads are skipped, and that HEAD, 204, 205 and 304 read no body
  // despite a length. A bad Content-Length fails Execute itself, while chunk framing errors
  // surface from ReadBody after the good data. A head with no header lines, or with no length or
  // chunking, reads until the close, but SUBSCRIBE then reads nothing, and a close before the head
  // completes leaves status 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Exchange e = RunResponse(c.response, c.method);
    EXPECT_EQ(e.executed, c.executed);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.body, c.body);
    EXPECT_EQ(e.last, c.last);
  }
}

TEST(LmqHTTPStream, RequestTextOnTheWire) {
  HttpTestServer server(HttpTestServer::Respond("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  const std::string hostPort = orb::WideToUtf8(server.HostPort());
  // sizeof counts the terminating NUL, hence the minus one.
  ASSERT_EQ(sizeof kHeaderBlock - 1, 92u);

  LmqURL url;
  ASSERT_TRUE(url.Parse((server.Url(L"/a/./b/../c?q=1&r=/../s")).c_str(), false));
  LmqTCPConnection connection;
  for (const bool absolute : {false, true}) {
    LmqHTTPStream stream;
    stream.SetAbsoluteUri(absolute);
    ASSERT_TRUE(stream.SetRequest("GET", "HTTP/1.1", &url, kHeaderBlock, nullptr, 0));
    int status = 0;
    ASSERT_EQ(stream.Execute(&status, &connection), LMQ_OK);
    EXPECT_EQ(status, 200);
    // Each request gets its own connection, so the server records two separate heads.
    connection.Disconnect();
  }
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // In the path, "./" and "b/../" are resolved to /a/c, but the query's "/../" goes out as it
  // stands; the Host line always carries the port.
  EXPECT_EQ(requests[0], "GET /a/c?q=1&r=/../s HTTP/1.1\r\nHost: " + hostPort + "\r\n" + kHeaderBlock);
  EXPECT_EQ(requests[1],
            "GET http://" + hostPort + "/a/c?q=1&r=/../s HTTP/1.1\r\nHost: " + hostPort + "\r\n" + kHeaderBlock);

  // The Host line always names the port; no header text gives the empty line;
  // a body follows as it stands.
  LmqURL plain;
  ASSERT_TRUE(plain.Parse(L"http://example.org/", false));
  LmqHTTPStream stream;
  ASSERT_TRUE(stream.SetRequest("POST", "HTTP/1.0", &plain, nullptr, "a=1", 3));
  EXPECT_EQ(stream.GetRequestText(), "POST / HTTP/1.0\r\nHost: example.org:80\r\n\r\na=1");
  // A missing method, version or URL each fails, and a failed call leaves the earlier request text
  // untouched, as the next check shows.
  EXPECT_FALSE(stream.SetRequest(nullptr, "HTTP/1.0", &plain, nullptr, nullptr, 0));
  EXPECT_FALSE(stream.SetRequest("GET", nullptr, &plain, nullptr, nullptr, 0));
  EXPECT_FALSE(stream.SetRequest("GET", "HTTP/1.0", nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(stream.GetRequestText(), "POST / HTTP/1.0\r\nHost: example.org:80\r\n\r\na=1");
}

TEST(LmqHTTPStream, HeadersAndReasonPhrase) {
  HttpTestServer server(HttpTestServer::Respond(
      "HTTP/1.1 200 Fine Thanks\r\nContent-Type: text/a\r\nCONTENT-TYPE: text/b\r\nContent-Length: 0\r\n\r\n"));
  LmqHTTPStream stream;
  const Exchange e = Fetch(server, "GET", 4096, nullptr, &stream);
  EXPECT_EQ(e.reason, "Fine Thanks");
  std::string value;
  // Lookup ignores case, the last of a repeated name wins, and a wide-string overload reads the
  // same table.
  EXPECT_TRUE(stream.GetHeader("content-type", &value));
  EXPECT_EQ(value, "text/b");
  std::wstring wide;
  EXPECT_TRUE(stream.GetHeader(L"Content-Length", &wide));
  EXPECT_EQ(wide, L"0");
  EXPECT_FALSE(stream.GetHeader("Location", &value));
  // The status text is the code as sent, apart from the reason phrase.
  EXPECT_STREQ(stream.GetStatusText(), "200");

  // A space after the code: the next line is the reason, not a header.
  HttpTestServer quirk(HttpTestServer::Respond("HTTP/1.1 200 \r\nContent-Type: text/c\r\n\r\nbody"));
  LmqHTTPStream quirkStream;
  const Exchange q = Fetch(quirk, "GET", 4096, nullptr, &quirkStream);
  EXPECT_EQ(q.reason, "Content-Type: text/c");
  // The would-be header line was taken as the reason, so no headers remain and the body runs to
  // the close.
  EXPECT_FALSE(quirkStream.GetHeader("Content-Type", &value));
  EXPECT_EQ(q.body, "body") << "no header lines left: the body runs to the close";
}

TEST(LmqHTTPStream, ReadBodyKeepsWhatDoesNotFit) {
  // A capacity of 3 splits the 10 bytes over four reads without loss.
  const Exchange e = RunResponse("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", "GET", 3);
  EXPECT_EQ(e.body, "0123456789");
  EXPECT_EQ(e.last, LMQ_OK);

  HttpTestServer server(HttpTestServer::Respond(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n01234\r\n5\r\n56789\r\n0\r\n\r\n"));
  LmqURL url;
  ASSERT_TRUE(url.Parse(server.Url().c_str(), false));
  LmqTCPConnection connection;  // outlives the request
  LmqHTTPStream stream;
  ASSERT_TRUE(stream.SetRequest("GET", "HTTP/1.1", &url, nullptr, nullptr, 0));
  int status = 0;
  ASSERT_EQ(stream.Execute(&status, &connection), LMQ_OK);
  char buffer[8];
  std::uint32_t got = 0;
  // Each 5-byte chunk is read 4 bytes at a time: the byte left over is kept for the next call,
  // reads cross chunk boundaries, and an empty LMQ_OK read marks the end.
  for (const char* want : {"0123", "4567", "89", ""}) {
    ASSERT_EQ(stream.ReadBody(buffer, 4, &got), LMQ_OK);
    EXPECT_EQ(std::string(buffer, got), want);
  }
  // A stream with no request executed rejects ReadBody.
  EXPECT_EQ(LmqHTTPStream().ReadBody(buffer, 4, &got), LMQ_E_INVALID_ARG);  // nothing attached
}

TEST(LmqHTTPStream, MaximumBodySize) {
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over ? "11 bytes" : "10 bytes");
    // The "X: 1" line leaves the body framed only by the close, so the limit is checked against
    // the bytes as they arrive.
    HttpTestServer server(HttpTestServer::Respond(over ? "HTTP/1.1 200 OK\r\nX: 1\r\n\r\n0123456789A"
                                                       : "HTTP/1.1 200 OK\r\nX: 1\r\n\r\n0123456789"));
    LmqHTTPStream stream;
    stream.SetMaxBodySize(10);
    const Exchange e = Fetch(server, "GET", 4096, nullptr, &stream);
    // Exactly 10 bytes ends at the close as usual; an eleventh byte turns the result into
    // LMQ_E_BODY_TOO_LARGE.
    EXPECT_EQ(e.last, over ? LMQ_E_BODY_TOO_LARGE : LMQ_E_NOT_CONNECTED);
  }
}

TEST(LmqHTTPStream, TimeOuts) {
  // A head that never completes.
  HttpTestServer silentHead([](ServerConnection& s) {
    s.ReadHead();
    s.Send("HTTP/1.1 200 OK\r\n");
    s.Pause(10s);
  });
  LmqURL url;
  ASSERT_TRUE(url.Parse(silentHead.Url().c_str(), false));
  LmqTCPConnection connection;  // outlives the request
  LmqHTTPStream stream;
  stream.SetTimeout(0, 200000);
  ASSERT_TRUE(stream.SetRequest("GET", "HTTP/1.1", &url, nullptr, nullptr, 0));
  int status = -1;
  EXPECT_EQ(stream.Execute(&status, &connection), LMQ_E_HEAD_TIMEOUT);
  // The status line had arrived, yet a head that never completes reports status 0.
  EXPECT_EQ(status, 0);

  // A body that stops coming.
  HttpTestServer silentBody([](ServerConnection& s) {
    s.ReadHead();
    s.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    s.Pause(10s);
  });
  ASSERT_TRUE(url.Parse(silentBody.Url().c_str(), false));
  ASSERT_TRUE(stream.SetRequest("GET", "HTTP/1.1", &url, nullptr, nullptr, 0));
  // Drops the connection still held open by the first server, so Execute connects afresh to
  // silentBody.
  connection.Disconnect();
  ASSERT_EQ(stream.Execute(&status, &connection), LMQ_OK);
  char buffer[16];
  std::uint32_t got = 0;
  EXPECT_EQ(stream.ReadBody(buffer, sizeof buffer, &got), LMQ_E_TIMEOUT);
  // A body timeout still delivers the three bytes that came before it.
  EXPECT_EQ(std::string(buffer, got), "abc");
}

TEST(LmqHTTPStream, EndlessHeadIsRefused) {
  HttpTestServer server([](ServerConnection& s) {
    s.ReadHead();
    s.Send("HTTP/1.1 200 OK\r\n");
    const std::string line = "X-Filler: " + std::string(100, 'y') + "\r\n";
    // Each line is 112 bytes, about 224000 bytes over 2000 lines; the stream must give up with
    // LMQ_E_HEAD_TOO_LARGE rather than buffer a head without end.
    for (int i = 0; i < 2000 && s.Send(line);) ++i;
  });
  LmqHTTPStream stream;
  const Exchange e = Fetch(server, "GET", 4096, nullptr, &stream);
  EXPECT_EQ(e.executed, LMQ_E_HEAD_TOO_LARGE);

  // Interim heads without end, each short and quick, each "a second" on the
  // request's clock: the whole head has a deadline of its own.
  std::atomic<std::int64_t> now{1000};
  HttpTestServer interim([&](ServerConnection& s) {
    s.ReadHead();
    for (int i = 0; i < 10000 && s.Send("HTTP/1.1 100 Continue\r\n\r\n"); ++i) {
      // Every interim head moves the injected clock one step, so the head deadline passes after a
      // bounded number of heads while no single wait times out.
      ++now;
      s.Pause(1ms);
    }
  });
  LmqHTTPStream endless;
  endless.SetClock([&] { return now.load(); });
  EXPECT_EQ(Fetch(interim, "GET", 4096, nullptr, &endless).executed, LMQ_E_HEAD_TIMEOUT);
}

TEST(LmqHTTPStream, KeepAliveAndTheRetryRule) {
  // One connection serves two requests when it stays open. (Destroying a
  // request disconnects the connection it used last, so the request object
  // lives as long as the connection is to be reused.)
  HttpTestServer keepAlive([](ServerConnection& s) {
    while (!s.ReadHead().empty()) s.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  LmqTCPConnection connection;
  LmqHTTPStream stream;
  EXPECT_EQ(Fetch(keepAlive, "GET", 4096, &connection, &stream).body, "ok");
  EXPECT_EQ(Fetch(keepAlive, "GET", 4096, &connection, &stream).body, "ok");
  EXPECT_EQ(keepAlive.Connections(), 1);

  // A first connection that closes without answering: retried once, and only
  // for a connection that carries an https request.
  for (const bool https : {false, true}) {
    SCOPED_TRACE(https ? "https flag" : "no https flag");
    HttpTestServer flaky([](ServerConnection& s) {
      // The first connection reads the request and closes without a word; only later connections
      // answer.
      if (s.ReadHead().empty() || s.server().Connections() == 1) return;
      s.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    LmqTCPConnection c;
    c.SetHttps(https);
    const Exchange e = Fetch(flaky, "GET", 4096, &c);
    EXPECT_EQ(e.executed, https ? LMQ_OK : LMQ_E_NOT_CONNECTED);
    // Two connections with the https flag show one retry; without it the first close is final.
    EXPECT_EQ(flaky.Connections(), https ? 2 : 1);
  }

  // A CONNECT request that finds the connection closed.
  HttpTestServer closes([](ServerConnection& s) { s.ReadHead(); });
  LmqTCPConnection c;
  c.SetHttps(true);
  // Even with the https flag set, a CONNECT that meets a closed connection is not retried and
  // reports LMQ_E_CONNECT_CLOSED.
  EXPECT_EQ(Fetch(closes, "CONNECT", 4096, &c).executed, LMQ_E_CONNECT_CLOSED);
  EXPECT_EQ(closes.Connections(), 1);
}

TEST(LmqHTTPStream, AnotherThreadCanAbortABlockedRead) {
  HttpTestServer server([](ServerConnection& s) {
    s.ReadHead();
    s.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab");
    s.Pause(10s);
  });
  LmqURL url;
  ASSERT_TRUE(url.Parse(server.Url().c_str(), false));
  LmqTCPConnection connection;  // outlives the request
  LmqHTTPStream stream;
  stream.SetTimeout(8, 0);
  ASSERT_TRUE(stream.SetRequest("GET", "HTTP/1.1", &url, nullptr, nullptr, 0));
  int status = 0;
  ASSERT_EQ(stream.Execute(&status, &connection), LMQ_OK);
  char buffer[100];
  std::uint32_t got = 0;
  // Takes the two bytes sent, so the next read blocks waiting for the 98 that never come.
  ASSERT_EQ(stream.ReadBody(buffer, 2, &got), LMQ_OK);
  std::thread closer([&] {
    std::this_thread::sleep_for(100ms);
    // Called from another thread while ReadBody waits on the socket.
    stream.CloseConnection();
  });
  const auto started = std::chrono::steady_clock::now();
  const LmqResult result = stream.ReadBody(buffer, sizeof buffer, &got);
  closer.join();
  EXPECT_NE(result, LMQ_OK);
  // Well below the SetTimeout(8, 0) bound and the server's 10 s pause, so the read ended because
  // of the close, not a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(connection.IsConnected());
}

}  // namespace
