// The GTK dialogs on an X server of the test's own (Xvfb): each dialog
// shown by the probe, checked through GTK's widget tree and pictured; the
// real orbdl with a display (the progress dialog, whose Cancel button is
// clicked with xdotool), without one and with one it cannot reach (the
// terminal line).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program_environment.h"
#include "app/program_handheld.h"
#include "app/program_run.h"
#include "http_test_server.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orb::test::Environment;

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// An X server for one test, on a display number it picks itself.
class XServer {
 public:
  XServer() {
    int ready[2];
    if (pipe(ready) != 0) return;
    const std::string readyFd = std::to_string(ready[1]);  // no allocation after the fork
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("Xvfb", "Xvfb", "-displayfd", readyFd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    std::string number;
    for (;;) {
      pollfd fd{ready[0], POLLIN, 0};
      char c = 0;
      if (poll(&fd, 1, 20000) <= 0 || read(ready[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// What a GTK program needs on a bare X server: no accessibility or session
// bus to look for (nothing is started on their behalf), settings in
// memory, its desktop folders in the test's own, and English.
Environment DesktopEnvironment(const std::string& display, const orb::test::TempDir& dir) {
  const fs::path home = dir.path() / "desktop";
  for (const char* sub : {"config", "data/applications", "cache", "runtime"}) fs::create_directories(home / sub);
  fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  return {{"DISPLAY", display},
          {"WAYLAND_DISPLAY", orb::test::kRemoveVariable},
          {"NO_AT_BRIDGE", "1"},
          {"GTK_A11Y", "none"},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus").string()},
          {"GSETTINGS_BACKEND", "memory"},
          {"XDG_CONFIG_HOME", (home / "config").string()},
          {"XDG_DATA_HOME", (home / "data").string()},
          {"XDG_CACHE_HOME", (home / "cache").string()},
          {"XDG_RUNTIME_DIR", (home / "runtime").string()},
          {"ASAN_OPTIONS", "detect_leaks=0"},  // GTK keeps what it loaded until the process ends
          {"LC_ALL", "C"},
          {"LANG", "C"}};
}

class GtkDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb)";
    server_ = std::make_unique<XServer>();
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
  }

  // Runs the probe in one mode; the pictures go to the build tree's
  // screenshots folder.
  void Probe(const std::string& mode) {
    orb::test::TempDir dir;
    auto env = DesktopEnvironment(server_->display(), dir);
    // The desktop's browser for web addresses: writes what it was given.
    const fs::path out = SCREENSHOT_DIR;
    fs::create_directories(out);
    const auto marker = dir.path() / "browser";
    const auto browser = dir.Write("browser.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.string() + "'\n");
    fs::permissions(browser, fs::perms::owner_all);
    {
      std::ofstream entry(dir.path() / "desktop/data/applications/orbdl-test-browser.desktop");
      entry << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << browser.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n";
      std::ofstream defaults(dir.path() / "desktop/config/mimeapps.list");
      defaults << "[Default Applications]\nx-scheme-handler/http=orbdl-test-browser.desktop\n"
                  "x-scheme-handler/https=orbdl-test-browser.desktop\n";
    }
    const auto result = orb::test::RunChild(GTK_DIALOG_PROBE, {mode, out.string(), dir.path().string()}, env, 90000);
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.output.find("CHECK FAIL"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("PROBE PASS " + mode + "\n"), std::string::npos) << result.output;
  }

  std::unique_ptr<XServer> server_;
};

TEST_F(GtkDialogsTest, VersionDialog) { Probe("version"); }
TEST_F(GtkDialogsTest, ProgressDialogAndItsCancelQuestion) { Probe("progress"); }
TEST_F(GtkDialogsTest, LinkNoticeWithAShortLinkThatOpensInTheBrowser) { Probe("link"); }
TEST_F(GtkDialogsTest, LinkNoticeWithALongLinkWrappedToTheMessage) { Probe("longlink"); }
TEST_F(GtkDialogsTest, LinkNoticeOpensNothingButAWebAddress) { Probe("badlink"); }
TEST_F(GtkDialogsTest, MessageBoxesWithTheirButtonsAndDefaults) { Probe("messages"); }

// The real orbdl, started in the background with its output in a file.
class Program {
 public:
  Program(const fs::path& control, const Environment& extra, const fs::path& output) : output_(output) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const auto& v : extra) replaced = replaced || entry.rfind(v.first + "=", 0) == 0;
      if (!replaced) env.push_back(entry);
    }
    for (const auto& [name, value] : extra) {
      if (value != orb::test::kRemoveVariable) env.push_back(name + "=" + value);
    }
    // Everything the child needs is made before the fork: the server's
    // threads may hold the allocator's lock at that moment.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ORBDL_PROGRAM, argument = control.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      setsid();  // no terminal, as when a browser starts it
      execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  std::string Output() const {
    std::ifstream in(output_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool WaitForOutput(const std::string& text, std::chrono::seconds wait) const {
    for (const auto until = Clock::now() + wait; Clock::now() < until;) {
      if (Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // True when the program ended on its own (not by a signal) in time.
  bool WaitForEnd(std::chrono::seconds wait) {
    for (const auto until = Clock::now() + wait; Clock::now() < until;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  fs::path output_;
  pid_t pid_ = -1;
  bool ended_ = false;
};

// The output of a shell command (xdotool), trimmed.
std::string Command(const std::string& line) {
  std::string out;
  if (FILE* pipe = popen((line + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The first window whose name matches, waited for; "" when none came.
std::string WaitForWindowNamed(const std::string& display, const std::string& pattern, const std::string& except) {
  for (const auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until;) {
    std::istringstream ids(Command("DISPLAY=" + display + " xdotool search --onlyvisible --name '" + pattern + "'"));
    for (std::string id; ids >> id;) {
      if (id != except) return id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return "";
}

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};
Box Geometry(const std::string& display, const std::string& window) {
  Box box;
  std::istringstream lines(Command("DISPLAY=" + display + " xdotool getwindowgeometry --shell " + window));
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find('=');
    if (at == std::string::npos) continue;
    const std::string key = line.substr(0, at);
    const int value = std::atoi(line.c_str() + at + 1);
    if (key == "X") box.x = value;
    if (key == "Y") box.y = value;
    if (key == "WIDTH") box.width = value;
    if (key == "HEIGHT") box.height = value;
  }
  return box;
}

void Click(const std::string& display, int x, int y) {
  Command("DISPLAY=" + display + " xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
          " click 1");
}

class GtkProgramTest : public ::testing::Test {
 protected:
  GtkProgramTest()
      : server_([this](orb::test::ServerConnection& connection) {
          // The clip comes slowly: the run goes on until it is cancelled.
          const std::string clip(8 * 1024 * 1024, 'c');
          for (;;) {
            const std::string head = connection.ReadHead();
            if (head.empty()) return;
            if (!connection.Send("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                                 std::to_string(clip.size()) + "\r\n\r\n")) {
              return;
            }
            if (head.rfind("HEAD ", 0) == 0) continue;
            for (std::size_t at = 0; at < clip.size(); at += 8192) {
              if (!connection.Send(std::string_view(clip).substr(at, 8192)) ||
                  !connection.Pause(std::chrono::milliseconds(50))) {
                return;
              }
            }
          }
        }),
        handheld_(dir_, "") {}

  // The environment of a run: the end-to-end tests' own, without the
  // scripted interface, so that the program picks its native one.
  Environment Run(const Environment& display) {
    auto env = orb::test::ProgramEnvironment(dir_);
    orb::test::Set(&env, "ORBDL_UI_SCRIPT", orb::test::kRemoveVariable);
    orb::test::Set(&env, "ORBDL_VIRTUAL_HANDHELD", handheld_.Description().u8string());
    for (const auto& [name, value] : display) orb::test::Set(&env, name, value);
    return env;
  }
  fs::path Control() {
    return dir_.Write("media.dsf", "[Info]\r\nEID=pnv#\r\nDesc=Sample\r\nCC=JP\r\n[File]\r\nC=http://" +
                                       orb::WideToUtf8(server_.HostPort()) + "/media/Big.mp4\r\n");
  }
  // Without a display the run shows the terminal's progress line; SIGTERM
  // then ends it as a confirmed cancel.
  void ExpectTerminalLine(const Environment& display) {
    Program program(Control(), Run(display), dir_.path() / "output.txt");
    EXPECT_TRUE(program.WaitForOutput("Downloading...  Sample", std::chrono::seconds(30))) << program.Output();
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_TRUE(program.WaitForEnd(std::chrono::seconds(20))) << program.Output();
  }

  orb::test::TempDir dir_;
  orb::test::HttpTestServer server_;
  orb::test::ProgramHandheld handheld_;
};

TEST_F(GtkProgramTest, WithADisplayTheProgressDialogShowsAndItsCancelButtonAsksAndCancels) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  XServer x;
  ASSERT_FALSE(x.display().empty());
  Program program(Control(), Run(DesktopEnvironment(x.display(), dir_)), dir_.path() / "output.txt");
  // The caption carries the percentage once the download runs.
  const std::string progress = WaitForWindowNamed(x.display(), " % / Sample$", "");
  ASSERT_FALSE(progress.empty()) << program.Output();
  EXPECT_EQ(program.Output().find("Downloading..."), std::string::npos) << "no terminal line besides the dialog";

  // Cancel sits in the window's bottom right corner, above and left of the
  // margins; the click lands a little inside it, whatever the font.
  const Box window = Geometry(x.display(), progress);
  ASSERT_GT(window.width, 100);
  Click(x.display(), window.x + window.width - 14 - 12, window.y + window.height - 12 - 8);
  const std::string question = WaitForWindowNamed(x.display(), "Network Downloader$", progress);
  ASSERT_FALSE(question.empty()) << "the Cancel button asked the question";
  EXPECT_TRUE(kill(program.pid(), 0) == 0) << "the run goes on while the question is open";

  // Yes is the left one of the two buttons centred at the bottom.
  const Box box = Geometry(x.display(), question);
  Click(x.display(), box.x + box.width / 2 - 4 - 12, box.y + box.height - 12 - 8);
  EXPECT_TRUE(program.WaitForEnd(std::chrono::seconds(20))) << program.Output();
  EXPECT_TRUE(orb::test::CardContents(handheld_.Card()).count("VIDEO/Big.MP4") == 0) << "nothing left on the card";
}

TEST_F(GtkProgramTest, WithoutADisplayTheTerminalLineShows) {
  ExpectTerminalLine({{"DISPLAY", orb::test::kRemoveVariable}, {"WAYLAND_DISPLAY", orb::test::kRemoveVariable}});
}

TEST_F(GtkProgramTest, ADisplayThatCannotBeReachedLeavesTheTerminal) {
  ExpectTerminalLine({{"DISPLAY", ":9873"}, {"WAYLAND_DISPLAY", orb::test::kRemoveVariable}});
}

}  // namespace
