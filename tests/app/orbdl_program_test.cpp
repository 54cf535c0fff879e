// The real orbdl binary, run as a user would, through the scripted user
// interface.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program_environment.h"
#include "base/product_version.h"
#include "base/wide_text.h"
#include "flow/lock_with_mutex2.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using orb::test::OutputLines;
using orb::test::ProgramEnvironment;
using orb::test::RunChild;

// Compared byte for byte with the child's output, so it must stay as these exact UTF-8 bytes.
const std::string kCaption = "Orbiton\xC2\xAENetwork Downloader";
const std::string kAppTrace = "[ORBDL][COrbdlApp.InitInstance()]:Called";
const std::string kStartTrace = "[ORBDL][CDownloaderVisualFlow.Start()]:Called";

// Builds the expected line for a plain OK message with no icon and no owner, answered "ok" by the
// script.
std::string Message(const std::string& text) {
  return "[UI] message caption=\"" + kCaption + "\" text=\"" + text +
         "\" icon=none buttons=ok default=ok owner=none -> ok";
}

// With no control file, the program writes only its start trace and the version dialog, then exits
// with 0.
TEST(OrbdlProgramTest, WithoutArgumentTracesAndShowsTheVersion) {
  orb::test::TempDir dir;
  const auto result = RunChild(ORBDL_PROGRAM, {}, ProgramEnvironment(dir));
  ASSERT_TRUE(result.started);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  // ORBDL_VERSION_TEXT and ORBDL_COPYRIGHT_TEXT are joined by adjacent-literal concatenation, so
  // they must expand to string literals.
  const std::vector<std::string> want = {
      kAppTrace, "[UI] version caption=\"" + kCaption + "\" product=\"" + kCaption + " " ORBDL_VERSION_TEXT
                     "\" copyright=\"" ORBDL_COPYRIGHT_TEXT "\" -> ok"};
  EXPECT_EQ(OutputLines(result.output), want);
}

// One run each: what the user sees, from start to the one final message.
TEST(OrbdlProgramTest, ControlFilesEndWithOneMessage) {
  // Each row holds the whole expected output in order, not just the messages. Every run shown ends
  // with "[UI] version-hidden" after its one final message.
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> want;
  } cases[] = {
      {"unsupported code (case matters)", "[Info]\r\nEID=PNGC\r\nDesc=Racer\r\n",
       {kAppTrace, kStartTrace, Message("The data type is not supported. \\r\\n(0x80046103)"), "[UI] version-hidden"}},
      {"minimum release of the control file above the program: the notice and nothing after",
       "[Info]\r\nEID=pnv#\r\n[File]\r\nC=http://store.example/a.mp4\r\n[ORBPCDL]\r\nMV=99.0.0.0\r\n"
       "Info=http://www.vora.example/orbdl/\r\n",
       {kAppTrace, kStartTrace,
        "[UI] link caption=\"" + kCaption + "\" text=\"A later version of \\\"" + kCaption +
            "\\\" is available.\\r\\nTo download, you must update to the latest version.\" "
            "url=\"http://www.vora.example/orbdl/\" -> ok",
        "[UI] version-hidden"}},
      {"a video without its name: the progress dialog opens, then the run fails with its code",
       "[Info]\r\nEID=pnvm\r\nDesc=Racer\r\nCC=JP\r\n[File]\r\nC=http://store.example/a.mp4\r\n",
       {kAppTrace, kStartTrace, "[ORBDL][CDownloaderVisualFlow.ComicVideoDownload()]:Called", "[UI] progress open",
        "[UI] progress button=\"Cancel\"", "[UI] progress status=\"Preparing...\"",
        "[UI] progress caption=\"" + kCaption + "\"", "[UI] progress title=\"Racer\"", "[UI] progress close",
        Message("An error has occurred. \\r\\n(0x80004003)"), "[UI] version-hidden"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orb::test::TempDir dir;
    // Every row writes its control file as a.dsf in a new folder and passes its path as the only
    // argument.
    const auto result = RunChild(ORBDL_PROGRAM, {dir.Write("a.dsf", c.file).string()}, ProgramEnvironment(dir));
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(OutputLines(result.output), c.want);
  }
}

TEST(OrbdlProgramTest, SecondProgramIsRefusedWhileAnOperationRuns) {
  orb::test::TempDir dir;
  const auto env = ProgramEnvironment(dir);
  // While running is held by this process, the child finds the operation lock already taken.
  LockWithMutex2 running;  // this process stands for the first program
  // The lock name is the value of the last variable in the environment, so this relies on
  // ProgramEnvironment putting that variable last. The lock must be taken before the child starts,
  // and it stays held until the test ends.
  ASSERT_EQ(running.Lock(nullptr, false, orb::Utf8ToWide(env.back().second).c_str()), S_OK);
  const auto file = dir.Write("a.dsf", "[Info]\r\nEID=pnv#\r\n[File]\r\nC=http://store.example/a.mp4\r\n");
  const auto result = RunChild(ORBDL_PROGRAM, {file.string()}, env);
  ASSERT_TRUE(result.started);
  // The refusal comes straight after the start trace, with no progress lines in between.
  const std::vector<std::string> want = {kAppTrace, kStartTrace,
                                         Message("Another download is currently being processed."),
                                         "[UI] version-hidden"};
  EXPECT_EQ(OutputLines(result.output), want);
}

TEST(OrbdlProgramTest, ScriptLinesCanGoToAFile) {
  orb::test::TempDir dir;
  const auto log = dir.path() / "ui.log";
  auto env = ProgramEnvironment(dir);
  // With ORBDL_UI_SCRIPT set, script lines go to this file instead of standard output. The control
  // file named next does not exist.
  orb::test::Set(&env, "ORBDL_UI_SCRIPT", log.string());
  const auto result = RunChild(ORBDL_PROGRAM, {(dir.path() / "missing.dsf").string()}, env);
  ASSERT_TRUE(result.started);
  std::ifstream in(log, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The log must hold exactly two lines, one of them carrying the failure code. Standard output
  // must hold no "[UI]" line at all.
  EXPECT_EQ(OutputLines(text).size(), 2u);
  EXPECT_NE(text.find("(0x80046101)"), std::string::npos);
  EXPECT_EQ(result.output.find("[UI]"), std::string::npos);
}

}  // namespace
