/*
 * Table-driven checks of the lmq parsers for response heads, chunk sizes, Content-Length values
 * and Transfer-Encoding, each fed straight to the parser with no network. The tables record the
 * exact results the stream builds on, quirks included: a space after the status code, header names
 * folded to upper case, empty sizes read as zero, and sizes past 32 bits refused rather than
 * wrapped.
 */
#include "lmq/http_parse.h"

#include <gtest/gtest.h>

namespace {

using orb::lmq::ParseChunkSize;
using orb::lmq::ParseContentLength;
using orb::lmq::ParseHead;
using orb::lmq::ResponseHead;

TEST(HttpParse, HeadStatusLineAndHeaders) {
  ResponseHead head;
  // Runs of spaces before the code and reason are skipped, but the reason keeps its inner and
  // trailing spaces. A line opening with space or tab continues the previous header: "one", then "
  // \ttwo  " trimmed at the end and joined by one space, gives "one  \ttwo".
  ParseHead(
      "HTTP/1.1  404   Not  Found \r\nContent-Type: text/a\r\ncontent-type:   text/b  \r\nX-Long: one\r\n"
      " \ttwo  \r\nEmpty:\r\n\r\n",
      &head);
  EXPECT_EQ(head.version, "HTTP/1.1");
  EXPECT_EQ(head.status, "404");
  EXPECT_EQ(head.reason, "Not  Found ");
  EXPECT_EQ(head.headers["CONTENT-TYPE"], "text/b");  // the last of a repeated name
  EXPECT_EQ(head.headers["X-LONG"], "one  \ttwo");
  // A header with no value still counts, and size 3 shows the repeated Content-Type collapsed into
  // one entry.
  EXPECT_EQ(head.headers.count("EMPTY"), 1u);
  EXPECT_EQ(head.headers.size(), 3u);
}

TEST(HttpParse, HeadEdgeCases) {
  struct Case {
    const char* text;
    const char* status;
    const char* reason;
    // As the table shows, a line without a colon ends header parsing, so "A: 1" after it is lost,
    // and nothing past the first empty line is read.
    std::size_t headerCount;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\n", "200", "OK", 0},
      {"HTTP/1.1 200\r\nA: 1\r\n\r\n", "200", "", 1},
      // A space after the code makes the next line the reason phrase.
      {"HTTP/1.1 200 \r\nContent-Type: x\r\n\r\n", "200", "Content-Type: x", 0},
      {"HTTP/1.1 200 OK\r\nno colon here\r\nA: 1\r\n\r\n", "200", "OK", 0},
      {"HTTP/1.1 200 OK\r\nA: 1\r\n\r\nB: 2\r\n", "200", "OK", 1},
      {"\r\n\r\n", "", "", 0},
      {"", "", "", 0},
      {"garbage", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResponseHead head;
    // A stale entry proves that ParseHead clears the map first: no expected count includes it.
    head.headers["STALE"] = "x";
    ParseHead(c.text, &head);
    EXPECT_EQ(head.status, c.status);
    EXPECT_EQ(head.reason, c.reason);
    EXPECT_EQ(head.headers.size(), c.headerCount);
  }
}

TEST(HttpParse, ChunkSizeAndContentLength) {
  struct SizeCase {
    const char* line;
    bool ok;
    std::uint32_t size;
  } sizes[] = {
      {"4\r\n", true, 4},          {"1A\r\n", true, 26},        {"1a;name=v\r\n", true, 26},
      {"  ff\r\n", true, 255},     {"\r\n", true, 0},           {"zz\r\n", true, 0},
      {"FFFFFFFF\r\n", true, 0xFFFFFFFFu}, {"000000001\r\n", true, 1},
      // Must not wrap into a small size.
      {"100000000\r\n", false, 0}, {"10000000000000004\r\n", false, 0},
  };
  // Sizes are hex, an extension after ';' and leading spaces are skipped, and empty or non-hex
  // text succeeds as 0; leading zeros are fine while the value fits in 32 bits.
  for (const SizeCase& c : sizes) {
    SCOPED_TRACE(c.line);
    // 12345 is a sentinel; after a failure the value is not checked at all.
    std::uint32_t size = 12345;
    ASSERT_EQ(ParseChunkSize(c.line, &size), c.ok);
    if (c.ok) {
      EXPECT_EQ(size, c.size);
    }
  }

  struct LengthCase {
    const char* text;
    bool ok;
    std::uint32_t length;
  } lengths[] = {
      {"1000", true, 1000},        {"0", true, 0},           {" \t42 ", true, 42},
      {"007", true, 7},            {"4294967295", true, 4294967295u},
      // Anything but digits frames no body that could be trusted.
      {"+7", false, 0},            {"-5", false, 0},         {"12abc", false, 0},
      {"abc", false, 0},           {"", false, 0},           {"  ", false, 0},
      {"1 2", false, 0},           {"5,5", false, 0},        {"0x10", false, 0},
      // Past 32 bits: must not wrap into a short body.
      {"4294967296", false, 0},    {"99999999999999999999999", false, 0},
  };
  // Only optional blanks around plain decimal digits pass, up to 4294967295; signs, separators,
  // hex and any value of 2^32 or more fail.
  for (const LengthCase& c : lengths) {
    SCOPED_TRACE(c.text);
    std::uint32_t length = 12345;
    ASSERT_EQ(ParseContentLength(c.text, &length), c.ok);
    if (c.ok) {
      EXPECT_EQ(length, c.length);
    }
  }
}


TEST(HttpParse, ChunkedTransferEncoding) {
  const struct {
    std::string_view value;
    bool chunked;
  } cases[] = {
      {"chunked", true},
      {"CHUNKED", true},
      {"gzip, Chunked", true},
      {"xchunkedy", true},  // anywhere in the value: the list is not split
      {std::string_view("gzip\0chunked", 12), true},  // the whole value, past a NUL
      {"chunk", false},
      {"identity", false},
      {"", false},
  };
  // Matching ignores case and looks for "chunked" anywhere in the whole string_view, bytes after a
  // NUL included, so "chunk" alone is the only near miss.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value));
    EXPECT_EQ(orb::lmq::IsChunkedEncoding(c.value), c.chunked);
  }
}

}  // namespace
