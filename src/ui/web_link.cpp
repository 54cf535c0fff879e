// web_link.cpp
#include "ui/web_link.h"

#include "platform/url.h"

namespace orb::ui {
namespace {

// Characters that end an address where a link box looks for one, that a
// terminal would act on, or that make the text shown differ from the text
// opened: C0 and C1 controls, DEL, every blank, and the invisible format
// characters (zero-width ones, direction marks and overrides).
bool IsBlankOrControl(wchar_t c) {
  if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;
  switch (c) {
    case 0x1680: case 0x180E: case 0x2028: case 0x2029: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return (c >= 0x2000 && c <= 0x200F) || (c >= 0x202A && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F);
  }
}

}  // namespace

bool IsOpenableWebLink(std::wstring_view text) {
  std::size_t schemeLength = 0;
  if (orb::platform::StartsWithScheme(text, L"http://")) {
    schemeLength = 7;
  } else if (orb::platform::StartsWithScheme(text, L"https://")) {
    schemeLength = 8;
  } else {
    return false;
  }
  if (text.size() == schemeLength) return false;
  for (const wchar_t c : text) {
    if (IsBlankOrControl(c)) return false;
  }
  return true;
}

}  // namespace orb::ui
