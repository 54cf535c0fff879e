// orbdl-scsi itself, and orbdl running it: the helper refuses what is not
// its job; a helper that is missing or lacks its right is reported as a
// missing right.
#include "device/scsi_helper_client.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "device/handheld_protocol.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace {

namespace helper = orb::device::scsi_helper;
namespace hh = orb::device::handheld;

// Runs the built helper through the shell with its error output discarded and returns its exit
// code, or -1 when it did not exit normally, for example after a signal.
int RunHelper(const std::string& arguments) {
  const int status = std::system((std::string(ORBDL_SCSI_HELPER_BINARY) + " " + arguments + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ScsiHelperProgram, RefusesArgumentsDevicesAndCommandsNotItsOwn) {
  // No arguments, an unknown command, a node that is no disk, an extra argument and a file outside
  // /dev are all refused with kExitRefused; only a well-formed request for an absent disk gets as
  // far as kExitFailed.
  EXPECT_EQ(RunHelper(""), helper::kExitRefused);
  EXPECT_EQ(RunHelper("/dev/sda inquiry"), helper::kExitRefused);
  EXPECT_EQ(RunHelper("/dev/null system-version"), helper::kExitRefused);
  EXPECT_EQ(RunHelper("/dev/sda system-version extra"), helper::kExitRefused);
  EXPECT_EQ(RunHelper("/etc/passwd mode-sense"), helper::kExitRefused);
  // A disk node that does not exist here is never opened.
  EXPECT_EQ(RunHelper("/dev/sdzzz product-code"), helper::kExitFailed);
}

// Fetches the system-version command by the same block and answer length that the client sends.
const helper::Command& VersionCommand() {
  return *helper::FindCommandByBlock(hh::kReadSystemVersion, sizeof hh::kReadSystemVersion, hh::kSystemVersionLength);
}

// Writes a shell script called helper into the directory and makes it executable, so a test can
// choose the exit code or answer text the client sees; each call overwrites the same file.
std::string Script(const orb::test::TempDir& dir, const std::string& body) {
  const std::string path = (dir.path() / "helper").string();
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::system(("chmod +x " + path).c_str());
  return path;
}

// The client finds its helper through ORBDL_SCSI_HELPER, which each scope restores on exit. A path
// with no program behind it and exit code 4 both count as a missing right, while exit code 3 is a
// plain failure.
TEST(ScsiHelperClient, AMissingHelperOrOneWithoutItsRightIsNoAccess) {
  orb::test::TempDir dir;
  std::uint8_t data[hh::kSystemVersionLength] = {};
  orb::platform::ScsiOutcome outcome;
  {
    orb::test::ScopedEnvironmentVariable helperPath("ORBDL_SCSI_HELPER", (dir.path() / "none").string());
    EXPECT_EQ(orb::device::RunScsiHelper("/dev/sdb", VersionCommand(), data, sizeof data, &outcome),
              orb::device::HelperResult::kNoAccess);
  }
  {
    orb::test::ScopedEnvironmentVariable helperPath("ORBDL_SCSI_HELPER", Script(dir, "exit 4"));
    EXPECT_EQ(orb::device::RunScsiHelper("/dev/sdb", VersionCommand(), data, sizeof data, &outcome),
              orb::device::HelperResult::kNoAccess);
  }
  {
    orb::test::ScopedEnvironmentVariable helperPath("ORBDL_SCSI_HELPER", Script(dir, "exit 3"));
    EXPECT_EQ(orb::device::RunScsiHelper("/dev/sdb", VersionCommand(), data, sizeof data, &outcome),
              orb::device::HelperResult::kFailed);
  }
}

// The script exits 2 unless its first two arguments are the disk and the command's name, so an
// answer proves the client passed them.
TEST(ScsiHelperClient, TheHelpersAnswerBecomesTheCommandsAnswer) {
  orb::test::TempDir dir;
  // The helper is given the disk and the command's name.
  orb::test::ScopedEnvironmentVariable helperPath(
      "ORBDL_SCSI_HELPER",
      Script(dir, "[ \"$1 $2\" = \"/dev/sdb system-version\" ] || exit 2\n"
                  "printf 'status 00\\nsense \\ndata 362E353300\\n'"));
  std::uint8_t data[hh::kSystemVersionLength] = {};
  orb::platform::ScsiOutcome outcome;
  ASSERT_EQ(orb::device::RunScsiHelper("/dev/sdb", VersionCommand(), data, sizeof data, &outcome),
            orb::device::HelperResult::kAnswered);
  // The answer's data ends in a zero byte, so the buffer reads as the string "6.53"; status 00 and
  // an empty sense line give status 0 and no sense bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), "6.53");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.senseLength, 0u);
}

}  // namespace
