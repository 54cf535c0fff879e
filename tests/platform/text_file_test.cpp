/*
 * Tests TextFile reading in text mode: CR LF collapses to LF, Ctrl+Z ends the data, and ReadLine
 * returns at most a given number of characters per call, optionally saying whether the line goes
 * on. Each case writes bytes to a temporary file and reads them back through a ReadLine loop, so
 * every expectation is about what successive ReadLine calls return until one reports false. Open
 * is also checked to refuse anything but an existing regular file.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/waiting_pipe.h"
#include "support/temp_dir.h"

namespace {

using orb::platform::TextFile;

// Reads every line with piece as the per-call limit, so a line longer than piece arrives over
// several calls and the vector holds pieces, not whole lines; the first false from ReadLine ends
// the loop.
std::vector<std::string> ReadAll(const std::filesystem::path& path, std::size_t piece) {
  TextFile file;
  EXPECT_TRUE(file.Open(path.wstring().c_str()));
  std::vector<std::string> lines;
  std::string line;
  while (file.ReadLine(piece, &line)) lines.push_back(line);
  return lines;
}

TEST(TextFile, TextModeTranslation) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> want;
  } cases[] = {
      {"CR LF is one line end", "a\r\nb\r\n", {"a\n", "b\n"}},
      {"lone CR is kept", "a\rb\n", {"a\rb\n"}},
      {"CR CR LF keeps the first CR", "a\r\r\n", {"a\r\n"}},
      {"CR at the very end", "a\r", {"a\r"}},
      {"Ctrl+Z ends the file", "a\nb\x1A" "c\nd\n", {"a\n", "b"}},
      {"Ctrl+Z first: empty file", "\x1A" "abc", {}},
      {"NUL bytes are data", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
      {"last line without line end", "a\nb", {"a\n", "b"}},
  };
  // Every case writes its bytes under the same name t.txt and reads the path Write returns.
  orb::test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAll(dir.Write("t.txt", c.bytes), 100), c.want);
  }
}

TEST(TextFile, LongLinesComeInPieces) {
  orb::test::TempDir dir;
  // Ten x's with CR LF and a piece of 4 give 4, 4, then the last 2 plus the translated LF, so the
  // line end is counted in the piece that closes the line.
  const auto path = dir.Write("long.txt", std::string(10, 'x') + "\r\nyy\n");
  EXPECT_EQ(ReadAll(path, 4), (std::vector<std::string>{"xxxx", "xxxx", "xx\n", "yy\n"}));
}

TEST(TextFile, ALineLongerThanThePieceIsTold) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<bool> goesOn;  // per piece read
  } cases[] = {
      {"line fills the piece, line end next", "xxxx\r\nyy\n", {false, false}},
      {"line fills the piece at the end of the file", "xxxx", {false}},
      {"line one byte longer", "xxxxx\nyy\n", {true, false, false}},
      {"lone CR after a full piece is more line", "xxxx\ry\n", {true, false}},
  };
  orb::test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile file;
    ASSERT_TRUE(file.Open(dir.Write("t.txt", c.bytes).wstring().c_str()));
    std::vector<bool> seen;
    std::string line;
    // seen records the value ReadLine leaves here after each successful call. In the first case
    // four x's exactly fill the piece and CR LF follows, so that piece reports false: a full piece
    // followed by a line end is not a longer line.
    bool goesOn = true;
    while (file.ReadLine(4, &line, &goesOn)) seen.push_back(goesOn);
    EXPECT_EQ(seen, c.goesOn);
  }
}

TEST(TextFile, OnlyExistingRegularFilesOpen) {
  orb::test::TempDir dir;
  TextFile file;
  EXPECT_FALSE(file.Open((dir.path() / "missing.txt").wstring().c_str()));
  EXPECT_FALSE(file.Open(dir.path().wstring().c_str()));  // a directory
  // A named pipe with no writer would block a plain open for reading, so Open must turn it down
  // before that wait.
  const orb::test::WaitingPipe pipe(dir.path());
  ASSERT_TRUE(pipe.ok());
  EXPECT_FALSE(file.Open(pipe.path().wstring().c_str())) << "a pipe is refused without waiting for a writer";
  EXPECT_FALSE(file.Open(orb::test::DevicePath().wstring().c_str()));
  EXPECT_FALSE(file.Open(nullptr));
  std::string line;
  // After the failed Opens ReadLine reports false, so there is nothing left to read.
  EXPECT_FALSE(file.ReadLine(10, &line));
}

}  // namespace
