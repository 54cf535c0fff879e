// scsi_helper_fuzz.cpp - orbdl-scsi runs with CAP_SYS_RAWIO for any local
// user, so its arguments are hostile: the input is split at NUL bytes into
// arguments, and only a whole-disk node with one of the fixed commands may
// pass. The same input is also read as the helper's answer, which orbdl
// parses.
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "device/handheld_protocol.h"
#include "device/scsi_helper_protocol.h"

namespace helper = orb::device::scsi_helper;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> arguments;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || text[i] == '\0') {
      arguments.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  helper::Request request;
  if (helper::ParseArguments(arguments, &request)) {
    if (!helper::IsDiskNodeName(request.device) || request.device.find('/', 5) != std::string_view::npos ||
        request.command == nullptr ||
        helper::FindCommandByBlock(request.command->cdb, request.command->cdbLength, request.command->dataLength) !=
            request.command) {
      std::abort();
    }
  }

  orb::platform::ScsiOutcome outcome;
  std::vector<std::uint8_t> bytes;
  constexpr std::size_t kMax = orb::device::handheld::kSystemVersionLength;
  if (helper::ParseAnswer(text, &outcome, &bytes, kMax)) {
    if (bytes.size() > kMax || outcome.senseLength > orb::platform::kScsiSenseLength) std::abort();
    // What parses is what the helper would have written.
    if (helper::FormatAnswer(outcome, bytes.data(), bytes.size()) != text) std::abort();
  }
  return 0;
}
