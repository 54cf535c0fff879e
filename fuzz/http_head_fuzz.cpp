// http_head_fuzz.cpp - response heads, chunk-size lines and Content-Length
// values of any bytes must parse without a crash or a hang, into values
// that keep the parser's promises.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lmq/http_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orb::lmq::ResponseHead head;
  orb::lmq::ParseHead(text, &head);
  if (head.status.find_first_of(" \r\n") != std::string::npos) std::abort();
  if (head.version.find_first_of(" \r\n") != std::string::npos) std::abort();
  for (const auto& [name, value] : head.headers) {
    for (char c : name) {
      if (c >= 'a' && c <= 'z') std::abort();
    }
    if (name.find(':') != std::string::npos || name.find("\r\n") != std::string::npos) std::abort();
    if (!value.empty() && value.back() == ' ') std::abort();
  }

  std::uint32_t number = 0;
  orb::lmq::ParseChunkSize(text, &number);
  // An accepted length is exactly the digits between its blanks.
  if (orb::lmq::ParseContentLength(text, &number)) {
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    if (first == std::string_view::npos) std::abort();
    std::uint64_t value = 0;
    for (char c : text.substr(first, last - first + 1)) {
      if (c < '0' || c > '9') std::abort();
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > 0xFFFFFFFFu) std::abort();
    }
    if (value != number) std::abort();
  }
  return 0;
}
