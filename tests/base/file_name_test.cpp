/*
 * Table tests for orb::IsSafeFileName on wide and narrow names, plus orb::IsWindowsDeviceName.
 * Plain names and names with a trailing dot, trailing space or leading dot are accepted. Refused:
 * names that are empty, made only of dots and spaces, or containing separators, colons, reserved
 * punctuation, control characters or an embedded NUL. Also refused are device names in any case,
 * alone, with an extension, or before a space. These include CONIN$ and CONOUT$, and COM or LPT
 * with 1 to 9 or superscript 1 to 3. COM0, COM10 and superscript 4 pass.
 */
#include "base/file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "base/device_name.h"

namespace {

TEST(FileName, OneRuleForEveryName) {
  struct Case {
    const wchar_t* name;
    bool safe;
  } cases[] = {
      {L"CLIP0001", true},
      {L"Game Title (v1.2)", true},
      {L"My Clip", true},
      {L"a.b", true},
      {L"x%2F", true},
      {L"\u00E9t\u00E9 \u30B2\u30FC\u30E0", true},
      {L"a.", true},  // trailing dot or space stays inside the folder
      {L"a ", true},
      {L".hidden", true},
      {L"a..b", true},
      {L"", false},
      {L".", false},
      {L"..", false},
      {L"...", false},
      {L" ", false},
      {L". .", false},
      {L"a/b", false},
      {L"a\\b", false},
      {L"..\\x", false},
      {L"C:x", false},
      {L"a:b", false},
      {L"a<b", false},
      {L"a>b", false},
      {L"a\"b", false},
      {L"a|b", false},
      {L"a?b", false},
      {L"a*b", false},
      {L"a\tb", false},
      {L"a\nb", false},
      {L"\"a\"", false},
      {L"a\x1F", false},
      {L"a\x7F", false},
      {L"CON", false},
      {L"con", false},
      {L"Nul.txt", false},
      {L"nul.txt.MP3", false},
      {L"AUX .txt", false},
      {L"nul .x", false},
      {L"PRN", false},
      {L"COM1", false},
      {L"lpt9.dat", false},
      {L"COM0", true},
      {L"LPT0", true},
      {L"CONIN$", false},
      {L"conout$", false},
      {L"CONOUT$.log", false},
      {L"COM\u00B9.txt", false},
      {L"lpt\u00B2", false},
      {L"COM\u00B3", false},
      {L"COM\u2074", true},  // only superscripts 1-3 are devices
      {L"CONSOLE", true},
      {L"COM10", true},
      {L"COM", true},
      {L"LPT", true},
      {L"NULL", true},
      {L"xCON", true},
      {L"CONIN", true},
  };
  for (const Case& c : cases) {
    // The row is identified by its index, taken from the pointer difference, because the wide name
    // does not print readably in the trace.
    SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
    EXPECT_EQ(orb::IsSafeFileName(std::wstring_view(c.name)), c.safe);
  }
  // The explicit length 3 keeps the embedded NUL in the view; a view built from the literal alone
  // would stop at it.
  EXPECT_FALSE(orb::IsSafeFileName(std::wstring_view(L"a\0b", 3)));
}

// Package entry names are bytes of a code page the reader does not know: a
// superscript digit is refused in its Latin-1 byte and in its UTF-8 pair.
TEST(FileName, NarrowNames) {
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"data.bin", true},
      {"\xE9t\xE9", true},
      {"\xC3\xA9t\xC3\xA9", true},
      {"", false},
      {"..", false},
      {"a\\b", false},
      {"a:b", false},
      {std::string("a\0b", 3), false},
      {"CON.txt", false},
      {"conout$", false},
      {"COM\xB9.txt", false},
      {"LPT\xC2\xB2", false},
      {"COM\xC2\xB3.bin", false},
      {"COM\xC2", true},
      {"COM\xC3\xA9", true},
  };
  // The same superscript device names are refused whether written as one byte or as a two-byte
  // UTF-8 pair. A lone lead byte, or a pair that is not one of those superscripts, after COM is
  // accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
    EXPECT_EQ(orb::IsSafeFileName(std::string_view(c.name)), c.safe);
  }
  // A digit makes lpt a device name; bare "lpt" is not one.
  EXPECT_TRUE(orb::IsWindowsDeviceName(std::string_view("lpt3")));
  EXPECT_FALSE(orb::IsWindowsDeviceName(std::string_view("lpt")));
}

}  // namespace
