// scsi_helper_client_posix.cpp (Linux) - orbdl-scsi as a child process.
#include "device/scsi_helper_client.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/process.h"

// The child process gets this process's environment, so ORBDL_SCSI_HELPER and the rest reach it
// unchanged.
extern char** environ;

namespace orb::device {

namespace {

// Room for the longest answer: three labels, the status, 18 sense bytes and
// the data in hex.
constexpr std::size_t kMaxOutput = 64 + 2 * 1024 + 2 * 18 + 2;

// Every message goes to standard error with the same prefix.
void Trace(const std::string& text) { orb::platform::WriteStderr("orbdl: " + text + "\n"); }

}  // namespace

// An empty ORBDL_SCSI_HELPER counts as unset.
std::string ScsiHelperPath() {
  const char* chosen = std::getenv("ORBDL_SCSI_HELPER");
  return chosen != nullptr && *chosen != '\0' ? std::string(chosen) : std::string(scsi_helper::kInstalledPath);
}

HelperResult RunScsiHelper(const std::string& diskNode, const scsi_helper::Command& command, void* data,
                           std::uint32_t dataLength, orb::platform::ScsiOutcome* outcome) {
  const std::string path = ScsiHelperPath();
  int out[2];
  // Both ends are close-on-exec; only the copy made on descriptor 1 for the child survives exec.
  if (pipe2(out, O_CLOEXEC) != 0) return HelperResult::kFailed;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's input is /dev/null and its output is the pipe; its standard error is this
  // process's.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string name = "orbdl-scsi";
  std::string disk = diskNode;
  std::string commandName = command.name;
  char* argv[] = {name.data(), disk.data(), commandName.data(), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must close, or the read loop below would never see
  // end-of-file.
  close(out[1]);
  // A helper that cannot be started is reported like one that has no access.
  if (spawned != 0) {
    close(out[0]);
    Trace("the handheld's vendor commands need the CAP_SYS_RAWIO capability, and its helper " + path +
          " cannot be started: " + std::strerror(spawned));
    return HelperResult::kNoAccess;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // After kMaxOutput the output is still read but discarded, so a child writing more does not
    // block on a full pipe.
    if (text.size() <= kMaxOutput) text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  // Waiting is retried when a signal interrupts it; any other wait error gives kFailed.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return HelperResult::kFailed;
  }
  // A child ended by a signal gets -1, which matches neither exit code and so gives kFailed.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == scsi_helper::kExitNoAccess) {
    Trace("the handheld's vendor commands need the CAP_SYS_RAWIO capability, which " + path +
          " lacks, or access to " + diskNode);
    return HelperResult::kNoAccess;
  }
  if (code != scsi_helper::kExitAnswered) return HelperResult::kFailed;
  std::vector<std::uint8_t> bytes;
  // ParseAnswer caps the data at dataLength bytes, so the copy fits in data. A shorter answer
  // leaves the rest of data untouched.
  if (!scsi_helper::ParseAnswer(text, outcome, &bytes, dataLength)) return HelperResult::kFailed;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return HelperResult::kAnswered;
}

}  // namespace orb::device
