#include "ui/web_link.h"

#include <gtest/gtest.h>

#include <string>

#include "base/wide_text.h"

namespace {

TEST(WebLink, OnlyWholeWebAddressesOpen) {
  const struct {
    std::wstring text;
    bool openable;
  } cases[] = {
      {L"http://www.vora.example/orbdl/", true},
      {L"https://www.vora.example/u?a=1&b=2#top", true},
      {L"HTTPS://www.vora.example/u", true},
      {L"hTtP://x/", true},
      {L"http://\u4F8B\u3048.example/\u30D1\u30B9", true},  // non-ASCII letters are no blanks
      {L"http://", false},                                  // nothing after the scheme
      {L"https://", false},
      {L"", false},
      {L"http:/x/", false},
      {L"ftp://x/", false},
      {L"file:///C:/windows/notepad.exe", false},
      {L"javascript:alert(1)", false},
      {L"mailto:a@b.example", false},
      {L"www.vora.example", false},
      {L" http://x/", false},  // the scheme must open the text
      {L"xhttp://x/", false},
      // A second address after a blank would be a link of its own.
      {L"http://x/ file:///C:/windows/notepad.exe", false},
      {L"http://x/\tfile:///C:/windows/notepad.exe", false},
      {L"http://x/\r\nfile:///C:/windows/notepad.exe", false},
      {L"http://x/\u00A0file:///C:/windows/notepad.exe", false},  // no-break space
      {L"http://x/\u2003file:///C:/windows/notepad.exe", false},  // em space
      {L"http://x/\u3000file:///C:/windows/notepad.exe", false},  // ideographic space
      {L"http://x/\u2028file:///C:/windows/notepad.exe", false},  // line separator
      {L"http://x/\u200Bfile:///C:/windows/notepad.exe", false},  // zero-width space
      {L"http://x/\uFEFF", false},
      // Invisible format characters: what is shown is not what is opened.
      {L"http://x/\u202Eexe.txt", false},  // right-to-left override
      {L"http://x/\u200Fa", false},
      {L"http://x/\u2066a\u2069", false},
      // Control characters: a terminal acts on them.
      {L"http://x/\x1B]8;;file:///C:/\x1B\\", false},
      {std::wstring(L"http://x/\0y", 11), false},
      {L"http://x/\x7F", false},
      {L"http://x/\x85", false},
      {L"http://x/ ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(orb::WideToUtf8(c.text));
    EXPECT_EQ(orb::ui::IsOpenableWebLink(c.text), c.openable);
  }
}

}  // namespace
