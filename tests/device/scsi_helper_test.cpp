// The SCSI helper's protocol, and a vendor command the system refuses for
// lack of a right: reported as a missing right, never as an old handheld.
#include "device/scsi_helper_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/drive_selection.h"
#include "device/fk_device.h"
#include "device/handheld_protocol.h"
#include "platform/device_simulation.h"

namespace {

namespace helper = orb::device::scsi_helper;
namespace hh = orb::device::handheld;

TEST(ScsiHelperProtocol, ArgumentsAreOneDiskAndOneFixedCommand) {
  struct Case {
    std::vector<std::string_view> args;
    bool accepted;
  } cases[] = {
      {{"/dev/sdb", "system-version"}, true},
      {{"/dev/sdaab", "product-code"}, true},
      {{"/dev/sdc", "mode-sense"}, true},
      {{"/dev/sdb", "inquiry"}, false},
      {{"/dev/sdb", "system-version", "extra"}, false},
      {{"/dev/sdb"}, false},
      {{}, false},
      {{"/dev/sdb1", "system-version"}, false},  // a partition
      {{"/dev/sg1", "system-version"}, false},
      {{"/dev/sdabcd", "system-version"}, false},
      {{"/dev/sd", "system-version"}, false},
      {{"/dev/sdB", "system-version"}, false},
      {{"/dev/../dev/sdb", "system-version"}, false},
      {{"/tmp/sdb", "system-version"}, false},
      {{"--help", "system-version"}, false},
      {{"/dev/sdb", "System-Version"}, false},
  };
  for (const Case& c : cases) {
    helper::Request request;
    // The first argument is streamed so a failing case can be told apart in the output; an empty
    // list streams nothing, since it has no first element.
    EXPECT_EQ(helper::ParseArguments(c.args, &request), c.accepted) << (c.args.empty() ? "" : c.args[0]);
  }
  helper::Request request;
  // Accepting is not enough: the request must keep the device path as given and point at the
  // command whose block equals the handheld protocol's product-code block byte for byte.
  ASSERT_TRUE(helper::ParseArguments({"/dev/sdb", "product-code"}, &request));
  EXPECT_EQ(request.device, "/dev/sdb");
  EXPECT_EQ(std::memcmp(request.command->cdb, hh::kReadProductCode, sizeof hh::kReadProductCode), 0);
}

// A command is found only when both its block bytes and its expected answer length match, so the
// system-version block asked with length 2 yields null, as does INQUIRY, which is no helper
// command.
TEST(ScsiHelperProtocol, OnlyTheFixedBlocksWithTheirLengthsAreHelperCommands) {
  EXPECT_NE(helper::FindCommandByBlock(hh::kReadSystemVersion, 12, hh::kSystemVersionLength), nullptr);
  EXPECT_NE(helper::FindCommandByBlock(hh::kModeSense, 10, hh::kModeSenseLength), nullptr);
  EXPECT_EQ(helper::FindCommandByBlock(hh::kReadSystemVersion, 12, 2), nullptr);
  EXPECT_EQ(helper::FindCommandByBlock(hh::kInquiry, 6, hh::kInquiryLength), nullptr);
  // A copy of the product-code block that differs in one byte must not match, so the lookup
  // compares the whole block and not just its first byte.
  std::uint8_t other[12];
  std::memcpy(other, hh::kReadProductCode, sizeof other);
  other[8] = 0x03;
  EXPECT_EQ(helper::FindCommandByBlock(other, 12, hh::kProductCodeLength), nullptr);
}

// An answer is three lines in fixed order: status as two hex digits, then the sense bytes and the
// data bytes as uppercase hex pairs, so status 2 gives "02" and the bytes '6', '.', '5', '0', 0
// give "362E353000".
TEST(ScsiHelperProtocol, AnswersRoundTripAndOtherTextIsRefused) {
  orb::platform::ScsiOutcome outcome;
  outcome.status = 2;
  outcome.sense[0] = 0x70;
  outcome.sense[2] = 0x05;
  outcome.senseLength = 3;
  const std::uint8_t data[] = {'6', '.', '5', '0', 0};
  // With senseLength 3 only the first three sense bytes are written; byte 1, never set here,
  // appears as 00 between 70 and 05.
  const std::string text = helper::FormatAnswer(outcome, data, sizeof data);
  EXPECT_EQ(text, "status 02\nsense 700005\ndata 362E353000\n");
  orb::platform::ScsiOutcome read;
  std::vector<std::uint8_t> bytes;
  // The last argument is the most data the caller can take: five bytes fit, while a limit of four
  // must refuse the same text rather than cut it short.
  ASSERT_TRUE(helper::ParseAnswer(text, &read, &bytes, 5));
  EXPECT_EQ(read.status, 2);
  EXPECT_EQ(read.senseLength, 3u);
  EXPECT_EQ(read.sense[2], 0x05);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(data, data + 5));
  EXPECT_FALSE(helper::ParseAnswer(text, &read, &bytes, 4));  // more data than asked for
  // Each text breaks one rule: it is empty, lacks the final newline, has a one-digit status, a
  // non-hex digit, an extra line, a sense line too long to take, lines out of order, or a trailing
  // space after the data.
  for (const char* bad : {"", "status 00\nsense \ndata 00", "status 0\nsense \ndata \n",
                          "status 00\nsense \ndata 0g\n", "status 00\nsense \ndata 00\nmore\n",
                          "status 00\nsense 000000000000000000000000000000000000000000\ndata \n",
                          "data 00\nstatus 00\nsense \n", "status 00\nsense \ndata 00 \n"}) {
    EXPECT_FALSE(helper::ParseAnswer(bad, &read, &bytes, 16)) << bad;
  }
}

// One removable drive K that answers INQUIRY as the handheld's system
// storage; the system refuses the vendor commands for lack of a right.
class RefusingSystem : public orb::platform::DeviceSimulation {
 public:
  // Only the bit at 'K' - 'A' (10) is set, so K is the only drive the simulation reports.
  bool DriveMask(std::uint32_t* mask) override {
    *mask = 1u << ('K' - 'A');
    return true;
  }
  // Every letter but K is reported as having no root directory.
  bool DriveTypeOf(wchar_t letter, orb::platform::DriveType* type) override {
    *type = letter == L'K' ? orb::platform::DriveType::kRemovable : orb::platform::DriveType::kNoRootDir;
    return true;
  }
  bool DriveSpaceOf(wchar_t, orb::platform::SysError*, orb::platform::DriveSpace*) override { return false; }
  bool ScsiOpen(wchar_t letter) override { return letter == L'K'; }
  // INQUIRY succeeds by writing the handheld's vendor at offset 8 and its system-storage product
  // at offset 16, so K looks like the handheld's system storage; every other command fails with
  // accessRefused set, the system's refusal for lack of a right.
  bool ScsiCommand(wchar_t, const std::uint8_t* cdb, std::size_t, orb::platform::ScsiDirection, void* data,
                   std::uint32_t dataLength, orb::platform::ScsiOutcome* outcome) override {
    if (cdb[0] == hh::kInquiry[0] && dataLength >= hh::kInquiryLength) {
      auto* bytes = static_cast<std::uint8_t*>(data);
      std::memcpy(bytes + 8, hh::kVendor, 8);
      std::memcpy(bytes + 16, hh::kSystemStorageProduct, 16);
      return true;
    }
    outcome->accessRefused = true;
    return false;
  }
  orb::platform::UsbLookup UsbIdentityOf(wchar_t, orb::platform::UsbIdentity*) override {
    return orb::platform::UsbLookup::kNotFound;
  }
};

// Every call that sends a vendor command to K, up to drive selection, must return
// ORB_E_DEVICE_NO_ACCESS instead of reading the failure as an old handheld or an empty answer; the
// simulation is installed for the whole process, so it is removed at the end.
TEST(ScsiAccess, ARefusedVendorCommandIsAMissingRightNotAnOldHandheld) {
  RefusingSystem system;
  orb::platform::InstallDeviceSimulation(&system);
  std::uint8_t version[5];
  EXPECT_EQ(CFKDevice().ReadSystemVersion(L'K', version, sizeof version), ORB_E_DEVICE_NO_ACCESS);
  std::uint8_t code[2];
  EXPECT_EQ(CFKDevice().ReadProductCode(L'K', code, sizeof code), ORB_E_DEVICE_NO_ACCESS);
  bool older = false;
  // Since the version cannot be read, the comparison returns the error rather than a result in
  // older.
  EXPECT_EQ(IsSystemVersionOlder(L'K', "6.50", &older), ORB_E_DEVICE_NO_ACCESS);
  wchar_t target = 0;
  wchar_t companion = 0;
  EXPECT_EQ(SelectConsoleDrive(&target, &companion), ORB_E_DEVICE_NO_ACCESS);
  orb::platform::InstallDeviceSimulation(nullptr);
}

}  // namespace
