// How a Linux run ends when it cannot or must not go on: a source or control
// file that is no regular file fails at once with its message, and SIGTERM
// ends a download as a confirmed cancel (nothing left on the card, no
// message, a prompt and orderly exit). The real orbdl runs against a
// virtual handheld through the scripted user interface.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_environment.h"
#include "app/program_handheld.h"
#include "app/program_run.h"
#include "base/wide_text.h"
#include "http_test_server.h"
#include "support/child_process.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orb::test::FinalMessage;
using orb::test::HttpTestServer;

// The card's files, folders left out (an operation's folders may stay).
std::vector<std::string> FilesOn(const fs::path& card) {
  std::vector<std::string> files;
  for (const auto& [name, bytes] : orb::test::CardContents(card)) {
    if (name.back() != '/') files.push_back(name);
  }
  return files;
}

TEST(OrbdlEndTest, NoRegularFileEndsAtOnceWithItsMessage) {
  const std::string copyFailed = FinalMessage("An error occurred during the copy operation. \\r\\n(0x80048704)", "none");
  const std::string controlInvalid = FinalMessage("An error has occurred. \\r\\n(0x80046101)", "none");
  const struct {
    const char* what;
    const char* content;  // under media/: "fifo", "zero link" or a regular file
    bool controlIsFifo;
    std::string message;
  } cases[] = {
      {"a FIFO as the content", "fifo", false, copyFailed},
      {"a clip that is a link to an endless device", "zero link", false, copyFailed},
      {"a FIFO as the control file", "fifo", true, controlInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orb::test::TempDir dir;
    const orb::test::ProgramHandheld handheld(dir, "");
    fs::create_directories(dir.path() / "media");
    fs::path source = dir.path() / "media" / "Clip.mp4";
    if (std::string(c.content) == "fifo") {
      ASSERT_EQ(mkfifo(source.c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", source);
    }
    const std::string control =
        "[Info]\r\nEID=pnv#\r\nDesc=Sample\r\nCC=JP\r\n[File]\r\nC=" + orb::WideToUtf8(orb::test::FileUrl(source)) + "\r\n";
    fs::path controlPath = dir.Write("media.dsf", control);
    if (c.controlIsFifo) {
      controlPath = dir.path() / "control-fifo.dsf";
      ASSERT_EQ(mkfifo(controlPath.c_str(), 0600), 0);
    }
    auto env = orb::test::ProgramEnvironment(dir);
    orb::test::Set(&env, "ORBDL_VIRTUAL_HANDHELD", handheld.Description().u8string());

    const auto start = Clock::now();
    std::vector<std::string> lines;
    orb::test::RunWithOneMessage(controlPath, env, c.message, &lines);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "ends at once";
    EXPECT_TRUE(FilesOn(handheld.Card()).empty());
  }
}

// orbdl started in the background with its output on a pipe.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::string& argument, const orb::test::Environment& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const bool replaced = std::any_of(extra.begin(), extra.end(),
                                        [&](const auto& v) { return entry.rfind(v.first + "=", 0) == 0; });
      if (!replaced) env.push_back(entry);
    }
    for (const auto& [name, value] : extra) {
      if (value != orb::test::kRemoveVariable) env.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string programCopy = program;
    std::string argumentCopy = argument;
    char* argv[] = {programCopy.data(), argumentCopy.data(), nullptr};
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      const int null = open("/dev/null", O_RDONLY);
      if (null >= 0) dup2(null, STDIN_FILENO);
      setsid();  // no controlling terminal, as at logout
      execve(programCopy.c_str(), argv, envp.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~RunningProgram() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  // Reads output until `text` has appeared or the program's output ends;
  // false after the time-out or at the end.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    while (output_.find(text) == std::string::npos) {
      if (!ReadSome(until)) return false;
    }
    return true;
  }
  // Reads to the end of the output and reaps the program; false after the
  // time-out.
  bool WaitForEnd(std::chrono::milliseconds wait, int* status) {
    const auto until = Clock::now() + wait;
    while (ReadSome(until)) {
    }
    if (Clock::now() >= until) return false;
    reaped_ = waitpid(pid_, status, 0) == pid_;
    return reaped_;
  }

 private:
  // False at the end of the output or of the time.
  bool ReadSome(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(out_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string output_;
};

// SIGTERM and SIGHUP (logout, shutdown), and SIGINT without a terminal.
TEST(OrbdlEndTest, SignalsEndADownloadAsAConfirmedCancel) {
  // The server sends the clip steadily in pieces, far slower than the
  // program reads: the download goes on for most of a minute unless
  // stopped, and a read of the program's 64 KiB never waits long.
  const std::string clip(8 * 1024 * 1024, 'c');
  constexpr std::size_t kPiece = 8192;
  std::atomic<int> sentPieces{0};
  HttpTestServer server([&](orb::test::ServerConnection& connection) {
    for (;;) {
      const std::string head = connection.ReadHead();
      if (head.empty()) return;
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " + std::to_string(clip.size()) + "\r\n\r\n";
      if (!connection.Send(answer)) return;
      if (head.rfind("HEAD ", 0) == 0) continue;
      for (std::size_t at = 0; at < clip.size(); at += kPiece) {
        if (!connection.Send(std::string_view(clip).substr(at, kPiece)) ||
            !connection.Pause(std::chrono::milliseconds(50))) {
          return;
        }
        ++sentPieces;
      }
    }
  });
  const struct {
    const char* what;
    int signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT without a terminal", SIGINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orb::test::TempDir dir;
    const orb::test::ProgramHandheld handheld(dir, "");
    const auto control = dir.Write(
        "media.dsf", "[Info]\r\nEID=pnv#\r\nDesc=Sample\r\nCC=JP\r\n[File]\r\nC=http://" +
                         orb::WideToUtf8(server.HostPort()) + "/media/Big.mp4\r\n");
    auto env = orb::test::ProgramEnvironment(dir);
    orb::test::Set(&env, "ORBDL_VIRTUAL_HANDHELD", handheld.Description().u8string());

    sentPieces = 0;
    RunningProgram program(ORBDL_PROGRAM, control.u8string(), env);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.WaitForOutput("[UI] progress status=\"Downloading...\"", std::chrono::seconds(30)))
        << program.output();
    // Some of the clip is on the card by now.
    const auto dataDue = Clock::now() + std::chrono::seconds(10);
    while (sentPieces.load() < 10 && Clock::now() < dataDue) {
      program.WaitForOutput("\x01", std::chrono::milliseconds(100));
    }
    ASSERT_GE(sentPieces.load(), 10);

    const auto signalled = Clock::now();
    ASSERT_EQ(kill(program.pid(), c.signal), 0);
    int status = 0;
    ASSERT_TRUE(program.WaitForEnd(std::chrono::seconds(20), &status)) << program.output();
    EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(5)) << "a prompt exit";
    EXPECT_TRUE(WIFEXITED(status)) << "the program ends on its own, not by the signal";

    const auto lines = orb::test::OutputLines(program.output());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("[UI] message", 0) == 0; }),
              0)
        << program.output();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[UI] version-hidden");
    EXPECT_EQ(FilesOn(handheld.Card()), std::vector<std::string>{}) << "nothing is left on the card";
  }
}

}  // namespace
