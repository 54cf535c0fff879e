// The terminal user interface, run in a child process on a pseudo-terminal
// (answers typed, Ctrl+C pressed) and without any terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"

namespace {

// Runs the probe program on a pseudo-terminal. output_ keeps every byte read from the master side.
// consumed_ marks where the next WaitFor search begins, so a prompt that is printed twice must
// really appear twice.
class PtyChild {
 public:
  explicit PtyChild(const char* mode) {
    // forkpty returns 0 in the child, whose standard streams are the terminal's slave side, and
    // gives the parent the master descriptor. On failure it returns -1, which leaves started()
    // false.
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execl(TERMINAL_UI_PROBE, TERMINAL_UI_PROBE, mode, static_cast<char*>(nullptr));
      // This is reached only when execl fails. _exit ends the forked copy without running the test
      // process's exit handlers.
      _exit(127);
    }
  }
  ~PtyChild() {
    if (pid_ > 0) {
      // The child is killed and then reaped before the master is closed, so no zombie outlives the
      // fixture.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }

  // Reads until `text` has appeared (true) or 20 s passed.
  bool WaitFor(const std::string& text) {
    // Each pass waits for at most one 50 ms slice and adds 50 whether or not bytes came, so the
    // loop gives up after about 400 passes. Searching from consumed_ skips matches that were
    // already used.
    for (int waited = 0; waited < 20000 && output_.find(text, consumed_) == std::string::npos; waited += 50) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 50) > 0) {
        char buffer[1024];
        const ssize_t got = read(master_, buffer, sizeof buffer);
        // A read of 0 or less, as after the child has ended, stops the wait early. What was read
        // so far is still searched below.
        if (got <= 0) break;
        output_.append(buffer, static_cast<std::size_t>(got));
      }
    }
    const std::size_t at = output_.find(text, consumed_);
    if (at == std::string::npos) return false;
    // Moving past the match means a later WaitFor for the same text needs a new occurrence. The
    // second prompt wait in the questions test relies on this.
    consumed_ = at + text.size();
    return true;
  }
  // The ASSERT returns only from Type, not from the test, so the failure is reported and the test
  // goes on.
  void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  std::size_t consumed_ = 0;
};

TEST(TerminalUserInterfaceTest, QuestionsAreAskedOnTheTerminal) {
  PtyChild child("questions");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitFor("[R]etry / [C]ancel (Enter: [R]etry)? ")) << child.output();
  // The prompt is waited for a second time; this succeeds only because consumed_ already skipped
  // the first prompt.
  child.Type("maybe\n");  // not an answer: asked again
  ASSERT_TRUE(child.WaitFor("[R]etry / [C]ancel (Enter: [R]etry)? ")) << child.output();
  child.Type("c\n");
  ASSERT_TRUE(child.WaitFor("answer 2")) << child.output();
  ASSERT_TRUE(child.WaitFor("[Y]es / [N]o (Enter: [N]o)? ")) << child.output();
  child.Type("\n");  // Enter: the default button
  EXPECT_TRUE(child.WaitFor("answer 7")) << child.output();
}

TEST(TerminalUserInterfaceTest, CtrlCDuringProgressAsksTheCancelQuestion) {
  PtyChild child("progress");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitFor("Clip")) << child.output();
  ASSERT_TRUE(child.WaitFor("977 KB")) << child.output();
  // Byte 0x03 is the terminal's interrupt character, so the pseudo-terminal sends SIGINT to the
  // child instead of passing the byte on as input.
  child.Type("\x03");  // Ctrl+C: the terminal sends SIGINT
  ASSERT_TRUE(child.WaitFor("Do you want to cancel the download operation?")) << child.output();
  ASSERT_TRUE(child.WaitFor("(Enter: [N]o)? ")) << child.output();
  child.Type("y\n");
  EXPECT_TRUE(child.WaitFor("cancelled")) << child.output();
}

TEST(TerminalUserInterfaceTest, CtrlCAtARetryPromptDuringProgressAnswersCancelAndIsUsedUp) {
  PtyChild child("retry-in-progress");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitFor("[R]etry / [C]ancel (Enter: [R]etry)? ")) << child.output();
  child.Type("\x03");
  ASSERT_TRUE(child.WaitFor("answer 2")) << child.output();
  ASSERT_TRUE(child.WaitFor("not cancelled")) << child.output();
  // The search covers the whole output, not just what follows consumed_, so no cancel question may
  // appear at any point after the Ctrl+C was used as the answer.
  EXPECT_EQ(child.output().find("Do you want to cancel"), std::string::npos) << child.output();
}

TEST(TerminalUserInterfaceTest, WithoutATerminalQuestionsTakeTheSafeAnswer) {
  // RunChild starts the probe without a pseudo-terminal, so the questions must answer themselves.
  const auto result = orb::test::RunChild(TERMINAL_UI_PROBE, {"questions"});
  ASSERT_TRUE(result.started);
  EXPECT_NE(result.output.find("(no terminal to ask: answering Cancel)"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("answer 2"), std::string::npos);
  EXPECT_NE(result.output.find("(no terminal to ask: answering No)"), std::string::npos);
  EXPECT_NE(result.output.find("answer 7"), std::string::npos);
}

TEST(TerminalUserInterfaceTest, OnlyWebLinksArePrinted) {
  // A terminal would offer the second address of the first link to open.
  const auto result = orb::test::RunChild(TERMINAL_UI_PROBE, {"links"});
  ASSERT_TRUE(result.started);
  // The exact whole output shows that the link text with a second address was left out, not
  // printed in part.
  EXPECT_EQ(result.output, "Update one\nUpdate two\nhttps://www.vora.example/u\n");
}

}  // namespace
