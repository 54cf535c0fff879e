// web_link.h - which link texts the program offers to open.
//
// A link shown to the user comes from a downloaded or handed-over file, and
// a click hands it to the system, which would as happily start a program
// from a file:// address. Only a web address is ever opened: the scheme
// http or https (any case) with something after it, and no blank, control
// or invisible format character anywhere, so that a link box that finds
// addresses by itself (the Windows rich edit control, a terminal) never
// sees a second one inside it, and the link shown is the link opened.
#pragma once

#include <string_view>

namespace orb::ui {

bool IsOpenableWebLink(std::wstring_view text);

}  // namespace orb::ui
