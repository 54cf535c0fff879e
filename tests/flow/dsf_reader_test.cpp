/*
 * Tests CDsfReader, which reads a sectioned key=value control file and hands out its values by
 * slot number. The parameterized suite writes each Case's text to a temporary control.dsf and
 * calls Read, checking the HRESULT. When Read succeeds, it reads one slot with GetValue and
 * compares it with the expected wide string or null. The other tests cover how Read fails on paths
 * it cannot read, and paths in scripts outside the narrow code page. They also check that a later
 * successful Read replaces values while a failed one keeps them, and that binary input yields no
 * values.
 */
#include "flow/dsf_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "base/wide_text.h"
#include "support/waiting_pipe.h"
#include "support/temp_dir.h"

namespace {

// Marks a case whose slot must come back null, so the table says so by name.
constexpr const wchar_t* kAbsent = nullptr;

// One control file to write, the slot to ask for, the value expected there, and the result Read
// must give.
struct Case {
  const char* name;
  std::string file;
  int slot;
  const wchar_t* want;  // kAbsent: GetValue gives null
  HRESULT read = S_OK;  // what Read answers; on failure the slot is not looked at
};

// Google Test finds this overload by argument-dependent lookup, so a failing case is shown by its
// name rather than as a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DsfReaderCases : public ::testing::TestWithParam<Case> {};

TEST_P(DsfReaderCases, ReadsTheSlot) {
  const Case& c = GetParam();
  orb::test::TempDir dir;
  const auto path = dir.Write("control.dsf", c.file);
  CDsfReader reader;
  // ASSERT ends the test on a different result, so GetValue is never judged after an unexpected
  // failure.
  ASSERT_EQ(reader.Read(path.wstring().c_str()), c.read);
  if (c.read != S_OK) return;
  const wchar_t* got = reader.GetValue(c.slot);
  if (c.want == kAbsent) {
    // Streaming the unexpected value shows it in the failure message; the empty fallback keeps a
    // null pointer out of the conversion.
    EXPECT_EQ(got, nullptr) << orb::WideToUtf8(got ? got : L"");
  } else {
    // Stops before a std::wstring is built from null, which would be undefined.
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::wstring(got), std::wstring(c.want));
  }
}

// 1023 bytes is the longest value kept whole. For example, "Desc=" plus k1023 plus "b" is a
// 1024-byte value, and it comes back as kW1023 with the "b" dropped.
const std::string k1023(1023, 'a');
const std::wstring kW1023(1023, L'a');
// "Desc=" and this fill one line piece.
const std::string kPieceFill(CDsfReader::kLinePieceBytes - 5, 'x');

// The piece cases count bytes. "Desc=" is 5 bytes, so "Desc=" plus kPieceFill is exactly
// kLinePieceBytes. Adding "y" is one byte over, and Read fails with ORB_E_NO_OPERATION. The
// comment case also runs one byte over: 1 for ";", plus kLinePieceBytes - 5, plus 5 for "12345".
INSTANTIATE_TEST_SUITE_P(
    ControlFiles, DsfReaderCases,
    ::testing::Values(
        Case{"operation code", "[Info]\nEID=pngc\n", 0, L"pngc"},
        Case{"operation code keeps four bytes", "[Info]\nEID=pngcX\n", 0, L"pngc"},
        Case{"every slot", "[Info]\nEID=pnv#\nDesc=Title\nCC=JP\nName=clip\n[File]\nC=file:///a.mp4\n"
                           "[ORBPCDL]\nLV=1.0.0.2\nMV=1.0.0.1\nInfo=http://x/\n", 6, L"http://x/"},
        Case{"content name", "[Info]\nName=My Clip\n", 7, L"My Clip"},
        Case{"CR LF line ends", "[File]\r\nC=http://a/b\r\n", 3, L"http://a/b"},
        Case{"blanks around = belong to key and value", "[Info]\nEID = pngc\n", 0, kAbsent},
        Case{"blank before value is kept", "[Info]\nDesc= x \n", 1, L" x "},
        Case{"leading blank in header", "[ Info]\nEID=pngc\n", 0, kAbsent},
        Case{"text after ] is ignored", "[Info] trailing ; text\nEID=pngc\n", 0, L"pngc"},
        Case{"header without ] clears the section", "[Info]\n[File\nEID=pngc\n", 0, kAbsent},
        Case{"section name of 16 bytes is valid", "[0123456789abcdef]\n[Info]\nEID=pngc\n", 0, L"pngc"},
        Case{"section name of 17 bytes clears the section", "[Info]\n[0123456789abcdefg]\nEID=pngc\n", 0, kAbsent},
        Case{"next valid header restores matching", "[0123456789abcdefg]\nEID=x\n[Info]\nEID=pngc\n", 0, L"pngc"},
        Case{"sections are case-sensitive", "[info]\nEID=pngc\n", 0, kAbsent},
        Case{"keys are case-sensitive", "[Info]\neid=pngc\n", 0, kAbsent},
        Case{"value keeps later equals signs", "[File]\nC=x=y\n", 3, L"x=y"},
        Case{"first non-empty duplicate wins", "[File]\nC=first\nC=second\n", 3, L"first"},
        Case{"empty value does not block a later one", "[File]\nC=\nC=second\n", 3, L"second"},
        Case{"key before any header matches nothing", "EID=pngc\n[Info]\n", 0, kAbsent},
        Case{"comment line", "[Info]\n;EID=pngc\n", 0, kAbsent},
        Case{"blank-led line is not a comment", "[Info]\n ;x\n;y\nEID=pngc\n", 0, L"pngc"},
        Case{"line without = is ignored", "[Info]\nEIDpngc\nEID=pnv#\n", 0, L"pnv#"},
        Case{"key of another section", "[File]\nEID=pngc\n", 0, kAbsent},
        Case{"same key name in two sections", "[ORBPCDL]\nInfo=link\n[Info]\nDesc=t\n", 6, L"link"},
        Case{"byte-order mark hides the first header", "\xEF\xBB\xBF[Info]\nEID=pngc\n", 0, kAbsent},
        Case{"byte-order mark: later header still works", "\xEF\xBB\xBF[Info]\nEID=pngc\n[Info]\nEID=pnv#\n", 0, L"pnv#"},
        Case{"UTF-8 is converted", "[Info]\nDesc=Caf\xC3\xA9 \xE2\x84\xA2\n", 1, L"Caf\u00E9 \u2122"},
        Case{"malformed UTF-8 becomes U+FFFD", "[Info]\nDesc=a\xFF" "b\n", 1, L"a\uFFFDb"},
        Case{"Ctrl+Z ends the file", "[Info]\nDesc=t\n\x1A\nEID=pngc\n", 0, kAbsent},
        Case{"NUL ends the line's text", std::string("[Info]\nDesc=ab\0cd\n", 19), 1, L"ab"},
        Case{"no EID line: slot 0 absent", "[File]\nC=x\n", 0, kAbsent},
        Case{"value of 1023 bytes is kept whole", "[File]\nC=" + k1023 + "\n", 3, kW1023.c_str()},
        Case{"value of 1024 bytes loses its last byte", "[Info]\nDesc=" + k1023 + "b\n", 1, kW1023.c_str()},
        Case{"content URL of 1024 bytes makes the file invalid", "[File]\nC=" + k1023 + "b\n", 3, kAbsent,
             ORB_E_NO_OPERATION},
        Case{"over-long content URL after a valid one", "[File]\nC=x\nC=" + k1023 + "b\n", 3, kAbsent,
             ORB_E_NO_OPERATION},
        Case{"line filling the piece before its line end", "[Info]\nDesc=" + kPieceFill + "\r\nEID=pngc\n", 0,
             L"pngc"},
        Case{"line filling the piece at the end of the file", "[Info]\nEID=pngc\nDesc=" + kPieceFill, 0, L"pngc"},
        Case{"line one byte longer than the piece", "[Info]\nDesc=" + kPieceFill + "y\n", 1, kAbsent,
             ORB_E_NO_OPERATION},
        Case{"a long line's tail is no key of its own",
             "[File]\nC=http://here/\nDesc=" + kPieceFill + "C=http://elsewhere/\n", 3, kAbsent, ORB_E_NO_OPERATION},
        Case{"over-long comment line", "[Info]\n;" + kPieceFill + "12345\nEID=pngc\n", 0, kAbsent,
             ORB_E_NO_OPERATION},
        Case{"slot number beyond the table", "[Info]\nEID=pngc\n", CDsfReader::kSlotCount, kAbsent},
        Case{"negative slot number", "[Info]\nEID=pngc\n", -1, kAbsent}),
    [](const ::testing::TestParamInfo<Case>& param) {
      // Test names may hold only letters, digits and underscores. Each other character becomes
      // '_', so "CR LF line ends" becomes "CR_LF_line_ends".
      std::string name;
      // The cast to unsigned char keeps std::isalnum defined for bytes above 0x7F.
      for (const char* p = param.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// A null path is the only case that gives E_POINTER. A missing file, a directory, an empty name, a
// pipe and a device each give ORB_E_NO_OPERATION.
TEST(DsfReader, Failures) {
  orb::test::TempDir dir;
  CDsfReader reader;
  EXPECT_EQ(reader.Read(nullptr), E_POINTER);
  EXPECT_EQ(reader.Read((dir.path() / "missing.dsf").wstring().c_str()), ORB_E_NO_OPERATION);
  EXPECT_EQ(reader.Read(dir.path().wstring().c_str()), ORB_E_NO_OPERATION);  // a directory
  EXPECT_EQ(reader.Read(L""), ORB_E_NO_OPERATION);
  const orb::test::WaitingPipe pipe(dir.path());
  ASSERT_TRUE(pipe.ok());
  EXPECT_EQ(reader.Read(pipe.path().wstring().c_str()), ORB_E_NO_OPERATION) << "a pipe, at once";
  EXPECT_EQ(reader.Read(orb::test::DevicePath().wstring().c_str()), ORB_E_NO_OPERATION);
}

// The path reaches Read as wide text built from UTF-8, with Japanese, Cyrillic and Devanagari in
// the folder name and Chinese characters in the file name.
TEST(DsfReader, ReadsFromAFolderNamedOutsideTheNarrowCodePage) {
  // Japanese, Cyrillic and Devanagari: no Windows narrow code page holds
  // Devanagari, so the name converted to one would name no file.
  orb::test::TempDir dir;
  const auto folder = dir.path() / std::filesystem::u8path(u8"\u30C0\u30A6\u30F3\u30ED\u30FC\u30C9 "
                                                          u8"\u0417\u0430\u0433\u0440\u0443\u0437\u043A\u0438 "
                                                          u8"\u0921\u093E\u0909\u0928\u0932\u094B\u0921");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const auto file = folder / std::filesystem::u8path(u8"\u5236\u5FA1.dsf");
  orb::test::WriteFileBytes(file, "[Info]\nEID=pngc\n");
  CDsfReader reader;
  // The path is converted back from UTF-8 to wide, which is the form Read takes.
  ASSERT_EQ(reader.Read(orb::Utf8ToWide(file.u8string()).c_str()), S_OK);
  ASSERT_NE(reader.GetValue(CDsfReader::kOperationCode), nullptr);
  EXPECT_EQ(std::wstring(reader.GetValue(CDsfReader::kOperationCode)), L"pngc");
}

// After the failed Read, slot 1 still holds "old". After b.dsf, which has no Desc line, slot 1 is
// null. So a successful Read starts from empty slots rather than merging with earlier values.
TEST(DsfReader, ReadReplacesEarlierValuesButFailureKeepsThem) {
  orb::test::TempDir dir;
  CDsfReader reader;
  ASSERT_EQ(reader.Read(dir.Write("a.dsf", "[Info]\nEID=pngc\nDesc=old\n").wstring().c_str()), S_OK);
  EXPECT_EQ(reader.Read((dir.path() / "missing.dsf").wstring().c_str()), ORB_E_NO_OPERATION);
  ASSERT_NE(reader.GetValue(1), nullptr);
  EXPECT_EQ(std::wstring(reader.GetValue(1)), L"old");

  ASSERT_EQ(reader.Read(dir.Write("b.dsf", "[Info]\nEID=pnv#\n").wstring().c_str()), S_OK);
  EXPECT_EQ(std::wstring(reader.GetValue(0)), L"pnv#");
  EXPECT_EQ(reader.GetValue(1), nullptr);
}

TEST(DsfReader, BinaryFileReadsWithoutValues) {
  orb::test::TempDir dir;
  std::string bytes;
  // 131 is odd, so the low byte of i*131+7 runs through all 256 values in every block of 256. The
  // file therefore holds line ends, NUL, brackets and Ctrl+Z.
  for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  CDsfReader reader;
  ASSERT_EQ(reader.Read(dir.Write("bin.dsf", bytes).wstring().c_str()), S_OK);
  // Read still answers S_OK, and every slot from 0 to kSlotCount-1 stays null.
  for (int slot = 0; slot < CDsfReader::kSlotCount; ++slot) EXPECT_EQ(reader.GetValue(slot), nullptr);
}

}  // namespace
