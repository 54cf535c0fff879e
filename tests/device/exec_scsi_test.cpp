// The SCSI front and the rules every back end shares: the drive check, one
// open per drive, and the last-error value made from the sense data of
// either format.
#include "device/exec_scsi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "device/exec_scsi_simulated.h"
#include "device/exec_scsi_vxd.h"

namespace {

using orb::platform::DriveType;
using orb::platform::ScsiDirection;
using orb::platform::ScsiOutcome;

// A device that answers every command with a scripted outcome.
class ScriptedDevice : public orb::platform::DeviceSimulation {
 public:
  // Construction installs this object as the platform's device simulation and destruction removes
  // it, so during its scope every back end's device calls land here.
  ScriptedDevice() { orb::platform::InstallDeviceSimulation(this); }
  ~ScriptedDevice() override { orb::platform::InstallDeviceSimulation(nullptr); }

  // Bit n stands for letter 'A' + n; for example, K sets bit 10.
  bool DriveMask(std::uint32_t* mask) override {
    *mask = 0;
    for (const auto& [letter, type] : types) *mask |= 1u << (letter - L'A');
    return true;
  }
  bool DriveTypeOf(wchar_t letter, DriveType* type) override {
    const auto it = types.find(letter);
    *type = it == types.end() ? DriveType::kNoRootDir : it->second;
    return true;
  }
  bool DriveSpaceOf(wchar_t, orb::platform::SysError*, orb::platform::DriveSpace*) override { return false; }
  // Counts calls, so a repeated OpenDrive of the same drive can be shown to reach the device only
  // once.
  bool ScsiOpen(wchar_t) override {
    ++opens;
    return openSucceeds;
  }
  // Records the letter, CDB length, direction and opcode of the last command that arrived, so
  // tests can check what reached the device and what did not.
  bool ScsiCommand(wchar_t letter, const std::uint8_t* cdb, std::size_t cdbLength, ScsiDirection direction,
                   void* data, std::uint32_t dataLength, ScsiOutcome* out) override {
    lastLetter = letter;
    lastCdbLength = cdbLength;
    lastDirection = direction;
    lastOperation = cdb[0];
    // Inbound buffers get 0xAB, so writes to the caller's data are real; the scripted outcome is
    // copied out unchanged.
    if (direction == ScsiDirection::kIn && data != nullptr) std::memset(data, 0xAB, dataLength);
    *out = outcome;
    // false means the request never reached the device; the last-error test expects 0xFF000000 in
    // that case.
    return delivered;
  }
  orb::platform::UsbLookup UsbIdentityOf(wchar_t, orb::platform::UsbIdentity*) override {
    return orb::platform::UsbLookup::kFailed;
  }

  std::map<wchar_t, DriveType> types;
  int opens = 0;
  bool openSucceeds = true;
  bool delivered = true;
  ScsiOutcome outcome;
  wchar_t lastLetter = 0;
  std::size_t lastCdbLength = 0;
  ScsiDirection lastDirection = ScsiDirection::kNone;
  // Stays 0 until a command arrives; the driver case relies on this to show that nothing was sent.
  std::uint8_t lastOperation = 0;
};

// Fixed-format sense: key at byte 2, ASC at 12, ASCQ at 13. The response code is set only if some
// field is nonzero, so an all-zero outcome carries no sense data.
ScsiOutcome Outcome(std::uint8_t status, std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq) {
  ScsiOutcome o;
  o.status = status;
  if (status != 0 || senseKey != 0 || asc != 0 || ascq != 0) o.sense[0] = 0x70;
  o.sense[2] = senseKey;
  o.sense[12] = asc;
  o.sense[13] = ascq;
  return o;
}

// Descriptor-format sense: the same fields in the first four bytes.
ScsiOutcome DescriptorOutcome(std::uint8_t status, std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq) {
  ScsiOutcome o;
  o.status = status;
  o.sense[0] = 0x72;
  o.sense[1] = senseKey;
  o.sense[2] = asc;
  o.sense[3] = ascq;
  o.senseLength = 8;
  return o;
}

// Only the reported length changes; the bytes beyond it stay in the buffer, so a reader that
// ignored the length would pick them up.
ScsiOutcome Shortened(ScsiOutcome o, std::size_t senseLength) {
  o.senseLength = senseLength;
  return o;
}

// INQUIRY with an allocation length of 0x24 = 36, matching the 36-byte data buffers below.
const std::uint8_t kInquiry[6] = {0x12, 0, 0, 0, 0x24, 0};

// Exactly `length` bytes of sense data of either format, so a read beyond
// them is caught by the address sanitizer.
std::vector<std::uint8_t> FixedSense(std::uint8_t code, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq,
                                     std::size_t length) {
  // Byte 7, the additional length of 10, makes 18 bytes in all; resize then cuts the vector to
  // `length`, so it ends exactly where the returned data ends.
  std::vector<std::uint8_t> sense(18, 0);
  sense[0] = code;
  sense[2] = key;
  sense[7] = 10;
  sense[12] = asc;
  sense[13] = ascq;
  sense.resize(length);
  return sense;
}

std::vector<std::uint8_t> DescriptorSense(std::uint8_t code, std::uint8_t keyByte, std::uint8_t asc,
                                          std::uint8_t ascq, std::size_t length) {
  // Only the 8-byte descriptor header is built; resize trims it the same way.
  std::vector<std::uint8_t> sense(8, 0);
  sense[0] = code;
  sense[1] = keyByte;
  sense[2] = asc;
  sense[3] = ascq;
  sense.resize(length);
  return sense;
}

// Length rules: fixed sense needs 3 bytes for the key, 13 for the ASC and 14 for the ASCQ;
// descriptor sense needs 2, 3 and 4. The valid bit 0x80 of the response code is ignored; fixed
// keeps the whole key byte (0x25), descriptor keeps only its low nibble (0xF6 gives 0x06). Codes
// other than 0x70 to 0x73 yield zeros.
TEST(ExecScsi, SenseFieldsOfBothFormatsWithinTheReturnedLength) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> sense;
    std::uint8_t key, asc, ascq;
  } cases[] = {
      {"fixed, current", FixedSense(0x70, 0x05, 0x24, 0x01, 18), 0x05, 0x24, 0x01},
      {"fixed, deferred", FixedSense(0x71, 0x03, 0x11, 0x00, 18), 0x03, 0x11, 0x00},
      {"fixed with the valid bit", FixedSense(0xF0, 0x02, 0x3A, 0x00, 18), 0x02, 0x3A, 0x00},
      {"fixed keeps the flags of the key byte", FixedSense(0x70, 0x25, 0, 0, 18), 0x25, 0, 0},
      {"fixed up to its ASCQ", FixedSense(0x70, 0x06, 0x28, 0x01, 14), 0x06, 0x28, 0x01},
      {"fixed without its ASCQ", FixedSense(0x70, 0x06, 0x28, 0x01, 13), 0x06, 0x28, 0},
      {"fixed without ASC and ASCQ", FixedSense(0x70, 0x06, 0x28, 0x01, 12), 0x06, 0, 0},
      {"fixed up to its key", FixedSense(0x70, 0x06, 0x28, 0x01, 3), 0x06, 0, 0},
      {"fixed without its key", FixedSense(0x70, 0x06, 0x28, 0x01, 2), 0, 0, 0},
      {"descriptor, current", DescriptorSense(0x72, 0x05, 0x24, 0x01, 8), 0x05, 0x24, 0x01},
      {"descriptor, deferred", DescriptorSense(0x73, 0x04, 0x44, 0x00, 8), 0x04, 0x44, 0x00},
      {"descriptor, reserved bits of the key byte", DescriptorSense(0x72, 0xF6, 0x29, 0x00, 8), 0x06, 0x29, 0},
      {"descriptor with the valid bit set anyway", DescriptorSense(0xF2, 0x02, 0x04, 0x01, 8), 0x02, 0x04, 0x01},
      {"descriptor, header only", DescriptorSense(0x72, 0x03, 0x11, 0x05, 4), 0x03, 0x11, 0x05},
      {"descriptor without its ASCQ", DescriptorSense(0x72, 0x03, 0x11, 0x05, 3), 0x03, 0x11, 0},
      {"descriptor up to its key", DescriptorSense(0x72, 0x03, 0x11, 0x05, 2), 0x03, 0, 0},
      {"response code only", DescriptorSense(0x72, 0x03, 0x11, 0x05, 1), 0, 0, 0},
      {"nothing returned", {}, 0, 0, 0},
      {"no response code", FixedSense(0x00, 0x05, 0x24, 0x00, 18), 0, 0, 0},
      {"vendor-specific response code", FixedSense(0x7F, 0x05, 0x24, 0x00, 18), 0, 0, 0},
      {"unknown response code", DescriptorSense(0x74, 0x05, 0x24, 0x00, 8), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const orb::device::SenseFields fields = orb::device::ReadSenseFields(c.sense.data(), c.sense.size());
    EXPECT_EQ(fields.key, c.key);
    EXPECT_EQ(fields.asc, c.asc);
    EXPECT_EQ(fields.ascq, c.ascq);
  }
  // A null buffer yields zero fields even when a length is given.
  EXPECT_EQ(orb::device::ReadSenseFields(nullptr, 18).key, 0);
}

// The error is 0xFF in the top byte on failure, then key, ASC and ASCQ. For example, key 5, ASC
// 0x24, ASCQ 0 gives 0xFF052400, while key 0 with ASC 0x5E, ASCQ 0x01 succeeds as 0x00005E01.
// Sense cut to 8 bytes keeps the key but drops ASC and ASCQ, giving 0xFF060000.
TEST(ExecScsi, LastErrorFollowsTheSenseData) {
  struct Case {
    const char* name;
    bool delivered;
    ScsiOutcome outcome;
    bool want;
    std::uint32_t wantError;
  } cases[] = {
      {"good, no sense", true, Outcome(0, 0, 0, 0), true, 0x00000000u},
      {"sense key 0 with an additional sense code still succeeds", true, Outcome(0, 0, 0x5E, 0x01), true,
       0x00005E01u},
      {"check condition, illegal request", true, Outcome(0x02, 0x05, 0x24, 0x00), false, 0xFF052400u},
      {"check condition, not ready, no medium", true, Outcome(0x02, 0x02, 0x3A, 0x00), false, 0xFF023A00u},
      {"good status but a sense key fails", true, Outcome(0, 0x06, 0x28, 0x00), false, 0xFF062800u},
      {"sense key byte kept whole (ILI bit)", true, Outcome(0x02, 0x25, 0x00, 0x00), false, 0xFF250000u},
      {"busy status without sense", true, Outcome(0x08, 0, 0, 0), false, 0xFF000000u},
      {"descriptor format, illegal request", true, DescriptorOutcome(0x02, 0x05, 0x24, 0x00), false, 0xFF052400u},
      {"descriptor format, sense key 0 with an additional sense code", true, DescriptorOutcome(0, 0, 0x5E, 0x01),
       true, 0x00005E01u},
      {"sense cut before its key: the status decides", true, Shortened(Outcome(0x02, 0x05, 0x24, 0x00), 2), false,
       0xFF000000u},
      {"bytes beyond the returned sense are not read", true, Shortened(Outcome(0x02, 0x06, 0x28, 0x01), 8), false,
       0xFF060000u},
      {"no sense returned: a good status succeeds", true, Shortened(Outcome(0, 0x05, 0x24, 0), 0), true,
       0x00000000u},
      {"request never reached the device", false, Outcome(0, 0, 0, 0), false, 0xFF000000u},
  };
  ScriptedDevice device;
  device.types[L'K'] = DriveType::kRemovable;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.delivered = c.delivered;
    device.outcome = c.outcome;
    // A fresh front for each case, while the same ScriptedDevice stays installed throughout.
    ExecScsi front(ExecScsi::kPassThrough);
    ExecScsiInterface* backEnd = front.GetBackEnd();
    ASSERT_NE(backEnd, nullptr);
    // A drive index is its letter minus 'A', so K is 10.
    ASSERT_TRUE(backEnd->OpenDrive(L'K' - L'A'));
    std::uint8_t data[36];
    EXPECT_EQ(backEnd->ExecDataIn(kInquiry, sizeof kInquiry, data, sizeof data), c.want);
    EXPECT_EQ(backEnd->GetLastScsiError(), c.wantError);
    EXPECT_EQ(device.lastLetter, L'K');
    EXPECT_EQ(device.lastDirection, ScsiDirection::kIn);
  }
}

TEST(ExecScsi, OpenDriveAcceptsRemovableFixedAndCdRomOnly) {
  struct Case {
    DriveType type;
    bool want;
  } cases[] = {
      {DriveType::kRemovable, true}, {DriveType::kFixed, true},   {DriveType::kCdRom, true},
      {DriveType::kRemote, false},   {DriveType::kRamDisk, false}, {DriveType::kNoRootDir, false},
      {DriveType::kUnknown, false},
  };
  ScriptedDevice device;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    device.types[L'M'] = c.type;
    // Both back ends apply the same drive-type check.
    for (int type : {ExecScsi::kPassThrough, ExecScsi::kDriver}) {
      ExecScsi front(type);
      ASSERT_NE(front.GetBackEnd(), nullptr);
      EXPECT_EQ(front.GetBackEnd()->OpenDrive(L'M' - L'A'), c.want);
      // A refused drive leaves nothing selected, which reads as -1.
      EXPECT_EQ(front.GetBackEnd()->GetSelectedDrive(), c.want ? L'M' - L'A' : -1);
    }
  }
  ExecScsi front(ExecScsi::kPassThrough);
  // Indexes outside 0 to 25 are refused.
  EXPECT_FALSE(front.GetBackEnd()->OpenDrive(-1));
  EXPECT_FALSE(front.GetBackEnd()->OpenDrive(26));
}

TEST(ExecScsi, SameDriveIsOpenedOnceAndCommandsNeedAnOpenDrive) {
  ScriptedDevice device;
  device.types[L'K'] = DriveType::kRemovable;
  device.types[L'L'] = DriveType::kRemovable;
  ExecScsi front(ExecScsi::kPassThrough);
  ExecScsiInterface* backEnd = front.GetBackEnd();
  std::uint8_t data[36];
  // Before any drive is open, a command fails with the bare failure value.
  EXPECT_FALSE(backEnd->ExecDataIn(kInquiry, sizeof kInquiry, data, sizeof data));
  EXPECT_EQ(backEnd->GetLastScsiError(), 0xFF000000u);
  EXPECT_TRUE(backEnd->OpenDrive(L'K' - L'A'));
  // Reopening the selected drive does not reach the device again; switching to L does.
  EXPECT_TRUE(backEnd->OpenDrive(L'K' - L'A'));
  EXPECT_EQ(device.opens, 1);
  EXPECT_TRUE(backEnd->OpenDrive(L'L' - L'A'));
  EXPECT_EQ(device.opens, 2);

  // A drive that cannot be opened leaves nothing selected.
  device.openSucceeds = false;
  // A new front, so no drive is selected yet when the open fails.
  ExecScsi other(ExecScsi::kPassThrough);
  EXPECT_FALSE(other.GetBackEnd()->OpenDrive(L'K' - L'A'));
  EXPECT_EQ(other.GetBackEnd()->GetSelectedDrive(), -1);
  EXPECT_FALSE(other.GetBackEnd()->ExecNoData(kInquiry, sizeof kInquiry));
}

TEST(ExecScsi, CommandBlocksOutsideOneToSixteenBytesAreRefused) {
  ScriptedDevice device;
  device.types[L'K'] = DriveType::kRemovable;
  ExecScsi front(ExecScsi::kPassThrough);
  ExecScsiInterface* backEnd = front.GetBackEnd();
  ASSERT_TRUE(backEnd->OpenDrive(L'K' - L'A'));
  std::uint8_t cdb[17] = {0x00};
  // Lengths 0 and 17 are refused before the device; lastCdbLength still being 0 shows that neither
  // arrived.
  EXPECT_FALSE(backEnd->ExecNoData(cdb, 0));
  EXPECT_FALSE(backEnd->ExecNoData(cdb, 17));
  EXPECT_EQ(device.lastCdbLength, 0u);  // neither reached the device
  EXPECT_TRUE(backEnd->ExecNoData(cdb, 16));
  EXPECT_EQ(device.lastCdbLength, 16u);
  EXPECT_EQ(device.lastDirection, ScsiDirection::kNone);
  const std::uint8_t payload[4] = {1, 2, 3, 4};
  const std::uint8_t write[10] = {0x2A};
  EXPECT_TRUE(backEnd->ExecDataOut(write, sizeof write, payload, sizeof payload));
  EXPECT_EQ(device.lastDirection, ScsiDirection::kOut);
}

TEST(ExecScsi, FrontChoosesTheBackEndByType) {
  ScriptedDevice device;
  device.types[L'K'] = DriveType::kRemovable;
  // The type decides the back end: pass-through gives the simulated class, driver gives the 9x
  // class, and any other value gives none.
  EXPECT_NE(dynamic_cast<ExecScsiSimulated*>(ExecScsi(ExecScsi::kPassThrough).GetBackEnd()), nullptr);
  EXPECT_NE(dynamic_cast<ExecScsiVxd*>(ExecScsi(ExecScsi::kDriver).GetBackEnd()), nullptr);
  EXPECT_EQ(ExecScsi(1).GetBackEnd(), nullptr);
  EXPECT_EQ(ExecScsi(-1).GetBackEnd(), nullptr);
  // In this build the platform reports NT, the system's choice is pass-through, and the
  // pass-through driver is not loaded.
  EXPECT_TRUE(IsNtPlatform());
  EXPECT_EQ(ExecScsi::SystemBackEndType(), ExecScsi::kPassThrough);
  EXPECT_FALSE(ScsiPassThroughDriver::IsLoaded());

  // Without the driver, the 9x back end checks the drive but fails every
  // command, and never reaches the device.
  ExecScsi driver(ExecScsi::kDriver);
  ASSERT_TRUE(driver.GetBackEnd()->OpenDrive(L'K' - L'A'));
  std::uint8_t data[36];
  EXPECT_FALSE(driver.GetBackEnd()->ExecDataIn(kInquiry, sizeof kInquiry, data, sizeof data));
  EXPECT_FALSE(driver.GetBackEnd()->ExecNoData(kInquiry, sizeof kInquiry));
  EXPECT_FALSE(driver.GetBackEnd()->ExecDataOut(kInquiry, sizeof kInquiry, data, sizeof data));
  EXPECT_EQ(driver.GetBackEnd()->GetLastScsiError(), 0xFF000000u);
  // Had any command arrived, the INQUIRY opcode 0x12 would have been recorded here.
  EXPECT_EQ(device.lastOperation, 0);
}

}  // namespace
